/*
 * Shows the network-lock rooms with their stored parameters in a grid, loads the chosen row into
 * the editors, and from there either stores the edited values and sends them to the lock or sends
 * the room's cards to it again. FRows mirrors the grid row for row, so each grid index is also an
 * FRows index; Refresh rebuilds both together. Commands go through the network command sender with
 * this window as listener, and networkCommandNotice writes their progress to Pl7.
 */
#include "network/dialogs/frm_networklockparameterset.h"
#include "ui_frm_networklockparameterset.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/ServiceRights.h"

#include <QPushButton>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// Numbers passed to VelLang.GetValue for the progress texts of both commands.
enum Text {
    ConnectingText = 20,
    SettingParameters = 19,
    DownloadingCards = 23,
    ParametersSet = 22,
    CardsDownloaded = 24,
    NoValidCards = 37,
};

QString message(int number) { return VelLang.GetValue(number); }

QString text(const char *key) { return VelText("frm_networklockparameterset", key); }

}

// Refresh at the end reads the rows and selects the first one, so the editors start on a row when
// any exists.
Tfrm_networklockparameterset::Tfrm_networklockparameterset(QWidget *parent, const QSqlDatabase &db,
                                                           INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_networklockparameterset), FDb(ProgramConnection(db)), FNetwork(network)
{
    ui->setupUi(this);
    connect(ui->bit_setcontrolinfo, &QPushButton::clicked, this, &Tfrm_networklockparameterset::SetControlInfoClick);
    connect(ui->BarterLock_BT, &QPushButton::clicked, this, &Tfrm_networklockparameterset::BarterLockClick);
    connect(ui->btn_refresh, &QPushButton::clicked, this, &Tfrm_networklockparameterset::Refresh);
    connect(ui->btn_close, &QPushButton::clicked, this, &Tfrm_networklockparameterset::reject);
    connect(ui->DBGrid1, &QTableWidget::itemSelectionChanged, this, &Tfrm_networklockparameterset::RowChosen);
    applyLanguage();
    Refresh();
}

Tfrm_networklockparameterset::~Tfrm_networklockparameterset()
{
    // No notice of a command sent from here reaches the window once it is gone.
    FNetwork.unsubscribe(this);
}

void Tfrm_networklockparameterset::Execute(QWidget *parent)
{
    Tfrm_networklockparameterset form(parent);
    form.exec();
}

void Tfrm_networklockparameterset::Refresh()
{
    NetworkLockParameters parameters(FDb);
    try {
        // A read failure clears FRows, so the grid empties and both send buttons are disabled
        // instead of showing stale rows.
        FRows = parameters.Rows();
        const auto modes = parameters.DataSaveModes();
        ui->DBLookupComboBox1->clear();
        for (const auto &[id, title] : modes)
            ui->DBLookupComboBox1->addItem(title, id);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Lock parameters not read: ") + e.message());
        FRows.clear();
        inform(text("NotRead"));
    }
    // setRowCount also drops rows left over from a longer earlier read.
    ui->DBGrid1->setRowCount(int(FRows.size()));
    for (int r = 0; r < FRows.size(); ++r) {
        const TLockParameterRow &row = FRows.at(r);
        const QStringList cells{QString::number(row.Room), QString::number(row.Floor), row.IpAdder, row.Mac,
                                QString::number(row.DoorDelayTime)};
        // Columns are room, floor, IP, MAC and door delay; column 4 is the one updated after a
        // save.
        for (int c = 0; c < cells.size(); ++c)
            ui->DBGrid1->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    ui->bit_setcontrolinfo->setEnabled(!FRows.isEmpty());
    ui->BarterLock_BT->setEnabled(!FRows.isEmpty());
    if (!FRows.isEmpty())
        ui->DBGrid1->selectRow(0);
    // Called even with no rows, so the room label is cleared then.
    RowChosen();
}

void Tfrm_networklockparameterset::RowChosen()
{
    const int r = ui->DBGrid1->currentRow();
    // With no current row the editors keep their last values; only the room label is cleared.
    if (r < 0 || r >= FRows.size()) {
        ui->lbl_room->clear();
        return;
    }
    const TLockParameterRow &row = FRows.at(r);
    ui->lbl_room->setText(QString::number(row.Room));
    // A stored value the rule refuses is shown as it is, never changed
    // unseen: storing it is refused until the operator sets one the rule takes.
    ui->DBEdit_doordelaytime->setRange(std::min(NetworkLockRule::MinDoorDelay, row.DoorDelayTime),
                                       std::max(NetworkLockRule::MaxDoorDelay, row.DoorDelayTime));
    // The same widening for the foreign-card count; e.g. with a rule range of 1..10 and a stored 0
    // the editor gets 0..10, so it shows 0 instead of clamping it to 1.
    ui->DBEdit_hostilitybrushcard->setRange(std::min(NetworkLockRule::MinInvalidCards, row.HostilityBrushCard),
                                            std::max(NetworkLockRule::MaxInvalidCards, row.HostilityBrushCard));
    ui->DBEdit_doordelaytime->setValue(row.DoorDelayTime);
    ui->DBEdit_hostilitybrushcard->setValue(row.HostilityBrushCard);
    // findData returns -1 for a mode that is not among the combo's items, which leaves the combo
    // with no current item.
    ui->DBLookupComboBox1->setCurrentIndex(ui->DBLookupComboBox1->findData(row.DataSaveMode));
}

std::optional<TLockParameterRow> Tfrm_networklockparameterset::EditedRow() const
{
    const int r = ui->DBGrid1->currentRow();
    if (r < 0 || r >= FRows.size())
        return std::nullopt;
    TLockParameterRow row = FRows.at(r);
    row.DoorDelayTime = ui->DBEdit_doordelaytime->value();
    row.HostilityBrushCard = ui->DBEdit_hostilitybrushcard->value();
    // With no current combo item the row keeps its stored mode.
    if (ui->DBLookupComboBox1->currentIndex() >= 0)
        row.DataSaveMode = ui->DBLookupComboBox1->currentData().toInt();
    return row;
}

// Clears the previous status first; when the send is refused the status says nothing was sent and
// the caller gets false.
bool Tfrm_networklockparameterset::Send(int command, const TTCPIPLockInfos &locks)
{
    ui->Pl7->clear();
    if (FNetwork.doIt(command, locks, this))
        return true;
    ui->Pl7->setText(text("NotSent"));
    return false;
}

void Tfrm_networklockparameterset::SetControlInfoClick()
{
    const std::optional<TLockParameterRow> row = EditedRow();
    if (!row)
        return;
    // The values typed are stored first, so the lock gets what the room row says.
    try {
        // Save returns the number of a language text when the rule refuses a value, nullopt once
        // stored; after a refusal nothing is sent.
        if (const std::optional<int> refused = NetworkLockParameters(FDb).Save(*row)) {
            inform(message(*refused));
            return;
        }
    } catch (const TServiceRefused &e) {
        inform(e.message());
        return;
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Lock parameters of room %1 not stored: ").arg(row->Room) + e.message());
        inform(text("NotStored"));
        return;
    }
    // EditedRow found a row, so r is within FRows here. The cached row is updated so a later edit
    // starts from the stored values, and the delay cell because it is the only edited value the
    // grid shows.
    const int r = ui->DBGrid1->currentRow();
    FRows[r] = *row;
    ui->DBGrid1->item(r, 4)->setText(QString::number(row->DoorDelayTime));
    Send(CmdSetControlProp, {NetworkLockParameters::ParameterEntry(*row)});
}

void Tfrm_networklockparameterset::BarterLockClick()
{
    const std::optional<TLockParameterRow> row = EditedRow();
    if (!row)
        return;
    TTCPIPLockInfos cards;
    try {
        cards = NetworkLockParameters(FDb).CardEntries(*row);
    } catch (const TServiceRefused &e) {
        inform(e.message());
        return;
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Cards of room %1 not read: ").arg(row->Room) + e.message());
        inform(text("NotRead"));
        return;
    }
    // An empty card list sends nothing and tells the operator so.
    if (cards.isEmpty()) {
        inform(message(NoValidCards));
        return;
    }
    Send(CmdBarterLock, cards);
}

void Tfrm_networklockparameterset::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // Worker errors are shown whichever command reported them; parameter steps are followed for
    // any command, card-add steps only for the card reload.
    const bool parameters = notice.message == CommandNotice::ParameterStep;
    if (notice.message == CommandNotice::WorkerError) {
        ui->Pl7->setText(notice.text);
        return;
    }
    if (!parameters && !(notice.message == CommandNotice::CardAddStep && notice.command == CmdBarterLock))
        return;
    switch (notice.wParam) {
    case 0: {
        // At step 0 an lParam of 0 means connecting; otherwise the notice kind picks the text,
        // e.g. a ParameterStep with lParam 1 shows the room and the setting-parameters text.
        const int step = notice.lParam == 0 ? ConnectingText : parameters ? SettingParameters : DownloadingCards;
        ui->Pl7->setText(VelFormat(QStringLiteral("%d %s"), {notice.room, message(step)}));
        break;
    }
    case 1: ui->Pl7->setText(message(parameters ? ParametersSet : CardsDownloaded) + u' '); break;
    // Step 2 shows the lock's control message for lParam.
    case 2: ui->Pl7->setText(VelLang.ControlMsg(qint16(notice.lParam))); break;
    default: break;
    }
}
