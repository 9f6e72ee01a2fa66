#pragma once

#include "cards/TaskCard.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class Tfrm_ReadMordRoomCard;
}

// Reads the task card on the encoder and lists its rooms.
class Tfrm_ReadMordRoomCard : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_ReadMordRoomCard(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_ReadMordRoomCard() override;

    static void Execute(QWidget *parent = nullptr);

    // Reads and shows the card; the encoder's result.
    int ReadCard();

private:
    std::unique_ptr<Ui::Tfrm_ReadMordRoomCard> ui;
    QSqlDatabase FDb;
};
