/*
 * Lists the open stays of a room and makes a copy card of the chosen stay through the service.
 * FindStays rebuilds the grid's model and FRows together, so a grid row number indexes FRows
 * directly. The check-in's progress notices update the progress label, and done detaches the
 * check-in on every close.
 */
#include "frontdesk/dialogs/CopyCard_Unit.h"
#include "ui_CopyCard_Unit.h"

#include "cards/dialogs/CardPromptsOf.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/SqlDate.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

constexpr const char *Section = "CopyCard_Form";

// Looks up the text in the dialog's own section, or uses the English fallback when the language
// has none.
QString text(const char *key, const char *fallback)
{
    return SectionText(QLatin1String(Section), QLatin1String(key), QLatin1String(fallback));
}

}

TCopyCard_Form::TCopyCard_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                               INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TCopyCard_Form), FDb(ProgramConnection(db)),
      FService(FDb, encoder, network, CardPromptsOf(*this))
{
    ui->setupUi(this);
    // The edit takes up to six digits. An empty edit reads as 0 through toInt, and FindStays
    // passes that on as the room.
    ui->Room_Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), this));
    ui->GuestInRecord_DBGrid->setModel(&FStays);
    FService.checkIn().setProgressHandler([this](const TNetworkCommandNotice &notice) {
        ui->Progress_Label->setText(FService.checkIn().progressText(notice));
    });
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TCopyCard_Form::FindStays);
    connect(ui->Room_Edit, &QLineEdit::returnPressed, this, &TCopyCard_Form::FindStays);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TCopyCard_Form::MakeCopy);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
    // Stays are listed as soon as the dialog opens.
    FindStays();
}

TCopyCard_Form::~TCopyCard_Form() = default;

void TCopyCard_Form::Execute(QWidget *parent, const QSqlDatabase &db)
{
    TCopyCard_Form form(parent, db);
    form.exec();
}

void TCopyCard_Form::done(int result)
{
    // Detach runs before the base class closes the dialog, whether it closes through Exit or any
    // other way.
    FService.checkIn().Detach();
    TranslatedDialog::done(result);
}

void TCopyCard_Form::FindStays()
{
    // clear also removes the header items, so the column titles are set again on every search.
    FStays.clear();
    FStays.setHorizontalHeaderLabels(
        {text("ColRoom", "Room"), text("ColBuilding", "Building"), text("ColFloor", "Floor"), text("ColPrice", "Price"),
         text("ColRoomType", "Room type"), text("ColRoomState", "Room state"), text("ColCard", "Card"),
         text("ColGuest", "Guest"), text("ColGuestId", "ID number"), text("ColOut", "Check-out"),
         text("ColLeft", "Left"), text("ColIn", "Check-in"), text("ColInputUser", "Operator"),
         text("ColInputTime", "Entered")});
    try {
        // After a database error the grid is left empty and the copy button goes off.
        FRows = FService.OpenStays(ui->Room_Edit->text().toInt());
    } catch (const DbError &e) {
        FRows.clear();
        inform(e.message(), NoticeError);
    }
    for (const TOpenStay &stay : std::as_const(FRows)) {
        QList<QStandardItem *> row;
        // Values follow the header order, with dates written as text, and rows follow FRows.
        for (const QString &value :
             {QString::number(stay.Room), QString::number(stay.Building), QString::number(stay.Floor), stay.Price,
              stay.RoomTypeTitle, stay.RoomState, stay.Rom, stay.GuestName, stay.GuestId, SqlDate::toText(stay.End),
              SqlDate::toText(stay.LeaveTime), SqlDate::toText(stay.Start), stay.InputUser,
              SqlDate::toText(stay.InputTime)})
            row << new QStandardItem(value);
        FStays.appendRow(row);
    }
    if (!FRows.isEmpty())
        ui->GuestInRecord_DBGrid->setCurrentIndex(FStays.index(0, 0));
    ui->BitBtn1->setEnabled(!FRows.isEmpty());
}

void TCopyCard_Form::MakeCopy()
{
    // Only a row inside FRows is copied. A copy reporting ok sets RoomsChanged. The list is read
    // again either way, so it shows the stays as they are after the copy.
    const int row = ui->GuestInRecord_DBGrid->currentIndex().row();
    if (row < 0 || row >= FRows.size())
        return;
    if (FService.MakeCopy(FRows[row], ui->EnOverride_CheckBox->isChecked()).ok())
        RoomsChanged = true;
    FindStays();
}
