/*
 * Reads the open-door records from a staff card on the encoder through TTask and lists each as
 * opening time and door number. ReadCard clears the caption and list first, so a failed read
 * leaves both empty.
 */
#include "records/dialogs/UNT_MoreRoomOpenDoorRecord.h"
#include "ui_UNT_MoreRoomOpenDoorRecord.h"

#include "cards/EncoderMessages.h"
#include "cards/TaskCard.h"
#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

Tfrm_MoreRoomOpenDoorRecord::Tfrm_MoreRoomOpenDoorRecord(QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_MoreRoomOpenDoorRecord)
{
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { ReadCard(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_MoreRoomOpenDoorRecord::~Tfrm_MoreRoomOpenDoorRecord() = default;

void Tfrm_MoreRoomOpenDoorRecord::Execute(QWidget *parent)
{
    Tfrm_MoreRoomOpenDoorRecord form(parent);
    form.exec();
}

int Tfrm_MoreRoomOpenDoorRecord::ReadCard()
{
    ui->lblCaption->clear();
    ui->lvwOpenDoorRecod->clear();
    // The wait cursor covers only the encoder read and is restored before any message box can
    // open.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TTask task;
    const int code = task.ReadOpenDoorRecord();
    QApplication::restoreOverrideCursor();
    // 1 is the encoder's success; any other code is shown as its text and returned unchanged to
    // the caller.
    if (code != 1) {
        inform(EncoderResultText(code), NoticeError);
        return code;
    }
    ui->lblCaption->setText(VelLang.GetValue(TextRecordPosition) + QString::number(task.RecordCount()));
    for (const TVelOpenDoorRecord &record : task.OpenDoorRecord())
        new QTreeWidgetItem(ui->lvwOpenDoorRecod,
                            {record.OpenDoorTime.toString(TimeFormat), QString::number(record.DoorNumber)});
    return code;
}
