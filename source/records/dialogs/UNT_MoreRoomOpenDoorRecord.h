#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <memory>

namespace Ui {
class Tfrm_MoreRoomOpenDoorRecord;
}

// "开门记录": reads the door records kept on the multi-room staff card on the
// encoder and lists them, opening time and door number.
class Tfrm_MoreRoomOpenDoorRecord : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_MoreRoomOpenDoorRecord(QWidget *parent = nullptr);
    ~Tfrm_MoreRoomOpenDoorRecord() override;

    static void Execute(QWidget *parent = nullptr);

    // Reads and lists the card's records; the encoder's result.
    int ReadCard();

private:
    std::unique_ptr<Ui::Tfrm_MoreRoomOpenDoorRecord> ui;
};
