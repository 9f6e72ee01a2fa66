#pragma once

#include "cards/HandheldDevices.h"
#include "network/MainWindowNetwork.h"
#include "hotel/NetworkCommands.h"
#include "hotel/RoomChanges.h"
#include "hotel/GroupRights.h"
#include "core/NoticeSink.h"
#include "core/WindowHook.h"
#include "frontdesk/DoorControl.h"
#include "frontdesk/MainWindowMessages.h"
#include "frontdesk/MainWindowTimers.h"
#include "frontdesk/PowerControl.h"
#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/RoomTree.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TRoomModel;
class TSwitchStateItems;
class TRoomRefreshController;
struct TMainFormAction;

namespace Ui {
class TMainForm;
}

// What only the running program has, which the main window reaches through
// the program's wiring (app/WireWindows): the logon, on the data module's
// connection, and the restore and rebuild, which end this window. Tests
// stand in for each. While one is not set, what needs it stays disabled
// (nobody logged on ends the program).
struct TMainFormHooks {
    // The logon dialog on the data module's database (A_SysLogon, a group
    // that has gone, a move to another database), offering operatorId when
    // given; false when nobody logged on.
    TWindowHook<bool(QWidget *parent, const QString &operatorId)> logOn{"main.logOn"};
    // Puts a checked database file in place of the live one: the program
    // stops its workers and this window, replaces and reopens (upgrading) the
    // database, makes a new window and tells the operator the outcome.
    TWindowHook<void(const QString &chosenFile)> restoreDatabase{"main.restoreDatabase"};
    // Makes the window again, after the current event (a new language, a
    // move to another database).
    TWindowHook<void()> rebuildWindow{"main.rebuildWindow"};
};

// The program's main window: the room tree on the left, the room grid in the
// middle, the network-lock event list below it, the legend with the room
// counts per state, the power-control panel, the status bar, the menus and
// tool buttons. It opens the windows of every layer itself and asks the
// handheld devices directly. It only wires plain classes together: the tree
// (BuildRoomTree, TRoomTree), the reload (TRoomLoadThread), the refresh
// controller and the room model; the network side is the one it is handed
// (IMainWindowNetwork), which the program's wiring builds when network locks
// or switches are on. The wiring also registers it for the notices and the
// changed rooms of code without a window of its own (app/WireWindows).
//
// The widgets, menus, tool bar and actions are in MainForm.ui; what the
// window does with each action (language number, right, when it shows) is
// the table of MainFormActions. Menu actions whose dialogs are not part of
// the program yet stay present and disabled.
class TMainForm : public QMainWindow,
                  public INoticeSink,
                  public IRoomChangeSink,
                  public INetworkCommandListener,
                  private IMainWindowMessageTarget,
                  private IMainWindowNetworkSink {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid); settings:
    // where the room loader opens its own (the data module's when not given);
    // switches: the power switches' timings, which the program keeps for the
    // whole run so that a window made again (a new language, a restore)
    // takes them over and a timed power-on still ends (none: the window
    // keeps its own); network: the network side, which the window starts
    // over its rooms and stops before they go (none: no live events, no
    // online check, no switch commands).
    explicit TMainForm(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                       const std::optional<DbSettings> &settings = std::nullopt,
                       std::shared_ptr<TSwitchStateItems> switches = nullptr,
                       std::unique_ptr<IMainWindowNetwork> network = nullptr);
    ~TMainForm() override;

    // The event list shows at most this many lines, the newest on top.
    static constexpr int MaxEventLines = 1000;
    // A batch's end opens the waiting-card list this long after its last notice.
    static constexpr int WaitingListDelayMs = 300;

    // Called by the program body after creation: network-only menu items,
    // then the tray icon (when the desktop has a tray).
    void InitializeItem();

    static TMainFormHooks &Hooks();

    // Rebuilds the room tree from the catalogues (every box set).
    void BuildRoomTree();
    // Reads the catalogues again (buildings and floors added since) and
    // rebuilds the tree; boxes the operator set stay as they were.
    void RebuildRoomTree();
    // Takes the tree's boxes as the room filter and asks for a reload.
    void TreeRoomClick();
    // Asks for a room reload; one asked for while a reload runs follows it.
    void ExecSearchRoom();
    // Sort choice: 0 by room number, 1 by state.
    void SetRoomCompositor(int kind);
    int RoomCompositor() const { return iRoomCompositor; }

    TVeldRoomGrid *grid() const;
    TRoomModel *roomModel() const { return FRoomModel; }
    QTreeWidget *roomTreeView() const;
    const TRoomTree &roomTree() const { return FRoomTree; }
    TRoomRefreshController *refreshController() const { return FRefresh; }
    const TRoomLegend &legend() const { return FLegend; }
    // The tree item of a node of roomTree().
    QTreeWidgetItem *treeItem(int node) const { return FTreeItems.value(node); }
    QString statusText(int panel) const;
    // Status panels: 1 progress and messages, 2 the licence, 3 the
    // operator, 4 the lock programmer and 5 the meal terminal while plugged
    // in, 6 how the online check reaches the locks.
    static constexpr int ProgrammerPanel = 4;
    static constexpr int MealTerminalPanel = 5;
    static constexpr int OnlineCheckPanel = 6;
    // Milliseconds between two looks for handheld devices where nothing announces them.
    static constexpr int HandheldLookMs = 2000;
    // Where the timer reads the memory available (tests give their own).
    void setMemoryReader(std::function<std::optional<qint64>()> reader) { FMemoryReader = std::move(reader); }
    // The low-memory pause runs: minimised, restored a second later.
    bool memoryPauseRunning() const { return FMemoryPause; }
    // Asks for the handheld devices now (as at each announcement of a device
    // plugged in or taken away, or every two seconds where nothing announces
    // them) and names those plugged in.
    void CheckHandhelds();

    // INoticeSink: a message box with the application title as caption.
    void showNotice(const QString &text, int flags) override;
    // IRoomChangeSink (message 9048): the rooms' guest counts and states are read again.
    void roomsChanged(const QList<int> &rooms) override { FMessages->roomsChanged(rooms); }

    // Every command's notices reach the window here (status line, flags).
    void networkCommandNotice(const TNetworkCommandNotice &notice) override;
    // The custom messages that are not command notices (rooms changed,
    // device events, the collection dialog) go through this handler.
    TMainWindowMessages &messages() { return *FMessages; }

    // The three timers' events: the 3-second refresh, the 5-minute expiry
    // re-check and the 55-second look at the daily backup.
    void Timer1Timer();
    void Timer_CheckExpiryTimer();
    void Timer_DatabaseBackupTimer();

signals:
    // A room reload has been shown (grid, legend and counts up to date).
    void roomsReloaded();

protected:
    // Shows a message to the operator; tests record them instead.
    virtual void inform(const QString &text, const QString &caption, int flags);
    // Asks an OK/Cancel question; tests answer it instead.
    virtual bool ask(const QString &text, const QString &caption, int flags);
    // The file of a backup (forSaving) or of a restore, empty when none was
    // chosen; tests choose it instead.
    virtual QString chooseDatabaseFile(bool forSaving, const QString &suggested);

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Building the window.
    void FormCreate(std::shared_ptr<TSwitchStateItems> switches);
    void FormShow();
    void applyActionTable();
    void connectActions();
    void nameToolButtons();
    void connectCentralArea();
    void connectSwitchPanel();
    void createStatusBar();
    void createPopupMenus();
    QMenu *popupMenu(const char *name, std::initializer_list<QAction *> items);
    void LanguageSelectMenu();
    void LoadICon();
    void ShowFailSafeWarning();
    void AddTrayIcon();
    // From the tray (or its menu): the window comes back, all of it on the screen.
    void ShowFromTray();
    // Moves and shrinks the window so that its frame lies on the screen's available area.
    void keepOnScreen();
    void fitOntoScreenOnce();
    void startNetwork();
    void stopNetwork();

    // Rights and action states.
    void InitMenu();
    void updateActionStates();

    // The tree widget mirrors TRoomTree.
    void showRoomTree();
    void showTreeBuild(const TRoomTreeBuild &build);
    void readTreeBoxes();
    void TreeRoomItemChanged(QTreeWidgetItem *item, int column);

    // The reload job and what it shows.
    void RefreshRoomsJob();
    void roomsLoaded(const TRoomLoad &load);
    void showLegend();
    void paintLegend();

    void Splitter1Moved();

    // The power-control panel.
    const TRoomSwitch *currentRoomSwitch() const;
    void refreshPowerPanel();
    void OnRoomGridClient();
    void showAutoControlMark();
    void spdOnClick();
    void spdOffClick();
    void chk_autocontrolClick(bool checked);

    // Door commands from the grid's pop-up and the all-doors menu.
    void connectDoorCommands();
    void PopupMenu1Popup();
    // The selected rooms whose lock is a TCP network lock.
    QList<int> SelectedNetworkLockRooms() const;
    void SendDoorCommand(QAction *item, int command, int flag);
    void SendAllDoorsCommand(QAction *item, int command, int flag);

    // Actions of this window.
    void AQ_GuestInExecute();
    void A_CheckCardExecute();
    void EditRoomStates();
    // The settings dialog, then the rights again and the rooms in the
    // colours it may have changed.
    void EditSystemSettings();
    // True when the operator's group has the right the action needs (the
    // rights table's), or it needs none.
    bool rightAllows(const QAction *action) const;
    // The same, at the point of action: a refusal is told to the operator.
    bool mayRun(const QAction *action);
    // A shortcut of an action the operator has no right to is refused aloud
    // (Qt passes the keys of a disabled action on as a plain key press).
    bool refuseShortcut(const QKeyEvent *event);
    // The main window's own operations.
    void A_SysLogonExecute();
    void A_ConnDataExecute();
    void A_Data_BackUpExecute();
    void A_BackUpToDataExecute();
    void A_ReadChiefCardExecute();
    void N12Click();
    void LanguageMenuClick(QAction *item);
    // Ctrl+Alt+F12: the window's texts into the language file, for an
    // administrator only.
    void WriteLanguageFile();
    // Opens a catalogue or room editor modally, then reads tree and rooms again.
    template <typename Editor>
    void RunRoomEditor();
    void SingleRoomCheckIn();
    // The check-in dialog for these rooms, once the operator's room limit allows them.
    void openCheckIn(const QList<int> &rooms);
    void RefreshRoomsCommand();
    void A_SysExitExecute();
    void A_AboutExecute();
    void refreshRoomsAfterCheckIn(const QList<int> &rooms);
    bool checkRoomLimit(const QList<int> &rooms);

    // IMainWindowMessageTarget.
    void setStatusText(const QString &text) override;
    void setAllDoorActionsEnabled(bool enabled) override;
    void setLongOpenFlag(int room, int value) override;
    void showWaitingCardList(const TWaitMakeCardList &batch) override;
    void setOnlineCheckSuspended(bool suspended) override;
    void refreshRooms(const QList<int> &rooms) override;
    void addDoorEventLine(const TNetworkLockRecords &event) override { addDoorEventLines({event}); }
    void addDoorEventLines(const QList<TNetworkLockRecords> &events) override;
    void sendSwitchCommand(const TWMSwitch &event) override;
    void showMessage(const QString &text, int flags) override;
    // IMainWindowNetworkSink.
    void doorEvents(const QList<TNetworkLockRecords> &events) override { FMessages->doorEvents(events); }
    void reportsBehind(quint64 skipped) override;
    void switchEvent(const TWMSwitch &event) override { FMessages->switchEvent(event); }
    void onlineCheckMethod(TOnlineCheckMethod method) override;
    void lockServerReachable(bool reachable) override;
    void DeviceChanges(const THandheldPresence &presence);
    bool trayHoldsWindow() const;
    void eventsNotHeard(const QString &server, quint16 port) override;
    void createTimers();
    void stopTimers();

    std::unique_ptr<Ui::TMainForm> ui;
    QSqlDatabase FDb;
    DbSettings FDbSettings;
    QString FMainCaption;
    int iRoomCompositor = 0;
    int FTreeWidth = 177;   // of the tree panel, from the layout file
    bool FShownOnce = false;
    bool FFitOntoScreen = false;    // the window left maximised: fit it when it has its normal size
    bool FReloadFailed = false;     // the last reload failed (its message shown once)
    bool FWaitingListDue = false;   // the waiting-card list opens in a moment

    // The batches the waiting-card list shows when it opens.
    TWaitMakeCardList FWaitingBatch;

    TRoomModel *FRoomModel = nullptr;
    TRoomRefreshController *FRefresh = nullptr;
    std::unique_ptr<TRoomLoadThread> FLoader;
    std::unique_ptr<IMainWindowNetwork> FNetwork;
    std::unique_ptr<TSwitchPowerCommands> FPower;   // with network switches only
    std::unique_ptr<TDoorCommands> FDoors;          // with network locks only
    std::optional<TGroupRights> FRights;
    std::unique_ptr<TMainWindowMessages> FMessages;
    std::unique_ptr<TRefreshTick> FRefreshTick;
    std::function<std::optional<qint64>()> FMemoryReader;
    bool FMemoryPause = false;            // minimised by the memory guard, restored by it
    bool FMemoryPauseMaximised = false;   // the state to restore
    TDailyBackup FBackup;
    std::unique_ptr<THandheldWatch> FHandheldWatch;
    std::unique_ptr<HidPlugMonitor> FHandheldPlugs;   // none: the watch looks at an interval
    QTimer *Timer1 = nullptr;
    QTimer *Timer_CheckExpiry = nullptr;
    QTimer *Timer_DatabaseBackup = nullptr;

    TRoomTree FRoomTree;
    TRoomTreeChoice FChoice;
    TRoomLegend FLegend;
    QList<QTreeWidgetItem *> FTreeItems;   // by node index
    bool FSyncingTree = false;
    QList<QIcon> TreeRoom_ImageList;
    QList<QIcon> ilimg;
    TRoomGridIcons FIcons;

    // The action table's rows with the actions they describe, in table order.
    struct TActionRow {
        QAction *action;
        const TMainFormAction *row;
        QAction *runs;   // a menu item's action that it runs and follows, else null
    };
    QList<TActionRow> FActionRows;
    // Actions that run something in this program (others stay disabled).
    QSet<QAction *> FWorking;

    QActionGroup *FLanguageGroup = nullptr;
    QMenu *PopupMenu2 = nullptr;   // the grid's pop-up
    QMenu *PopupMenu3 = nullptr;   // all doors long open / cancel
    QMenu *PopupMenuEvents = nullptr;
    QMenu *pmIcon = nullptr;   // tray menu
    QSystemTrayIcon *FTrayIcon = nullptr;

    // Legend, in state order (vacant, out of service, booked, reserved,
    // dirty, occupied, expired).
    std::array<QLabel *, kRoomStateCount> FLegendPanels{};
    std::array<QLabel *, 7> FStatusPanels{};
};

// The program's main window while it exists, else null.
extern TMainForm *MainForm;
