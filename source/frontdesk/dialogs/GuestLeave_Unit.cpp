/*
 * The guest check-out window. Open stays come from FindGuestInData into TGuestLeaveModel, shown
 * through CheckOutRowColours, and CheckOutService checks out one card read from the encoder, one
 * listed card, or the selected cards. FCardNumer holds the card on the encoder or the last clicked
 * row; it picks the highlighted row and the row made current. Results come back to CheckedOut,
 * either at once or through the service's finished handler after a wait, and while the service
 * waits every button is disabled and the window refuses to close.
 */
#include "frontdesk/dialogs/GuestLeave_Unit.h"
#include "ui_GuestLeave_Unit.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"
#include "frontdesk/dialogs/CheckOutSlip.h"

#include <QBrush>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpressionValidator>

// An expired card's rows are drawn on red; the row of the card on the
// encoder (or clicked last) in the highlight colours, except while Ctrl is
// held: the operator is then picking rows for a batch check-out, and only
// his picks should look chosen.
class CheckOutRowColours : public QIdentityProxyModel {
public:
    // The proxy keeps a reference to the form's card-number string, so every change to FCardNumer
    // shows at the next repaint without the proxy being told.
    CheckOutRowColours(QObject *parent, const QString &cardNumber)
        : QIdentityProxyModel(parent), FCardNumber(cardNumber)
    {
    }
    // Set by the form's event filter while Ctrl is held in its window.
    bool ctrlHeld = false;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The card row is checked first, so an expired card that is also the card row is drawn
        // highlighted rather than red. An empty card number highlights nothing.
        if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && !ctrlHeld && !FCardNumber.isEmpty()
            && index.data(TGuestLeaveModel::RomRole).toString() == FCardNumber) {
            const QPalette palette = QGuiApplication::palette();
            return role == Qt::BackgroundRole ? QBrush(palette.color(QPalette::Highlight)) : QBrush(Qt::white);
        }
        if (role == Qt::BackgroundRole && index.data(TGuestLeaveModel::ExpiredRole).toBool())
            return QBrush(Qt::red);
        return QIdentityProxyModel::data(index, role);
    }

private:
    const QString &FCardNumber;
};

TGuestLeave_Form::TGuestLeave_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                   INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TGuestLeave_Form), FDb(ProgramConnection(db)), FModel(this)
{
    TCheckOutPrompts prompts;
    prompts.confirm = [this](const QString &text) { return ask(text); };
    prompts.inform = [this](const QString &text, int icon) { inform(text, icon); };
    // The service is created before setupUi. The handlers reach the form's widgets only when they
    // are called.
    FService = std::make_unique<CheckOutService>(FDb, encoder, network, prompts);
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    FService->setFinishedHandler([this](const TCheckOutResult &result) { CheckedOut(result); });

    ui->setupUi(this);
    FColours = new CheckOutRowColours(this, FCardNumer);
    FColours->setSourceModel(&FModel);
    ui->GuestInRecord_DBGrid->setModel(FColours);
    // The filter is installed on the application so that key events for every widget pass through
    // eventFilter.
    QCoreApplication::instance()->installEventFilter(this);
    // Digits only, also when pasted.
    ui->Room_Edit->setMaxLength(GuestLeaveRoomDigits);
    ui->Room_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(GuestLeaveRoomDigits)),
                                        ui->Room_Edit));
    connect(ui->Query_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::FindGuestInData);
    connect(ui->Room_Edit, &QLineEdit::returnPressed, this, &TGuestLeave_Form::FindGuestInData);
    connect(ui->CardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::CardConfirmClick);
    connect(ui->NoCardConfirm_Bt, &QPushButton::clicked, this, &TGuestLeave_Form::NoCardConfirmClick);
    connect(ui->btnMultiCheckOut, &QPushButton::clicked, this, &TGuestLeave_Form::MultiCheckOutClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->GuestInRecord_DBGrid, &QAbstractItemView::clicked, this, &TGuestLeave_Form::RowClicked);
    FormCreate();
    applyLanguage();
}

TGuestLeave_Form::~TGuestLeave_Form() = default;

void TGuestLeave_Form::Execute(QWidget *parent, const QSqlDatabase &db)
{
    TGuestLeave_Form form(parent, db);
    form.exec();
}

void TGuestLeave_Form::FormCreate()
{
    UpdateButtons();
    // The card on the encoder is read before the first load so that its row can be made current.
    FCardNumer = FService->CardOnEncoder();
    FindGuestInData();
}

void TGuestLeave_Form::FindGuestInData()
{
    try {
        // On a database error the list is emptied, and the error is logged and shown.
        FModel.setRows(::FindGuestInData(FDb, ui->Room_Edit->text()));
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Check-out list: ") + e.message());
        FModel.setRows({});
        inform(e.message(), NoticeError);
    }
    // Dates and titles whole, so every column fits the window.
    ui->GuestInRecord_DBGrid->resizeColumnsToContents();
    ShowCardRow();
}

// The card on the encoder (or clicked last) becomes the current row.
void TGuestLeave_Form::ShowCardRow()
{
    // A result of -1 means the card is not listed and the selection is left alone. The identity
    // proxy gives source rows the same numbers.
    const int row = FModel.findRom(FCardNumer);
    if (row < 0)
        return;
    const QModelIndex index = ui->GuestInRecord_DBGrid->model()->index(row, 0);
    ui->GuestInRecord_DBGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                           | QItemSelectionModel::Rows);
    ui->GuestInRecord_DBGrid->scrollTo(index);
}

void TGuestLeave_Form::RowClicked(const QModelIndex &index)
{
    FCardNumer = index.data(TGuestLeaveModel::RomRole).toString();
    // The proxy reports no data change, so the repaint moves the highlight to the clicked row.
    ui->GuestInRecord_DBGrid->viewport()->update();
}

bool TGuestLeave_Form::CardRowHighlighted(int row) const
{
    const QModelIndex index = FColours->index(row, 0);
    // A row counts as highlighted when its background is the palette's highlight colour and it has
    // a foreground brush. While Ctrl is held, this is true of no row.
    return index.data(Qt::BackgroundRole).value<QBrush>().color()
               == QGuiApplication::palette().color(QPalette::Highlight)
           && index.data(Qt::ForegroundRole).isValid();
}

// Ctrl is watched in every control of the window, not only in the list: the
// operator may hold it while the focus is still in the room field.
bool TGuestLeave_Form::eventFilter(QObject *watched, QEvent *event)
{
    bool held = FColours->ctrlHeld;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto *widget = qobject_cast<QWidget *>(watched);
        // Only Ctrl key events from widgets of this window count, so Ctrl in another window
        // changes nothing.
        if (key->key() == Qt::Key_Control && widget && widget->window() == this)
            held = event->type() == QEvent::KeyPress;
    } else if (watched == this && event->type() == QEvent::WindowDeactivate) {
        held = false;   // its release goes to another window
    }
    // The list repaints only when the held state actually changes. The event goes on to the base
    // filter either way.
    if (held != FColours->ctrlHeld) {
        FColours->ctrlHeld = held;
        ui->GuestInRecord_DBGrid->viewport()->update();
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TGuestLeave_Form::CardConfirmClick()
{
    // Cleared first, so no old row stays highlighted when the result carries no card number.
    FCardNumer.clear();
    const TCheckOutResult result = FService->CheckOutWithCard();
    if (!result.roms.isEmpty()) {
        FCardNumer = result.roms.first();
        FindGuestInData();
    }
    // A Waiting result only disables the buttons; the final result reaches CheckedOut through the
    // finished handler.
    if (result.status == TCheckOutStatus::Waiting)
        UpdateButtons();
    else
        CheckedOut(result);
}

void TGuestLeave_Form::NoCardConfirmClick()
{
    // With MustHaveCardOut set, or with an empty list, the click does nothing and shows no
    // message.
    if (LockSystemInfo.MustHaveCardOut)
        return;
    if (FModel.rowCount() == 0)
        return;
    const QModelIndex current = ui->GuestInRecord_DBGrid->currentIndex();
    if (!current.isValid()) {
        inform(VelText(CheckOutTexts::Section, "NoCardChosen"), NoticeInformation);
        return;
    }
    // The card as the row shows it: a card written again since is not taken from its new holder.
    CheckedOut(FService->CheckOutWithoutCard(FModel.target(FColours->mapToSource(current))));
}

void TGuestLeave_Form::MultiCheckOutClick()
{
    if (LockSystemInfo.MustHaveCardOut)
        return;
    // An empty selection is reported only when the list has rows to choose from.
    if (SelectedCards().isEmpty()) {
        if (FModel.rowCount() > 0)
            inform(VelText(CheckOutTexts::Section, "NoCardChosen"), NoticeInformation);
        return;
    }
    CheckedOut(FService->CheckOutCards(SelectedCards()));
}

// The selected rows' cards, as the rows show them, in the order they were selected.
QList<TTakeBackTarget> TGuestLeave_Form::SelectedCards() const
{
    QList<TTakeBackTarget> cards;
    for (const QModelIndex &index : ui->GuestInRecord_DBGrid->selectionModel()->selectedRows())
        cards << FModel.target(FColours->mapToSource(index));
    return cards;
}

void TGuestLeave_Form::CheckedOut(const TCheckOutResult &result)
{
    UpdateButtons();
    // A list that was behind the records is loaded again too.
    if (result.ok() || result.status == TCheckOutStatus::LocksRefused || result.status == TCheckOutStatus::EncoderFailed
        || result.status == TCheckOutStatus::AlreadyCheckedOut || result.status == TCheckOutStatus::CardRewritten)
        FindGuestInData();
    // A slip is offered only for a successful check-out that produced one.
    if (result.ok() && result.slip)
        PrintReceipt(*result.slip);
}

// Last: the check-out is recorded already, a printing failure only told.
void TGuestLeave_Form::PrintReceipt(const TCheckOutSlip &slip)
{
    if (!askForSlip(VelLang.GetValue(TextPrintCheckOutSlip)))
        return;
    QString error;
    if (!printSlip(CheckOutService::LeaveRoomSlip(slip, QDateTime::currentDateTime()), &error))
        inform(VelFormat(CheckOutTexts::text("PrintFailed"), {error}), NoticeWarning);
}

bool TGuestLeave_Form::askForSlip(const QString &text)
{
    // Yes is the default button, so pressing Enter prints the slip.
    return AskBox(this, text, NoticeQuestion | NoticeYesNo, {}, QMessageBox::Yes);
}

bool TGuestLeave_Form::printSlip(const TLeaveRoom &slip, QString *error)
{
    return ::PrintCheckOutSlip(this, slip, error);
}

void TGuestLeave_Form::CommandNotice(const TNetworkCommandNotice &notice)
{
    const QString text = FService->progressText(notice);
    // An empty progress text keeps the panel's previous text.
    if (!text.isEmpty())
        ui->Panel1->setText(text);
    UpdateButtons();
}

void TGuestLeave_Form::UpdateButtons()
{
    // While the service waits, every button is disabled, Close included. The two check-outs
    // without a card stay off while MustHaveCardOut is set.
    const bool idle = !FService->waiting();
    const bool withoutCard = !LockSystemInfo.MustHaveCardOut;
    ui->CardConfirm_Bt->setEnabled(idle);
    ui->NoCardConfirm_Bt->setEnabled(idle && withoutCard);
    ui->btnMultiCheckOut->setEnabled(idle && withoutCard);
    ui->Query_Bt->setEnabled(idle);
    ui->Close_Bt->setEnabled(idle);
}

void TGuestLeave_Form::done(int result)
{
    // A check-out waiting for its locks ends before the window closes.
    if (FService->waiting())
        return;
    FService->Detach();
    TranslatedDialog::done(result);
}
