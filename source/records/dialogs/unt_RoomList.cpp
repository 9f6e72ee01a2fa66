/*
 * Offers a checklist of rooms and a begin and end date-time; after OK, request gathers the ticked
 * room numbers, the two date-times and the reverse-lock box into one TStaffRightsRequest. The
 * caller passes the rooms in and reads request after exec.
 */
#include "records/dialogs/unt_RoomList.h"
#include "ui_unt_RoomList.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QTreeWidget>

Tfrm_roomlist::Tfrm_roomlist(const QList<TStaffRoomChoice> &rooms, QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_roomlist)
{
    ui->setupUi(this);
    for (const TStaffRoomChoice &room : rooms) {
        auto *item = new QTreeWidgetItem(ui->lvRooms, {QString::number(room.room), room.roomName});
        // The room number is kept in UserRole, which request reads instead of the text.
        item->setData(0, Qt::UserRole, room.room);
        item->setCheckState(0, Qt::Unchecked);
    }
    const QDateTime now = QDateTime::currentDateTime();
    ui->dtpBegDate->setDate(now.date());
    ui->dtpBegTime->setTime(now.time());
    // The validity starts now and by default ends at the same time one year later.
    ui->dtpEndDate->setDate(now.date().addYears(1));
    ui->dtpEndTime->setTime(now.time());
    // Select-all sets or clears every row; ticking rows one by one does not change the box.
    connect(ui->chkAll, &QCheckBox::toggled, this, &Tfrm_roomlist::selectAll);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_roomlist::~Tfrm_roomlist() = default;

void Tfrm_roomlist::selectAll(bool checked)
{
    for (int i = 0; i < ui->lvRooms->topLevelItemCount(); ++i)
        ui->lvRooms->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

TStaffRightsRequest Tfrm_roomlist::request() const
{
    TStaffRightsRequest request;
    for (int i = 0; i < ui->lvRooms->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->lvRooms->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            request.rooms << item->data(0, Qt::UserRole).toInt();
    }
    // Each bound joins its own date edit and time edit into one date-time.
    request.begin = QDateTime(ui->dtpBegDate->date(), ui->dtpBegTime->time());
    request.end = QDateTime(ui->dtpEndDate->date(), ui->dtpEndTime->time());
    request.reverseLock = ui->chkReverseLock->isChecked();
    return request;
}
