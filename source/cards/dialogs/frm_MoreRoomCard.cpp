/*
 * Collects a task card's kind, start, end and rooms and asks TaskCardService to make it. The end
 * date and the day count follow each other, and each handler blocks the other widget's signals so
 * one edit does not loop back. Rooms come from Tfrm_MoreRoomItems and are held in FRoomItems until
 * Request turns them into room numbers.
 */
#include "cards/dialogs/frm_MoreRoomCard.h"
#include "ui_frm_MoreRoomCard.h"

#include "cards/dialogs/frm_MoreRoomItems.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "hotel/StayPeriod.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalBlocker>

Tfrm_MoreRoomCard::Tfrm_MoreRoomCard(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_MoreRoomCard), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    // The span starts as StayPeriod's default task-card period from now.
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::TaskCard, QDateTime::currentDateTime());
    ui->dtpStartDate->setDate(period.start.date());
    ui->dtpStartTime->setTime(period.start.time());
    ui->dtpEndDate->setDate(period.end.date());
    ui->dtpEndTime->setTime(period.end.time());
    const QStringList kinds = VelLang.MoreRoomCardType();
    ui->cbCardKind->addItems(kinds);
    // The third kind is preselected only when the translated list has at least three entries;
    // otherwise the box keeps its first entry.
    if (kinds.size() >= 3)
        ui->cbCardKind->setCurrentIndex(2);
    connect(ui->SpinEdit4, &QSpinBox::valueChanged, this, &Tfrm_MoreRoomCard::DaysChanged);
    // A start date change goes to DatesChanged, not DaysChanged, so moving the start keeps the end
    // date and recounts the days.
    connect(ui->dtpStartDate, &QDateEdit::dateChanged, this, &Tfrm_MoreRoomCard::DatesChanged);
    connect(ui->dtpEndDate, &QDateEdit::dateChanged, this, &Tfrm_MoreRoomCard::DatesChanged);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tfrm_MoreRoomCard::ChooseRooms);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, [this] { MakeCard(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_MoreRoomCard::~Tfrm_MoreRoomCard() = default;

void Tfrm_MoreRoomCard::Execute(QWidget *parent)
{
    Tfrm_MoreRoomCard form(parent);
    form.exec();
}

void Tfrm_MoreRoomCard::DaysChanged(int days)
{
    const QSignalBlocker blocker(ui->dtpEndDate);
    ui->dtpEndDate->setDate(StayPeriod::endDate(ui->dtpStartDate->date(), days));
}

void Tfrm_MoreRoomCard::DatesChanged()
{
    const QSignalBlocker blocker(ui->SpinEdit4);
    ui->SpinEdit4->setValue(StayPeriod::days(ui->dtpStartDate->date(), ui->dtpEndDate->date()));
}

void Tfrm_MoreRoomCard::setRooms(const QList<TMoreRoomItems> &rooms)
{
    FRoomItems = rooms;
    ui->lblRoomCount->setText(QString::number(rooms.size()));
}

void Tfrm_MoreRoomCard::ChooseRooms()
{
    Tfrm_MoreRoomItems chooser(this, FDb, FRoomItems);
    // A cancelled chooser, or one that returns no rooms, keeps the earlier choice, so the list
    // cannot be emptied this way.
    if (chooser.exec() == QDialog::Accepted && !chooser.FRoomItems.isEmpty())
        setRooms(chooser.FRoomItems);
}

TTaskCardRequest Tfrm_MoreRoomCard::Request() const
{
    TTaskCardRequest request;
    request.kind = ui->cbCardKind->currentIndex();
    const QTime start = ui->dtpStartTime->time(), end = ui->dtpEndTime->time();
    // Seconds are dropped: 14:05:37 gives 14:05:00.
    request.start = QDateTime(ui->dtpStartDate->date(), QTime(start.hour(), start.minute()));
    request.end = QDateTime(ui->dtpEndDate->date(), QTime(end.hour(), end.minute()));
    for (const TMoreRoomItems &room : FRoomItems)
        request.rooms << room.RoomNumber;
    return request;
}

TTaskCardResult Tfrm_MoreRoomCard::MakeCard()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TTaskCardResult result = TaskCardService(FDb).Make(Request());
    QApplication::restoreOverrideCursor();
    // The result text is shown whether or not the card was made, and the result is returned to the
    // caller.
    inform(TaskCardService::ResultText(result), result.ok() ? NoticeInformation : NoticeError);
    return result;
}
