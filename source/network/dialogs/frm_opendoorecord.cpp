/*
 * Lets the operator choose the days of a door-record search over rooms chosen elsewhere, then
 * hands the rooms and days to the collection window in search-only mode and runs it modally.
 * Execute checks the group's door-record right before anything is shown. The rooms must be set
 * before the window is shown, since showEvent builds the room captions and the not-collected
 * notice from them.
 */
#include "network/dialogs/frm_opendoorecord.h"
#include "ui_frm_opendoorecord.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/dialogs/MessageBoxes.h"
#include "hotel/GroupRights.h"
#include "hotel/NetworkLockLists.h"
#include "network/DoorRecordCollector.h"
#include "network/dialogs/frm_readcontroldata.h"

#include <QDate>
#include <QPushButton>
#include <QShowEvent>

Tfrm_opendoorecord::Tfrm_opendoorecord(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_opendoorecord), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    // Both dates start on today, so an untouched search covers only today.
    ui->dtp_begdatetime->setDate(QDate::currentDate());
    ui->dtp_enddatetime->setDate(QDate::currentDate());
    connect(ui->btnSearch, &QPushButton::clicked, this, &Tfrm_opendoorecord::SearchClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_opendoorecord::~Tfrm_opendoorecord() = default;

void Tfrm_opendoorecord::showEvent(QShowEvent *event)
{
    QStringList captions;
    for (int room : std::as_const(FRoomItems))
        captions << QString::number(room);
    ui->lblRooms->setText(captions.join(u' '));
    // Rooms whose network locks the collection cannot read: their stored
    // records are searched, and the operator is told why no more come.
    QStringList notCollected;
    // A read failure is only logged; the window still opens, without the notice.
    try {
        for (const TNetworkLockInfo &lock : NetworkLockLists(FDb).GetRoomLocks(FRoomItems))
            if (!TDoorRecordCollector::Reads(lock.DeviceType))
                notCollected << QString::number(lock.Room);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Door-record search: rooms not read: ") + e.message());
    }
    ui->lblNotCollected->setText(notCollected.isEmpty() ? QString()
                                                        : VelText("frm_opendoorecord", "NotCollected",
                                                                  {notCollected.join(QStringLiteral(", "))}));
    ui->lblNotCollected->setVisible(!notCollected.isEmpty());
    // The labels are filled before the base showEvent, so the window appears with them set.
    TranslatedDialog::showEvent(event);
}

void Tfrm_opendoorecord::SearchClick()
{
    // noInit keeps the collection window from reading the full room list; SearchOnly puts these
    // rooms in its place, all ticked.
    Tfrm_readcontroldata search(this, FDb, true);
    search.SearchOnly(FRoomItems, ui->dtp_begdatetime->date(), ui->dtp_enddatetime->date());
    // Searched before it is shown, so the results, or the offer to collect when nothing is stored,
    // come first.
    if (!FRoomItems.isEmpty())
        search.Search();
    // The hook sees the window after the search and before exec.
    if (onSearchWindow)
        onSearchWindow(search);
    search.exec();
}

void Tfrm_opendoorecord::Execute(QWidget *parent, const QList<int> &rooms)
{
    if (rooms.isEmpty())
        return;
    // The right is the collection's own, whatever road led here.
    bool allowed = false;
    try {
        // Rights are read on the program's connection for the logged-on group; no rights row, a
        // right not granted or a read failure all count as refused.
        const std::optional<TGroupRights> rights =
            TGroupRights::load(ProgramConnection(QSqlDatabase()), LockSystemInfo.GroupID);
        allowed = rights && rights->allows(Db::Groups::ReadControlData);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Door-record search: rights not read: ") + e.message());
    }
    if (!allowed) {
        InformBox(parent, VelText("frm_opendoorecord", "NoRight"));
        return;
    }
    Tfrm_opendoorecord form(parent);
    form.setRoomItems(rooms);
    form.exec();
}
