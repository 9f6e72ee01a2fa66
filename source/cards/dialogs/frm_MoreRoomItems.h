#pragma once

#include "cards/TaskCard.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

class QTreeWidget;

namespace Ui {
class Tfrm_MoreRoomItems;
}

// "选择客房": moves rooms between the available list (left) and the chosen
// list (right); OK takes at most TaskCardRooms chosen rooms.
class Tfrm_MoreRoomItems : public TranslatedDialog {
    Q_OBJECT
public:
    // rooms: those already chosen.
    explicit Tfrm_MoreRoomItems(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                const QList<TMoreRoomItems> &rooms = {});
    ~Tfrm_MoreRoomItems() override;

    // The chosen rooms, in list order (what OK hands back).
    QList<TMoreRoomItems> FRoomItems;

    void MoveSelected(bool toChosen);
    void MoveAll(bool toChosen);
    QList<TMoreRoomItems> ChosenRooms() const;
    void accept() override;

private:
    void Fill(const QSqlDatabase &db);
    void UpdateCounts();

    std::unique_ptr<Ui::Tfrm_MoreRoomItems> ui;
};

// Adds a room's row (floor, name, number) to a room list.
void AddRoomRow(QTreeWidget *list, const TMoreRoomItems &room);
