#pragma once

#include "frontdesk/Room.h"

#include <QColor>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>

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
// room model, as many columns as fit (at least one). Only visible cells are
// painted. The selection lives in the view's selection model: a plain click
// selects one room, Ctrl+click adds or removes a room; painting never changes it.
class TVeldRoomGrid : public QListView {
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
    // Lays the cells out again and repaints them.
    void RefreshDisplay();

    // The seven state colours from the settings, in RoomColors order.
    void setRoomColors(const TRoomColors &colors);
    void setStateColor(TRoomStateColorIndex index, const QColor &color);
    QColor stateColor(TRoomStateColorIndex index) const { return FColors[index]; }

    bool CheckDoorState() const { return FCheckDoorState; }
    void setCheckDoorState(bool value) { FCheckDoorState = value; }
    TCheckMCDevice CheckMCDevice() const { return FCheckMCDevice; }
    void setCheckMCDevice(TCheckMCDevice value) { FCheckMCDevice = value; }
    const TRoomGridIcons &icons() const { return FIcons; }
    void setIcons(const TRoomGridIcons &icons);
    bool FirstRefresh() const { return FFirstRefresh; }
    void setFirstRefresh(bool value) { FFirstRefresh = value; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // One notch of the wheel moves the rooms by one line of cells.
    void wheelEvent(QWheelEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void keepOneColumn();

    TRoomModel *FModel = nullptr;
    std::array<QColor, 7> FColors;
    TRoomGridIcons FIcons;
    bool FCheckDoorState = false;
    TCheckMCDevice FCheckMCDevice = cmcNetWorkSwitch;
    bool FFirstRefresh = false;
    bool FMultiSelected = false;   // more than one room was selected at the last change
    int FWheelTurn = 0;            // wheel turn short of a whole notch, in eighths of a degree
};
