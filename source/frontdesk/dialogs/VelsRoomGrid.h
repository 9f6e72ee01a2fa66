#pragma once

#include "frontdesk/Room.h"

#include <QColor>
#include <QAbstractItemView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <utility>

class TRoomModel;

// The 17 icons that room cells show, shared by all cells.
struct TRoomGridIcons {
    QPixmap Guestbmp, stBookedbmp, stReservedbmp, stDirtybmp, stBadbmp, stNormalbmp, stExpirybmp;
    QPixmap ntOfflinebmp, ntOnlinebmp, ntOpenDoorbmp, ntCloseDoorbmp, ntKeyOpenDoorbmp, ntCardOpenDoorbmp,
        ntAlwaysOpenDoorbmp;
    QPixmap ssOnbmp, ssOffbmp, ssDisconnectbmp;

    // Icons are drawn at this size.
    static constexpr int Size = 16;
    // Loads the icon files of a folder (pic/build of the program folder); a
    // missing or unreadable file leaves its icon empty.
    static TRoomGridIcons load(const QString &folder);
};

// A Windows colour reference as a QColor (system colours by their default).
QColor ColorFromTColor(TColor color);

class TVeldRoomGrid;

// Paints one room cell: state colour, name, type, guest count, lock and
// switch marks.
class TRoomCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TRoomCellDelegate(TVeldRoomGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintStateIcon(QPainter *painter, const QRect &cell, const TRoom &room) const;
    void paintSwitchMarks(QPainter *painter, const QRect &cell, const TRoom &room) const;
    void paintLockMarks(QPainter *painter, const QRect &cell, const TRoom &room) const;

    TVeldRoomGrid *FGrid;
};

// The room map of the main window: one 80 x 60 cell per room shown by the
// room model, row after row, as many columns as fit (at least one). A cell's
// place follows from its row alone, so a changed set or order of rooms costs
// no layout whatever the hotel's size, and only cells whose room or contents
// changed are repainted; only visible cells are painted. The selection lives
// in the view's selection model: a plain click selects one room, Ctrl+click
// adds or removes a room; painting never changes it.
class TVeldRoomGrid : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int CellWidth = 80;
    static constexpr int CellHeight = 60;

    explicit TVeldRoomGrid(QWidget *parent = nullptr);

    void setRoomModel(TRoomModel *model);
    TRoomModel *roomModel() const { return FModel; }

    // The room of the focused cell, or null.
    const TRoom *CurrentRoom() const;
    bool IsSelected(int roomNo) const;
    int SelCount() const;
    // More than one room is selected: cells then show only the selection.
    bool MultiSelected() const { return FMultiSelected; }
    // The selected rooms' numbers in grid order.
    QList<int> SelectedRoomNos() const;

    void Sort(int kind);
    // Lays the cells out again and repaints the ones whose room changed.
    void RefreshDisplay();

    // The seven state colours from the settings, in RoomColors order.
    void setRoomColors(const TRoomColors &colors);
    void setStateColor(TRoomStateColorIndex index, const QColor &color);
    QColor stateColor(TRoomStateColorIndex index) const { return FColors[index]; }

    bool CheckDoorState() const { return FCheckDoorState; }
    void setCheckDoorState(bool value);
    TCheckMCDevice CheckMCDevice() const { return FCheckMCDevice; }
    void setCheckMCDevice(TCheckMCDevice value);
    const TRoomGridIcons &icons() const { return FIcons; }
    void setIcons(const TRoomGridIcons &icons);
    bool FirstRefresh() const { return FFirstRefresh; }
    void setFirstRefresh(bool value) { FFirstRefresh = value; }

    // QAbstractItemView
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // One notch of the wheel moves the rooms by one line of cells.
    void wheelEvent(QWheelEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // The cells in a line: as many as fit beside a vertical scroll bar (so
    // the bar coming and going never moves the rooms), at least one.
    int columns() const;
    int rowCount() const;
    int lineCount() const;
    // The first and one past the last row with a cell in this viewport rect.
    std::pair<int, int> rowsIn(const QRect &rect) const;
    QRect cellRect(int row) const;
    QRect cellRect(int row, int cols) const;
    // The rooms in sight, by row, as last laid out or painted.
    void noteRoomsInSight();
    // Repaints the cells in sight whose room is not the one noted.
    void updateMovedCells();
    void updateAll();

    TRoomModel *FModel = nullptr;
    std::array<QColor, 7> FColors;
    TRoomGridIcons FIcons;
    bool FCheckDoorState = false;
    TCheckMCDevice FCheckMCDevice = cmcNetWorkSwitch;
    bool FFirstRefresh = false;
    bool FMultiSelected = false;   // more than one room was selected at the last change
    int FWheelTurn = 0;            // wheel turn short of a whole notch, in eighths of a degree
    // What the cells in sight showed: the first row in sight, the columns
    // and the room number of each row from it on.
    int FSightFirst = 0;
    int FSightColumns = 0;
    QList<int> FSightRooms;
};
