#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <QSqlDatabase>

#include <functional>
#include <memory>

namespace Ui {
class Tfrm_opendoorecord;
}

class Tfrm_readcontroldata;

// The door-record search of the rooms chosen on the room grid: the days to
// search, then the collection window in search-only mode over those rooms
// (searched at once; with nothing stored it offers to collect).
class Tfrm_opendoorecord : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_opendoorecord(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_opendoorecord() override;

    // The rooms to search, set before the window is shown.
    void setRoomItems(const QList<int> &rooms) { FRoomItems = rooms; }
    const QList<int> &RoomItems() const { return FRoomItems; }

    // Opens the collection window over the rooms and days and runs it modally.
    void SearchClick();

    // Called with the collection window once it is set up, before it is
    // shown (tests look into it there).
    std::function<void(Tfrm_readcontroldata &)> onSearchWindow;

    // The grid's pop-up item: the search of these rooms; nothing without
    // rooms, a refusal without the door-record right.
    static void Execute(QWidget *parent, const QList<int> &rooms);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Tfrm_opendoorecord> ui;
    QSqlDatabase FDb;
    QList<int> FRoomItems;
};
