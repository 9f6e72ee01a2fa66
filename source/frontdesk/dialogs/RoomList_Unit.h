#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/RoomList.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TRoomList_Form;
}

// The room list: rooms with their state and current guest, filtered by
// name, building, floor and occupancy. As a picker (IsMrok) it returns the
// selected rooms; as an overview a double click starts a check-in.
class TRoomList_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TRoomList_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TRoomList_Form() override;

    void setIsMrok(bool picker) { FIsMrok = picker; }
    // Runs the query with the filters shown.
    void FindRoomList();
    TRoomListFilter Filter() const;
    // The selected rooms in list order; the first is the current row.
    QList<int> SelectedRooms() const;
    TRoomListModel &model() { return FModel; }

    // The picker: a room number, 0 when none was chosen. db: the caller's
    // connection (the data module's when invalid).
    static int PickRoom(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());
    // The overview of the main window's room query menu.
    static void ShowOverview(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

protected:
    void done(int result) override;

private:
    void FormCreate();
    void RowChanged();
    void RowDoubleClicked();

    std::unique_ptr<Ui::TRoomList_Form> ui;
    QSqlDatabase FDb;
    TRoomListModel FModel;
    bool FIsMrok = false;
};
