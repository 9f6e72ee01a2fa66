/*
 * Reads the task card lying on the encoder through TaskCardService and shows its kind, number,
 * validity times and rooms. Every read first clears all fields, so a failed read leaves nothing
 * from an earlier card on screen. On success the rooms go in through AddRoomRow and their count
 * goes to the status line.
 */
#include "cards/dialogs/frm_ReadMordRoomCard.h"
#include "ui_frm_ReadMordRoomCard.h"

#include "cards/EncoderMessages.h"
#include "cards/dialogs/frm_MoreRoomItems.h"
#include "core/DataModule.h"
#include "core/Language.h"

#include <QApplication>
#include <QPushButton>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

Tfrm_ReadMordRoomCard::Tfrm_ReadMordRoomCard(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_ReadMordRoomCard), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, [this] { ReadCard(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_ReadMordRoomCard::~Tfrm_ReadMordRoomCard() = default;

void Tfrm_ReadMordRoomCard::Execute(QWidget *parent)
{
    Tfrm_ReadMordRoomCard form(parent);
    form.exec();
}

int Tfrm_ReadMordRoomCard::ReadCard()
{
    // The wait cursor covers only the blocking encoder read. It is restored before any message box
    // can appear.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TTaskCardReading read = TaskCardService(FDb).Read();
    QApplication::restoreOverrideCursor();
    for (QLineEdit *edit : {ui->edtCardType, ui->edtCardNumber, ui->edtStartTime, ui->edtEndTime})
        edit->clear();
    ui->lvwRoomItems->clear();
    ui->StatusBar1->clear();
    // Any code other than 1 is a failure: the fields stay empty and that same code is returned.
    if (read.code != 1) {
        inform(EncoderResultText(read.code), NoticeError);
        return read.code;
    }
    // The card kind indexes the translated kind list, and a kind the list lacks shows as empty
    // text.
    ui->edtCardType->setText(VelLang.MoreRoomCardType().value(read.kind));
    ui->edtCardNumber->setText(read.rom);
    ui->edtStartTime->setText(read.start.toString(TimeFormat));
    ui->edtEndTime->setText(read.end.toString(TimeFormat));
    // Shown from their first character, however narrow the window.
    ui->edtStartTime->setCursorPosition(0);
    ui->edtEndTime->setCursorPosition(0);
    for (const TTaskCardRoom &room : read.rooms)
        AddRoomRow(ui->lvwRoomItems, {room.name, room.room, room.floor});
    ui->StatusBar1->setText(TaskCardTexts::text("Rooms") + QString::number(read.rooms.size()) + QStringLiteral("  "));
    return read.code;
}
