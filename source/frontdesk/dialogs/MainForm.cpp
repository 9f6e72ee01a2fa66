/*
 * The front desk's main window, built entirely in code: actions, menus, toolbar, room tree, room
 * grid, door-event list, colour legend and power-switch panel. The constructor runs FormCreate,
 * which builds the widgets, starts the device network when enabled, and creates the timers; the
 * first show runs FormShow, which loads icons and the operator's rights, builds the tree and
 * starts the refresh timer. Ticking tree boxes turns into a room choice, and FRefresh then calls
 * RefreshRoomsJob to refill FRoomModel, which the grid displays. Whether an action is enabled
 * depends on FWorking, the group rights and the network-lock setting, and each mirror item copies
 * its target. On exit and destruction the timers stop before the listener and network are
 * released.
 */
#include "frontdesk/dialogs/MainForm.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "core/dialogs/MessageBoxNoticeSink.h"

#include "cards/Lock.h"
#include "core/CardLookup.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/LookupSupport.h"
#include "core/NetworkLockLists.h"
#include "core/ProgramFolder.h"
#include "core/RoomLookup.h"
#include "core/RoomPermission.h"
#include "core/Startup.h"
#include "core/dialogs/AboutForm.h"
#include "core/dialogs/LanguageForms.h"
#include "core/dialogs/SharedProcsGui.h"
#include "core/dialogs/StartupSequence.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/MainFormLayout.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomRefreshController.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Global pointer to the live main window. The constructor sets it before FormCreate runs, and the
// destructor clears it only while it still points at that window.
TMainForm *MainForm = nullptr;

namespace {

namespace G = Db::Groups;

// When the operator drags the tree pane shut, Splitter1Moved reopens it at this width and stores
// that width.
constexpr int TreeWidthMin = 30;
// Fixed width of each colour square in the legend.
constexpr int LegendPanelWidth = 48;
// Number of switch-time choices, 10 to 240 in steps of 10. spdOnClick turns the chosen index back
// into minutes as index*10+10, so the list and that formula must change together.
constexpr int SwitchTimeItems = 24;

// The right column of `groups` that guards each action or menu item.
const QHash<QString, Db::Name> &rightColumns()
{
    // Built once, on first use. updateActionStates does not guard an action or item whose object
    // name is missing here, so such an action is allowed for every group. Two pairs share a
    // column: both read-data entries use ReadControlData, and the check-out action and its pop-up
    // mirror use checkout.
    static const QHash<QString, Db::Name> columns{
        {QStringLiteral("A_SetSys"), G::systeminfo},
        {QStringLiteral("A_MC_SysPas"), G::SysPasCard},
        {QStringLiteral("A_ConnData"), G::DataConn},
        {QStringLiteral("A_Data_BackUp"), G::DataBaseBack},
        {QStringLiteral("A_BackUpToData"), G::DataBaseResume},
        {QStringLiteral("A_RoomType"), G::roomtype},
        {QStringLiteral("A_BuildingSet"), G::BuildingInfo},
        {QStringLiteral("A_RoomInfo"), G::roominfo},
        {QStringLiteral("A_CommondoorSet"), G::CommondoorSetting},
        {QStringLiteral("A_DefaultCommonds"), G::DefaultCommonDoors},
        {QStringLiteral("A_GroupInfo"), G::GroupInfo},
        {QStringLiteral("A_DeviceInit"), G::DeviceInit},
        {QStringLiteral("A_UserData"), G::operatormanage},
        {QStringLiteral("A_Groups"), G::Groups},
        {QStringLiteral("A_Dept"), G::Department},
        {QStringLiteral("A_Staffer"), G::Staffer},
        {QStringLiteral("A_MC_Time"), G::timecard},
        {QStringLiteral("A_MC_Set"), G::ClientCard},
        {QStringLiteral("A_MC_GuestLeave"), G::checkoutcard},
        {QStringLiteral("A_MC_Data"), G::datacard},
        {QStringLiteral("A_MC_Lost"), G::overridecard},
        {QStringLiteral("A_ReadControlData"), G::ReadControlData},
        {QStringLiteral("menuReadData"), G::ReadControlData},
        {QStringLiteral("A_ReadDataCard"), G::OpenDoorRecord},
        {QStringLiteral("AQ_GuestIn"), G::checkin},
        {QStringLiteral("A_GroupCheckIn"), G::Groupcheckin},
        {QStringLiteral("AQ_GuestContinueIn"), G::ModifyGuestCard},
        {QStringLiteral("AQ_GuestLeave"), G::checkout},
        {QStringLiteral("mi_GuestLeave"), G::checkout},
        {QStringLiteral("A_CheckCard"), G::VerifyCard},
        {QStringLiteral("A_MC_Chief"), G::mastercard},
        {QStringLiteral("A_MC_District"), G::districtcard},
        {QStringLiteral("A_MC_Buiding"), G::buildingcard},
        {QStringLiteral("A_MC_Floor"), G::floorcard},
        {QStringLiteral("A_MC_LongOpen"), G::longopencard},
        {QStringLiteral("A_MC_Emergent"), G::emergentcard},
        {QStringLiteral("A_waitmakecard"), G::Waitmakecard},
        {QStringLiteral("A_SearchGuest"), G::SearchGuest},
        {QStringLiteral("A_SearchRoom"), G::SearchRoom},
        {QStringLiteral("A_Search_MC"), G::Search_MC},
        {QStringLiteral("A_ModifyCard"), G::ModifyCard},
        {QStringLiteral("A_Stat"), G::StatisticsCenter},
        {QStringLiteral("A_MC_FailSafeCard"), G::FailSafeCard},
        {QStringLiteral("A_PacketSetting"), G::PacketSetting},
        {QStringLiteral("A_MC_PacketCard"), G::PacketCard},
        {QStringLiteral("A_DataExport"), G::DataExport},
        {QStringLiteral("A_FloorSetting"), G::FloorSetting},
        {QStringLiteral("miReadCardRecord"), G::RecordInCard},
        {QStringLiteral("A_NetworkLockParameterset"), G::NetworkLockParameterset},
    };
    return columns;
}

// The legend's colour of each room state, in state order.
constexpr std::array<TRoomStateColorIndex, kRoomStateCount> kStateColour{
    rcNormal, rcService, rcBooked, rcReserved, rcDirty, rcCheckedIn, rcExpiry};

// A text of the window's own section of the language file.
QString formText(const char *key, const char *fallback)
{
    // found tells a missing key apart from a present one. A key that is present but empty also
    // falls back, so formText("TreeNotLoaded", "...") returns the built-in text unless the
    // MainForm section gives a non-empty value.
    bool found = false;
    const QString value = VelLang.ReadString(QStringLiteral("MainForm"), QLatin1String(key), &found);
    return found && !value.isEmpty() ? value : QString::fromUtf8(fallback);
}

// Sets the object name that findChild and the layout code look widgets up by. The "Tag" property
// is set only for a non-zero tag, so tag 0 means the widget has no Tag at all. Returning the
// widget lets creation, naming and storing happen in one expression.
template <typename W>
W *named(W *widget, const char *name, int tag = 0)
{
    widget->setObjectName(QLatin1String(name));
    if (tag)
        widget->setProperty("Tag", tag);
    return widget;
}

// A named menu owned by parent, used for the menu bar, its submenus and the pop-ups.
QMenu *menu(QWidget *parent, const char *name, int tag, const QString &title)
{
    return named(new QMenu(title, parent), name, tag);
}

// An icon or bitmap of pic/build, or the fallback when the file is missing.
QIcon picture(const QString &folder, const char *file, const QIcon &fallback)
{
    // The folder is joined to the file name as plain text, so it must end with a slash, as
    // LoadICon's "pic/build/" does.
    const QString path = folder + QLatin1String(file);
    if (!QFileInfo::exists(path))
        return fallback;
    // The suffix test ignores case, so "tvAllState.BMP" is loaded with LoadBitmapAsIcon like
    // "tviNode.bmp", while ".ico" files go to QIcon directly.
    const bool bitmap = QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    const QIcon icon = bitmap ? LoadBitmapAsIcon(path) : QIcon(path);
    // A file that exists but cannot be read also yields the fallback, so callers never get a null
    // icon when the fallback is not null.
    return icon.isNull() ? fallback : icon;
}

}

// ---- creation -------------------------------------------------------------

TMainForm::TMainForm(QWidget *parent, const QSqlDatabase &db)
    : QMainWindow(parent), FDb(db.isValid() ? db : (dm ? dm->conn() : QSqlDatabase()))
{
    // The object name is set before FormCreate, so widgets built there are children of a window
    // that is already named "MainForm".
    setObjectName(QStringLiteral("MainForm"));
    MainForm = this;
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Teardown runs in dependency order. Notice and room-change sinks are detached first so
    // nothing reports into a window that is going away. Then the timers stop, the power commands
    // go, command notices are unhooked and the device threads stop, all before the grid and model
    // are destroyed.
    Notices::setMainWindowSink(nullptr);
    RoomChanges::setSink(nullptr);
    stopTimers();
    FPower.reset();
    NetworkCommands().setMainListener(nullptr);
    stopNetwork();
    if (FTrayIcon)
        FTrayIcon->hide();
    QString error;
    // The current sort order is saved for the next start; a failed write is only logged, since no
    // box can be shown at this point.
    if (!TMainFormLayout::writeRoomCompositor(iRoomCompositor, &error))
        DebugLog.SaveError(QStringLiteral("frmMain.ini: ") + error);
    // The grid goes before the rooms it shows.
    delete FVeldRoomGrid;
    FVeldRoomGrid = nullptr;
    // Leaves the global alone if another window has taken it over since.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FormCreate()
{
    // Set before anything else is built, so errors logged later in creation follow the
    // SystemInfo/DebugSaveLog setting, which defaults to off.
    TDebugLog::SetLogEnabled(IniFile(ProgramFolder::iniPath()).readBool(QStringLiteral("SystemInfo"),
                                                                         QStringLiteral("DebugSaveLog"), false));
    // The layout file is read once here. Its sort order, its memInitializedevice flag and its tree
    // width are used below.
    const TMainFormLayout layout = TMainFormLayout::read();
    iRoomCompositor = layout.RoomCompositor;

    setWindowTitle(QStringLiteral("Hotel lock system"));
    FRoomModel = new TRoomModel(this);
    // The model handles power switches only when the network switch setting is exactly 1.
    FRoomModel->setSwitchesEnabled(LockSystemInfo.NetWorkSwitch == 1);
    // All reloads go through this controller, via ExecSearchRoom; the controller calls
    // RefreshRoomsJob.
    FRefresh = new TRoomRefreshController([this] { RefreshRoomsJob(); }, this);
    // The window is handed to the message handler through its IMainWindowMessageTarget interface.
    IMainWindowMessageTarget &messageTarget = *this;
    FMessages = std::make_unique<TMainWindowMessages>(messageTarget, FDb);
    // Timer1Timer polls this every tick to decide whether the rooms must be re-read.
    FRefreshTick = std::make_unique<TRefreshTick>(FDb);

    // Actions must exist before the menus, toolbar and pop-ups, which look them up by name through
    // action(). The status bar must exist before its panels are filled below.
    createActions();
    createMenus();
    createToolBar();
    createCentralArea();
    createStatusBar();
    createPopupMenus();

    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    if (LockSystemInfo.LSet)
        SetForm(this);
    // This chord is a plain shortcut rather than a registered action, so updateActionStates and
    // the group rights never disable it.
    auto *exportChord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), this);
    connect(exportChord, &QShortcut::activated, this, [this] { RunTemplateExport(this); });

    // Fills the language submenu that createMenus has just made.
    LanguageSelectMenu();

    // Panel 1 holds the hotel name until a reload error or setStatusText replaces it. Panel 2
    // holds ReadSaleInfo(3), and panel 3 holds the operator with a leading space.
    FStatusPanels[1]->setText(LockSystemInfo.HotelName);
    FStatusPanels[2]->setText(ReadSaleInfo(3));
    FStatusPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);

    // The door-event list and the panel beside it appear only for network locks (setting value 1).
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    Panel4->setVisible(networkLock);
    Panel6->setVisible(networkLock);
    pnlSwitchOperator->setVisible(LockSystemInfo.NetWorkSwitch == 1);
    Notices::setMainWindowSink(this);
    RoomChanges::setSink(this);

    action("A_SwitchRecord")->setVisible(LockSystemInfo.NetWorkSwitch == 1);
    // This mirror of device initialisation is shown only when the layout file's MemInitDeive value
    // is non-zero.
    action("memInitializedevice")->setVisible(layout.MemInitDeive != 0);
    // A negative stored width becomes 0, which leaves the tree collapsed when FormShow applies it.
    FTreeWidth = std::max(layout.treewidth, 0);

    // Item text is the minutes followed by language text 113: index 0 gives "10…", index 23 gives
    // "240…".
    cbx_switchtime->clear();
    for (int i = 0; i < SwitchTimeItems; ++i)
        cbx_switchtime->addItem(QString::number(10 * i + 10) + VelLang.GetValue(113));
    cbx_switchtime->setCurrentIndex(0);

    // Without network support FNetwork stays null, and every user of it checks for that.
    if (IsNetworkEnabled())
        startNetwork();
    // FPower exists only with the network switch; the power buttons and the auto-control box do
    // nothing while it is null. The operator name is read through a lambda each time it is needed,
    // so a later change of operator is picked up.
    if (LockSystemInfo.NetWorkSwitch == 1)
        FPower = std::make_unique<TSwitchPowerCommands>(*FRoomModel, NetworkCommands(), FDb,
                                                        [] { return LockSystemInfo.MakeUser; });
    // Registered whether or not the network started; the exit action and the destructor unregister
    // it.
    NetworkCommands().setMainListener(this);
    // Timer1 is created here but started only by FormShow; the other two timers start at once.
    createTimers();

    // Without a window manager (a bare X server) maximising does nothing:
    // the window then takes the screen's size itself.
    if (const QScreen *display = screen())
        setGeometry(display->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    // Kept so FormShow can restore the title after startup and the tray tooltip can show it.
    FMainCaption = windowTitle();
    // FRights is still empty here, so every action guarded in rightColumns starts disabled until
    // InitMenu loads the group.
    updateActionStates();
    // A zero-delay timer shows the warning only once the event loop is running, after the window
    // has been constructed.
    QTimer::singleShot(0, this, &TMainForm::ShowFailSafeWarning);
}

// Registered under its object name; registering a name a second time replaces the earlier entry in
// FActions.
QAction *TMainForm::makeAction(const char *name, int tag, const QString &text)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Tag", tag);
    FActions.insert(a->objectName(), a);
    return a;
}

// Triggering the mirror triggers the target. updateActionStates skips mirrors in its main pass and
// afterwards enables each one only while its target is enabled.
QAction *TMainForm::mirrorAction(const char *name, int tag, const QString &text, QAction *target)
{
    QAction *item = makeAction(name, tag, text);
    connect(item, &QAction::triggered, target, &QAction::trigger);
    FMirrors.insert(item, target);
    return item;
}

// Returns null for a name that was never registered. Callers use the result without checking, so a
// name must be registered in createActions before it is looked up.
QAction *TMainForm::action(const char *name) const { return FActions.value(QLatin1String(name)); }

// Table of every action: object name, Tag and built-in text. The object name is also the key in
// rightColumns and in FActions.
void TMainForm::createActions()
{
    struct Def {
        const char *name;
        int tag;
        const char *text;
    };
    static const Def defs[] = {
        // System
        {"A_SetSys", 8101, "系统设置"},
        {"A_MC_SysPas", 8102, "制授权卡"},
        {"A_ReadChiefCard", 8103, "读授权卡"},
        {"A_ConnData", 8104, "数据库链接"},
        {"A_ClearData", 8105, "数据清理"},
        {"A_Data_BackUp", 8106, "数据备份"},
        {"A_BackUpToData", 8107, "数据恢复"},
        {"A_UserData", 8108, "操作员管理"},
        {"A_Groups", 8109, "权限组管理"},
        {"A_ChangPass", 8110, "修改密码"},
        {"A_SysLogon", 8111, "用户注销"},
        {"A_SysExit", 8112, "退出"},
        // Settings
        {"A_RoomType", 8121, "房型设置"},
        {"A_BuildingSet", 8122, "楼栋设置"},
        {"A_FloorSetting", 8123, "楼层设置"},
        {"A_RoomInfo", 8124, "房间信息"},
        {"A_CommondoorSet", 8125, "公共门设置"},
        {"A_DefaultCommonds", 8126, "默认公共门"},
        {"A_GroupInfo", 8127, "团队信息"},
        {"A_PacketSetting", 8128, "房间组设置"},
        {"A_Dept", 8129, "部门管理"},
        {"A_Staffer", 8130, "员工管理"},
        // Cards
        {"A_MC_Time", 8141, "时间卡"},
        {"A_MC_GuestLeave", 8142, "退房卡"},
        {"A_MC_Data", 8143, "数据卡"},
        {"A_MC_Chief", 8144, "总卡"},
        {"A_MC_District", 8145, "区域卡"},
        {"A_MC_Buiding", 8146, "楼栋卡"},
        {"A_MC_Floor", 8147, "楼层卡"},
        {"A_MC_LongOpen", 8148, "常开卡"},
        {"A_MC_Emergent", 8149, "应急卡"},
        {"A_MC_Lost", 8150, "挂失卡"},
        {"A_MC_Set", 8151, "设置卡"},
        {"A_MC_FailSafeCard", 8152, "备用卡"},
        {"A_MC_PacketCard", 8153, "房间组卡"},
        {"menuRenewExpiry", 8154, "卡片续期"},
        {"A_NewTask", 8155, "制作多房卡"},
        {"A_ReadTask", 8156, "读多房卡"},
        {"A_ReadRecord", 8157, "多房卡开门记录"},
        // Front desk
        {"AQ_GuestIn", 8161, "发客人卡"},
        {"A_GroupCheckIn", 8162, "团队入住"},
        {"AQ_GuestContinueIn", 8163, "续住"},
        {"AQ_GuestLeave", 8164, "退房"},
        {"AQ_CopyCard", 8165, "复制卡"},
        {"A_ModifyCard", 8166, "修改卡片"},
        {"A_CheckCard", 8167, "读卡/注销"},
        // Records
        {"A_Search_MC", 8171, "发卡记录查询"},
        {"A_SearchGuest", 8172, "入住记录查询"},
        {"A_SearchRoom", 8173, "房间查询"},
        {"A_ReadDataCard", 8174, "开门记录"},
        {"miReadCardRecord", 8175, "员工卡记录"},
        {"A_SwitchRecord", 8176, "电源开关操作记录"},
        {"A_Stat", 8177, "统计中心"},
        {"A_DataExport", 8178, "数据导出"},
        // Network locks
        {"A_RealTime", 8181, "实时监控"},
        {"A_BrushCardLog", 8182, "刷卡记录"},
        {"A_ReadControlData", 8183, "联网门锁记录采集"},
        {"A_waitmakecard", 8184, "等待中的卡片操作"},
        {"A_DeviceInit", 8186, "设备初始化"},
        {"A_NetworkLockParameterset", 8187, "联网门锁参数"},
        // Help
        {"N12", 8191, "帮助"},
        {"A_About", 8192, "关于"},
        // Grid pop-up
        {"mi_EdtRoomState", 8204, "修改房态"},
        {"menuRmtOpenDoor", 8205, "远程开门"},
        {"menuLongopendoor", 8206, "常开门"},
        {"menuClosedoor", 8207, "关门"},
        {"menuCleanAllOpenDoor", 8209, "取消常开"},
        {"menuCloseAllDoor", 8210, "所有门常关"},
        {"menuCleanAllCloseDoor", 8211, "取消常关"},
        {"menuReadData", 8212, "读取开门记录"},
        {"act1", 8213, "按房号排序"},
        {"act2", 8214, "按房态排序"},
        {"Refresh_MfPopMenu", 8215, "刷新"},
        // All doors
        {"atnAllDoorOpen", 8221, "所有门常开"},
        {"atnCleanDoorOpen", 8222, "取消常开"},
        // Event list
        {"atnClearMonitorData", 8231, "清空"},
        {"antExportToexcel", 8232, "导出到Excel"},
        // Tray
        {"mitShowIock", 8241, "Show Main window"},
        {"mitClose", 8242, "Exit"},
    };
    for (const Def &def : defs)
        makeAction(def.name, def.tag, QString::fromUtf8(def.text));

    // Mirrors are made after the table so that action() finds their targets.
    mirrorAction("memInitializedevice", 8185, QStringLiteral("设备初始化"), action("A_DeviceInit"));
    mirrorAction("CheckIn_MfPopMenu", 8201, QStringLiteral("入住"), action("AQ_GuestIn"));
    mirrorAction("mi_GroupCheckIn", 8202, QStringLiteral("团队入住"), action("A_GroupCheckIn"));
    mirrorAction("mi_GuestLeave", 8203, QStringLiteral("退房"), action("AQ_GuestLeave"));
    mirrorAction("menuOpenAllDoor", 8208, QStringLiteral("所有门常开"), action("atnAllDoorOpen"));

    // These stay in the menus but are never shown; the visibility set here does not change
    // elsewhere in this window's code except through InitializeItem, which does not name them.
    for (const char *hidden : {"A_ReadChiefCard", "A_ClearData", "A_MC_District", "menuRenewExpiry", "AQ_CopyCard",
                               "menuCleanAllOpenDoor", "menuCloseAllDoor", "menuCleanAllCloseDoor"})
        action(hidden)->setVisible(false);
    // These five can be enabled only when the network-lock setting is 1; see updateActionStates.
    for (const char *networkOnly :
         {"A_RealTime", "A_ReadControlData", "A_DeviceInit", "A_BrushCardLog", "A_NetworkLockParameterset"})
        FNetworkLockOnly.insert(action(networkOnly));

    // What this window runs itself.
    auto works = [this](const char *name, auto slot) {
        QAction *a = action(name);
        connect(a, &QAction::triggered, this, slot);
        FWorking.insert(a);
    };
    works("AQ_GuestIn", &TMainForm::AQ_GuestInExecute);
    works("A_CheckCard", &TMainForm::A_CheckCardExecute);
    works("Refresh_MfPopMenu", &TMainForm::RefreshRoomsCommand);
    works("A_SysExit", &TMainForm::A_SysExitExecute);
    works("mitClose", &TMainForm::A_SysExitExecute);
    works("A_About", &TMainForm::A_AboutExecute);
    works("act1", [this] { SetRoomCompositor(TRoomModel::SortByRoomNo); });
    works("act2", [this] { SetRoomCompositor(TRoomModel::SortByState); });
    works("mitShowIock", &TMainForm::ShowFromTray);
    works("atnClearMonitorData", [this] { lvt->clear(); });

    // The group makes the two sort choices exclusive, so checking one unchecks the other.
    auto *sortGroup = new QActionGroup(this);
    for (const char *sort : {"act1", "act2"}) {
        action(sort)->setCheckable(true);
        sortGroup->addAction(action(sort));
    }
    // The check mark starts from the sort order read from the layout file.
    action(iRoomCompositor == TRoomModel::SortByRoomNo ? "act1" : "act2")->setChecked(true);
    // F5 reloads the tree and rooms through RefreshRoomsCommand.
    action("Refresh_MfPopMenu")->setShortcut(QKeySequence(Qt::Key_F5));
    // The pop-up's shortcut works while the window has the focus.
    QWidget::addAction(action("Refresh_MfPopMenu"));
}

void TMainForm::createMenus()
{
    QMenuBar *bar = menuBar();
    // A null entry in the list becomes a separator, so the menus can be written as flat lists.
    auto add = [](QMenu *m, std::initializer_list<QAction *> actions) {
        for (QAction *a : actions) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
    };

    QMenu *system = menu(bar, "mnuSystem", 8011, QStringLiteral("系统"));
    add(system, {action("A_SetSys"), action("A_MC_SysPas"), action("A_ReadChiefCard"), action("A_ConnData"), nullptr,
                 action("A_ClearData"), action("A_Data_BackUp"), action("A_BackUpToData"), nullptr,
                 action("A_UserData"), action("A_Groups"), action("A_ChangPass"), action("A_SysLogon")});
    // The language submenu sits in the system menu just above the exit separator;
    // LanguageSelectMenu fills it.
    N10 = menu(system, "N10", 8012, QStringLiteral("语言"));
    system->addMenu(N10);
    add(system, {nullptr, action("A_SysExit")});
    bar->addMenu(system);

    QMenu *setting = menu(bar, "mnuSetting", 8013, QStringLiteral("设置"));
    add(setting, {action("A_BuildingSet"), action("A_FloorSetting"), action("A_RoomType"), action("A_RoomInfo"),
                  nullptr, action("A_CommondoorSet"), action("A_DefaultCommonds"), nullptr, action("A_GroupInfo"),
                  action("A_PacketSetting"), nullptr, action("A_Dept"), action("A_Staffer")});
    bar->addMenu(setting);

    QMenu *cards = menu(bar, "mnuCards", 8014, QStringLiteral("制卡"));
    add(cards, {action("A_MC_Chief"), action("A_MC_District"), action("A_MC_Buiding"), action("A_MC_Floor"),
                action("A_MC_Emergent"), action("A_MC_LongOpen"), nullptr, action("A_MC_Time"),
                action("A_MC_GuestLeave"), action("A_MC_Data"), action("A_MC_Set"), action("A_MC_Lost"),
                action("A_MC_FailSafeCard"), action("A_MC_PacketCard"), action("menuRenewExpiry")});
    QMenu *task = menu(cards, "mnuTaskCard", 8015, QStringLiteral("多房卡"));
    add(task, {action("A_NewTask"), action("A_ReadTask"), action("A_ReadRecord")});
    // The multi-room card submenu is built but hidden through its menu action.
    cards->addMenu(task)->setVisible(false);
    bar->addMenu(cards);

    QMenu *desk = menu(bar, "mnuFrontDesk", 8016, QStringLiteral("前台"));
    add(desk, {action("AQ_GuestIn"), action("A_GroupCheckIn"), action("AQ_GuestContinueIn"), action("AQ_GuestLeave"),
               nullptr, action("AQ_CopyCard"), action("A_ModifyCard"), action("A_CheckCard")});
    bar->addMenu(desk);

    QMenu *records = menu(bar, "mnuQuery", 8017, QStringLiteral("查询"));
    add(records, {action("A_Search_MC"), action("A_SearchGuest"), action("A_SearchRoom"), nullptr,
                  action("A_ReadDataCard"), action("miReadCardRecord"), action("A_SwitchRecord"), nullptr,
                  action("A_Stat"), action("A_DataExport")});
    bar->addMenu(records);

    QMenu *network = menu(bar, "mnuNetwork", 8018, QStringLiteral("联网"));
    add(network, {action("A_RealTime"), action("A_BrushCardLog"), action("A_ReadControlData"),
                  action("A_waitmakecard"), nullptr, action("memInitializedevice"),
                  action("A_NetworkLockParameterset")});
    bar->addMenu(network);

    QMenu *help = menu(bar, "mnuHelp", 8019, QStringLiteral("帮助"));
    add(help, {action("N12"), action("A_About")});
    bar->addMenu(help);
}

void TMainForm::createToolBar()
{
    QToolBar *tools = addToolBar(QStringLiteral("ToolBar1"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A button with a default action follows that action's text, icon, enabled and visible state.
    auto button = [tools](const char *name, QAction *a) {
        auto *b = named(new QToolButton(tools), name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tools->addWidget(b);
        return b;
    };
    button("SystemLogin_SpeedBt", action("A_SysLogon"));
    tools->addSeparator();
    button("SpeedButton3", action("AQ_GuestIn"));
    button("GuestContinueIn_SpeedButton", action("AQ_GuestContinueIn"));
    button("GuestQuit_SpeedBt", action("AQ_GuestLeave"));
    button("CheckCard_SpeedBt", action("A_CheckCard"));
    button("SpeedButton2", action("A_ModifyCard"));
    tools->addSeparator();

    // Both open the all-doors menu below themselves.
    auto doorsButton = [this, tools](const char *name, int tag, const QString &text) {
        // Both door buttons open PopupMenu3 at the button's bottom-left corner, in screen
        // coordinates.
        auto *b = named(new QToolButton(tools), name, tag);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(b, &QToolButton::clicked, this, [this, b] { PopupMenu3->popup(b->mapToGlobal(QPoint(0, b->height()))); });
        tools->addWidget(b);
        return b;
    };
    doorsButton("SpeedButton1", 8251, QStringLiteral("门控"));
    doorsButton("btn1", 8252, QStringLiteral("所有门"));
    // Only repaints the grid from the current model; unlike F5 it reads nothing from the database.
    auto *refresh = named(new QToolButton(tools), "btn2", 8253);
    refresh->setText(QStringLiteral("刷新显示"));
    refresh->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(refresh, &QToolButton::clicked, this, [this] { FVeldRoomGrid->RefreshDisplay(); });
    tools->addWidget(refresh);
    tools->addSeparator();
    button("QuitSystem_SpeedBt", action("A_SysExit"));
}

void TMainForm::createCentralArea()
{
    // Splitter1 holds the tree and a right column. The right column holds Splitter2 (grid above,
    // event list below) and a bottom row with the legend and the power-switch panel.
    Splitter1 = named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    // The width is stored once the operator lets go of the splitter.
    Splitter1->setOpaqueResize(false);
    Splitter1->setChildrenCollapsible(true);

    pnTree = named(new QWidget(Splitter1), "pnTree");
    auto *treeLayout = new QVBoxLayout(pnTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeRoom = named(new QTreeWidget(pnTree), "TreeRoom");
    TreeRoom->setHeaderHidden(true);
    TreeRoom->setColumnCount(1);
    treeLayout->addWidget(TreeRoom);
    // itemChanged also fires when the code itself sets check states; FSyncingTree makes those
    // changes skip TreeRoomClick.
    connect(TreeRoom, &QTreeWidget::itemChanged, this, &TMainForm::TreeRoomItemChanged);
    connect(TreeRoom, &QTreeWidget::itemClicked, this, [this] { TreeRoomClick(); });

    auto *right = named(new QWidget(Splitter1), "Panel3");
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);

    Splitter2 = named(new QSplitter(Qt::Vertical, right), "Splitter2");
    Panel5 = named(new QWidget(Splitter2), "Panel5");
    auto *gridLayout = new QVBoxLayout(Panel5);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // The grid shows FRoomModel in the stored sort order. The event filter catches Enter on it and
    // the custom context-menu policy opens PopupMenu2.
    FVeldRoomGrid = named(new TVeldRoomGrid(Panel5), "FVeldRoomGrid");
    FVeldRoomGrid->setRoomModel(FRoomModel);
    FVeldRoomGrid->Sort(iRoomCompositor);
    FVeldRoomGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FVeldRoomGrid->installEventFilter(this);
    gridLayout->addWidget(FVeldRoomGrid);
    // A double-click checks in the current room; a single click shows its power-switch details.
    connect(FVeldRoomGrid, &QAbstractItemView::doubleClicked, this, &TMainForm::SingleRoomCheckIn);
    connect(FVeldRoomGrid, &QAbstractItemView::clicked, this, &TMainForm::OnRoomGridClient);
    // The panel follows the current room and its switch whatever changed them.
    connect(FVeldRoomGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainForm::refreshPowerPanel);
    connect(FVeldRoomGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::refreshPowerPanel);
    // The model reports a range of changed rows. The auto-control mark is re-read only when the
    // current room's row lies inside that range, while the panel buttons are re-evaluated on every
    // change.
    connect(FRoomModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        // The mark follows the current room's switch once a command has taken effect.
        const QModelIndex current = FVeldRoomGrid->currentIndex();
        if (current.isValid() && current.row() >= first.row() && current.row() <= last.row())
            showAutoControlMark();
        refreshPowerPanel();
    });
    connect(FRoomModel, &QAbstractItemModel::layoutChanged, this, &TMainForm::refreshPowerPanel);
    connect(FRoomModel, &QAbstractItemModel::rowsRemoved, this, &TMainForm::refreshPowerPanel);
    connect(FVeldRoomGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu2->popup(FVeldRoomGrid->viewport()->mapToGlobal(at)); });
    // When no device network is running, there is no network to take the new target list.
    connect(FRoomModel, &TRoomModel::lockTargetsChanged, this, [this] {
        if (FNetwork)
            FNetwork->setOnlineCheckTargets(FRoomModel->onlineCheckTargets());
    });

    Panel4 = named(new QWidget(Splitter2), "Panel4");
    auto *eventsLayout = new QHBoxLayout(Panel4);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    lvt = named(new QTreeWidget(Panel4), "lvt", 8271);
    lvt->setRootIsDecorated(false);
    // The eight columns follow the field order that addDoorEventLine fills.
    lvt->setHeaderLabels(QString::fromUtf8("时间,房号,楼栋,楼层,卡号,姓名,卡类型,事件").split(u','));
    lvt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuEvents->popup(lvt->viewport()->mapToGlobal(at)); });
    eventsLayout->addWidget(lvt, 1);
    Panel6 = named(new QFrame(Panel4), "Panel6");
    eventsLayout->addWidget(Panel6);
    // The grid takes three parts of the height to the event list's one.
    Splitter2->setStretchFactor(0, 3);
    Splitter2->setStretchFactor(1, 1);
    rightLayout->addWidget(Splitter2, 1);

    auto *bottom = new QHBoxLayout;
    createLegend(right);
    // createLegend does not return its widget, so it is found by its object name and placed in the
    // bottom row.
    auto *legend = findChild<QWidget *>(QStringLiteral("pnlLegend"));
    bottom->addWidget(legend, 1);
    createSwitchPanel(right);
    bottom->addWidget(pnlSwitchOperator);
    rightLayout->addLayout(bottom);

    // Only the right column grows on resize; the tree keeps its width.
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TMainForm::Splitter1Moved);
    setCentralWidget(Splitter1);
}

void TMainForm::createLegend(QWidget *parent)
{
    auto *legend = named(new QWidget(parent), "pnlLegend");
    // On a narrow screen the legend gives way, not the room tree.
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(legend);
    layout->setContentsMargins(2, 0, 2, 0);
    struct Entry {
        const char *label;
        int tag;
        const char *text;
        const char *panel;
        int state;
    };
    // The legend's display order differs from the state order. Each panel is stored at its state's
    // index, and kStateColour, in state order, supplies the colour.
    static const Entry entries[] = {
        {"lblEgtColor", 8001, "入住", "pnlEgtColor", Occupied},
        {"lblBackColor", 8002, "空房", "pnlBackColor", FstNormal},
        {"lblReservedColor", 8003, "保留", "pnlReservedColor", Reserved},
        {"lblBookedColor", 8004, "预订", "pnlBookedColor", Booked},
        {"lblDirtyColor", 8005, "脏房", "pnlDirtyColor", Dirty},
        {"lblServiceColor", 8006, "维修", "pnlServiceColor", Bad},
        {"lblExpiryColor", 8007, "过期", "pnlExpiryColor", Expiry},
    };
    for (const Entry &entry : entries) {
        layout->addWidget(named(new QLabel(QString::fromUtf8(entry.text), legend), entry.label, entry.tag));
        auto *panel = named(new QLabel(legend), entry.panel);
        panel->setFixedWidth(LegendPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setAutoFillBackground(true);
        layout->addWidget(panel);
        // showLegend reads every slot below kRoomStateCount without a null check, so each state
        // must appear here exactly once.
        FLegendPanels[size_t(entry.state)] = panel;
    }
    pnlRoomCount = named(new QLabel(legend), "pnlRoomCount");
    layout->addSpacing(12);
    layout->addWidget(pnlRoomCount);
    layout->addStretch(1);
}

void TMainForm::createSwitchPanel(QWidget *parent)
{
    pnlSwitchOperator = named(new QFrame(parent), "pnlSwitchOperator");
    auto *layout = new QHBoxLayout(pnlSwitchOperator);
    layout->setContentsMargins(2, 0, 2, 0);
    cbx_switchtime = named(new QComboBox(pnlSwitchOperator), "cbx_switchtime");
    chk_autocontrol = named(new QCheckBox(QStringLiteral("自控"), pnlSwitchOperator), "chk_autocontrol", 8261);
    spdOn = named(new QPushButton(QStringLiteral("通    电"), pnlSwitchOperator), "spdOn", 8262);
    spdOff = named(new QPushButton(QStringLiteral("断    电"), pnlSwitchOperator), "spdOff", 8263);
    Panel8 = named(new QLabel(pnlSwitchOperator), "Panel8");
    for (QWidget *w : std::initializer_list<QWidget *>{cbx_switchtime, chk_autocontrol, spdOn, spdOff, Panel8})
        layout->addWidget(w);
    // Enabled by the current room's switch (refreshPowerPanel).
    chk_autocontrol->setEnabled(false);
    spdOn->setEnabled(false);
    spdOff->setEnabled(false);
    connect(spdOn, &QPushButton::clicked, this, &TMainForm::spdOnClick);
    connect(spdOff, &QPushButton::clicked, this, &TMainForm::spdOffClick);
    // Only the operator's click: setting the mark for a room runs nothing.
    connect(chk_autocontrol, &QCheckBox::clicked, this, &TMainForm::chk_autocontrolClick);
}

void TMainForm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Six panels; only the last takes the spare width. Panels 1 to 3 are filled in FormCreate, and
    // panel 1 also receives status and error text.
    static constexpr std::array<int, 6> widths{50, 350, 150, 150, 150, 150};
    for (size_t i = 0; i < widths.size(); ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel, i + 1 == widths.size() ? 1 : 0);
        FStatusPanels[i] = panel;
    }
}

void TMainForm::createPopupMenus()
{
    PopupMenu2 = menu(this, "PopupMenu2", 0, QString());
    // An empty name stands for a separator.
    for (const char *name : {"CheckIn_MfPopMenu", "mi_GroupCheckIn", "mi_GuestLeave", "", "mi_EdtRoomState", "",
                             "menuRmtOpenDoor", "menuLongopendoor", "menuClosedoor", "menuOpenAllDoor",
                             "menuCleanAllOpenDoor", "menuCloseAllDoor", "menuCleanAllCloseDoor", "menuReadData", "",
                             "act1", "act2", "", "Refresh_MfPopMenu"}) {
        if (*name)
            PopupMenu2->addAction(action(name));
        else
            PopupMenu2->addSeparator();
    }
    PopupMenu3 = menu(this, "PopupMenu3", 0, QString());
    PopupMenu3->addAction(action("atnAllDoorOpen"));
    PopupMenu3->addAction(action("atnCleanDoorOpen"));
    PopupMenuEvents = menu(this, "pmEventList", 0, QString());
    PopupMenuEvents->addAction(action("atnClearMonitorData"));
    PopupMenuEvents->addAction(action("antExportToexcel"));
    pmIcon = menu(this, "pmIcon", 0, QString());
    pmIcon->addAction(action("mitShowIock"));
    pmIcon->addAction(action("mitClose"));
}

// Rebuilds the submenu. Clearing the menu removes its old language items, and the old group is
// replaced by a new one.
void TMainForm::LanguageSelectMenu()
{
    N10->clear();
    delete FLanguageGroup;
    FLanguageGroup = new QActionGroup(this);
    const QStringList languages = VelLang.LanguageList();
    for (qsizetype i = 0; i < languages.size(); ++i) {
        // Each entry of the language list is read as a numeric locale id; text that is not a
        // number gives 0.
        const int lcid = languages[i].toInt();
        QAction *item = N10->addAction(VelLang.GetLanguageExt(lcid));
        item->setCheckable(true);
        item->setData(lcid);
        item->setChecked(lcid == LockSystemInfo.LanguageID);
        // Switching the language rebuilds the window; that comes with the menus.
        item->setEnabled(false);
        FLanguageGroup->addAction(item);
    }
}

void TMainForm::startNetwork()
{
    // The maker may be empty or may return null. In both cases the window runs without a device
    // network and FNetwork stays null.
    const TMainWindowNetworkMaker &make = MainWindowNetwork::maker();
    if (!make)
        return;
    FNetwork = make();
    if (!FNetwork)
        return;
    // The model gets the room network before start, since start is given the model.
    FRoomModel->setNetwork(FNetwork->roomNetwork());
    QString error;
    // A failed start is logged and posted as a warning, but FNetwork is kept, so stopNetwork still
    // stops and releases it.
    if (!FNetwork->start(*FRoomModel, &error)) {
        DebugLog.SaveError(QStringLiteral("Device events: ") + error);
        Notices::post(error, NoticeWarning);
    }
}

void TMainForm::stopNetwork()
{
    if (!FNetwork)
        return;
    // The network stops before the model loses it, so no device thread uses the model after it is
    // detached.
    FNetwork->stop();
    FRoomModel->setNetwork(nullptr);
    FNetwork.reset();
}

void TMainForm::InitializeItem()
{
    // Shows or hides the remote door items and the network menu items together, following the
    // network-lock setting, then adds the tray icon.
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    for (const char *name : {"menuRmtOpenDoor", "menuLongopendoor", "menuClosedoor", "menuReadData", "A_RealTime",
                             "A_ReadControlData", "A_BrushCardLog", "A_waitmakecard", "A_DeviceInit",
                             "A_NetworkLockParameterset"})
        action(name)->setVisible(networkLock);
    AddTrayIcon();
}

void TMainForm::AddTrayIcon()
{
    // A tray icon without a picture could not be found again.
    const QIcon icon = QApplication::windowIcon();
    // Makes at most one tray icon, and only when the application has an icon and the desktop has a
    // tray.
    if (FTrayIcon || icon.isNull() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    FTrayIcon = new QSystemTrayIcon(icon, this);
    FTrayIcon->setToolTip(FMainCaption);
    FTrayIcon->setContextMenu(pmIcon);
    // Only a plain click (Trigger) brings the window back; the context menu is pmIcon.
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

// Worked example: available area 1920x1040 at (0,0), client 1920x1040, frame 1930x1080, so the
// border is 10x40. The client is resized to min(1920,1910)=1910 by min(1040,1000)=1000, giving a
// 1920x1040 frame. The left edge is clamped into [0, max(0, 1920-1920)] = 0, and the top edge
// likewise to 0. The +1 is needed because QRect's right() and bottom() are the last pixel inside
// the rectangle.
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
    // -2 remains only if the lookup throws, and then the function returns before testing it.
    int days = -2;
    try {
        days = CardLookup(FDb).GetFailSafeCardDaysLeft();
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Fail-safe cards: ") + e.message());
        return;
    }
    // -1 gives text 141; a value from 1 to 60 gives text 149 with the day count. Any other value,
    // 0 included, shows nothing.
    if (days == -1)
        inform(VelLang.GetValue(141), VelLang.GetValue(0), NoticeWarning);
    else if (days >= 1 && days <= 60)
        inform(VelFormat(VelLang.GetValue(149), {days}), VelLang.GetValue(0), NoticeWarning);
}

// ---- first showing ----------------------------------------------------------

bool TMainForm::event(QEvent *event)
{
    // The base class handles the event first. Events also arrive before the grid and the switch
    // panel exist, which is why refreshPowerPanel returns early while either is still null.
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
    if (event->type() == QEvent::WindowStateChange)
        FFitOntoScreen = (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMaximized)
                      && windowState() == Qt::WindowNoState;
}

void TMainForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Whichever arrives first after the window manager applies the normal size, a move or a
    // resize, does the fitting.
    fitOntoScreenOnce();
}

void TMainForm::fitOntoScreenOnce()
{
    // Runs keepOnScreen once per change from maximised to normal, and only while the window is
    // still in the normal state.
    if (!FFitOntoScreen || windowState() != Qt::WindowNoState)
        return;
    FFitOntoScreen = false;
    keepOnScreen();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only; bringing the window back from the tray or from
    // minimised does not rebuild anything.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    // The splitter has its real width only now.
    Splitter1->setSizes({FTreeWidth, std::max(Splitter1->width() - FTreeWidth, 1)});
    // Icons come before the tree because showRoomTree takes node images from TreeRoom_ImageList.
    // Rights come before the tree's first reload, and TreeRoomClick after BuildRoomTree turns the
    // tree's boxes into the first room choice.
    LoadICon();
    InitMenu();
    BuildRoomTree();
    TreeRoomClick();
    setWindowTitle(FMainCaption);
    Timer1->start();
}

void TMainForm::LoadICon()
{
    const QString folder = ProgramFolder::path() + QStringLiteral("pic/build/");
    FIcons = TRoomGridIcons::load(folder);
    FVeldRoomGrid->setIcons(FIcons);

    const QIcon own = windowIcon();
    TreeRoom_ImageList.clear();
    // The order of this list is the tree's image index: a node's Image value selects an entry
    // here. Each missing file is replaced by the window's icon, so the indexes never shift.
    for (const char *file : {"tviNode.bmp", "tvAllState.BMP", "tviBuilding.BMP", "tviFloor.BMP", "siNormal.ico",
                             "siBad.ico", "siBooked.ico", "siReserved.ico", "siDirty.ico", "CheckIn.ico",
                             "siExpiry.ico"})
        TreeRoom_ImageList.append(picture(folder, file, own));
    // A single door picture, shown on the all-doors button when that button exists.
    ilimg = {picture(folder, "bmpbtndoor.bmp", own)};
    if (auto *btn1 = findChild<QToolButton *>(QStringLiteral("btn1")))
        btn1->setIcon(ilimg.first());
}

void TMainForm::InitMenu()
{
    FStatusPanels[3]->setText(QLatin1Char(' ') + LockSystemInfo.MakeUser);
    // Cleared first so that a failed load leaves no rights at all, rather than the previous
    // group's.
    FRights.reset();
    try {
        FRights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operator rights: ") + e.message());
    }
    if (!FRights)
        DebugLog.SaveError(QStringLiteral("No permission group %1: guarded actions stay disabled").arg(LockSystemInfo.GroupID));
    updateActionStates();
}

void TMainForm::updateActionStates()
{
    const bool networkLock = LockSystemInfo.NetWorkLock == 1;
    // Example: AQ_GuestIn is in FWorking, is guarded by checkin and is not network-only, so it is
    // enabled exactly when the group allows checkin. A_RealTime is not in FWorking, so it is
    // always off. Mirrors are handled in a second pass so that they read their targets' fresh
    // states: CheckIn_MfPopMenu has no guard of its own and follows AQ_GuestIn, while
    // mi_GuestLeave also needs checkout.
    const QHash<QString, Db::Name> &rights = rightColumns();
    auto allowed = [&](QAction *a) {
        const auto column = rights.constFind(a->objectName());
        // A name that rightColumns does not list is allowed; a listed name needs loaded rights
        // that allow its column.
        return column == rights.constEnd() || (FRights && FRights->allows(*column));
    };
    for (QAction *a : std::as_const(FActions)) {
        if (FMirrors.contains(a))
            continue;
        a->setEnabled(FWorking.contains(a) && allowed(a) && (networkLock || !FNetworkLockOnly.contains(a)));
    }
    for (auto it = FMirrors.cbegin(); it != FMirrors.cend(); ++it)
        it.key()->setEnabled(it.value()->isEnabled() && allowed(it.key()));
}

// ---- room tree ----------------------------------------------------------------

void TMainForm::BuildRoomTree()
{
    // The first build uses the check states the tree itself supplies.
    const TRoomTreeBuild build = ::BuildRoomTree(FDb);
    FRoomTree = build.Tree;
    showTreeBuild(build);
}

void TMainForm::RebuildRoomTree()
{
    // The operator's current ticks are read from the widget first, so keepBoxesOf can carry them
    // over onto the freshly built tree.
    readTreeBoxes();
    TRoomTreeBuild build = ::BuildRoomTree(FDb);
    build.Tree.keepBoxesOf(FRoomTree);
    FRoomTree = build.Tree;
    showTreeBuild(build);
}

void TMainForm::showTreeBuild(const TRoomTreeBuild &build)
{
    // The tree is shown even when the build failed, with whatever it holds; the error is then
    // logged and put in a box.
    showRoomTree();
    if (!build.ok) {
        DebugLog.SaveError(QStringLiteral("Room tree: ") + build.error);
        inform(formText("TreeNotLoaded", "加载树目录失败,重新打开系统,有问题联系软件供应商"), QString(), NoticeError);
    }
}

void TMainForm::showRoomTree()
{
    // Guards against TreeRoomItemChanged while items are created and ticked, which would otherwise
    // start a reload for every item.
    FSyncingTree = true;
    TreeRoom->setUpdatesEnabled(false);
    TreeRoom->clear();
    FTreeItems.clear();
    for (int i = 0; i < FRoomTree.count(); ++i) {
        const TRoomTreeNode &node = FRoomTree.node(i);
        // Nodes must come before their children: a child's parent item is looked up in FTreeItems,
        // which holds only the nodes added so far.
        auto *item = node.Parent < 0 ? new QTreeWidgetItem(TreeRoom) : new QTreeWidgetItem(FTreeItems[node.Parent]);
        item->setText(0, node.Data.name);
        // FTreeItems[i] and tree node i stay aligned by index; readTreeBoxes and TreeRoomClick
        // rely on that.
        item->setData(0, Qt::UserRole, i);
        // An out-of-range image index just leaves the item without an icon.
        if (node.Image >= 0 && node.Image < TreeRoom_ImageList.size())
            item->setIcon(0, TreeRoom_ImageList[node.Image]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
        FTreeItems.append(item);
    }
    // Expansion is applied after all items exist, since an item with no children yet cannot be
    // shown expanded.
    for (int i = 0; i < FRoomTree.count(); ++i)
        FTreeItems[i]->setExpanded(FRoomTree.node(i).Expanded);
    TreeRoom->setUpdatesEnabled(true);
    // The room root becomes the current item when the tree has one; a negative index means it has
    // none.
    const int rooms = FRoomTree.root(TTreetype::Room);
    if (rooms >= 0)
        TreeRoom->setCurrentItem(FTreeItems[rooms]);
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
    // The tree model applies its own rules to the ticks and returns the nodes whose check state it
    // changed. Only those are written back to the widget, under the guard so that the write-back
    // does not start another run.
    const QList<int> changed = FRoomTree.applyCheckChanges();
    FSyncingTree = true;
    for (int node : changed)
        FTreeItems[node]->setCheckState(0, FRoomTree.node(node).Checked ? Qt::Checked : Qt::Unchecked);
    FSyncingTree = false;
    FChoice = FRoomTree.choice();
    ExecSearchRoom();
}

// The reload goes through the controller, which calls RefreshRoomsJob, instead of running here.
void TMainForm::ExecSearchRoom() { FRefresh->requestReload(); }

// ---- room reload --------------------------------------------------------------

void TMainForm::RefreshRoomsJob()
{
    QString error;
    // On failure the model is not repainted, and the error replaces the hotel name in status panel
    // 1.
    if (!RoomReload(FDb).fill(*FRoomModel, FChoice, iRoomCompositor, &error)) {
        DebugLog.SaveError(QStringLiteral("Room reload: ") + error);
        FStatusPanels[1]->setText(error);
        // One box per run of failures, not one per refresh.
        if (!FReloadFailed) {
            FReloadFailed = true;
            inform(error, VelLang.GetValue(0), NoticeError);
        }
        return;
    }
    // Cleared on success so that the next failure shows a box again.
    FReloadFailed = false;

    // With both lock and switch, CheckMCDevice value 1 picks the lock and anything else picks the
    // switch. With only the switch, the switch is used. In every other case, including neither,
    // the lock is used.
    if (LockSystemInfo.NetWorkLock == 1 && LockSystemInfo.NetWorkSwitch == 1)
        FVeldRoomGrid->setCheckMCDevice(TCheckMCDevice(LockSystemInfo.CheckMCDevice == 1 ? cmcNetWorkLock : cmcNetWorkSwitch));
    else if (LockSystemInfo.NetWorkSwitch == 1)
        FVeldRoomGrid->setCheckMCDevice(cmcNetWorkSwitch);
    else
        FVeldRoomGrid->setCheckMCDevice(cmcNetWorkLock);
    FVeldRoomGrid->setCheckDoorState(LockSystemInfo.CheckDoorState == 1);
    FVeldRoomGrid->setRoomColors(RoomColors);
    FVeldRoomGrid->RefreshDisplay();
    showLegend();
    // Emitted only after a successful reload.
    emit roomsReloaded();
}

void TMainForm::showLegend()
{
    QString error;
    // When the legend cannot be read, the counts from the last successful read stay on the panels.
    if (const std::optional<TRoomLegend> legend = RoomReload(FDb).legend(&error))
        FLegend = *legend;
    else
        DebugLog.SaveError(QStringLiteral("Room legend: ") + error);
    for (int state = 0; state < kRoomStateCount; ++state) {
        QLabel *panel = FLegendPanels[size_t(state)];
        QPalette palette = panel->palette();
        const QColor colour = ColorFromTColor(RoomColors[size_t(kStateColour[size_t(state)])]);
        palette.setColor(QPalette::Window, colour);
        // Text colour follows the brightness of the fill. For a dark blue (0,0,128), qGray gives
        // (0·11+0·16+128·5)/32 = 20, so the text is white; a light fill gets black text.
        palette.setColor(QPalette::WindowText, qGray(colour.rgb()) < 128 ? Qt::white : Qt::black);
        panel->setPalette(palette);
        panel->setText(QString::number(FLegend.StateCounts[size_t(state)]));
    }
    // Shows the total room count from the legend and then the number of rooms currently in the
    // model, each after its language label.
    pnlRoomCount->setText(QStringLiteral("%1%2    %3%4")
                              .arg(VelLang.GetValue(111))
                              .arg(FLegend.TotalRooms)
                              .arg(VelLang.GetValue(112))
                              .arg(FRoomModel->rowCount()));
}

void TMainForm::SetRoomCompositor(int kind)
{
    // Any value other than SortByRoomNo is taken as sort-by-state. Checking the matching action
    // keeps the group in step when this is called from code rather than from the action itself.
    // The order is saved only when the window is destroyed.
    iRoomCompositor = kind == TRoomModel::SortByRoomNo ? TRoomModel::SortByRoomNo : TRoomModel::SortByState;
    action(iRoomCompositor == TRoomModel::SortByRoomNo ? "act1" : "act2")->setChecked(true);
    FVeldRoomGrid->Sort(iRoomCompositor);
    FVeldRoomGrid->RefreshDisplay();
}

// ---- window events ------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing never ends the program: only the exit action does. With a tray
    // icon the window goes to the tray, without one (no tray on this
    // desktop) it is minimised, so it can always be brought back.
    event->ignore();
    // The window is hidden only when the tray icon is actually showing and has a picture;
    // otherwise it is minimised.
    if (FTrayIcon && FTrayIcon->isVisible() && !FTrayIcon->icon().isNull())
        hide();
    else
        showMinimized();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitOntoScreenOnce();
    // The panel beside the event list is fixed at a fifth of the window width: a 1600-pixel window
    // gives 320.
    Panel6->setFixedWidth(qRound(0.2 * width()));
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter on the grid check in the current room, and the key is consumed so the grid
    // never sees it.
    if (watched == FVeldRoomGrid && event->type() == QEvent::KeyPress) {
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
    // A tree dragged shut to width 0 is reopened at TreeWidthMin, and that width, not 0, is
    // written.
    int width = Splitter1->sizes().value(0);
    if (width == 0) {
        width = TreeWidthMin;
        Splitter1->setSizes({width, std::max(Splitter1->width() - width, 1)});
    }
    QString error;
    // Every splitter release writes the layout file, and each failed write shows its own box.
    if (!TMainFormLayout::writeTreeWidth(width, &error)) {
        DebugLog.SaveError(QStringLiteral("frmMain.ini: ") + error);
        inform(formText("LayoutNotWritten", "写入Tessaryn.ini文件出错"), QString(), NoticeError);
    }
}

QString TMainForm::statusText(int panel) const
{
    // An index outside the six panels gives an empty string.
    return panel >= 0 && panel < int(FStatusPanels.size()) ? FStatusPanels[size_t(panel)]->text() : QString();
}

void TMainForm::showNotice(const QString &text, int flags)
{
    // Used as the notice sink; the caption is the application name.
    inform(text, QApplication::applicationName(), flags);
}

void TMainForm::inform(const QString &text, const QString &caption, int flags)
{
    // Where nobody could close a box (offscreen), the message goes to the log.
    if (!CanShowMessageBoxes()) {
        DebugLog.SaveError(text);
        return;
    }
    QMessageBox box(NoticeBoxIcon(flags), caption, text, QMessageBox::Ok, this);
    box.exec();
}

// ---- actions ------------------------------------------------------------------

bool TMainForm::checkRoomLimit(const QList<int> &rooms)
{
    try {
        // The room numbers are copied into a vector for CheckOperatorRoomLimit. A refusal shows a
        // warning and a database error shows an error box; both return false.
        const std::vector<int> roomSlots(rooms.cbegin(), rooms.cend());
        if (CheckOperatorRoomLimit(FDb, roomSlots))
            return true;
        inform(VelLang.GetValue(RoomPermissionRefusalText(0)), VelLang.GetValue(0), NoticeWarning);
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Room limit: ") + e.message());
        inform(e.message(), VelLang.GetValue(0), NoticeError);
    }
    return false;
}

void TMainForm::A_CheckCardExecute()
{
    // Right checked again here, as for check-in below.
    if (!FRights || !FRights->allows(G::VerifyCard))
        return;
    // A cancel marks the rooms changed; the next refresh tick re-reads them.
    TCheckCardForm::Execute(this);
}

void TMainForm::AQ_GuestInExecute()
{
    // The menu state follows the rights; the right is checked again here.
    if (!FRights || !FRights->allows(G::checkin))
        return;
    // With the room extension up to eight of the selected rooms are taken, otherwise four. Six
    // selected rooms without the extension become the first four, in the grid's selection order.
    const int limit = LockSystemInfo.RoomExtension == 1 ? 8 : 4;
    const QList<int> rooms = FVeldRoomGrid->SelectedRoomNos().mid(0, limit);
    if (!checkRoomLimit(rooms))
        return;
    TGuestQuickIn_Form form(this, FDb);
    form.SetRooms(rooms);
    // Whatever the dialog's result, the rooms' guest counts and states are read again afterwards.
    form.exec();
    refreshRoomsAfterCheckIn(rooms);
}

void TMainForm::SingleRoomCheckIn()
{
    std::optional<TGroupRights> rights;
    try {
        // Unlike the menu action, this reloads the group's rights from the database on every call
        // instead of using FRights, and it tests them with has().
        rights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operator rights: ") + e.message());
    }
    // The grid's own check-in asks the group's check-in right itself.
    if (!rights || !rights->has(G::checkin))
        return;
    // Only the grid's current room is checked in, whatever else is selected.
    const TRoom *room = FVeldRoomGrid->CurrentRoom();
    if (!room)
        return;
    const QList<int> rooms{room->RoomNo()};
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
        for (int room : rooms) {
            // Room numbers of 0 or less, and rooms the model does not show, are skipped.
            if (room <= 0 || !FRoomModel->hasRoom(room))
                continue;
            FRoomModel->setGuestCount(room, cards.GetGuestCardCount(room));
            FRoomModel->setRoomState(room, RoomStateFromCode(lookup.GetRoomState(room)));
        }
        showLegend();
    } catch (const LookupSupport::DbError &e) {
        // A database error stops the remaining rooms and the legend update, and is only logged.
        DebugLog.SaveError(QStringLiteral("Room refresh: ") + e.message());
    }
}

void TMainForm::RefreshRoomsCommand()
{
    // F5: update the room states, rebuild the tree while keeping the operator's ticks, then
    // recompute the choice and request a reload.
    UpdateRoomStates();
    RebuildRoomTree();
    TreeRoomClick();
}

void TMainForm::A_AboutExecute()
{
    TAboutForm about(this);
    about.exec();
}

void TMainForm::A_SysExitExecute()
{
    // Nothing may call the rooms once they go: the timers first, then the
    // command notices and the device threads; the grid goes with the window.
    stopTimers();
    NetworkCommands().setMainListener(nullptr);
    stopNetwork();
    // quit() would first ask every window to close, and this one never
    // agrees (closing only minimises): leave the event loop directly.
    QCoreApplication::exit(0);
}

// ---- timers -------------------------------------------------------------------

void TMainForm::createTimers()
{
    // Timer1 polls every 3 s but starts only in FormShow. The expiry timer fires every 5 minutes
    // and the backup check every 55 s.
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
    // The stops work when the timers have already stopped, so both the exit action and the
    // destructor can call this.
    for (QTimer *timer : {Timer1, Timer_CheckExpiry, Timer_DatabaseBackup})
        if (timer)
            timer->stop();
}

void TMainForm::Timer1Timer()
{
    // Stopped while the work runs, so a slow reload or a modal box cannot start the handler again.
    // The 3 s then count from the end of the work.
    Timer1->stop();
    // Another workstation's change, one of ours or the expiry re-check: the
    // reload re-reads the rooms and repaints the grid.
    if (FRefreshTick->tick())
        TreeRoomClick();
    FMemoryGuard.checkNow();
    Timer1->start();
}

// Only raises ExpiryCheckDue; the timer itself does no database work.
void TMainForm::Timer_CheckExpiryTimer() { ExpiryCheckDue = true; }

void TMainForm::Timer_DatabaseBackupTimer()
{
    // The copy runs on the connection it copies: only the data module's own.
    if (!dm || !dm->isConnected() || dm->conn().connectionName() != FDb.connectionName())
        return;
    // A box appears only when the database is missing and the outcome says the operator should be
    // told.
    const TDailyBackup::Outcome outcome = FBackup.run(dm->settings(), FDb);
    if (outcome.result == TDailyBackup::DatabaseMissing && outcome.tellOperator)
        inform(VelLang.GetValue(152), VelLang.GetValue(0), NoticeWarning);
}

// ---- messages -------------------------------------------------------------------

void TMainForm::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // The message handler acts on the notice first; the power panel then reflects any switch state
    // that changed.
    FMessages->handle(notice);
    refreshPowerPanel();
}

// Status panel 1 is shared with the hotel name and reload errors, so the last writer wins.
void TMainForm::setStatusText(const QString &text) { FStatusPanels[1]->setText(text); }

void TMainForm::setAllDoorActionsEnabled(bool enabled)
{
    for (const char *name : {"atnAllDoorOpen", "atnCleanDoorOpen"}) {
        QAction *a = action(name);
        // Actions this program cannot run yet stay off.
        a->setEnabled(enabled && FWorking.contains(a));
    }
}

void TMainForm::setLongOpenFlag(int room, int value)
{
    try {
        // A database failure is only logged; the caller is not told.
        NetworkLockLists(FDb).SetLongOpenDoor(room, value);
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Long-open flag of room %1: ").arg(room) + e.message());
    }
}

void TMainForm::showWaitingCardList()
{
    // The waiting-card list window is not part of the program yet; its menu
    // item stays disabled. The rows stay in the database for it.
}

void TMainForm::setOnlineCheckSuspended(bool suspended)
{
    // The online check reads the rooms while it runs; during record
    // collection it watches no locks.
    if (LockSystemInfo.NetWorkLock != 1 || !FNetwork)
        return;
    // An empty target list suspends the online check; resuming sends the model's current targets
    // again.
    FNetwork->setOnlineCheckTargets(suspended ? QList<TLockTarget>() : FRoomModel->onlineCheckTargets());
}

// Same refresh as after a check-in: guest counts and room states of the given rooms, then the
// legend.
void TMainForm::refreshRooms(const QList<int> &rooms) { refreshRoomsAfterCheckIn(rooms); }

void TMainForm::addDoorEventLine(const TDoorEvent &event)
{
    auto *line = new QTreeWidgetItem(QStringList{event.BrushCardTime, QString::number(event.RoomNumber), event.Building,
                                                 event.Floor, event.CardNumber, event.CardHolder, event.CardType,
                                                 event.EventType});
    // The newest event goes to the top; the fields follow the column headers.
    lvt->insertTopLevelItem(0, line);
}

void TMainForm::sendSwitchCommand(const TSwitchEvent &event)
{
    const TSwitchCommand command{event.RoomNumber, event.Mac, event.Circuitry1, event.Circuitry2};
    // One command entry for one room's switch.
    NetworkCommands().doIt(CmdSwitchOperator, TTCPIPLockInfos{SwitchCommandEntry(command)}, nullptr);
}

// ---- power-control panel ---------------------------------------------------------

const TRoomSwitch *TMainForm::currentRoomSwitch() const
{
    // Null when there is no grid, the model is empty, there is no current room or the current room
    // is not selected; otherwise whatever switch the model holds for that room, which may itself
    // be null.
    if (!FVeldRoomGrid || FRoomModel->rowCount() == 0)
        return nullptr;
    const TRoom *room = FVeldRoomGrid->CurrentRoom();
    if (!room || !FVeldRoomGrid->IsSelected(room->RoomNo()))
        return nullptr;
    return FRoomModel->RoomSwitch(room->RoomNo());
}

void TMainForm::refreshPowerPanel()
{
    if (!FVeldRoomGrid || !Panel8)
        return;
    // Each control is enabled from the state PowerPanelState derives for the current switch; the
    // card text is cleared only when that state asks for it.
    const TPowerPanelState state = PowerPanelState(currentRoomSwitch());
    chk_autocontrol->setEnabled(state.autoControlEnabled);
    spdOn->setEnabled(state.onEnabled);
    spdOff->setEnabled(state.offEnabled);
    if (state.clearCardText)
        Panel8->clear();
}

void TMainForm::OnRoomGridClient()
{
    const TRoomSwitch *roomSwitch = currentRoomSwitch();
    if (roomSwitch) {
        showAutoControlMark();
        Panel8->clear();
        const QString cardNo = roomSwitch->CardNumber().trimmed();
        // The holder and card type are shown only when the switch is on, under automatic operator
        // control, and holds a card number that the lookup finds. In every other case the panel
        // stays cleared.
        if (roomSwitch->SwitchState() == ssON && roomSwitch->CommandState() == csAutoOperator && !cardNo.isEmpty()) {
            try {
                const TCardSearchResult found = CardLookup(FDb).FindCardByNumber(cardNo);
                if (found.status == TCardSearchResult::Found)
                    Panel8->setText(QStringLiteral("%1%2    %3%4")
                                        .arg(VelLang.GetValue(125), found.card.CardHolder, VelLang.GetValue(126),
                                             GetCardTypeTitle(found.card.CardType, FDb)));
            } catch (const LookupSupport::DbError &e) {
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
        chk_autocontrol->setChecked(roomSwitch->CommandState() == csAutoOperator);
}

void TMainForm::spdOnClick()
{
    if (FPower)
        FPower->SwitchRoomPower(FVeldRoomGrid->SelectedRoomNos(), TSwitchPowerCommands::PowerOn,
                                cbx_switchtime->currentIndex() * 10 + 10);
    refreshPowerPanel();
}

void TMainForm::spdOffClick()
{
    // Switches every selected room off; no duration is sent.
    if (FPower)
        FPower->SwitchRoomPower(FVeldRoomGrid->SelectedRoomNos(), TSwitchPowerCommands::PowerOff);
    refreshPowerPanel();
}

void TMainForm::chk_autocontrolClick(bool checked)
{
    if (FPower) {
        const QList<int> rooms = FVeldRoomGrid->SelectedRoomNos();
        // Ticking puts every selected room under automatic control. Unticking takes manual control
        // of the selection with the current room passed along, and sends nothing when there is no
        // current room.
        if (checked)
            FPower->SwitchRoomPower(rooms, TSwitchPowerCommands::Automatic);
        else if (const TRoom *current = FVeldRoomGrid->CurrentRoom())
            FPower->TakeManualControl(rooms, current->RoomNo());
    }
    refreshPowerPanel();
}

// Forwards to showNotice, so the caption is the application name.
void TMainForm::showMessage(const QString &text, int flags) { showNotice(text, flags); }
