/*
 * The system-settings dialog. Execute opens it only for a group whose rights include systeminfo,
 * runs it modally and reports whether an apply succeeded. The constructor fills the lists, wires
 * the buttons and every input's change signal, starts a one-second clock, then loads and shows the
 * stored settings. GetSystemSettings keeps the loaded values in FLoaded; each change rebuilds a
 * TSystemSettings with FormSettings and compares it with FLoaded to enable Apply. ApplyClick hands
 * the edited and loaded settings to ApplySystemSettings and shows the first problem or error, or
 * reloads on success; closing with unapplied changes first asks whether to apply, discard or stay.
 * The handheld buttons act on the HandheldDevices instance and need it installed, and most also
 * need a handset present.
 */
#include "app/dialogs/SystemInfo_Form.h"
#include "ui_SystemInfo_Form.h"

#include "cards/HandheldDevices.h"
#include "cards/dialogs/unt_Qv52.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/ProgramFolder.h"
#include "core/SharedProcs.h"
#include "core/dialogs/MessageBoxes.h"
#include "hotel/GroupRights.h"

#include <QColorDialog>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {

// Tab positions of PageControl1, used directly as indices by setTabVisible and setCurrentIndex, so
// their order has to follow the pages of the form.
enum Page { PageGeneral, PageOptions, PageRoomStates, PageNetwork, PageHandheld, PageBackup };

// The workstation's handheld devices, as the program installed them; none
// before that (a device then counts as absent).
HandheldDevices *installedHandhelds()
{
    HandheldDevices &devices = HandheldDevices::instance();
    return devices.installed() ? &devices : nullptr;
}

// True only when the devices are installed and Tavik reports a handset; the handheld page and the
// handset time, parameter and password actions depend on it.
bool handsetPresent()
{
    HandheldDevices *devices = installedHandhelds();
    return devices && devices->Tavik().HasHandset();
}

// The radio buttons of a radio group, in order.
QList<QRadioButton *> radiosOf(const QGroupBox *group)
{
    // Direct children only, so a button inside a nested container of the group is neither counted
    // nor given a position.
    return group->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
}

// The position of the ticked button; -1 when none is ticked.
int checkedIndex(const QGroupBox *group)
{
    const QList<QRadioButton *> radios = radiosOf(group);
    for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
            return i;
    return -1;
}

// Ticks the button at a position; a value with no button (a file written by
// hand) leaves none ticked, and the value is kept on apply.
void setCheckedIndex(QGroupBox *group, int index)
{
    const QList<QRadioButton *> radios = radiosOf(group);
    // An auto-exclusive button cannot be unticked directly, so exclusivity is off while setting;
    // without this an index of -1 or past the end would leave the previously ticked button ticked.
    for (QRadioButton *radio : radios)
        radio->setAutoExclusive(false);
    for (int i = 0; i < radios.size(); ++i)
        radios[i]->setChecked(i == index);
    for (QRadioButton *radio : radios)
        radio->setAutoExclusive(true);
}

// The choice of a radio group or list, or what was loaded when none is made.
int chosenOr(int index, int loaded) { return index >= 0 ? index : loaded; }

// A value outside 0..count-1 becomes -1, which clears the list's selection; chosenOr then keeps
// the loaded value on apply (value 7 in a 5-item list gives -1).
int comboIndexOf(int value, int count) { return value >= 0 && value < count ? value : -1; }

}

QString TSystemInfo_Form::Text(const char *key, const QVariantList &args)
{
    // Looks the key up in the dialog's own "SystemInfo_Form" section of the language texts.
    return VelText("SystemInfo_Form", key, args);
}

bool TSystemInfo_Form::Execute(QWidget *parent)
{
    // Rights are read on the program's connection; a DbError is logged and leaves allowed false,
    // so the dialog does not open and the operator is told there is no right.
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    bool allowed = false;
    try {
        const std::optional<TGroupRights> rights = TGroupRights::load(db, LockSystemInfo.GroupID);
        allowed = rights && rights->allows(Db::Groups::systeminfo);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("System settings: rights not read: ") + e.message());
    }
    if (!allowed) {
        InformBox(parent, Text("NoRight"));
        return false;
    }
    TSystemInfo_Form form(parent);
    form.exec();
    // True once any apply in this run succeeded, even if later edits were discarded.
    return form.applied();
}

TSystemInfo_Form::TSystemInfo_Form(QWidget *parent) : TranslatedDialog(parent), ui(new Ui::TSystemInfo_Form)
{
    ui->setupUi(this);
    fillLists();
    // The handset password takes up to four hex digits, the key string below up to twelve.
    ui->edtHDPassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), ui->edtHDPassword));
    ui->KeyStr_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,12}")), ui->KeyStr_Edit));

    connect(ui->btnApply, &QPushButton::clicked, this, &TSystemInfo_Form::ApplyClick);
    connect(ui->btnDefault, &QPushButton::clicked, this, &TSystemInfo_Form::DefaultClick);
    // The Cancel button reloads the stored settings into the controls instead of closing; Close
    // goes through reject, which asks about unapplied changes.
    connect(ui->btnCancel, &QPushButton::clicked, this, &TSystemInfo_Form::GetSystemSettings);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btnBrowse, &QToolButton::clicked, this, &TSystemInfo_Form::BrowseClick);
    connect(ui->chk_localserver, &QCheckBox::toggled, this, &TSystemInfo_Form::LocalServerClick);
    connect(ui->btnHDDateTime, &QPushButton::clicked, this, &TSystemInfo_Form::HandsetTimeClick);
    connect(ui->btnHDPass, &QPushButton::clicked, this, &TSystemInfo_Form::HandsetParametersClick);
    connect(ui->btnHDPassword, &QPushButton::clicked, this, &TSystemInfo_Form::HandsetPasswordClick);
    connect(ui->btnHandsetManage, &QPushButton::clicked, this, &TSystemInfo_Form::HandsetManageClick);
    const QList<QAbstractButton *> boxes = colorBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        connect(boxes[i], &QAbstractButton::clicked, this, [this, i] { ColorClick(i); });
    // Wired before the settings are first shown; showSettings sets FShowing, so loading them does
    // not count as a change.
    connectChanges();

    // Shows the computer's current time in the handset field each second; HandsetTimeClick sends
    // the time at its own click.
    FClock = new QTimer(this);
    FClock->setInterval(1000);
    connect(FClock, &QTimer::timeout, this, [this] {
        ui->edtHDDateTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
    FClock->start();

    // Settings come before showPages, whose updateDependentControls reads the ticked lock type.
    GetSystemSettings();
    showPages();
    ui->PageControl1->setCurrentIndex(PageGeneral);
    applyLanguage();
}

TSystemInfo_Form::~TSystemInfo_Form() = default;

void TSystemInfo_Form::fillLists()
{
    ui->cbx_DoorAlarmSound->addItems(VelLang.AlarmDetect());
    // MotorIntervalCount entries 0.2, 0.4, …, printed with %f (position 0 gives "0.200000"); the
    // stored value is position + 1.
    for (int i = 0; i < MotorIntervalCount; ++i)
        ui->cbx_MotorInterval->addItem(QString::asprintf("%f", 0.2 * (i + 1)));
    ui->cb_DataSaveMode->addItems(VelLang.DataSaveMode());
    ui->cmbCheckMCDevice->addItems(VelLang.NetworkDevice());
}

QList<QAbstractButton *> TSystemInfo_Form::colorBoxes() const
{
    // In the order of TRoomColors.
    return {ui->clrbxNormal, ui->clrbxChecked, ui->clrbxBooked, ui->clrbxReserved,
            ui->clrbxDirty,  ui->clrbxService, ui->clrbxExpiry};
}

void TSystemInfo_Form::showPages()
{
    // The network page shows only for NetWorkLock exactly 1, while updateDependentControls enables
    // the network controls for any nonzero value.
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    HandheldDevices *devices = installedHandhelds();
    ui->PageControl1->setTabVisible(PageNetwork, networkLock);
    ui->PageControl1->setTabVisible(PageHandheld, handsetPresent());
    ui->btnHandsetManage->setVisible(devices && devices->Qv52().HasHandset());
    ui->chk_checkdoorstate->setVisible(networkLock || LockSystemInfo.NetWorkSwitch == 1);
    // Enabled with installed devices; the time, parameter and password clicks still do nothing
    // without a handset present.
    ui->btnHDDateTime->setEnabled(devices != nullptr);
    ui->btnHDPass->setEnabled(devices != nullptr);
    ui->btnHDPassword->setEnabled(devices != nullptr);
    updateDependentControls();
}

void TSystemInfo_Form::GetSystemSettings()
{
    // FLoaded is the baseline for change detection and the value kept for any field left with no
    // choice.
    FLoaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    showSettings(FLoaded);
    ui->edtHDPass->setText(LockSystemInfo.Pass);
    // The controls now equal FLoaded, so nothing is pending and Apply is off.
    FIsChang = false;
    ui->btnApply->setEnabled(false);
}

void TSystemInfo_Form::showSettings(const TSystemSettings &s)
{
    // FShowing stops ControlsChanged from comparing half-shown values while each control is set;
    // the dependent controls are updated once at the end.
    FShowing = true;
    setCheckedIndex(ui->LockType, s.LockType);
    ui->Sector_CB->setCurrentIndex(comboIndexOf(s.Sector, ui->Sector_CB->count()));
    ui->Block_CB->setCurrentIndex(comboIndexOf(s.Block, ui->Block_CB->count()));
    setCheckedIndex(ui->KeyType_RG, s.KeyType);
    ui->KeyStr_Edit->setText(s.KeyStr);
    ui->UseRoomID_CB->setChecked(s.UseRoomID);

    ui->HotelName_Edit->setText(s.HotelName);
    ui->LeaveTime_Edit->setTime(s.LeaveTime);
    ui->DayCount_SE->setValue(s.DayCount);
    ui->TimeTolerance_SE->setValue(s.TimeTolerance);
    setCheckedIndex(ui->CommPort_RG, s.CommProt);
    ui->chk_checkdoorstate->setChecked(s.CheckDoorState);
    ui->cmbCheckMCDevice->setCurrentIndex(comboIndexOf(s.CheckMCDevice, ui->cmbCheckMCDevice->count()));

    setCheckedIndex(ui->DataExtension_RG, s.DataExtension);
    setCheckedIndex(ui->Lift_RG, s.Lift);
    setCheckedIndex(ui->EncodeDirectly_RG, s.EncodeDirectly);
    setCheckedIndex(ui->MoreGuestCards_RG, s.MoreGuestCards);
    setCheckedIndex(ui->EnNormalOpen_RG, s.EnNormalOpen);
    setCheckedIndex(ui->DeadboltOverride_RG, s.DeadboltOverride);
    ui->cbx_RoomExtension->setCurrentIndex(comboIndexOf(s.RoomExtension, ui->cbx_RoomExtension->count()));
    // AlarmSoundPosition maps the stored code to its list position; AlarmSoundCode maps it back in
    // FormSettings.
    ui->cbx_DoorAlarmSound->setCurrentIndex(AlarmSoundPosition(s.DoorAlarmSound));
    // The stored interval counts from 1: a stored 3 selects position 2, shown as "0.600000".
    ui->cbx_MotorInterval->setCurrentIndex(comboIndexOf(s.MotorInterval - 1, ui->cbx_MotorInterval->count()));
    ui->rbMusicOn->setChecked(s.OpeningMusic);
    ui->rbMusicOff->setChecked(!s.OpeningMusic);

    // FColors holds the working colours; each box shows one and carries its TColor in the
    // "colorRef" property.
    FColors = s.Colors;
    const QList<QAbstractButton *> boxes = colorBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        showColor(boxes[i], FColors[size_t(i)]);
    ui->Edit_Occupied->setText(s.Names.strOccupiedName);
    ui->Edit_Normal->setText(s.Names.strNormalName);
    ui->Edit_Booked->setText(s.Names.strBookedName);
    ui->Edit_Dirty->setText(s.Names.strDirtyName);
    ui->Edit_Bad->setText(s.Names.strBadName);
    ui->Edit_Reserved->setText(s.Names.strReservedName);
    ui->Edit_Expiry->setText(s.Names.strExpiryName);

    ui->chk_localserver->setChecked(s.LocalServer);
    ui->edt_IpAdder->setText(s.ServerIp);
    ui->edt_HostilityBrushCard->setText(s.HostilityBrushCard);
    ui->edt_DoorDelayTime->setText(s.DoorDelayTime);
    ui->cb_DataSaveMode->setCurrentIndex(comboIndexOf(s.DataSaveMode, ui->cb_DataSaveMode->count()));

    ui->Memo_DatabaseBackup->setText(s.Backup.Path);
    ui->DateTimePicker_DatabaseBackup->setTime(s.Backup.Time);
    FShowing = false;
    updateDependentControls();
}

void TSystemInfo_Form::showColor(QAbstractButton *box, TColor color)
{
    const QColor shown = QColor::fromRgb(RgbFromTColor(color));
    box->setStyleSheet(QStringLiteral("background-color: %1;").arg(shown.name()));
    box->setProperty("colorRef", QVariant::fromValue(color));
}

TSystemSettings TSystemInfo_Form::FormSettings() const
{
    // Starting from FLoaded keeps every field this dialog does not read from a control at its
    // loaded value.
    TSystemSettings s = FLoaded;
    // -1 (nothing ticked, such as a loaded value with no button) keeps the loaded value: a loaded
    // LockType 5 with four buttons shows none ticked and stays 5.
    s.LockType = chosenOr(checkedIndex(ui->LockType), FLoaded.LockType);
    s.Block = chosenOr(ui->Block_CB->currentIndex(), FLoaded.Block);
    s.KeyType = chosenOr(checkedIndex(ui->KeyType_RG), FLoaded.KeyType);
    s.KeyStr = ui->KeyStr_Edit->text();
    s.UseRoomID = ui->UseRoomID_CB->isChecked();

    s.HotelName = ui->HotelName_Edit->text();
    s.LeaveTime = ui->LeaveTime_Edit->time();
    s.DayCount = ui->DayCount_SE->value();
    s.TimeTolerance = ui->TimeTolerance_SE->value();
    s.CommProt = chosenOr(checkedIndex(ui->CommPort_RG), FLoaded.CommProt);
    s.CheckDoorState = ui->chk_checkdoorstate->isChecked();
    s.CheckMCDevice = chosenOr(ui->cmbCheckMCDevice->currentIndex(), FLoaded.CheckMCDevice);

    s.DataExtension = chosenOr(checkedIndex(ui->DataExtension_RG), FLoaded.DataExtension);
    s.Lift = chosenOr(checkedIndex(ui->Lift_RG), FLoaded.Lift);
    s.EncodeDirectly = chosenOr(checkedIndex(ui->EncodeDirectly_RG), FLoaded.EncodeDirectly);
    s.MoreGuestCards = chosenOr(checkedIndex(ui->MoreGuestCards_RG), FLoaded.MoreGuestCards);
    s.EnNormalOpen = chosenOr(checkedIndex(ui->EnNormalOpen_RG), FLoaded.EnNormalOpen);
    s.DeadboltOverride = chosenOr(checkedIndex(ui->DeadboltOverride_RG), FLoaded.DeadboltOverride);
    s.RoomExtension = chosenOr(ui->cbx_RoomExtension->currentIndex(), FLoaded.RoomExtension);
    const int sound = ui->cbx_DoorAlarmSound->currentIndex();
    // The list position is turned back into the stored code; no selection keeps the loaded code.
    s.DoorAlarmSound = sound >= 0 ? AlarmSoundCode(sound) : FLoaded.DoorAlarmSound;
    const int motor = ui->cbx_MotorInterval->currentIndex();
    // Position 0 is stored as 1, matching showSettings' value - 1.
    s.MotorInterval = motor >= 0 ? motor + 1 : FLoaded.MotorInterval;
    // Only rbMusicOn decides; neither button ticked counts as off.
    s.OpeningMusic = ui->rbMusicOn->isChecked();

    s.Colors = FColors;
    s.Names.strOccupiedName = ui->Edit_Occupied->text();
    s.Names.strNormalName = ui->Edit_Normal->text();
    s.Names.strBookedName = ui->Edit_Booked->text();
    s.Names.strDirtyName = ui->Edit_Dirty->text();
    s.Names.strBadName = ui->Edit_Bad->text();
    s.Names.strReservedName = ui->Edit_Reserved->text();
    s.Names.strExpiryName = ui->Edit_Expiry->text();

    s.LocalServer = ui->chk_localserver->isChecked();
    s.ServerIp = ui->edt_IpAdder->text();
    s.HostilityBrushCard = ui->edt_HostilityBrushCard->text();
    s.DoorDelayTime = ui->edt_DoorDelayTime->text();
    s.DataSaveMode = chosenOr(ui->cb_DataSaveMode->currentIndex(), FLoaded.DataSaveMode);

    s.Backup.Path = ui->Memo_DatabaseBackup->text();
    s.Backup.Time = ui->DateTimePicker_DatabaseBackup->time();
    return s;
}

void TSystemInfo_Form::connectChanges()
{
    const auto changed = [this] { ControlsChanged(); };
    // Every radio button, check box, list, spin box, time edit and line edit in the dialog reports
    // to ControlsChanged, so a control added to the form needs no wiring of its own. The clock's
    // text also fires each second, but that field is not in FormSettings and never counts as a
    // change.
    for (QRadioButton *radio : findChildren<QRadioButton *>())
        connect(radio, &QRadioButton::toggled, this, changed);
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, changed);
    for (QComboBox *list : findChildren<QComboBox *>())
        connect(list, &QComboBox::currentIndexChanged, this, changed);
    for (QSpinBox *spin : findChildren<QSpinBox *>())
        connect(spin, &QSpinBox::valueChanged, this, changed);
    for (QTimeEdit *time : findChildren<QTimeEdit *>())
        connect(time, &QTimeEdit::timeChanged, this, changed);
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, changed);
}

void TSystemInfo_Form::ControlsChanged()
{
    if (FShowing)
        return;
    updateDependentControls();
    // The whole settings are compared, so undoing an edit turns Apply off again.
    FIsChang = FormSettings() != FLoaded;
    ui->btnApply->setEnabled(FIsChang);
}

void TSystemInfo_Form::updateDependentControls()
{
    // Common doors and lift rights exist on IC and Mifare cards only.
    const int lockType = checkedIndex(ui->LockType);
    // Nothing ticked gives -1, which disables both groups.
    const bool cardData = lockType == 1 || lockType == MifareLockType;
    ui->DataExtension_RG->setEnabled(cardData);
    ui->Lift_RG->setEnabled(cardData);

    const bool networkLock = LockSystemInfo.NetWorkLock != 0;
    for (QWidget *control : std::initializer_list<QWidget *>{ui->chk_localserver, ui->edt_HostilityBrushCard,
                                                             ui->edt_DoorDelayTime, ui->cb_DataSaveMode})
        control->setEnabled(networkLock);
    // The server address is editable only with network locks and no local server.
    ui->edt_IpAdder->setEnabled(networkLock && !ui->chk_localserver->isChecked());
    // Needs NetWorkLock and NetWorkSwitch both exactly 1 and the door-state check ticked.
    ui->pnlCheckMCDevice->setVisible(LockSystemInfo.NetWorkLock == 1 && LockSystemInfo.NetWorkSwitch == 1
                                     && ui->chk_checkdoorstate->isChecked());
}

// The same toggle also reaches ControlsChanged through connectChanges.
void TSystemInfo_Form::LocalServerClick() { updateDependentControls(); }

std::optional<QColor> TSystemInfo_Form::chooseColor(const QColor &initial)
{
    // A cancelled dialog returns an invalid colour, which leaves the colour as it was.
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

void TSystemInfo_Form::ColorClick(int index)
{
    const std::optional<QColor> chosen = chooseColor(QColor::fromRgb(RgbFromTColor(FColors[size_t(index)])));
    if (!chosen)
        return;
    FColors[size_t(index)] = TColorFromRgb(chosen->rgb());
    showColor(colorBoxes()[index], FColors[size_t(index)]);
    // Called explicitly because picking a colour changes no input control whose signal
    // connectChanges watches.
    ControlsChanged();
}

void TSystemInfo_Form::BrowseClick()
{
    const QString start = ProgramFolder::resolve(ui->Memo_DatabaseBackup->text());
    QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
    if (folder.isEmpty())
        return;
    folder = QDir::toNativeSeparators(folder);
    // The stored folder always ends with a native separator: "D:\Backup" becomes "D:\Backup\".
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    ui->Memo_DatabaseBackup->setText(folder);
}

void TSystemInfo_Form::DefaultClick()
{
    // The defaults are built from the current form values and only shown; nothing is saved until
    // Apply, which ControlsChanged enables when they differ from FLoaded.
    showSettings(DefaultSystemSettings(FormSettings()));
    ControlsChanged();
}

void TSystemInfo_Form::ApplyClick()
{
    const TSystemSettings edited = FormSettings();
    // Network-lock validation applies only when NetWorkLock is exactly 1.
    const TSettingsApplyResult result = ApplySystemSettings(edited, FLoaded, LockSystemInfo.NetWorkLock == 1);
    if (!result.problems.isEmpty()) {
        const TSettingsProblem &first = result.problems.first();
        // Only the first problem is shown; its field is found by object name, its page is brought
        // forward and it gets the focus, and the edited values stay unapplied.
        if (auto *field = findChild<QWidget *>(first.field)) {
            for (int page = 0; page < ui->PageControl1->count(); ++page)
                if (ui->PageControl1->widget(page)->isAncestorOf(field))
                    ui->PageControl1->setCurrentIndex(page);
            field->setFocus();
        }
        inform(first.message, NoticeWarning);
        return;
    }
    if (!result.error.isEmpty()) {
        // On a save error the edits stay in the controls and FIsChang stays true, so closing still
        // asks.
        DebugLog.SaveError(QStringLiteral("System settings not saved: ") + result.error);
        inform(NotSavedText(result), NoticeError);
        return;
    }
    // Set before the messages; changed state names and a changed lock type each tell the operator
    // and ask for the program to end, both when both changed.
    FApplied = true;
    if (result.namesChanged) {
        inform(VelLang.GetValue(137), NoticeInformation);
        requestEnd();
    }
    if (result.lockTypeChanged) {
        inform(VelLang.GetValue(143), NoticeInformation);
        requestEnd();
    }
    // Reloading makes the saved values the new FLoaded, which turns Apply off.
    GetSystemSettings();
}

QString TSystemInfo_Form::NotSavedText(const TSettingsApplyResult &result)
{
    // With nothing partly saved the plain message shows the error; otherwise the parts the result
    // marks as kept are joined into the text, such as "settings, state names".
    if (!result.partlySaved())
        return Text("NotSaved", {result.error});
    QStringList kept;
    if (result.settingsKept)
        kept << Text("PartSettings");
    if (result.sectorKeyKept)
        kept << Text("PartSectorKey");
    if (result.namesKept)
        kept << Text("PartStateNames");
    return Text("PartlySaved", {result.error, kept.join(QStringLiteral(", "))});
}

void TSystemInfo_Form::requestEnd() { RequestApplicationEnd(); }

TSystemInfo_Form::TUnappliedAnswer TSystemInfo_Form::askUnapplied()
{
    // The buttons get the dialog's texts; Enter means Apply and Escape Cancel, and any other
    // result counts as Cancel.
    QMessageBox box(QMessageBox::Question, VelLang.GetValue(0), Text("Unapplied"),
                    QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.button(QMessageBox::Apply)->setText(Text("UnappliedApply"));
    box.button(QMessageBox::Discard)->setText(Text("UnappliedDiscard"));
    box.button(QMessageBox::Cancel)->setText(Text("UnappliedCancel"));
    box.setDefaultButton(QMessageBox::Apply);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Apply: return TUnappliedAnswer::Apply;
    case QMessageBox::Discard: return TUnappliedAnswer::Discard;
    default: return TUnappliedAnswer::Cancel;
    }
}

void TSystemInfo_Form::reject()
{
    // Without pending changes the dialog just closes.
    if (FIsChang) {
        switch (askUnapplied()) {
        case TUnappliedAnswer::Cancel: return;
        case TUnappliedAnswer::Apply:
            ApplyClick();
            // A refused or unsaved field keeps the dialog open on it.
            if (FIsChang)
                return;
            break;
        case TUnappliedAnswer::Discard: break;
        }
    }
    TranslatedDialog::reject();
}

void TSystemInfo_Form::showHandsetResult(int state)
{
    // The device's result code is shown as its text from the language module.
    inform(VelLang.HandsetEvtText(qint16(state)), NoticeInformation);
}

void TSystemInfo_Form::HandsetTimeClick()
{
    if (handsetPresent())
        showHandsetResult(HandheldDevices::instance().SetTime(QDateTime::currentDateTime()));
}

void TSystemInfo_Form::HandsetParametersClick()
{
    // Sends the system password and the loaded sector, not values still being edited.
    if (handsetPresent())
        showHandsetResult(HandheldDevices::instance().SetParameters(LockSystemInfo.Pass, FLoaded.Sector));
}

void TSystemInfo_Form::HandsetPasswordClick()
{
    if (!handsetPresent())
        return;
    // Surrounding spaces are dropped; a password HandsetPasswordAccepted refuses gets message 6
    // and is not sent.
    const QString password = ui->edtHDPassword->text().trimmed();
    if (!HandsetPasswordAccepted(password)) {
        inform(VelLang.GetValue(6), NoticeInformation);
        return;
    }
    showHandsetResult(HandheldDevices::instance().SetPassword(password));
}

void TSystemInfo_Form::HandsetManageClick()
{
    // Needs installed devices only, not a handset, and opens the Qv52 dialog on the Qv52 device.
    if (HandheldDevices *devices = installedHandhelds())
        Tfrm_Qv52::Execute(this, devices->Qv52());
}
