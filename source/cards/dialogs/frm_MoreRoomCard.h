#pragma once

#include "cards/TaskCard.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

namespace Ui {
class Tfrm_MoreRoomCard;
}

// "新任务卡": a task card of a kind, a time span and up to TaskCardRooms
// rooms chosen in Tfrm_MoreRoomItems, made through TaskCardService.
class Tfrm_MoreRoomCard : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_MoreRoomCard(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_MoreRoomCard() override;

    static void Execute(QWidget *parent = nullptr);

    // The rooms chosen so far.
    const QList<TMoreRoomItems> &rooms() const { return FRoomItems; }
    void setRooms(const QList<TMoreRoomItems> &rooms);
    TTaskCardRequest Request() const;
    TTaskCardResult MakeCard();

private:
    void ChooseRooms();
    void DaysChanged(int days);
    void DatesChanged();

    std::unique_ptr<Ui::Tfrm_MoreRoomCard> ui;
    QSqlDatabase FDb;
    QList<TMoreRoomItems> FRoomItems;
};
