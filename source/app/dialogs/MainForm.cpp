#include "app/dialogs/MainForm.h"
#include "ui_MainForm.h"

#include "app/dialogs/SystemInfo_Form.h"
#include "cards/AuthorisationCard.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/dialogs/FailSafeCard_Unit.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/MakeInstallCard_Unit.h"
#include "cards/dialogs/frm_ModifyCard.h"
#include "cards/dialogs/frm_MoreRoomCard.h"
#include "cards/dialogs/frm_ReadMordRoomCard.h"
#include "cards/dialogs/frm_RenewExpiry.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "core/dialogs/CdForm.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/DbError.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "core/Startup.h"
#include "core/TextNumbers.h"
#include "core/dialogs/AboutForm.h"
#include "core/dialogs/LanguageForms.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/dialogs/PictureFiles.h"
#include "core/dialogs/SharedProcsGui.h"
#include "core/dialogs/StartupSequence.h"
#include "core/dialogs/TranslatedDialog.h"
#include "hotel/CardLookup.h"
#include "hotel/RoomLookup.h"
#include "hotel/RoomPermission.h"
#include "frontdesk/MainFormActions.h"
#include "frontdesk/MainFormLayout.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomQuery.h"
#include "frontdesk/RoomRefreshController.h"
#include "frontdesk/dialogs/BuildingInfo_Unit.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/EdtRoomState.h"
#include "frontdesk/dialogs/FloorInfo_Unit.h"
#include "frontdesk/dialogs/GroupInfo_Unit.h"
#include "frontdesk/dialogs/CopyCard_Unit.h"
#include "frontdesk/dialogs/GroupCheckIn_Unit.h"
#include "frontdesk/dialogs/GuestChangeValidDate_Unit.h"
#include "frontdesk/dialogs/GuestLeave_Unit.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "frontdesk/dialogs/PacketInfo_Unit.h"
#include "frontdesk/dialogs/RoomInfo_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/RoomType_Unit.h"
#include "network/dialogs/frm_Initialize.h"
#include "network/dialogs/frm_networklockparameterset.h"
#include "network/dialogs/frm_opendoorecord.h"
#include "network/dialogs/frm_readcontroldata.h"
#include "records/dialogs/ChangePassword_Form.h"
#include "records/dialogs/CheckGuestInRecord_Form.h"
#include "records/dialogs/DataExport_Unit.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/OldDateClear_From.h"
#include "records/dialogs/OpenDoorRecord_Form.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/UNT_MoreRoomOpenDoorRecord.h"
#include "records/dialogs/frm_goups.h"
#include "records/dialogs/uS70Record.h"
#include "records/dialogs/unt_SwitchOperatorRecord.h"
#include "records/dialogs/unt_dept.h"
#include "records/dialogs/unt_staffer.h"
#include "records/dialogs/unt_stat.h"

#include <QHeaderView>
#include <QAction>
#include <QActionGroup>
#include <QScopeGuard>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QShortcut>
#include <QUrl>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

TMainForm *MainForm = nullptr;

namespace {

// Made as the program loads, so that every hook is listed before the wiring.
TMainFormHooks mainFormHooks;

constexpr int TreeWidthMin = 30;
constexpr int SwitchTimeItems = 24;

// The legend's colour of each room state, in state order.
constexpr std::array<TRoomStateColorIndex, kRoomStateCount> kStateColour{rcNormal, rcService,   rcBooked, rcReserved,
                                                                         rcDirty,  rcCheckedIn, rcExpiry};

// A text of the window's own section of the language file.
QString formText(const char *key, const char *fallback)
{
    bool found = false;
    const QString value = VelLang.ReadString(QStringLiteral("MainForm"), QLatin1String(key), &found);
    return found && !value.isEmpty() ? value : QString::fromUtf8(fallback);
}

// Why a chosen file cannot replace the database.
QString RestoreRefusal(DatabaseBackup::RestoreCheck check, const QString &detail)
{
    switch (check) {
    case DatabaseBackup::RestoreCheck::Missing: return VelLang.GetValue(TextChosenFileMissing);
    case DatabaseBackup::RestoreCheck::NotSqlite:
    case DatabaseBackup::RestoreCheck::NotThisSystem:
        return formText("RestoreForeign", "The chosen file is not a database of this program. Nothing was replaced.");
    case DatabaseBackup::RestoreCheck::Newer:
        return VelFormat(formText("RestoreNewer", "The chosen database comes from a newer program version (%s). "
                                                  "Nothing was replaced."),
                         {detail});
    case DatabaseBackup::RestoreCheck::Damaged:
        return formText("RestoreDamaged", "The chosen database is damaged. Nothing was replaced.");
    case DatabaseBackup::RestoreCheck::Usable: break;
    }
    return QString();
}

// An icon or bitmap of pic/build, or the fallback when the file is missing.
QIcon picture(const QString &folder, const char *file, const QIcon &fallback)
{
    const QString path = folder + QLatin1String(file);
    if (!QFileInfo::exists(path))
        return fallback;
    const bool bitmap = QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    const QIcon icon = bitmap ? LoadBitmapAsIcon(path) : QIcon(path);
    return icon.isNull() ? fallback : icon;
}

}

// ---- creation -------------------------------------------------------------

TMainFormHooks &TMainForm::Hooks() { return mainFormHooks; }

TMainForm::TMainForm(QWidget *parent, const QSqlDatabase &db, const std::optional<DbSettings> &settings,
                     std::shared_ptr<TSwitchStateItems> switches, std::unique_ptr<IMainWindowNetwork> network)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()), FDb(ProgramConnection(db)),
      FDbSettings(settings ? *settings : (dm ? dm->settings() : DbSettings())), FNetwork(std::move(network))
{
    MainForm = this;
    FormCreate(std::move(switches));
}

TMainForm::~TMainForm()
{
    stopTimers();
    FLoader.reset();
    FPower.reset();
    FDoors.reset();
    NetworkCommands().setMainListener(nullptr);
    stopNetwork();
    if (FTrayIcon)
        FTrayIcon->hide();
    QString error;
    if (!TMainFormLayout::writeRoomCompositor(iRoomCompositor, &error))
        DebugLog.SaveError(QStringLiteral("frmMain.ini: ") + error);
    // The grid goes before the rooms it shows.
    delete ui->FVeldRoomGrid;
    ui->FVeldRoomGrid = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
}

TVeldRoomGrid *TMainForm::grid() const { return ui->FVeldRoomGrid; }

QTreeWidget *TMainForm::roomTreeView() const { return ui->TreeRoom; }

void TMainForm::FormCreate(std::shared_ptr<TSwitchStateItems> switches)
{
    TDebugLog::SetLogEnabled(IniFile(ProgramFolder::iniPath())
                                 .readBool(QStringLiteral("SystemInfo"), QStringLiteral("DebugSaveLog"), false));
    const TMainFormLayout layout = TMainFormLayout::read();
    iRoomCompositor = layout.RoomCompositor;

    FRoomModel = new TRoomModel(this);
    FRoomModel->setSwitchList(std::move(switches));
    FRoomModel->setSwitchesEnabled(LockSystemInfo.NetWorkSwitch == 1);
    FRefresh = new TRoomRefreshController([this] { RefreshRoomsJob(); }, this);
    FLoader = std::make_unique<TRoomLoadThread>(FDbSettings);
    connect(FLoader.get(), &TRoomLoadThread::loaded, this, &TMainForm::roomsLoaded);
    IMainWindowMessageTarget &messageTarget = *this;
    FMessages = std::make_unique<TMainWindowMessages>(messageTarget);
    FRefreshTick = std::make_unique<TRefreshTick>(FDb);

    ui->setupUi(this);
    applyActionTable();
    connectActions();
    nameToolButtons();
    connectCentralArea();
    connectSwitchPanel();
    createStatusBar();
    createPopupMenus();

    InstallDialogLanguage(this, EscapeCloses::No, ExportChord::Own);
    auto *languageChord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), this);
    connect(languageChord, &QShortcut::activated, this, &TMainForm::WriteLanguageFile);
    // F10 takes the keyboard to the menu bar (the titles carry Alt mnemonics too).
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        for (QAction *menu : ui->menubar->actions())
            if (menu->isVisible() && menu->isEnabled()) {
                ui->menubar->setFocus(Qt::ShortcutFocusReason);
                ui->menubar->setActiveAction(menu);
                return;
            }
    });

    LanguageSelectMenu();

    FStatusPanels[1]->setText(LockSystemInfo.HotelName);
    FStatusPanels[2]->setText(ReadSaleInfo(3));
    FStatusPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);
    FHandheldWatch = std::make_unique<THandheldWatch>([] { return HandheldDevices::instance().Presence(); });
    FHandheldWatch->setOnDeviceChange([this](const THandheldPresence &presence) { DeviceChanges(presence); });
    // Announced devices show at once; where nothing announces them, the
    // window looks every two seconds.
    FHandheldPlugs = HandheldDevices::instance().PlugEvents([this] { CheckHandhelds(); });
    FHandheldWatch->setInterval(FHandheldPlugs ? 0 : HandheldLookMs);

    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    ui->Panel4->setVisible(networkLock);
    ui->Panel6->setVisible(networkLock);
    ui->pnlSwitchOperator->setVisible(LockSystemInfo.NetWorkSwitch == 1);

    ui->memInitializedevice->setVisible(layout.MemInitDeive != 0);
    FTreeWidth = std::max(layout.treewidth, 0);

    ui->cbx_switchtime->clear();
    for (int i = 0; i < SwitchTimeItems; ++i)
        ui->cbx_switchtime->addItem(QString::number(10 * i + 10) + VelLang.GetValue(TextMinutes));
    ui->cbx_switchtime->setCurrentIndex(0);

    startNetwork();
    if (LockSystemInfo.NetWorkSwitch == 1)
        FPower = std::make_unique<TSwitchPowerCommands>(*FRoomModel, NetworkCommands(), FDb,
                                                        [] { return LockSystemInfo.MakeUser; });
    if (LockSystemInfo.NetWorkLock == 1)
        FDoors = std::make_unique<TDoorCommands>(*FRoomModel, NetworkCommands(), FDb);
    connectDoorCommands();
    NetworkCommands().setMainListener(this);
    createTimers();

    // Without a window manager (a bare X server) maximising does nothing:
    // the window then takes the screen's size itself.
    if (const QScreen *display = screen())
        setGeometry(display->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    FMainCaption = windowTitle();
    updateActionStates();
    QTimer::singleShot(0, this, &TMainForm::ShowFailSafeWarning);
}

void TMainForm::applyActionTable()
{
    auto find = [this](const char *name) {
        return findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    };
    auto missing = [](const QString &what) {
        // The table and MainForm.ui name the same actions: a mismatch is a build mistake.
        DebugLog.SaveError(QStringLiteral("Main window: ") + what);
        Q_ASSERT_X(false, "TMainForm::applyActionTable", qPrintable(what));
    };
    for (const TMainFormAction &row : MainFormActions()) {
        QAction *a = find(row.name);
        QAction *runs = row.mirrorOf ? find(row.mirrorOf) : nullptr;
        if (!a || (row.mirrorOf && !runs)) {
            missing(QStringLiteral("no action %1 in the form")
                        .arg(QLatin1String(row.mirrorOf && a ? row.mirrorOf : row.name)));
            continue;
        }
        a->setProperty("Tag", row.tag);
        if (row.flags & TMainFormAction::Hidden)
            a->setVisible(false);
        if (row.flags & TMainFormAction::SwitchOnly)
            a->setVisible(LockSystemInfo.NetWorkSwitch == 1);
        if (runs)
            connect(a, &QAction::triggered, runs, &QAction::trigger);
        FActionRows.append({a, &row, runs});
    }
    for (const QAction *a : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty() && !a->property("Tag").isValid())
            missing(QStringLiteral("action %1 has no row in the action table").arg(a->objectName()));
    // The task-card menu holds hidden items only: it goes out of sight with them.
    const QList<QAction *> taskItems = ui->mnuTaskCard->actions();
    ui->mnuTaskCard->menuAction()->setVisible(
        std::any_of(taskItems.begin(), taskItems.end(), [](const QAction *a) { return a->isVisible(); }));
}

void TMainForm::connectActions()
{
    // What this window runs itself.
    auto works = [this](QAction *a, auto slot) {
        connect(a, &QAction::triggered, this, slot);
        FWorking.insert(a);
    };
    works(ui->AQ_GuestIn, &TMainForm::AQ_GuestInExecute);
    works(ui->A_CheckCard, &TMainForm::A_CheckCardExecute);
    works(ui->Refresh_MfPopMenu, &TMainForm::RefreshRoomsCommand);
    works(ui->A_SysExit, &TMainForm::A_SysExitExecute);
    works(ui->mitClose, &TMainForm::A_SysExitExecute);
    works(ui->A_About, &TMainForm::A_AboutExecute);
    works(ui->mi_EdtRoomState, &TMainForm::EditRoomStates);
    works(ui->A_SysLogon, &TMainForm::A_SysLogonExecute);
    works(ui->N12, &TMainForm::N12Click);
    works(ui->antExportToexcel, [this] { ExportListToExcelFile(ui->lvt); });
    // The menu state follows the rights; the right is checked again when the action runs.
    auto guarded = [this, works](QAction *a, const std::function<void()> &dialog) {
        works(a, [this, a, dialog] {
            if (mayRun(a))
                dialog();
        });
    };
    guarded(ui->A_SearchRoom, [this] { TRoomList_Form::ShowOverview(this, FDb); });
    guarded(ui->AQ_GuestLeave, [this] { TGuestLeave_Form::Execute(this, FDb); });
    guarded(ui->AQ_GuestContinueIn, [this] { TGuestChangeValidDate_Form::Execute(this, FDb); });
    guarded(ui->A_GroupCheckIn, [this] { TGroupCheckIn_Form::Execute(this, FDb); });
    guarded(ui->AQ_CopyCard, [this] { TCopyCard_Form::Execute(this, FDb); });
    guarded(ui->A_CommondoorSet, [this] { TCommonDoor_Form::Administer(this, FDb); });
    guarded(ui->A_DefaultCommonds, [this] { TCommonDoor_Form::EditDefaultDoors(this, FDb); });
    guarded(ui->A_MC_SysPas, [this] { A_ReadChiefCardExecute(); });
    guarded(ui->A_ReadChiefCard, [this] { A_ReadChiefCardExecute(); });
    // Backup and restore copy the database file: a server database is
    // backed up by the server itself, and both items are hidden there.
    if (FDbSettings.connType == 0) {
        guarded(ui->A_Data_BackUp, [this] { A_Data_BackUpExecute(); });
        if (Hooks().restoreDatabase)
            guarded(ui->A_BackUpToData, [this] { A_BackUpToDataExecute(); });
    }
    guarded(ui->A_ConnData, [this] { A_ConnDataExecute(); });
    guarded(ui->A_ModifyCard, [this] { Tfrm_ModifyCard::Execute(this); });
    guarded(ui->menuRenewExpiry, [this] { Tfrm_RenewExpiry::Execute(this); });
    guarded(ui->A_NewTask, [this] { Tfrm_MoreRoomCard::Execute(this); });
    guarded(ui->A_ReadTask, [this] { Tfrm_ReadMordRoomCard::Execute(this); });
    guarded(ui->A_MC_Set, [this] { TMakeInstallCard_Form::Execute(this); });
    guarded(ui->A_PacketSetting, [this] { TPacketInfo_Form::Execute(this); });
    guarded(ui->A_MC_PacketCard, [this] { TPacketCard_Form::Execute(this); });
    guarded(ui->A_UserData, [this] { TOperator_Form::Execute(this); });
    guarded(ui->A_Groups, [this] { Tfrm_goups::Execute(this); });
    guarded(ui->A_ChangPass, [this] { TChangePassword_Form::Execute(this); });
    guarded(ui->A_waitmakecard, [this] {
        Tfrm_waitmakecard::ShowWaitingCards(this);
        // Rows dropped from the list take their rooms' marks with them.
        refreshRooms(FRoomModel->WaitingMarkRooms());
    });
    guarded(ui->A_ReadRecord, [this] { Tfrm_MoreRoomOpenDoorRecord::Execute(this); });
    guarded(ui->A_Dept, [this] { Tfrm_dept::Execute(this); });
    guarded(ui->A_Staffer, [this] { Tfrm_staffer::Execute(this); });
    guarded(ui->miReadCardRecord, [this] { TfmS70Record::Execute(this); });
    guarded(ui->A_SwitchRecord, [this] { Tfrm_SwitchOperatorRecord::Execute(this); });
    guarded(ui->A_ReadDataCard, [this] { TOpenDoorRecord_Form::Execute(this); });
    guarded(ui->A_NetworkLockParameterset, [this] { Tfrm_networklockparameterset::Execute(this); });
    guarded(ui->A_DeviceInit, [this] { Tfrm_Initialize::Execute(this); });
    guarded(ui->A_Search_MC, [this] { TMC_R_From::Execute(this); });
    guarded(ui->A_SearchGuest, [this] { TCheckGuestInRecord_Form::Execute(this); });
    guarded(ui->A_ClearData, [this] { TOldDateClear_From::Execute(this); });
    guarded(ui->A_DataExport, [this] { TDataExport_Form::Execute(this); });
    guarded(ui->A_Stat, [this] { Tfrm_stat::Execute(this); });
    // The fail-safe card window starts on the grid's (first) selected room.
    guarded(ui->A_MC_FailSafeCard, [this] {
        const QList<int> rooms = ui->FVeldRoomGrid->SelectedRoomNos();
        TFailSafeCard_Form::Execute(this, rooms.isEmpty() ? 0 : rooms.first());
    });
    guarded(ui->A_ReadControlData, [this] {
        // Reading the locks' memories must not be disturbed by the online check.
        FMessages->collectionDialog(true);
        const auto resume = qScopeGuard([this] { FMessages->collectionDialog(false); });
        Tfrm_readcontroldata::Execute(this);
    });
    // The door-record search of the chosen rooms that have a network lock.
    guarded(ui->menuReadData, [this] {
        const QList<int> rooms = SelectedNetworkLockRooms();
        if (rooms.isEmpty())
            return;
        FMessages->collectionDialog(true);
        const auto resume = qScopeGuard([this] { FMessages->collectionDialog(false); });
        Tfrm_opendoorecord::Execute(this, rooms);
    });
    // The special cards' menu items open the dialog's pages in this order.
    {
        QAction *const pages[] = {ui->A_MC_Time,     ui->A_MC_GuestLeave, ui->A_MC_Data,
                                  ui->A_MC_Chief,    ui->A_MC_Buiding,    ui->A_MC_Floor,
                                  ui->A_MC_LongOpen, ui->A_MC_Emergent,   ui->A_MC_Lost};
        for (int page = 0; page < int(std::size(pages)); ++page)
            guarded(pages[page], [this, page] { TMakeCard_Form::Execute(this, page); });
        // District cards share the building cards' page.
        guarded(ui->A_MC_District, [this] { TMakeCard_Form::Execute(this, 4); });
    }
    guarded(ui->A_SetSys, [this] { EditSystemSettings(); });
    works(ui->act1, [this] { SetRoomCompositor(TRoomModel::SortByRoomNo); });
    works(ui->act2, [this] { SetRoomCompositor(TRoomModel::SortByState); });
    works(ui->mitShowIock, &TMainForm::ShowFromTray);
    works(ui->atnClearMonitorData, [this] { ui->lvt->clear(); });
    // Both open the all-doors menu below their buttons.
    for (QAction *doors : {ui->SpeedButton1, ui->btn1})
        works(doors, [this, doors] {
            const QWidget *button = ui->ToolBar1->widgetForAction(doors);
            PopupMenu3->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
    works(ui->btn2, [this] { ui->FVeldRoomGrid->RefreshDisplay(); });
    guarded(ui->A_RoomType, [this] { RunRoomEditor<TRoomType_Form>(); });
    guarded(ui->A_BuildingSet, [this] { RunRoomEditor<TBuildingInfo_Form>(); });
    guarded(ui->A_FloorSetting, [this] { RunRoomEditor<TFloorInfo_Form>(); });
    guarded(ui->A_GroupInfo, [this] { RunRoomEditor<TGroupInfo_Form>(); });
    guarded(ui->A_RoomInfo, [this] { RunRoomEditor<TroomInfo_Form>(); });

    auto *sortGroup = new QActionGroup(this);
    sortGroup->addAction(ui->act1);
    sortGroup->addAction(ui->act2);
    (iRoomCompositor == TRoomModel::SortByRoomNo ? ui->act1 : ui->act2)->setChecked(true);
    // The pop-up's shortcut works while the window has the focus.
    QWidget::addAction(ui->Refresh_MfPopMenu);
}

void TMainForm::nameToolButtons()
{
    // The tool bar makes a button for each action; they keep the names they
    // have always had, and each shows a picture of what it does (the door
    // button's picture is a file of the program folder, LoadICon's).
    const std::tuple<const char *, QAction *, const char *> buttons[] = {
        {"SystemLogin_SpeedBt", ui->A_SysLogon, "tbLogon.svg"},
        {"SpeedButton3", ui->AQ_GuestIn, "tbCheckIn.svg"},
        {"GuestContinueIn_SpeedButton", ui->AQ_GuestContinueIn, "tbExtendStay.svg"},
        {"GuestQuit_SpeedBt", ui->AQ_GuestLeave, "tbCheckOut.svg"},
        {"CheckCard_SpeedBt", ui->A_CheckCard, "tbReadCard.svg"},
        {"SpeedButton2", ui->A_ModifyCard, "tbModifyCard.svg"},
        {"SpeedButton1", ui->SpeedButton1, "tbDoorControl.svg"},
        {"btn1", ui->btn1, nullptr},
        {"btn2", ui->btn2, "tbRefresh.svg"},
        {"QuitSystem_SpeedBt", ui->A_SysExit, "tbExit.svg"},
    };
    for (const auto &[name, a, drawing] : buttons) {
        ui->ToolBar1->widgetForAction(a)->setObjectName(QLatin1String(name));
        if (drawing)
            a->setIcon(PictureFiles::Drawing(QLatin1String(drawing)));
    }
}

// MainForm.ui lays the area out: Splitter1 stores the tree's width once the
// operator lets go of it (no opaque resize); on a narrow screen the legend
// gives way (its width is Ignored), not the room tree.
void TMainForm::connectCentralArea()
{
    connect(ui->TreeRoom, &QTreeWidget::itemChanged, this, &TMainForm::TreeRoomItemChanged);
    connect(ui->TreeRoom, &QTreeWidget::itemClicked, this, [this] { TreeRoomClick(); });

    TVeldRoomGrid *grid = ui->FVeldRoomGrid;
    grid->setRoomModel(FRoomModel);
    grid->Sort(iRoomCompositor);
    grid->installEventFilter(this);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TMainForm::SingleRoomCheckIn);
    connect(grid, &QAbstractItemView::clicked, this, &TMainForm::OnRoomGridClient);
    // The panel follows the current room and its switch whatever changed them.
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainForm::refreshPowerPanel);
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TMainForm::refreshPowerPanel);
    connect(FRoomModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last) {
                // The mark follows the current room's switch once a command has taken effect.
                const QModelIndex current = ui->FVeldRoomGrid->currentIndex();
                if (current.isValid() && current.row() >= first.row() && current.row() <= last.row())
                    showAutoControlMark();
                refreshPowerPanel();
            });
    connect(FRoomModel, &QAbstractItemModel::layoutChanged, this, &TMainForm::refreshPowerPanel);
    connect(FRoomModel, &QAbstractItemModel::rowsRemoved, this, &TMainForm::refreshPowerPanel);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu2->popup(ui->FVeldRoomGrid->viewport()->mapToGlobal(at)); });
    connect(FRoomModel, &TRoomModel::lockTargetsChanged, this, [this] {
        if (FNetwork)
            FNetwork->setOnlineCheckTargets(FRoomModel->onlineCheckTargets());
    });

    // Every event's time reads the same width: fitting the time column to
    // the lines in sight is enough, and spares a flood of events measuring
    // every line of the list each time.
    ui->lvt->header()->setResizeContentsPrecision(0);
    connect(ui->lvt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuEvents->popup(ui->lvt->viewport()->mapToGlobal(at)); });
    connect(ui->Splitter1, &QSplitter::splitterMoved, this, &TMainForm::Splitter1Moved);

    FLegendPanels[FstNormal] = ui->pnlBackColor;
    FLegendPanels[Bad] = ui->pnlServiceColor;
    FLegendPanels[Booked] = ui->pnlBookedColor;
    FLegendPanels[Reserved] = ui->pnlReservedColor;
    FLegendPanels[Dirty] = ui->pnlDirtyColor;
    FLegendPanels[Occupied] = ui->pnlEgtColor;
    FLegendPanels[Expiry] = ui->pnlExpiryColor;
}

void TMainForm::connectSwitchPanel()
{
    // Enabled by the current room's switch (refreshPowerPanel).
    connect(ui->spdOn, &QPushButton::clicked, this, &TMainForm::spdOnClick);
    connect(ui->spdOff, &QPushButton::clicked, this, &TMainForm::spdOffClick);
    // Only the operator's click: setting the mark for a room runs nothing.
    connect(ui->chk_autocontrol, &QCheckBox::clicked, this, &TMainForm::chk_autocontrolClick);
}

void TMainForm::createStatusBar()
{
    // Designer puts no widgets into a status bar: its panels are made here.
    // The bar's width is Ignored in MainForm.ui, so they never widen the window.
    static constexpr std::array<int, 7> widths{50, 350, 150, 150, 150, 150, 150};
    for (size_t i = 0; i < widths.size(); ++i) {
        auto *panel = new QLabel(ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        ui->StatusBar1->addWidget(panel, i + 1 == widths.size() ? 1 : 0);
        FStatusPanels[i] = panel;
    }
}

QMenu *TMainForm::popupMenu(const char *name, std::initializer_list<QAction *> items)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QLatin1String(name));
    for (QAction *item : items) {
        if (item)
            menu->addAction(item);
        else
            menu->addSeparator();
    }
    return menu;
}

void TMainForm::createPopupMenus()
{
    // Designer has no free-standing menus: the pop-ups are made here (null: a separator).
    PopupMenu2 = popupMenu("PopupMenu2",
                           {ui->CheckIn_MfPopMenu, ui->mi_GroupCheckIn, ui->mi_GuestLeave, nullptr, ui->mi_EdtRoomState,
                            nullptr, ui->menuRmtOpenDoor, ui->menuLongopendoor, ui->menuClosedoor, ui->menuOpenAllDoor,
                            ui->menuCleanAllOpenDoor, ui->menuCloseAllDoor, ui->menuCleanAllCloseDoor, ui->menuReadData,
                            nullptr, ui->act1, ui->act2, nullptr, ui->Refresh_MfPopMenu});
    PopupMenu3 = popupMenu("PopupMenu3", {ui->atnAllDoorOpen, ui->atnCleanDoorOpen});
    PopupMenuEvents = popupMenu("pmEventList", {ui->atnClearMonitorData, ui->antExportToexcel});
    pmIcon = popupMenu("pmIcon", {ui->mitShowIock, ui->mitClose});
}

void TMainForm::LanguageSelectMenu()
{
    ui->N10->clear();
    delete FLanguageGroup;
    FLanguageGroup = new QActionGroup(this);
    const QStringList languages = VelLang.LanguageList();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        const int lcid = languages[i].toInt();
        QAction *item = ui->N10->addAction(VelLang.GetLanguageExt(lcid));
        item->setCheckable(true);
        item->setData(lcid);
        item->setChecked(lcid == LockSystemInfo.LanguageID);
        item->setEnabled(bool(Hooks().rebuildWindow));
        FLanguageGroup->addAction(item);
    }
    connect(FLanguageGroup, &QActionGroup::triggered, this, &TMainForm::LanguageMenuClick);
}

void TMainForm::startNetwork()
{
    if (!FNetwork)
        return;
    FRoomModel->setNetwork(FNetwork->roomNetwork());
    QString error;
    IMainWindowNetworkSink &sink = *this;
    if (!FNetwork->start(*FRoomModel, sink, &error)) {
        DebugLog.SaveError(QStringLiteral("Device events: ") + error);
        Notices::post(error, NoticeWarning);
    }
}

void TMainForm::stopNetwork()
{
    if (!FNetwork)
        return;
    FNetwork->stop();
    FRoomModel->setNetwork(nullptr);
    FNetwork.reset();
}

void TMainForm::InitializeItem()
{
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    for (const TActionRow &entry : std::as_const(FActionRows))
        if (entry.row->flags & TMainFormAction::NetworkLockVisible)
            entry.action->setVisible(networkLock);
    AddTrayIcon();
}

void TMainForm::AddTrayIcon()
{
    // A tray icon without a picture could not be found again.
    const QIcon icon = QApplication::windowIcon();
    if (FTrayIcon || icon.isNull() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    FTrayIcon = new QSystemTrayIcon(icon, this);
    // The tip names the program in every language, as its title does.
    FTrayIcon->setToolTip(formText("TrayTip", "Hotel lock system"));
    FTrayIcon->setContextMenu(pmIcon);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ShowFromTray();
    });
    FTrayIcon->show();
}

void TMainForm::ShowFromTray()
{
    // A maximised window comes back maximised: the window manager then fits
    // its title bar on the screen. Any other comes back where it was, moved
    // and shrunk onto the screen where it would not fit.
    if (windowState() & Qt::WindowMaximized) {
        showMaximized();
    } else {
        showNormal();
        keepOnScreen();
    }
    raise();
    activateWindow();
}

void TMainForm::keepOnScreen()
{
    const QScreen *display = screen();
    if (!display)
        return;
    const QRect area = display->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    // The frame (title bar included) must fit: the window gives up what it lacks.
    const QSize border = frame.size() - geometry().size();
    resize(std::min(width(), area.width() - border.width()), std::min(height(), area.height() - border.height()));
    const QRect sized = frameGeometry();
    move(std::clamp(sized.left(), area.left(), std::max(area.left(), area.right() + 1 - sized.width())),
         std::clamp(sized.top(), area.top(), std::max(area.top(), area.bottom() + 1 - sized.height())));
}

void TMainForm::ShowFailSafeWarning()
{
    int days = -2;
    try {
        days = CardLookup(FDb).GetFailSafeCardDaysLeft();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Fail-safe cards: ") + e.message());
        return;
    }
    if (days == -1)
        inform(VelLang.GetValue(TextFailSafeExpired), VelLang.GetValue(TextCaption), NoticeWarning);
    else if (days >= 1 && days <= 60)
        inform(VelFormat(VelLang.GetValue(TextFailSafeExpiresIn), {days}), VelLang.GetValue(TextCaption),
               NoticeWarning);
}

// ---- first showing ----------------------------------------------------------

bool TMainForm::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // After every message the window receives, as the panel's rule is.
    refreshPowerPanel();
    return handled;
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Made as large as the screen, the window's normal size has no room for
    // its title bar: leaving maximised, it is fitted onto the screen once the
    // window manager has given it that size.
    if (event->type() != QEvent::WindowStateChange)
        return;
    FFitOntoScreen = (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMaximized)
                     && windowState() == Qt::WindowNoState;
    // Minimised, the window leaves the taskbar for the tray, where a click
    // brings it back. Without a tray it stays minimised on the taskbar, or
    // nothing could bring it back; the memory guard's minimising is its own.
    if ((windowState() & Qt::WindowMinimized) && trayHoldsWindow() && !FMemoryPause)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    hide();
            },
            Qt::QueuedConnection);
}

bool TMainForm::trayHoldsWindow() const { return FTrayIcon && FTrayIcon->isVisible() && !FTrayIcon->icon().isNull(); }

void TMainForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fitOntoScreenOnce();
}

void TMainForm::fitOntoScreenOnce()
{
    if (!FFitOntoScreen || windowState() != Qt::WindowNoState)
        return;
    FFitOntoScreen = false;
    keepOnScreen();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    // The splitter has its real width only now.
    ui->Splitter1->setSizes({FTreeWidth, std::max(ui->Splitter1->width() - FTreeWidth, 1)});
    LoadICon();
    InitMenu();
    BuildRoomTree();
    FRefreshTick->beforeFirstLoad();
    TreeRoomClick();
    setWindowTitle(FMainCaption);
    Timer1->start();
}

void TMainForm::LoadICon()
{
    const QString folder = ProgramFolder::path() + QStringLiteral("pic/build/");
    FIcons = TRoomGridIcons::load(folder);
    ui->FVeldRoomGrid->setIcons(FIcons);

    const QIcon own = windowIcon();
    TreeRoom_ImageList.clear();
    for (const char *file :
         {"tviNode.bmp", "tvAllState.BMP", "tviBuilding.BMP", "tviFloor.BMP", "siNormal.ico", "siBad.ico",
          "siBooked.ico", "siReserved.ico", "siDirty.ico", "CheckIn.ico", "siExpiry.ico"})
        TreeRoom_ImageList.append(picture(folder, file, own));
    ilimg = {picture(folder, "bmpbtndoor.bmp", own)};
    ui->btn1->setIcon(ilimg.first());
}

void TMainForm::EditSystemSettings()
{
    TSystemInfo_Form::Execute(this);
    InitMenu();
    ui->FVeldRoomGrid->setRoomColors(RoomColors);
    paintLegend();
    ui->FVeldRoomGrid->viewport()->update();
}

void TMainForm::InitMenu()
{
    FStatusPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);
    FRights.reset();
    try {
        FRights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operator rights: ") + e.message());
    }
    updateActionStates();
    if (FRights)
        return;
    // Nobody is logged on (his row is not in a restored database, which the
    // program has said already): the logon is all that is asked.
    if (LockSystemInfo.MakeUser.isEmpty()) {
        if (Hooks().logOn)
            QTimer::singleShot(0, this, &TMainForm::A_SysLogonExecute);
        return;
    }
    // The operator's group has gone (deleted from another workstation): the
    // guarded actions stay disabled and somebody has to log on again.
    DebugLog.SaveError(QStringLiteral("No permission group %1").arg(LockSystemInfo.GroupID));
    inform(VelFormat(formText("NoGroup", "Your permission group (%d) does not exist. Please log on again."),
                     {LockSystemInfo.GroupID}),
           VelLang.GetValue(TextCaption), NoticeWarning);
    if (Hooks().logOn)
        QTimer::singleShot(0, this, &TMainForm::A_SysLogonExecute);
}

void TMainForm::updateActionStates()
{
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    for (const TActionRow &entry : std::as_const(FActionRows)) {
        if (entry.runs)
            continue;
        const bool networkOk = networkLock || !(entry.row->flags & TMainFormAction::NetworkLockOnly);
        entry.action->setEnabled(FWorking.contains(entry.action) && rightAllows(entry.action) && networkOk);
    }
    // A menu item that runs another action follows it, within its own right.
    for (const TActionRow &entry : std::as_const(FActionRows))
        if (entry.runs)
            entry.action->setEnabled(entry.runs->isEnabled() && rightAllows(entry.action));
    // Copies of the database file only where there is one.
    const bool fileDatabase = FDbSettings.connType == 0;
    ui->A_Data_BackUp->setVisible(fileDatabase);
    ui->A_BackUpToData->setVisible(fileDatabase);
}

bool TMainForm::rightAllows(const QAction *action) const
{
    if (action->objectName() == ClearOldDataAction)
        return FRights && MayClearOldData(FRights->groupId());
    const std::optional<Db::Name> right = RightOfAction(action->objectName());
    return !right || (FRights && FRights->allows(*right));
}

bool TMainForm::mayRun(const QAction *action)
{
    if (rightAllows(action))
        return true;
    QString name = action->text();
    name.remove(u'&');
    inform(VelFormat(formText("NoRight", "You have no right to use \"%s\"."), {name}), VelLang.GetValue(TextCaption),
           NoticeWarning);
    return false;
}

bool TMainForm::refuseShortcut(const QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    for (const TActionRow &entry : std::as_const(FActionRows)) {
        if (entry.action->isEnabled() || rightAllows(entry.action))
            continue;
        for (const QKeySequence &shortcut : entry.action->shortcuts())
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                mayRun(entry.action);
                return true;
            }
    }
    return false;
}

// ---- room tree ----------------------------------------------------------------

void TMainForm::BuildRoomTree()
{
    const TRoomTreeBuild build = ::BuildRoomTree(FDb);
    FRoomTree = build.Tree;
    showTreeBuild(build);
}

void TMainForm::RebuildRoomTree()
{
    readTreeBoxes();
    TRoomTreeBuild build = ::BuildRoomTree(FDb);
    build.Tree.keepBoxesOf(FRoomTree);
    FRoomTree = build.Tree;
    showTreeBuild(build);
}

void TMainForm::showTreeBuild(const TRoomTreeBuild &build)
{
    showRoomTree();
    if (!build.ok) {
        DebugLog.SaveError(QStringLiteral("Room tree: ") + build.error);
        inform(formText("TreeNotLoaded", "加载树目录失败,重新打开系统,有问题联系软件供应商"), QString(), NoticeError);
    }
}

void TMainForm::showRoomTree()
{
    FSyncingTree = true;
    ui->TreeRoom->setUpdatesEnabled(false);
    ui->TreeRoom->clear();
    FTreeItems.clear();
    for (int i = 0; i < FRoomTree.count(); ++i) {
        const TRoomTreeNode &node = FRoomTree.node(i);
        auto *item = node.Parent < 0 ? new QTreeWidgetItem(ui->TreeRoom) : new QTreeWidgetItem(FTreeItems[node.Parent]);
        item->setText(0, node.Data.name);
        item->setData(0, Qt::UserRole, i);
        if (node.Image >= 0 && node.Image < TreeRoom_ImageList.size())
            item->setIcon(0, TreeRoom_ImageList[node.Image]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
        FTreeItems.append(item);
    }
    for (int i = 0; i < FRoomTree.count(); ++i)
        FTreeItems[i]->setExpanded(FRoomTree.node(i).Expanded);
    ui->TreeRoom->setUpdatesEnabled(true);
    const int rooms = FRoomTree.root(TTreetype::Room);
    if (rooms >= 0)
        ui->TreeRoom->setCurrentItem(FTreeItems[rooms]);
    FSyncingTree = false;
}

void TMainForm::readTreeBoxes()
{
    for (int i = 0; i < FTreeItems.size(); ++i)
        FRoomTree.setChecked(i, FTreeItems[i]->checkState(0) == Qt::Checked);
}

void TMainForm::TreeRoomItemChanged(QTreeWidgetItem *, int)
{
    if (!FSyncingTree)
        TreeRoomClick();
}

void TMainForm::TreeRoomClick()
{
    readTreeBoxes();
    const QList<int> changed = FRoomTree.applyCheckChanges();
    FSyncingTree = true;
    for (int node : changed)
        FTreeItems[node]->setCheckState(0, FRoomTree.node(node).Checked ? Qt::Checked : Qt::Unchecked);
    FSyncingTree = false;
    FChoice = FRoomTree.choice();
    ExecSearchRoom();
}

void TMainForm::ExecSearchRoom() { FRefresh->requestReload(); }

// ---- room reload --------------------------------------------------------------

void TMainForm::RefreshRoomsJob()
{
    // The rooms are read on the loader's thread; roomsLoaded() shows them.
    FRefresh->deferFinish();
    FLoader->request({FChoice, QDateTime::currentDateTime(), FRoomModel->takeLocalChanges(), iRoomCompositor});
}

void TMainForm::roomsLoaded(const TRoomLoad &load)
{
    if (!load.Ok) {
        DebugLog.SaveError(QStringLiteral("Room reload: ") + load.Error);
        FStatusPanels[1]->setText(load.Error);
        // One box per run of failures, not one per refresh.
        if (!FReloadFailed) {
            FReloadFailed = true;
            inform(load.Error, VelLang.GetValue(TextCaption), NoticeError);
        }
        FRefresh->finish();
        return;
    }
    FReloadFailed = false;

    if (LockSystemInfo.NetWorkLock == 1 && LockSystemInfo.NetWorkSwitch == 1)
        ui->FVeldRoomGrid->setCheckMCDevice(
            TCheckMCDevice(LockSystemInfo.CheckMCDevice == 1 ? cmcNetWorkLock : cmcNetWorkSwitch));
    else if (LockSystemInfo.NetWorkSwitch == 1)
        ui->FVeldRoomGrid->setCheckMCDevice(cmcNetWorkSwitch);
    else
        ui->FVeldRoomGrid->setCheckMCDevice(cmcNetWorkLock);
    ui->FVeldRoomGrid->setCheckDoorState(LockSystemInfo.CheckDoorState == 1);
    ui->FVeldRoomGrid->setRoomColors(RoomColors);
    if (FRoomModel->sortKind() != iRoomCompositor)
        FRoomModel->Sort(iRoomCompositor);
    FRoomModel->applyRoomLoad(load);
    // Only the cells in sight whose room or contents changed repaint.
    ui->FVeldRoomGrid->RefreshDisplay();
    FLegend = load.Legend;
    paintLegend();
    emit roomsReloaded();
    FRefresh->finish();
}

void TMainForm::showLegend()
{
    QString error;
    if (const std::optional<TRoomLegend> legend = RoomReload(FDb).legend(&error))
        FLegend = *legend;
    else
        DebugLog.SaveError(QStringLiteral("Room legend: ") + error);
    paintLegend();
}

void TMainForm::paintLegend()
{
    for (int state = 0; state < kRoomStateCount; ++state) {
        QLabel *panel = FLegendPanels[size_t(state)];
        QPalette palette = panel->palette();
        const QColor colour = ColorFromTColor(RoomColors[size_t(kStateColour[size_t(state)])]);
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::WindowText, qGray(colour.rgb()) < 128 ? Qt::white : Qt::black);
        panel->setPalette(palette);
        panel->setText(QString::number(FLegend.StateCounts[size_t(state)]));
    }
    ui->pnlRoomCount->setText(QStringLiteral("%1%2    %3%4")
                                  .arg(VelLang.GetValue(TextRoomsTotal))
                                  .arg(FLegend.TotalRooms)
                                  .arg(VelLang.GetValue(TextRoomsShown))
                                  .arg(FRoomModel->rowCount()));
}

void TMainForm::SetRoomCompositor(int kind)
{
    iRoomCompositor = kind == TRoomModel::SortByRoomNo ? TRoomModel::SortByRoomNo : TRoomModel::SortByState;
    (iRoomCompositor == TRoomModel::SortByRoomNo ? ui->act1 : ui->act2)->setChecked(true);
    ui->FVeldRoomGrid->Sort(iRoomCompositor);
    ui->FVeldRoomGrid->RefreshDisplay();
}

// ---- window events ------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing never ends the program: only the exit action does. With a tray
    // icon the window goes to the tray, without one (no tray on this
    // desktop) it is minimised, so it can always be brought back.
    event->ignore();
    if (trayHoldsWindow())
        hide();
    else
        showMinimized();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitOntoScreenOnce();
    ui->Panel6->setFixedWidth(qRound(0.2 * width()));
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    if (!refuseShortcut(event))
        QMainWindow::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->FVeldRoomGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SingleRoomCheckIn();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::Splitter1Moved()
{
    int width = ui->Splitter1->sizes().value(0);
    if (width == 0) {
        width = TreeWidthMin;
        ui->Splitter1->setSizes({width, std::max(ui->Splitter1->width() - width, 1)});
    }
    QString error;
    if (!TMainFormLayout::writeTreeWidth(width, &error)) {
        DebugLog.SaveError(QStringLiteral("frmMain.ini: ") + error);
        inform(formText("LayoutNotWritten", "写入Tessaryn.ini文件出错"), QString(), NoticeError);
    }
}

QString TMainForm::statusText(int panel) const
{
    return panel >= 0 && panel < int(FStatusPanels.size()) ? FStatusPanels[size_t(panel)]->text() : QString();
}

void TMainForm::showNotice(const QString &text, int flags) { inform(text, QApplication::applicationName(), flags); }

void TMainForm::inform(const QString &text, const QString &caption, int flags)
{
    // Where nobody could close a box (offscreen), the message goes to the log.
    if (!CanShowMessageBoxes()) {
        DebugLog.SaveError(text);
        return;
    }
    InformBox(this, text, flags, caption);
}

bool TMainForm::ask(const QString &text, const QString &caption, int flags)
{
    return AskBox(this, text, flags, caption);
}

QString TMainForm::chooseDatabaseFile(bool forSaving, const QString &suggested)
{
    const QString filter = formText("BackupFilter", "Database (*.db)");
    if (!forSaving)
        return QFileDialog::getOpenFileName(this, QString(), suggested, filter);
    // An existing file is refused afterwards, never overwritten.
    return QFileDialog::getSaveFileName(this, QString(), suggested, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

// ---- actions ------------------------------------------------------------------

bool TMainForm::checkRoomLimit(const QList<int> &rooms)
{
    try {
        const std::vector<int> roomSlots(rooms.cbegin(), rooms.cend());
        if (CheckOperatorRoomLimit(FDb, roomSlots))
            return true;
        inform(VelLang.GetValue(RoomPermissionRefusalText(0)), VelLang.GetValue(TextCaption), NoticeWarning);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Room limit: ") + e.message());
        inform(e.message(), VelLang.GetValue(TextCaption), NoticeError);
    }
    return false;
}

void TMainForm::A_CheckCardExecute()
{
    if (!mayRun(ui->A_CheckCard))
        return;
    // A cancel marks the rooms changed; the next refresh tick re-reads them.
    TCheckCardForm::Execute(this);
}

void TMainForm::AQ_GuestInExecute()
{
    // The menu state follows the rights; the right is checked again here.
    if (!mayRun(ui->AQ_GuestIn))
        return;
    const int limit = LockSystemInfo.RoomExtension == 1 ? 8 : 4;
    openCheckIn(ui->FVeldRoomGrid->SelectedRoomNos().mid(0, limit));
}

void TMainForm::EditRoomStates()
{
    const QList<int> rooms = ui->FVeldRoomGrid->SelectedRoomNos();
    if (rooms.isEmpty())
        return;
    QStringList names;
    for (int room : rooms) {
        const TRoom *shown = FRoomModel->FindRoomByNo(room);
        names << (shown ? shown->RoomName() : QString::number(room));
    }
    Tfrm_EdtRoomState::Execute(rooms, names, this, FDb);
}

void TMainForm::SingleRoomCheckIn()
{
    // The grid's own check-in needs the check-in right like the menu's
    // (group 1 holds every right).
    const TRoom *room = ui->FVeldRoomGrid->CurrentRoom();
    if (room && mayRun(ui->AQ_GuestIn))
        openCheckIn({room->RoomNo()});
}

void TMainForm::openCheckIn(const QList<int> &rooms)
{
    if (!checkRoomLimit(rooms))
        return;
    TGuestQuickIn_Form form(this, FDb);
    form.SetRooms(rooms);
    form.exec();
    refreshRoomsAfterCheckIn(rooms);
}

void TMainForm::refreshRoomsAfterCheckIn(const QList<int> &rooms)
{
    try {
        CardLookup cards(FDb);
        RoomLookup lookup(FDb);
        QList<int> shown;
        for (int room : rooms)
            if (room > 0 && FRoomModel->hasRoom(room) && !shown.contains(room))
                shown << room;
        const QHash<int, int> waiting = RoomQuery(FDb).waitingOperations(shown);
        for (int room : std::as_const(shown)) {
            FRoomModel->setGuestCount(room, cards.GetGuestCardCount(room));
            FRoomModel->setRoomState(room, RoomStateFromCode(lookup.GetRoomState(room)));
            FRoomModel->setExistfailedCard(room, waiting.value(room));
        }
        showLegend();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Room refresh: ") + e.message());
    }
}

template <typename Editor>
void TMainForm::RunRoomEditor()
{
    {
        Editor editor(this, FDb);
        editor.exec();
    }
    // Rooms, buildings, floors or room types may have changed: tree and grid follow.
    RefreshRoomsCommand();
}

void TMainForm::RefreshRoomsCommand()
{
    UpdateRoomStates();
    RebuildRoomTree();
    TreeRoomClick();
}

void TMainForm::A_AboutExecute()
{
    TAboutForm about(this);
    about.exec();
}

void TMainForm::A_SysLogonExecute()
{
    // Whoever logs on gets the rights of his group; nobody, and the program ends.
    if (!Hooks().logOn || !Hooks().logOn(this, QString())) {
        A_SysExitExecute();
        return;
    }
    InitMenu();
}

void TMainForm::A_ConnDataExecute()
{
    TCdForm form(this);
    form.exec();
    if (!form.Switched())
        return;
    // The program works on another database, where nobody is logged on yet:
    // this window, on the database it left, stops and grants nothing while
    // the operator logs on to the new one; nobody, and the program ends.
    stopTimers();
    FLoader->stop();
    FRights.reset();
    updateActionStates();
    if (!Hooks().logOn || !Hooks().logOn(this, form.OperatorBefore())) {
        A_SysExitExecute();
        return;
    }
    // A window on the new database takes this one's place.
    if (Hooks().rebuildWindow)
        Hooks().rebuildWindow();
}

void TMainForm::A_Data_BackUpExecute()
{
    const QString database = FDbSettings.sqlitePath();
    if (!QFileInfo::exists(database)) {
        inform(VelLang.GetValue(TextNoDatabaseFile), VelLang.GetValue(TextCaption), NoticeWarning);
        return;
    }
    const QString target =
        chooseDatabaseFile(true, ProgramFolder::path() + QStringLiteral("DB/") + DatabaseBackup::suggestedFileName());
    if (target.isEmpty())
        return;
    QString error;
    switch (DatabaseBackup::backUp(FDb, database, target, &error)) {
    case DatabaseBackup::BackupResult::Made:
        inform(VelLang.GetValue(TextBackupMade), VelLang.GetValue(TextCaption), NoticeInformation);
        break;
    case DatabaseBackup::BackupResult::DatabaseMissing:
        inform(VelLang.GetValue(TextNoDatabaseFile), VelLang.GetValue(TextCaption), NoticeWarning);
        break;
    case DatabaseBackup::BackupResult::TargetExists:
        inform(VelLang.GetValue(TextBackupFileExists), VelLang.GetValue(TextCaption), NoticeError);
        break;
    case DatabaseBackup::BackupResult::Failed:
        DebugLog.SaveError(QStringLiteral("Database backup: ") + error);
        inform(VelFormat(formText("BackupFailed", "The database could not be backed up: %s"), {error}),
               VelLang.GetValue(TextCaption), NoticeError);
        break;
    }
}

void TMainForm::A_BackUpToDataExecute()
{
    if (!ask(VelLang.GetValue(TextRestoreQuestion), VelLang.GetValue(TextCaption), NoticeWarning))
        return;
    const QString chosen = chooseDatabaseFile(false, ProgramFolder::path() + QStringLiteral("DB"));
    if (chosen.isEmpty())
        return;
    QString detail;
    const DatabaseBackup::RestoreCheck check = DatabaseBackup::checkRestoreFile(chosen, &detail);
    if (check != DatabaseBackup::RestoreCheck::Usable) {
        DebugLog.SaveError(QStringLiteral("Restore refused (%1): %2").arg(int(check)).arg(detail));
        inform(RestoreRefusal(check, detail), VelLang.GetValue(TextCaption), NoticeError);
        return;
    }
    // The program stops its workers and this window before the file goes.
    Hooks().restoreDatabase(chosen);
}

void TMainForm::A_ReadChiefCardExecute()
{
    const QString message = formText("MessageCaption", "Message");
    for (int question : {TextAuthorisationCardQuestion, TextAuthorisationCardConfirm})
        if (!ask(VelLang.GetValue(question), message, NoticeQuestion))
            return;
    TAuthorisationCard card;
    if (const int result = ReadAuthorisationCard(card); result != 1) {
        ShowEncoderResult(result);
        return;
    }
    // The code is a secret: only that one was read is shown.
    inform(VelFormat(formText("HotelCodeRead", "HotelCode:%s"), {Secrets::masked(card.hotelCode)}), message,
           NoticeInformation);
    QString error;
    if (!StoreAuthorisationCard(card, &error)) {
        DebugLog.SaveError(QStringLiteral("Authorisation card: ") + error);
        inform(VelFormat(formText("HotelCodeNotSaved", "The hotel code could not be saved: %s"), {error}), message,
               NoticeError);
        return;
    }
    // The new code takes effect when the program is next started.
    inform(VelLang.GetValue(TextHotelCodeChanged), message, NoticeInformation);
    A_SysExitExecute();
}

void TMainForm::N12Click()
{
    const QString help = ProgramFolder::path() + QStringLiteral("Doc/%1/help.chm").arg(LockSystemInfo.LanguageID);
    if (!QFileInfo::exists(help) || !QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        inform(VelFormat(formText("HelpMissing", "The help file %s cannot be opened."), {help}),
               VelLang.GetValue(TextCaption), NoticeWarning);
}

void TMainForm::LanguageMenuClick(QAction *item)
{
    const int chosen = item->data().toInt();
    if (chosen == LockSystemInfo.LanguageID || !Hooks().rebuildWindow)
        return;
    VelLang.SetLanguageID(chosen);
    if (VelLang.LanguageID() <= 0)
        return;
    LockSystemInfo.LanguageID = VelLang.LanguageID();
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LanguageID"), LockSystemInfo.LanguageID);
    QString error;
    if (!ini.save(&error))
        DebugLog.SaveError(QStringLiteral("Language choice not saved: ") + error);
    // The lookup titles (room states, card types, ...) are shown from the
    // database, as the logon leaves them: they take the new language now,
    // not at the next logon. A failure is logged and keeps the old titles.
    InitData(FDb, VelLang, false);
    // Qt's own buttons follow, and every open window re-reads its texts.
    LoadQtTranslations(LockSystemInfo.LanguageID);
    // The window is made again in the new language; the old one (its
    // listener and threads) goes first.
    Hooks().rebuildWindow();
}

void TMainForm::WriteLanguageFile()
{
    // Writing the language file changes every workstation's texts: an
    // administrator's job, with no code anybody could learn.
    if (!IsUnlimitedOperator(LockSystemInfo.MakeUser, LockSystemInfo.GroupID)) {
        inform(formText("LanguageFileRefused", "Only an administrator may write the language file."),
               VelLang.GetValue(TextCaption), NoticeWarning);
        return;
    }
    if (!ask(formText("LanguageFileQuestion", "Write the texts of this window into the language file?"),
             VelLang.GetValue(TextCaption), NoticeQuestion))
        return;
    QString error;
    if (!LoadForm(this, &error))
        inform(error, VelLang.GetValue(TextCaption), NoticeError);
}

void TMainForm::A_SysExitExecute()
{
    // Nothing may call the rooms once they go: the timers first, then the
    // command notices and the device threads; the grid goes with the window.
    stopTimers();
    FLoader->stop();
    NetworkCommands().setMainListener(nullptr);
    stopNetwork();
    // quit() would first ask every window to close, and this one never
    // agrees (closing only minimises): leave the event loop directly.
    QCoreApplication::exit(0);
}

// ---- timers -------------------------------------------------------------------

void TMainForm::createTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer_CheckExpiry = new QTimer(this);
    Timer_CheckExpiry->setInterval(300000);
    connect(Timer_CheckExpiry, &QTimer::timeout, this, &TMainForm::Timer_CheckExpiryTimer);
    Timer_CheckExpiry->start();
    Timer_DatabaseBackup = new QTimer(this);
    Timer_DatabaseBackup->setInterval(55000);
    connect(Timer_DatabaseBackup, &QTimer::timeout, this, &TMainForm::Timer_DatabaseBackupTimer);
    Timer_DatabaseBackup->start();
}

void TMainForm::stopTimers()
{
    FMemoryPause = false;
    for (QTimer *timer : {Timer1, Timer_CheckExpiry, Timer_DatabaseBackup})
        if (timer)
            timer->stop();
}

void TMainForm::Timer1Timer()
{
    Timer1->stop();
    // Another workstation's change, one of ours or the expiry re-check: the
    // reload re-reads the rooms and repaints the grid.
    if (FRefreshTick->tick())
        TreeRoomClick();
    const std::optional<qint64> available = FMemoryReader ? FMemoryReader() : TMemoryGuard::availableMemory();
    if (TMemoryGuard::check(available) && isVisible() && !FMemoryPause) {
        // Low memory: the window is minimised for a second and brought back;
        // the timer waits meanwhile. A window in the tray stays there.
        FMemoryPause = true;
        FMemoryPauseMaximised = windowState() & Qt::WindowMaximized;
        showMinimized();
        QTimer::singleShot(1000, this, [this] {
            if (!FMemoryPause)
                return;
            FMemoryPause = false;
            if (FMemoryPauseMaximised)
                showMaximized();
            else
                showNormal();
            Timer1->start();
        });
        return;
    }
    Timer1->start();
}

void TMainForm::Timer_CheckExpiryTimer() { ExpiryCheckDue = true; }

void TMainForm::Timer_DatabaseBackupTimer()
{
    // The copy runs on the connection it copies: only the data module's own.
    if (!dm || !dm->isConnected() || dm->conn().connectionName() != FDb.connectionName())
        return;
    const TDailyBackup::Outcome outcome = FBackup.run(dm->settings(), FDb);
    if (outcome.result == TDailyBackup::DatabaseMissing && outcome.tellOperator)
        inform(VelLang.GetValue(TextNoDatabaseToBackUp), VelLang.GetValue(TextCaption), NoticeWarning);
}

// ---- messages -------------------------------------------------------------------

void TMainForm::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    FMessages->handle(notice);
    refreshPowerPanel();
}

void TMainForm::setStatusText(const QString &text) { FStatusPanels[1]->setText(text); }

void TMainForm::setAllDoorActionsEnabled(bool enabled)
{
    for (QAction *a : {ui->atnAllDoorOpen, ui->atnCleanDoorOpen}) {
        // Actions this program cannot run yet stay off.
        a->setEnabled(enabled && FWorking.contains(a));
    }
}

void TMainForm::setLongOpenFlag(int room, int value)
{
    try {
        RoomLookup(FDb).SetLongOpenDoor(room, value);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Long-open flag of room %1: ").arg(room) + e.message());
    }
}

void TMainForm::showWaitingCardList(const TWaitMakeCardList &batch)
{
    // Whatever window ran the batch (check-in, extension, copies, fail-safe
    // cards...): once its notices are through, the batch's list shows, or
    // an open list (a dialog may have shown the batch's outcome) takes its
    // new entries.
    FWaitingBatch += batch;
    if (FWaitingListDue)
        return;
    FWaitingListDue = true;
    QTimer::singleShot(WaitingListDelayMs, this, [this] {
        FWaitingListDue = false;
        const TWaitMakeCardList shown = std::exchange(FWaitingBatch, {});
        Tfrm_waitmakecard::ShowWaitingOperations(this, shown);
    });
}

void TMainForm::setOnlineCheckSuspended(bool suspended)
{
    // Record collection must not be disturbed: the check waits between two locks.
    if (LockSystemInfo.NetWorkLock != 1 || !FNetwork)
        return;
    FNetwork->pauseOnlineCheck(suspended);
}

void TMainForm::eventsNotHeard(const QString &server, quint16 port)
{
    setStatusText(VelFormat(formText("EventsNotHeard", "No device reports have come from the lock server %s: it must "
                                                       "send them to this computer, UDP port %d."),
                            {server, int(port)}));
}

void TMainForm::onlineCheckMethod(TOnlineCheckMethod method)
{
    const char *key = "OnlineCheckUnknown";
    const char *fallback = "Online check: not available (lock states unknown)";
    switch (method) {
    case TOnlineCheckMethod::IcmpEcho:
        key = "OnlineCheckIcmp";
        fallback = "Online check: ICMP echo";
        break;
    case TOnlineCheckMethod::LockServer:
        key = "OnlineCheckLockServer";
        fallback = "Online check: lock server";
        break;
    case TOnlineCheckMethod::PingProgram:
        key = "OnlineCheckPing";
        fallback = "Online check: ping program";
        break;
    case TOnlineCheckMethod::Unknown: break;
    }
    FStatusPanels[OnlineCheckPanel]->setText(formText(key, fallback));
}

void TMainForm::CheckHandhelds()
{
    if (FHandheldWatch)
        FHandheldWatch->DoDeviceChange();
}

void TMainForm::DeviceChanges(const THandheldPresence &presence)
{
    FStatusPanels[ProgrammerPanel]->setText(presence.programmer);
    FStatusPanels[MealTerminalPanel]->setText(presence.mealTerminal);
}

void TMainForm::lockServerReachable(bool reachable)
{
    // Once when it goes and once when it comes back, on the status line
    // and in the debug log.
    const QString server = LockSystemInfo.ServerIp.trimmed() + u':' + QString::number(LockSystemInfo.RmtPort);
    const QString text = reachable ? VelLang.GetValue(TextLockServerBack)
                                   : VelFormat(VelLang.GetValue(TextLockServerUnreachable), {server});
    if (reachable)
        DebugLog.SaveLog(QStringLiteral("Lock server %1 answers again").arg(server));
    else
        DebugLog.SaveError(QStringLiteral("Lock server %1 cannot be reached; network locks shown offline").arg(server));
    setStatusText(text);
}

void TMainForm::refreshRooms(const QList<int> &rooms) { refreshRoomsAfterCheckIn(rooms); }

void TMainForm::addDoorEventLines(const QList<TNetworkLockRecords> &events)
{
    // One insertion for the lot: a flood of events costs the list one update.
    // The list shows the newest MaxEventLines; older ones stay in brushcardlog.
    const qsizetype shown = std::min<qsizetype>(events.size(), MaxEventLines);
    QList<QTreeWidgetItem *> lines;
    lines.reserve(shown);
    for (auto event = events.crbegin(); event != events.crbegin() + shown; ++event) {
        const QString place = event->CommonDoor != 0
                                  ? VelFormat(formText("CommonDoorEvent", "Common door %d"), {event->CommonDoor})
                                  : QString::number(event->RoomNumber);
        lines.append(
            new QTreeWidgetItem(QStringList{event->BrushCardTime, place, event->Building, event->Floor,
                                            event->CardNumber, event->CardHolder, event->CardType, event->EventType}));
    }
    ui->lvt->setUpdatesEnabled(false);
    ui->lvt->insertTopLevelItems(0, lines);
    // An event's date and time are read whole, whatever the column's title.
    ui->lvt->resizeColumnToContents(0);
    for (int extra = ui->lvt->topLevelItemCount() - MaxEventLines; extra > 0; --extra)
        delete ui->lvt->takeTopLevelItem(ui->lvt->topLevelItemCount() - 1);
    ui->lvt->setUpdatesEnabled(true);
}

void TMainForm::reportsBehind(quint64 skipped)
{
    // Said on the status line while it lasts (the debug log has the stretch).
    if (skipped > 0)
        setStatusText(VelFormat(VelLang.GetValue(TextReportsBehind), {qulonglong(skipped)}));
    else if (FStatusPanels[1]->text().startsWith(VelLang.GetValue(TextReportsBehind).section(u'%', 0, 0)))
        setStatusText(QString());
}

void TMainForm::sendSwitchCommand(const TWMSwitch &event)
{
    const TSwitchCommand command{event.RoomNumber, event.Mac, event.Circuitry1, event.Circuitry2};
    // The network side keeps one command per switch on its way.
    if (IRoomNetwork *network = FNetwork ? FNetwork->roomNetwork() : nullptr)
        network->sendSwitchPower(command);
    else
        NetworkCommands().doIt(CmdSwitchOperator, TTCPIPLockInfos{SwitchCommandEntry(command)}, nullptr);
}

// ---- door commands ---------------------------------------------------------------

void TMainForm::connectDoorCommands()
{
    connect(PopupMenu2, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    if (!FDoors)
        return;
    auto door = [this](QAction *item, int command, int flag) {
        connect(item, &QAction::triggered, this, [this, item, command, flag] { SendDoorCommand(item, command, flag); });
        FWorking.insert(item);
    };
    door(ui->menuRmtOpenDoor, CmdRmtOpenDoor, 1);
    door(ui->menuLongopendoor, CmdLongOpenDoor, 1);
    door(ui->menuClosedoor, CmdLongOpenDoor, 0);
    auto allDoors = [this](QAction *item, int command, int flag) {
        connect(item, &QAction::triggered, this,
                [this, item, command, flag] { SendAllDoorsCommand(item, command, flag); });
        FWorking.insert(item);
    };
    allDoors(ui->atnAllDoorOpen, CmdLongOpenAllDoor, 1);
    allDoors(ui->atnCleanDoorOpen, CmdLongOpenAllDoor, 0);
    allDoors(ui->menuCloseAllDoor, CmdLongCloseAllDoor, 1);
    allDoors(ui->menuCleanAllCloseDoor, CmdLongCloseAllDoor, 0);
}

void TMainForm::SendDoorCommand(QAction *item, int command, int flag)
{
    // The menu follows the rights; the right is checked again here.
    if (!FDoors || LockSystemInfo.NetWorkLock != 1 || !mayRun(item))
        return;
    FDoors->SendDoorCommand(ui->FVeldRoomGrid->SelectedRoomNos(), command, flag);
}

void TMainForm::SendAllDoorsCommand(QAction *item, int command, int flag)
{
    if (!FDoors || LockSystemInfo.NetWorkLock != 1 || !mayRun(item))
        return;
    // Back on at the batch's end (9035 with 2 or 3, or the command's end).
    if (!FDoors->SendAllDoorsCommand(command, flag).isEmpty())
        setAllDoorActionsEnabled(false);
}

QList<int> TMainForm::SelectedNetworkLockRooms() const
{
    // Only network locks keep door records to search (TCP and RS-485 alike;
    // the search says which of them the collection cannot read).
    QList<int> rooms;
    for (int room : ui->FVeldRoomGrid->SelectedRoomNos())
        if (const TRoom *r = FRoomModel->FindRoomByNo(room); r && r->HasNetworkLock())
            rooms << room;
    return rooms;
}

void TMainForm::PopupMenu1Popup()
{
    const QList<int> rooms = ui->FVeldRoomGrid->SelectedRoomNos();
    // Opening the menu refuses nothing aloud: an item the operator may not
    // use is disabled, as on the menu bar.
    const auto offer = [this](QAction *item, bool wanted) {
        item->setEnabled(wanted && FWorking.contains(item) && rightAllows(item));
    };
    for (QAction *item :
         {ui->menuRmtOpenDoor, ui->menuLongopendoor, ui->menuClosedoor, ui->menuOpenAllDoor, ui->menuCleanAllOpenDoor,
          ui->menuCloseAllDoor, ui->menuCleanAllCloseDoor, ui->menuReadData, ui->mi_EdtRoomState})
        item->setEnabled(false);
    if (rooms.isEmpty())
        return;
    offer(ui->mi_EdtRoomState, true);
    QList<const TRoom *> selected;
    for (int room : rooms)
        selected.append(FRoomModel->FindRoomByNo(room));
    const TDoorMenuState doors = DoorMenuState(selected);
    offer(ui->menuRmtOpenDoor, doors.remoteOpen);
    offer(ui->menuLongopendoor, doors.longOpen);
    offer(ui->menuClosedoor, doors.closeDoor);
    if (LockSystemInfo.NetWorkLock == 1) {
        // A menu item that runs another action follows it.
        ui->menuOpenAllDoor->setEnabled(ui->atnAllDoorOpen->isEnabled() && rightAllows(ui->menuOpenAllDoor));
        for (QAction *item : {ui->menuCleanAllOpenDoor, ui->menuCloseAllDoor, ui->menuCleanAllCloseDoor})
            offer(item, true);
        // Reading door records needs its own right, whatever the setting.
        offer(ui->menuReadData, !SelectedNetworkLockRooms().isEmpty());
    }
}

// ---- power-control panel ---------------------------------------------------------

const TRoomSwitch *TMainForm::currentRoomSwitch() const
{
    if (!ui->FVeldRoomGrid || FRoomModel->rowCount() == 0)
        return nullptr;
    const TRoom *room = ui->FVeldRoomGrid->CurrentRoom();
    if (!room || !ui->FVeldRoomGrid->IsSelected(room->RoomNo()))
        return nullptr;
    return FRoomModel->RoomSwitch(room->RoomNo());
}

void TMainForm::refreshPowerPanel()
{
    if (!ui->FVeldRoomGrid || !ui->Panel8)
        return;
    const TPowerPanelState state = PowerPanelState(currentRoomSwitch());
    ui->chk_autocontrol->setEnabled(state.autoControlEnabled);
    ui->spdOn->setEnabled(state.onEnabled);
    ui->spdOff->setEnabled(state.offEnabled);
    // This runs after every event the window receives: it must change only
    // what differs. Clearing an empty label still asks for a new layout,
    // whose events bring this here again, and the idle window would lay
    // itself out and repaint without end.
    if (state.clearCardText && !ui->Panel8->text().isEmpty())
        ui->Panel8->clear();
}

void TMainForm::OnRoomGridClient()
{
    const TRoomSwitch *roomSwitch = currentRoomSwitch();
    if (roomSwitch) {
        showAutoControlMark();
        ui->Panel8->clear();
        const QString cardNo = roomSwitch->CardNumber().trimmed();
        if (roomSwitch->SwitchState() == ssON && roomSwitch->CommandState() == csAutoOperator && !cardNo.isEmpty()) {
            try {
                const TCardSearchResult found = CardLookup(FDb).FindCardByNumber(cardNo);
                if (found.status == TCardSearchResult::Found)
                    ui->Panel8->setText(QStringLiteral("%1%2    %3%4")
                                            .arg(VelLang.GetValue(TextCardHolder), found.card.CardHolder,
                                                 VelLang.GetValue(TextCardTypeLabel),
                                                 GetCardTypeTitle(found.card.CardType, FDb)));
            } catch (const DbError &e) {
                DebugLog.SaveError(QStringLiteral("Card in the power switch: ") + e.message());
            }
        }
    }
    refreshPowerPanel();
}

void TMainForm::showAutoControlMark()
{
    // Setting the mark runs no command: only the operator's click does.
    if (const TRoomSwitch *roomSwitch = currentRoomSwitch())
        ui->chk_autocontrol->setChecked(roomSwitch->CommandState() == csAutoOperator);
}

void TMainForm::spdOnClick()
{
    if (FPower)
        FPower->SwitchRoomPower(ui->FVeldRoomGrid->SelectedRoomNos(), TSwitchPowerCommands::PowerOn,
                                ui->cbx_switchtime->currentIndex() * 10 + 10);
    refreshPowerPanel();
}

void TMainForm::spdOffClick()
{
    if (FPower)
        FPower->SwitchRoomPower(ui->FVeldRoomGrid->SelectedRoomNos(), TSwitchPowerCommands::PowerOff);
    refreshPowerPanel();
}

void TMainForm::chk_autocontrolClick(bool checked)
{
    if (FPower) {
        const QList<int> rooms = ui->FVeldRoomGrid->SelectedRoomNos();
        if (checked)
            FPower->SwitchRoomPower(rooms, TSwitchPowerCommands::Automatic);
        else if (const TRoom *current = ui->FVeldRoomGrid->CurrentRoom())
            FPower->TakeManualControl(rooms, current->RoomNo());
    }
    refreshPowerPanel();
}

void TMainForm::showMessage(const QString &text, int flags)
{
    // A command's error arrives when its batch is over; a window opened
    // since (the next check-in, say) is no place for it: the status line
    // and the debug log take it then. The window that ran the command shows
    // it on its own line.
    if (QApplication::activeModalWidget()) {
        DebugLog.SaveError(text);
        setStatusText(text);
        return;
    }
    showNotice(text, flags);
}
