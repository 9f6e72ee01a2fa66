/*
 * Runs the common-door dialog over a TCommonDoorModel. The grid shows the model through a
 * recolouring proxy, ShowCurrentDoor copies the current row into the edits, and ApplyMode enables
 * or hides controls by mode. When choosing for a card, a grid click toggles a door in the model's
 * mask. When administering, Save writes the edited row back, and the network buttons send
 * parameter or IP commands through INetworkCommands; their progress comes back through
 * networkCommandNotice. IsLinkOperation and Frecno link the senders to those notices, and the
 * static entry points set mode, then mask, run the dialog modally and read Choice.
 */
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "ui_CommonDoor_Unit.h"

#include "cards/Lock.h"
#include "hotel/CardReach.h"
#include "hotel/ServiceRights.h"
#include "hotel/NetworkLockLists.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/SharedProcs.h"
#include "core/dialogs/MessageBoxes.h"
#include "frontdesk/DeviceListUpdate.h"
#include "frontdesk/dialogs/frm_ipinfo.h"

#include <QHeaderView>
#include <QIdentityProxyModel>

namespace {

// Chosen doors on green, all text black.
class ChosenRowColours : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the background and foreground roles are overridden. The chosen flag is read through the
    // proxy index, so it reaches the source model's ChosenRole, and every other role passes
    // through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole && index.data(TCommonDoorModel::ChosenRole).toBool())
            return QColor(Qt::green);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
        return QIdentityProxyModel::data(index, role);
    }
};

// The network page, the IP and MAC columns and the all-IP button depend on this setting being
// exactly 1.
bool networkLocksOn() { return LockSystemInfo.NetWorkLock == 1; }

}

// ProgramConnection resolves the connection once, and the model is built on it. FDb must stay
// declared before FModel, because members are initialised in declaration order.
TCommonDoor_Form::TCommonDoor_Form(QWidget *parent, const QSqlDatabase &db, INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TCommonDoor_Form), FDb(ProgramConnection(db)), FNetwork(network), FModel(FDb)
{
    ui->setupUi(this);
    // The proxy only recolours and keeps row numbers as they are. ShowCurrentDoor, EditedDoor and
    // Frecno rely on this when they index FModel by the view's row.
    auto *colours = new ChosenRowColours(this);
    colours->setSourceModel(&FModel);
    ui->DBGrid1->setModel(colours);
    // The columns follow their titles and values, whichever language and
    // whenever they change, so no title is cut.
    ui->DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The combo index is the stored LockType or DataSaveMode value. ShowNetworkSettings and
    // EditedDoor convert by index, so the order of items from VelLang must match the stored
    // numbers.
    ui->cbLockType->addItems(VelLang.Locktype());
    ui->cbDataSaveMode->addItems(VelLang.DataSaveMode());
    connect(ui->DBGrid1, &QAbstractItemView::clicked, this, &TCommonDoor_Form::GridClick);
    // Moving the current row refills the edits. In choose mode a click also toggles the row.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TCommonDoor_Form::ShowCurrentDoor);
    connect(ui->cbLockType, &QComboBox::activated, this, &TCommonDoor_Form::LockTypeClick);
    connect(ui->Save_Bt, &QPushButton::clicked, this, &TCommonDoor_Form::SaveClick);
    connect(ui->bit_setcontrolinfo, &QPushButton::clicked, this, &TCommonDoor_Form::SetControlInfoClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TCommonDoor_Form::SetAllIpClick);
    connect(ui->btnUpdateDevice, &QPushButton::clicked, this, &TCommonDoor_Form::UpdateDeviceClick);
    connect(ui->OK_Bt, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // The doors are loaded before ApplyMode so that its tableRead sees the rows. The mode stays
    // ChooseForCard until SetDataMode is called.
    LoadDoors();
    ApplyMode();
    applyLanguage();
}

TCommonDoor_Form::~TCommonDoor_Form()
{
    // No notice of a command still running reaches a window that is gone.
    FNetwork.unsubscribe(this);
}

void TCommonDoor_Form::LoadDoors()
{
    // A failed load only puts the error text in the status panel. Whenever the model has rows, row
    // 0 becomes current, which fires currentRowChanged and fills the edits.
    QString error;
    if (!FModel.Load(&error))
        ui->Panel1->setText(error);
    if (FModel.rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(ui->DBGrid1->model()->index(0, 0));
}

void TCommonDoor_Form::SetDataMode(TCommonDoorMode mode)
{
    // The mode can change after construction, as Execute does, so every setting that depends on
    // the mode is recomputed.
    FMode = mode;
    ApplyMode();
}

void TCommonDoor_Form::SetDefaultCommonDoors(const TCommonDoorMask &words)
{
    // FGiven keeps the caller's mask so Choice can hand it back when the dialog is not accepted.
    // The model's mask is the one that clicks toggle.
    FGiven = words;
    FModel.SetMask(words);
    ShowCurrentDoor();
}

TCommonDoorChoice TCommonDoor_Form::Choice() const
{
    // An accepted dialog hands back the model's mask, possibly toggled; any other result hands
    // back the words that came in. The network doors are looked up for whichever mask is returned,
    // and a database error gives an empty list instead of an exception.
    TCommonDoorChoice choice;
    choice.accepted = result() == QDialog::Accepted;
    choice.words = choice.accepted ? FModel.Mask() : FGiven;
    try {
        choice.networkLocks = CommonDoorDevices(FDb, choice.words);
    } catch (const DbError &) {
        choice.networkLocks.clear();   // the card dialog's own lookup reports it
    }
    return choice;
}

void TCommonDoor_Form::ApplyMode()
{
    // tableRead means the table has rows. Without rows there is nothing to save or choose, so Save
    // and OK stay off in every mode.
    const bool administer = FMode == TCommonDoorMode::Administer;
    const bool tableRead = FModel.rowCount() > 0;
    // The ID is never editable. Title and description can be edited only when administering.
    // Outside administration the chosen checkbox is shown only as a read-only indicator.
    ui->edtID->setEnabled(false);
    for (QLineEdit *edit : {ui->edtTitle, ui->edtDescribe}) {
        edit->setEnabled(administer);
        edit->setReadOnly(!administer);
    }
    ui->chkEnabled->setVisible(!administer);
    ui->chkEnabled->setEnabled(false);
    ui->lblSelectDoors->setVisible(FMode == TCommonDoorMode::ChooseForCard);
    ui->Save_Bt->setEnabled(administer && tableRead);
    ui->btnUpdateDevice->setVisible(DeviceListUpdateOffered());
    ui->btnUpdateDevice->setEnabled(administer);
    ui->OK_Bt->setEnabled(FMode != TCommonDoorMode::ViewOnly && tableRead);
    // The second tab and the lock-type combo are offered only to an administrator with network
    // locks on. The IP and MAC columns are hidden in any mode while network locks are off.
    const bool networkPage = administer && networkLocksOn();
    ui->PageControl1->setTabVisible(1, networkPage);
    ui->cbLockType->setEnabled(networkPage);
    ui->DBGrid1->setColumnHidden(TCommonDoorModel::ColIp, !networkLocksOn());
    ui->DBGrid1->setColumnHidden(TCommonDoorModel::ColMac, !networkLocksOn());
    // The current row is refilled so the network controls follow the new mode.
    ShowCurrentDoor();
}

void TCommonDoor_Form::GridClick(const QModelIndex &index)
{
    // A click toggles a door only when choosing for a card. In the other modes it only moves the
    // current row.
    if (FMode != TCommonDoorMode::ChooseForCard || !index.isValid())
        return;
    FModel.Toggle(index.row());
    ShowCurrentDoor();
}

void TCommonDoor_Form::ShowCurrentDoor()
{
    const QModelIndex current = ui->DBGrid1->currentIndex();
    // An index beyond the model's rows is ignored, and the edits keep what they showed.
    if (!current.isValid() || current.row() >= FModel.rowCount())
        return;
    const TCommonDoorRow &door = FModel.door(current.row());
    // FShowing is raised while the edits are filled, so LockTypeClick ignores the combo change as
    // not coming from the operator. The network controls then follow the door's stored lock type,
    // or 0 while network locks are off, which disables them.
    FShowing = true;
    ui->edtID->setText(QString::number(door.ID));
    ui->edtTitle->setText(door.Title);
    ui->edtDescribe->setText(door.Describe);
    ui->chkEnabled->setChecked(current.data(TCommonDoorModel::ChosenRole).toBool());
    ui->cbLockType->setCurrentIndex(door.LockType);
    ShowNetworkSettings(door);
    FShowing = false;
    ShowNetworkControls(networkLocksOn() ? door.LockType : 0);
}

void TCommonDoor_Form::ShowNetworkSettings(const TCommonDoorRow &door)
{
    // Only the network fields are filled here. The callers set ID, title and description
    // themselves.
    ui->edtIp->setText(door.IpAddress);
    ui->edtMac->setText(door.Mac);
    ui->edtSubnetMask->setText(door.SubnetMask);
    ui->edtGateway->setText(door.Gateway);
    ui->seDoorDelay->setValue(door.DoorDelayTime);
    ui->cbDataSaveMode->setCurrentIndex(door.DataSaveMode);
    ui->seHostility->setValue(door.HostilityBrushCard);
}

void TCommonDoor_Form::ShowNetworkControls(int lockType)
{
    // The edits open only when administering a door whose lock type is non-zero. The single-door
    // parameter button also needs IsLinkOperation, which is false while a setting is running. The
    // all-IP button follows the global network-lock setting instead of the door's type.
    const bool networked = FMode == TCommonDoorMode::Administer && lockType != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->edtIp, ui->edtMac, ui->edtSubnetMask, ui->edtGateway,
                                                       ui->seDoorDelay, ui->cbDataSaveMode, ui->seHostility})
        w->setEnabled(networked);
    ui->bit_setcontrolinfo->setEnabled(networked && IsLinkOperation);
    ui->BitBtn1->setEnabled(FMode == TCommonDoorMode::Administer && networkLocksOn() && IsLinkOperation);
}

void TCommonDoor_Form::LockTypeClick(int lockType)
{
    if (FShowing)
        return;
    // The network fields are shown as WithLockType returns the edited row for the new type, and
    // the other edits keep what the operator typed. Any non-zero type switches to the network
    // page.
    ShowNetworkSettings(TCommonDoorModel::WithLockType(EditedDoor(), lockType));
    if (lockType != 0)
        ui->PageControl1->setCurrentIndex(1);
    ShowNetworkControls(lockType);
}

TCommonDoorRow TCommonDoor_Form::EditedDoor() const
{
    const QModelIndex current = ui->DBGrid1->currentIndex();
    // The row starts from the stored one, or a blank row when none is current, so fields without
    // an edit, such as the ID, keep their values. Texts are trimmed, the MAC is upper-cased, and a
    // combo with no selection (-1) is stored as 0.
    TCommonDoorRow door = current.isValid() ? FModel.door(current.row()) : TCommonDoorRow{};
    door.Title = ui->edtTitle->text().trimmed();
    door.Describe = ui->edtDescribe->text().trimmed();
    door.LockType = std::max(ui->cbLockType->currentIndex(), 0);
    door.IpAddress = ui->edtIp->text().trimmed();
    door.Mac = ui->edtMac->text().trimmed().toUpper();
    door.SubnetMask = ui->edtSubnetMask->text().trimmed();
    door.Gateway = ui->edtGateway->text().trimmed();
    door.DoorDelayTime = ui->seDoorDelay->value();
    door.DataSaveMode = std::max(ui->cbDataSaveMode->currentIndex(), 0);
    door.HostilityBrushCard = ui->seHostility->value();
    return door;
}

void TCommonDoor_Form::SaveClick()
{
    if (FMode != TCommonDoorMode::Administer || !ui->DBGrid1->currentIndex().isValid())
        return;
    const TCommonDoorRow door = EditedDoor();
    // A non-empty text from SaveProblem stops the save. Focus goes to the MAC edit whatever the
    // problem is.
    if (const QString problem = TCommonDoorModel::SaveProblem(door); !problem.isEmpty()) {
        inform(problem, NoticeInformation);
        ui->edtMac->setFocus();
        return;
    }
    // A refusal by the service and a database error are both reported as a NotSaved notice that
    // carries their message.
    try {
        FModel.SaveDoor(door);
    } catch (const TServiceRefused &e) {
        inform(CommonDoorTexts::text("NotSaved", {e.message()}), NoticeError);
    } catch (const DbError &e) {
        inform(CommonDoorTexts::text("NotSaved", {e.message()}), NoticeError);
    }
}

void TCommonDoor_Form::SetControlInfoClick()
{
    const TCommonDoorRow door = EditedDoor();
    // ParameterProblem returns 0 when the row can be sent. Otherwise the number is shown through
    // VelLang and also picks the control to focus. Any number other than 13, 14, 15 and 16 falls
    // to the hostility spin box.
    const int problem = TCommonDoorModel::ParameterProblem(door);
    if (problem != 0) {
        inform(VelLang.GetValue(problem), NoticeInformation);
        QWidget *focus = problem == 13 || problem == 16 ? static_cast<QWidget *>(ui->edtIp)
                         : problem == 14                ? static_cast<QWidget *>(ui->edtMac)
                         : problem == 15                ? static_cast<QWidget *>(ui->seDoorDelay)
                                                        : static_cast<QWidget *>(ui->seHostility);
        focus->setFocus();
        return;
    }
    // The row is remembered before sending so the ParameterStep notice with wParam 2 can make it
    // current again. When doIt returns false, nothing was sent and only the panel says so.
    Frecno = ui->DBGrid1->currentIndex().row();
    if (!FNetwork.doIt(CmdSetControlProp, {TCommonDoorModel::ParameterCommand(door)}, this))
        ui->Panel1->setText(CommonDoorTexts::text("NothingSent"));
}

void TCommonDoor_Form::SetAllIpClick()
{
    // Duplicate IP addresses or MACs among the common doors stop the run before anything is sent.
    // A database error is reported the same way and sends nothing.
    try {
        NetworkLockLists lists(FDb);
        using Table = NetworkLockLists::DeviceTable;
        if (lists.HasDuplicateIpAddress(Table::CommonDoors)) {
            inform(VelLang.GetValue(26), NoticeInformation);
            return;
        }
        if (lists.HasDuplicateMac(Table::CommonDoors)) {
            inform(VelLang.GetValue(27), NoticeInformation);
            return;
        }
        ui->Panel1->clear();
        const TTCPIPLockInfos doors = lists.GetNetworkLockCommonDoors();
        // FIpInfoList is rebuilt from the very list being sent, so the address-step notices can
        // mark each door in it and the end of the batch can show them.
        FIpInfoList = IpInfoListOf(doors);
        if (!FNetwork.doIt(CmdSetControlAllIp, doors, this))
            ui->Panel1->setText(CommonDoorTexts::text("NothingSent"));
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

void TCommonDoor_Form::UpdateDeviceClick()
{
    if (FMode != TCommonDoorMode::Administer)
        return;
    // A replaced device list is reported as a warning, and then the application is asked to end. A
    // failed update is only reported as an error.
    const TDeviceListUpdate update = UpdateServerDeviceList();
    inform(update.text, update.replaced ? NoticeWarning : NoticeError);
    if (update.replaced)
        RequestApplicationEnd();
}

// Handles the progress of commands sent with this dialog as the listener; the destructor
// unsubscribes it.
void TCommonDoor_Form::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    switch (notice.message) {
    case CommandNotice::AddressStep:
        if (notice.text.isEmpty())
            break;   // the batch starts
        // Each address step puts the room in the panel. The entry for notice.text is marked as a
        // success exactly when wParam is 0.
        ui->Panel1->setText(VelFormat(QStringLiteral("%d %s "), {notice.room, VelLang.GetValue(19)}));
        MarkIpResult(FIpInfoList, notice.text, notice.wParam == 0);
        break;
    case CommandNotice::CardBatchResults:
        // Only the all-IP command ends with the results dialog. The end of any other batch is
        // ignored here.
        if (notice.command == CmdSetControlAllIp) {
            ui->Panel1->clear();
            Tfrm_ipinfo::ShowResults(this, FIpInfoList);
        }
        break;
    case CommandNotice::ParameterStep:
        // wParam is the step of a parameter setting. Step 0 locks the button, with lParam picking
        // one of two messages. Steps 1 and 2 free the button again; step 2 first returns the grid
        // to the row that was sent, if that row still exists. Step 3 clears the panel.
        switch (notice.wParam) {
        case 0:
            IsLinkOperation = false;
            ui->bit_setcontrolinfo->setEnabled(false);
            ui->Panel1->setText(
                VelFormat(QStringLiteral("%d ") + VelLang.GetValue(notice.lParam == 0 ? 20 : 19), {notice.room}));
            break;
        case 1:
            IsLinkOperation = true;
            ui->bit_setcontrolinfo->setEnabled(true);
            ui->Panel1->setText(VelFormat(QStringLiteral("%S "), {VelLang.GetValue(22)}));
            break;
        case 2:
            if (Frecno >= 0 && Frecno < FModel.rowCount())
                ui->DBGrid1->setCurrentIndex(ui->DBGrid1->model()->index(Frecno, 0));
            IsLinkOperation = true;
            ui->Panel1->setText(VelLang.ControlMsg(qint16(notice.lParam)));
            ui->bit_setcontrolinfo->setEnabled(true);
            break;
        case 3: ui->Panel1->clear(); break;
        }
        break;
    case CommandNotice::WorkerError:
        // After a worker error the button logic is freed, and ShowCurrentDoor recomputes which
        // network controls are enabled.
        IsLinkOperation = true;
        ui->Panel1->setText(notice.text);
        ShowCurrentDoor();
        break;
    default: break;
    }
}

void TCommonDoor_Form::done(int result)
{
    // Mode 3 offers no OK; Enter does not choose either.
    if (result == QDialog::Accepted && !ui->OK_Bt->isEnabled())
        result = QDialog::Rejected;
    // The same check covers an empty table, where OK is off in every mode. Choice therefore never
    // reports acceptance that OK could not give.
    TranslatedDialog::done(result);
}

TCommonDoorChoice TCommonDoor_Form::Execute(QWidget *parent, TCommonDoorMode mode, const TCommonDoorMask &words,
                                            const QSqlDatabase &db)
{
    // The mode is set before the mask, so ApplyMode runs first and ShowCurrentDoor then shows the
    // chosen state for the given mask. Choice is read after exec, when result() holds the closing
    // code.
    TCommonDoor_Form form(parent, db);
    form.SetDataMode(mode);
    form.SetDefaultCommonDoors(words);
    form.exec();
    return form.Choice();
}

bool TCommonDoor_Form::EditCardDoors(QWidget *parent, std::array<quint16, 4> &doors, bool editable,
                                     const QSqlDatabase &db)
{
    const TCommonDoorChoice choice =
        Execute(parent, editable ? TCommonDoorMode::ChooseForCard : TCommonDoorMode::ViewOnly, doors, db);
    // The array is always overwritten. After a cancel the choice holds the words that were passed
    // in, so the values stay the same.
    doors = choice.words;
    return choice.accepted;
}

void TCommonDoor_Form::Administer(QWidget *parent, const QSqlDatabase &db)
{
    // Administration starts from an empty mask and ignores the choice, because saving happens
    // inside the dialog.
    Execute(parent, TCommonDoorMode::Administer, {}, db);
}

void TCommonDoor_Form::EditDefaultDoors(QWidget *parent, const QSqlDatabase &db)
{
    // DefaultCommonDoors must hold at least as many entries as the mask, since copy_n reads that
    // many. The defaults are written back only when the dialog is accepted, and a failed save is
    // shown as a warning.
    ReadDefaultCommonDoors();
    TCommonDoorMask words{};
    std::copy_n(DefaultCommonDoors.begin(), words.size(), words.begin());
    const TCommonDoorChoice choice = Execute(parent, TCommonDoorMode::ChooseForCard, words, db);
    if (!choice.accepted)
        return;
    QString error;
    if (!SaveDefaultCommonDoors(ProgramConnection(db), choice.words, &error))
        InformBox(parent, error, NoticeWarning);
}
