#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/DebugLog.h"
#include "core/PrivateFiles.h"
#include "core/ProgramFolder.h"
#include "core/NoticeSink.h"
#include "core/dialogs/AboutForm.h"
#include "core/dialogs/PictureFiles.h"
#include "hotel/GroupRights.h"
#include "hotel/WaitingCardRows.h"
#include "app/dialogs/MainForm.h"
#include "app/dialogs/SystemInfo_Form.h"
#include "support/MainFormSupport.h"
#include "support/ShownRooms.h"
#include "support/LookupFixture.h"
#include "frontdesk/MainFormActions.h"
#include "frontdesk/MainFormLayout.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomRefreshController.h"
#include "network/dialogs/frm_opendoorecord.h"
#include "cards/dialogs/frm_waitmakecard.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The fixture hotel with rooms in several states, as if entered directly.
void stockHotel(LookupFixture &f)
{
    const QStringList types{QStringLiteral("Suite"), QStringLiteral("Double"), QStringLiteral("Single"),
                            QStringLiteral("Attic")};
    for (int id = 1; id <= types.size(); ++id)
        f.exec(QStringLiteral("UPDATE roomtype SET title = ? WHERE ID = ?"), {types[id - 1], id});
    const QList<QPair<int, int>> states{{101, Occupied}, {102, Dirty}, {201, Expiry}, {202, Booked}, {301, Bad}};
    for (const auto &[room, state] : states)
        f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {state, room});
}

// The network side as the window sees it: its listener cannot bind its port.
// Records what the window asks of it.
struct NetworkRecord {
    int made = 0;
    int stopped = 0;
    IRoomDeviceEvents *rooms = nullptr;
    QList<TOnlineRound> targets;
};

class PortTakenNetwork : public IMainWindowNetwork {
public:
    explicit PortTakenNetwork(NetworkRecord &record) : FRecord(record) { ++FRecord.made; }
    bool start(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &, QString *error) override
    {
        FRecord.rooms = &rooms;
        *error = QStringLiteral("UDP port 7800 is in use");
        return false;
    }
    IRoomNetwork *roomNetwork() override { return nullptr; }
    void setOnlineCheckTargets(const TOnlineRound &round) override { FRecord.targets << round; }
    void pauseOnlineCheck(bool) override {}
    void stop() override { ++FRecord.stopped; }

private:
    NetworkRecord &FRecord;
};

QTreeWidgetItem *treeItemOf(const TMainForm &form, TTreetype kind, int id, int building = 0)
{
    return form.treeItem(form.roomTree().find(kind, id, building));
}

QString labelText(const TMainForm &form, const char *name)
{
    const auto *label = form.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

QColor cellColour(TMainForm &form, int room)
{
    TVeldRoomGrid *grid = form.grid();
    const QRect cell = grid->visualRect(form.roomModel()->indexOfRoom(room));
    return grid->viewport()->grab().toImage().pixelColor(cell.left() + 74, cell.top() + 54);
}

}

#include <QEventLoop>
#include <QTimer>

#include <sys/stat.h>

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheRoomsTheTreeChooses();
    void selectionSurvivesARefresh();
    void failedRefreshKeepsTheGridAndSaysSoOnce();
    void windowGoesWhileItsRoomsAreRead();
    void sortAndTreeWidthLiveInTheLayoutFile();
    void layoutFileIsPrivateFromItsFirstWrite();
    void actionsFollowTheRights_data();
    void actionsFollowTheRights();
    void administratorHasEveryMenuItem();
    void rightsGuardEveryEntryPoint_data();
    void rightsGuardEveryEntryPoint();
    void restoreTakesOnlyThisSystemsDatabase();
    void missingOperatorOrGroupAsksForALogon_data();
    void missingOperatorOrGroupAsksForALogon();
    void languageFileOnlyForAnAdministrator();
    void closeBoxMinimisesWithoutATray();
    void shownFromTheTrayOnTheScreen();
    void shippedPicturesAreShown();
    void f5RebuildsTheTreeWithTheRooms();
    void noticesGoToTheWindowWhileItLives();
    void networkSideBehindOneSeam();
    void readDataSearchesTheNetworkLockRooms();
    void popupRefusesNothingAloud();
    void textsComeFromTheLanguageFile_data();
    void textsComeFromTheLanguageFile();
    void languageSwitchReachesOpenWindowsAndTheTree();
    void formAndActionTableNameTheSameActions();
    void settingsDialogRepaintsTheGrid();
    void batchEndShowsItsWaitingList();
    void failSafeCardStartsOnTheSelectedRoom();
    // Last: once the application is told to exit, no later event loop runs.
    void exitActionEndsTheEventLoop();

private:
    // A shown window whose first reload is done.
    std::unique_ptr<RecordingMainForm> openWindow();
    bool waitForReload(TMainForm &form, const std::function<void()> &change);

    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
    // The connection the windows the main window opens check the rights on.
    std::unique_ptr<Tdm> FDataModule;
    void connectDataModule();
};

void TestMainForm::initTestCase() { RegisterLanguageResources(); }

void TestMainForm::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    QDir(FHome->path()).mkpath(QStringLiteral("DB"));
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.LanguageID = 2052;
    LockSystemInfo.LSet = true;
    LockSystemInfo.HotelName = QStringLiteral("Harbour Hotel");
    VelLang.Reload();
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    stockHotel(*FHotel);
}

void TestMainForm::cleanup()
{
    TMainForm::Hooks().logOn = nullptr;
    TMainForm::Hooks().restoreDatabase = nullptr;
    TMainForm::Hooks().rebuildWindow = nullptr;
    FDataModule.reset();
    FHotel.reset();
    FHome.reset();
}

std::unique_ptr<RecordingMainForm> TestMainForm::openWindow() { return OpenMainWindow(*FHotel); }

void TestMainForm::connectDataModule()
{
    FDataModule = std::make_unique<Tdm>();
    QString error;
    QVERIFY2(FDataModule->ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
}

bool TestMainForm::waitForReload(TMainForm &form, const std::function<void()> &change)
{
    QSignalSpy reloaded(&form, &TMainForm::roomsReloaded);
    change();
    return reloaded.wait();
}

void TestMainForm::showsTheRoomsTheTreeChooses()
{
    const auto form = openWindow();
    QVERIFY(form);
    TRoomModel &model = *form->roomModel();
    QCOMPARE(shownRooms(model), (QList<int>{101, 102, 103, 104, 201, 202, 203, 204, 205, 301}));
    QCOMPARE(form->roomTreeView()->topLevelItemCount(), 3);
    QCOMPARE(form->statusText(1), QStringLiteral("Harbour Hotel"));

    // Cells in their state colours; the legend counts the rooms per state.
    QCOMPARE(cellColour(*form, 102), ColorFromTColor(RoomColors[rcDirty]));
    QCOMPARE(cellColour(*form, 202), ColorFromTColor(RoomColors[rcBooked]));
    QCOMPARE(cellColour(*form, 103), ColorFromTColor(RoomColors[rcNormal]));
    QCOMPARE(labelText(*form, "pnlBackColor"), QStringLiteral("5"));
    QCOMPARE(labelText(*form, "pnlDirtyColor"), QStringLiteral("1"));
    QVERIFY(labelText(*form, "pnlRoomCount").contains(QStringLiteral("10")));

    // Clearing the box of the room type "Double" hides its room.
    QVERIFY(waitForReload(*form, [&] { treeItemOf(*form, TTreetype::ChildType, 2)->setCheckState(0, Qt::Unchecked); }));
    QCOMPARE(shownRooms(model), (QList<int>{101, 103, 104, 201, 202, 203, 204, 205, 301}));

    // Clearing a building clears its floors and hides its rooms.
    QVERIFY(waitForReload(*form, [&] { treeItemOf(*form, TTreetype::Building, 2)->setCheckState(0, Qt::Unchecked); }));
    QCOMPARE(treeItemOf(*form, TTreetype::Floor, 127, 2)->checkState(0), Qt::Unchecked);
    QCOMPARE(shownRooms(model), (QList<int>{101, 103, 104, 201, 301}));

    // No room type set: an empty grid.
    QVERIFY(waitForReload(*form, [&] { form->roomTreeView()->topLevelItem(1)->setCheckState(0, Qt::Unchecked); }));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(treeItemOf(*form, TTreetype::ChildType, 1)->checkState(0), Qt::Unchecked);
    QVERIFY(form->texts.isEmpty());
}

void TestMainForm::selectionSurvivesARefresh()
{
    const auto form = openWindow();
    QVERIFY(form);
    TVeldRoomGrid *grid = form->grid();
    TRoomModel &model = *form->roomModel();
    grid->selectionModel()->select(model.indexOfRoom(101), QItemSelectionModel::Select);
    grid->selectionModel()->select(model.indexOfRoom(201), QItemSelectionModel::Select);
    QCOMPARE(grid->SelectedRoomNos(), (QList<int>{101, 201}));

    // Another workstation checks room 103 in and adds room 106.
    FHotel->exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Occupied), 103});
    FHotel->addRoom(106, 1, 1, 1);
    QAction *refresh = form->findChild<QAction *>(QStringLiteral("Refresh_MfPopMenu"));
    QVERIFY(refresh && refresh->isEnabled());
    QVERIFY(waitForReload(*form, [&] { refresh->trigger(); }));

    QCOMPARE(model.FindRoomByNo(103)->RoomState(), Occupied);
    QVERIFY(model.rowOfRoom(106) >= 0);
    QCOMPARE(grid->SelectedRoomNos(), (QList<int>{101, 201}));

    // So does the order when the sort changes.
    form->findChild<QAction *>(QStringLiteral("act2"))->trigger();
    QCOMPARE(shownRooms(model).first(), 201);
    QCOMPARE(grid->SelectedRoomNos(), (QList<int>{201, 101}));
}

void TestMainForm::failedRefreshKeepsTheGridAndSaysSoOnce()
{
    const auto form = openWindow();
    QVERIFY(form);
    TRoomModel &model = *form->roomModel();
    QAction *refresh = form->findChild<QAction *>(QStringLiteral("Refresh_MfPopMenu"));
    QVERIFY(refresh);
    const auto refreshOnce = [&] {
        QSignalSpy finished(form->refreshController(), &TRoomRefreshController::reloadFinished);
        refresh->trigger();
        return finished.wait();
    };
    const auto breakRooms = [&] {
        FHotel->exec(QStringLiteral("ALTER TABLE waitmakecard RENAME TO waitmakecard_away"));
    };
    const auto mendRooms = [&] {
        FHotel->exec(QStringLiteral("ALTER TABLE waitmakecard_away RENAME TO waitmakecard"));
    };

    // Another workstation checks 103 in; the rooms cannot be read.
    FHotel->exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Occupied), 103});
    breakRooms();
    QVERIFY(refreshOnce());
    QCOMPARE(form->texts.size(), 1);
    QVERIFY(form->texts.first().contains(QStringLiteral("waitmakecard")));
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.FindRoomByNo(103)->RoomState(), FstNormal);
    // The same failure again: no second box.
    QVERIFY(refreshOnce());
    QCOMPARE(form->texts.size(), 1);

    // Readable again: the change shows; a new failure says so again.
    mendRooms();
    QVERIFY(waitForReload(*form, [&] { refresh->trigger(); }));
    QCOMPARE(model.FindRoomByNo(103)->RoomState(), Occupied);
    QCOMPARE(form->texts.size(), 1);
    breakRooms();
    QVERIFY(refreshOnce());
    QCOMPARE(form->texts.size(), 2);
    mendRooms();
}

void TestMainForm::windowGoesWhileItsRoomsAreRead()
{
    auto form = openWindow();
    QVERIFY(form);
    TRoomRefreshController &refresh = *form->refreshController();
    const int runs = refresh.runs();
    refresh.requestReload();
    QDeadlineTimer deadline(5000);
    while (refresh.runs() == runs && !deadline.hasExpired())
        QCoreApplication::processEvents();
    QVERIFY(refresh.isUpdating());
    // The loader stops before the rooms go; its answer reaches nothing.
    form.reset();
    QCOMPARE(MainForm, nullptr);
    QTest::qWait(100);
}

void TestMainForm::sortAndTreeWidthLiveInTheLayoutFile()
{
    {
        IniFile layout(TMainFormLayout::path());
        layout.writeInteger(QStringLiteral("TreeViewWidth"), QStringLiteral("treewidth"), 210);
        QVERIFY(layout.save());
    }
    {
        const auto form = openWindow();
        QVERIFY(form);
        QCOMPARE(form->RoomCompositor(), 0);
        QCOMPARE(form->findChild<QSplitter *>(QStringLiteral("Splitter1"))->sizes().first(), 210);
        form->findChild<QAction *>(QStringLiteral("act2"))->trigger();
        QCOMPARE(form->RoomCompositor(), 1);
    }
    QCOMPARE(IniFile(TMainFormLayout::path())
                 .readInteger(QStringLiteral("treeviewwidth"), QStringLiteral("RoomCompositor"), -1),
             1);
    const auto again = openWindow();
    QVERIFY(again);
    QCOMPARE(again->RoomCompositor(), 1);
    QVERIFY(again->findChild<QAction *>(QStringLiteral("act2"))->isChecked());
    QCOMPARE(shownRooms(*again->roomModel()).mid(0, 3), (QList<int>{201, 101, 102}));
}

// The layout file lies in the database folder: made 0600, with its folder
// 0700 when made for it, whatever the umask, so the next start has nothing
// to narrow and the debug log nothing to say of it.
void TestMainForm::layoutFileIsPrivateFromItsFirstWrite()
{
    QVERIFY(QDir(FHome->file(QStringLiteral("DB"))).removeRecursively());
    const mode_t umaskBefore = ::umask(0);
    {
        // The window writes its layout as it goes.
        const auto form = openWindow();
        QVERIFY(form);
    }
    ::umask(umaskBefore);
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(TMainFormLayout::path()), 0600);
    QCOMPARE(modeOf(FHome->file(QStringLiteral("DB"))), 0700);
    QCOMPARE(TMainFormLayout::read().RoomCompositor, 0);

    // The next start looks at the database folder as every start does.
    QCOMPARE(PrivateFiles::narrowDatabaseFiles(QString()), 0);
    const QString log = QString::fromUtf8(FileBytes(DebugLog.fileForDate(QDate::currentDate())));
    QVERIFY2(!log.contains(QStringLiteral("frmMain.ini")), qPrintable(log));
}

void TestMainForm::actionsFollowTheRights_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("checkIn");
    QTest::newRow("group 1 may do everything") << 1 << true;
    QTest::newRow("group without the check-in right") << 2 << false;
    QTest::newRow("group with the check-in right") << 3 << true;
    QTest::newRow("group with no row") << 9 << false;
}

void TestMainForm::actionsFollowTheRights()
{
    QFETCH(int, group);
    QFETCH(bool, checkIn);
    FHotel->exec(QStringLiteral("INSERT INTO groups (ID, groupname, checkin, checkout) VALUES (?, ?, ?, ?)"),
                 {2, QStringLiteral("Night desk"), 0, 0});
    FHotel->exec(QStringLiteral("INSERT INTO groups (ID, groupname, checkin, checkout) VALUES (?, ?, ?, ?)"),
                 {3, QStringLiteral("Front desk"), 1, 1});
    LockSystemInfo.GroupID = group;
    const auto form = openWindow();
    QVERIFY(form);
    auto enabled = [&](const char *name) {
        const QAction *a = form->findChild<QAction *>(QLatin1String(name));
        return a && a->isEnabled();
    };
    auto visible = [&](const char *name) {
        const QAction *a = form->findChild<QAction *>(QLatin1String(name));
        return a && a->isVisible();
    };
    QCOMPARE(enabled("AQ_GuestIn"), checkIn);
    QCOMPARE(enabled("CheckIn_MfPopMenu"), checkIn);
    // The groups with the check-in right have the check-out right too.
    QCOMPARE(enabled("AQ_GuestLeave"), checkIn);
    QCOMPARE(enabled("mi_GuestLeave"), checkIn);
    // The settings need their own right.
    QCOMPARE(enabled("A_SetSys"), group == 1);
    QVERIFY(enabled("act1"));
    QVERIFY(enabled("Refresh_MfPopMenu"));
    QVERIFY(enabled("A_SysExit"));
    // Network-lock items only with network locks.
    QVERIFY(!enabled("A_RealTime"));
    QVERIFY(!visible("A_RealTime"));
    QVERIFY(!visible("menuRmtOpenDoor"));
    QVERIFY(!visible("A_SwitchRecord"));
    QVERIFY(!form->findChild<QWidget *>(QStringLiteral("Panel4"))->isVisible());
}

namespace {

// The window's class of every dialog that opens modally while it lives,
// closed at once unless `act` handles it (true: it did, leave it open); act
// may look at a dialog before the watch closes it.
class ModalWatch : public QObject {
public:
    explicit ModalWatch(QStringList &opened, std::function<bool(QWidget *)> act = {})
        : FOpened(opened), FAct(std::move(act))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || (FAct && FAct(modal)))
                return;
            FOpened << QLatin1String(modal->metaObject()->className());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        FTimer.start();
    }

private:
    QStringList &FOpened;
    std::function<bool(QWidget *)> FAct;
    QTimer FTimer;
};

// The program's logon, restore and rebuild stood in for: the name of each
// asked for. The logon logs the built-in administrator on.
QStringList *standInForTheProgram()
{
    static QStringList asked;
    asked.clear();
    TMainFormHooks &h = TMainForm::Hooks();
    h.logOn = [](QWidget *, const QString &) {
        asked << QStringLiteral("logOn");
        return true;
    };
    h.restoreDatabase = [](const QString &file) { asked << QStringLiteral("restore ") + file; };
    h.rebuildWindow = [] { asked << QStringLiteral("rebuildWindow"); };
    return &asked;
}

// The all-doors commands go to network locks only.
const QStringList kNetworkLockCommands{QStringLiteral("menuOpenAllDoor"), QStringLiteral("atnAllDoorOpen"),
                                       QStringLiteral("atnCleanDoorOpen")};

// A permission group with every right but one (none: every right).
void addGroup(LookupFixture &hotel, int id, const QString &without)
{
    hotel.exec(QStringLiteral("INSERT INTO groups (ID, groupname) VALUES (?, ?)"),
               {id, QStringLiteral("Desk %1").arg(id)});
    for (const TGroupRight &right : GroupRightTable()) {
        const QString column = Db::fieldName(right.column);
        hotel.exec(QStringLiteral("UPDATE groups SET %1 = ? WHERE ID = ?").arg(column),
                   {column.compare(without, Qt::CaseInsensitive) != 0 ? 1 : 0, id});
    }
}

}

void TestMainForm::failSafeCardStartsOnTheSelectedRoom()
{
    connectDataModule();
    QStringList opened;
    int room = -1;
    const ModalWatch watch(opened, [&room](QWidget *modal) {
        if (const auto *spin = modal->findChild<QSpinBox *>(QStringLiteral("SpinEdit_Room")))
            room = spin->value();
        return false;
    });
    const auto form = openWindow();
    QVERIFY(form);
    QAction *failSafe = form->findChild<QAction *>(QStringLiteral("A_MC_FailSafeCard"));
    QVERIFY(failSafe && failSafe->isEnabled());
    failSafe->trigger();
    QCOMPARE(opened, QStringList{QStringLiteral("TFailSafeCard_Form")});
    const int unchosen = room;   // nothing selected: the window's own start
    QVERIFY(unchosen != 201);

    TVeldRoomGrid *grid = form->grid();
    grid->selectionModel()->select(form->roomModel()->indexOfRoom(201), QItemSelectionModel::Select);
    failSafe->trigger();
    QCOMPARE(room, 201);
}

void TestMainForm::administratorHasEveryMenuItem()
{
    standInForTheProgram();
    // A dead shortcut opens nothing, not even a dialog the window opens itself.
    QStringList opened;
    const ModalWatch watch(opened);
    const auto form = openWindow();
    QVERIFY(form);
    QStringList disabled;
    for (const TMainFormAction &row : MainFormActions()) {
        const QAction *a = form->findChild<QAction *>(QLatin1String(row.name));
        if (a->isVisible() && !a->isEnabled() && !kNetworkLockCommands.contains(a->objectName()))
            disabled << a->objectName();
    }
    QVERIFY2(disabled.isEmpty(), qPrintable(disabled.join(u' ')));
    // The menus hold what the action table holds: a hidden item stays out of
    // sight, for the administrator too (renewal, clearing old records, the
    // task-card menu among them), and its shortcut is dead.
    QStringList shown;
    for (const TMainFormAction &row : MainFormActions())
        if (row.flags & TMainFormAction::Hidden)
            if (form->findChild<QAction *>(QLatin1String(row.name))->isVisible())
                shown << QLatin1String(row.name);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u' ')));
    for (const char *name : {"menuRenewExpiry", "A_ClearData", "A_NewTask", "A_ReadTask", "A_ReadRecord"})
        QVERIFY2(!form->findChild<QAction *>(QLatin1String(name))->isVisible(), name);
    QAction *renew = form->findChild<QAction *>(QStringLiteral("menuRenewExpiry"));
    renew->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    opened.clear();
    QTest::keyClick(form.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(opened, QStringList());
    renew->setShortcut(QKeySequence());
}

void TestMainForm::rightsGuardEveryEntryPoint_data()
{
    QTest::addColumn<QString>("column");
    for (const TGroupRight &right : GroupRightTable())
        if (!right.networkLockOnly)
            QTest::newRow(qPrintable(Db::fieldName(right.column))) << Db::fieldName(right.column);
}

void TestMainForm::rightsGuardEveryEntryPoint()
{
    QFETCH(QString, column);
    QStringList *opened = standInForTheProgram();
    // A refused item opens nothing, not even a dialog the window opens itself.
    const ModalWatch watch(*opened);
    addGroup(*FHotel, 2, column);
    LockSystemInfo.MakeUser = QStringLiteral("NIGHT");
    LockSystemInfo.GroupID = 2;
    const auto form = openWindow();
    QVERIFY(form);
    for (const TGroupRight &right : GroupRightTable()) {
        const bool held = Db::fieldName(right.column) != column;
        for (const char *name : right.actions) {
            if (!name)
                continue;
            QAction *a = form->findChild<QAction *>(QLatin1String(name));
            QVERIFY2(a, name);
            QVERIFY2(a->isEnabled() == held || (held && !a->isVisible()), name);
            if (held)
                continue;
            // Its shortcut is refused aloud, and nothing opens.
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
            form->texts.clear();
            opened->clear();
            QTest::keyClick(form.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(form->texts.size(), 1);
            QVERIFY2(form->texts.first().contains(a->text()), qPrintable(form->texts.first()));
            QCOMPARE(*opened, QStringList());
            a->setShortcut(QKeySequence());
        }
    }
}

void TestMainForm::restoreTakesOnlyThisSystemsDatabase()
{
    QStringList *opened = standInForTheProgram();
    const auto form = openWindow();
    QVERIFY(form);
    QAction *restore = form->findChild<QAction *>(QStringLiteral("A_BackUpToData"));
    QVERIFY(restore->isVisible() && restore->isEnabled());

    // Another program's file: refused before anything happens.
    const QString foreign = FHome->file(QStringLiteral("DB/songs.db"));
    FHome->writeFile(QStringLiteral("DB/songs.db"), "SQLite format 3 but not really");
    form->chosenFile = foreign;
    restore->trigger();
    QCOMPARE(*opened, QStringList());
    QCOMPARE(form->texts.size(), 1);
    QCOMPARE(form->texts.first(), VelText("MainForm", "RestoreForeign"));

    // A copy of this system's database goes to the program to put in place.
    const QString copy = FHome->file(QStringLiteral("DB/copy.db"));
    QCOMPARE(DatabaseBackup::backUp(FHotel->db(), FHotel->settings().dbPath, copy), DatabaseBackup::BackupResult::Made);
    form->chosenFile = copy;
    restore->trigger();
    QCOMPARE(*opened, QStringList{QStringLiteral("restore ") + copy});

    // Cancelled at the question: nothing chosen, nothing replaced.
    opened->clear();
    form->answer = false;
    restore->trigger();
    QCOMPARE(*opened, QStringList());
}

// After a restore whose database does not know the operator, nobody is
// logged on: the program has said so, and the window only asks for a logon.
// A logged-on operator whose group has gone is told so first.
void TestMainForm::missingOperatorOrGroupAsksForALogon_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("told");
    QTest::newRow("nobody logged on") << QString() << 0 << false;
    QTest::newRow("his group has gone") << QStringLiteral("NIGHT") << 9 << true;
}

void TestMainForm::missingOperatorOrGroupAsksForALogon()
{
    QFETCH(QString, operatorId);
    QFETCH(int, group);
    QFETCH(bool, told);
    QStringList *opened = standInForTheProgram();
    // Whoever logs on then is an administrator.
    TMainForm::Hooks().logOn = [opened](QWidget *, const QString &) {
        *opened << QStringLiteral("logOn");
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.GroupID = 1;
        return true;
    };
    LockSystemInfo.MakeUser = operatorId;
    LockSystemInfo.GroupID = group;
    const auto form = openWindow();
    QVERIFY(form);
    QTRY_VERIFY(opened->contains(QStringLiteral("logOn")));
    QCOMPARE(opened->count(QStringLiteral("logOn")), 1);
    QCOMPARE(form->texts.size(), told ? 1 : 0);
    if (told)
        QVERIFY(form->texts.first().contains(QString::number(group)));
}

void TestMainForm::languageFileOnlyForAnAdministrator()
{
    FHotel->exec(QStringLiteral("INSERT INTO groups (ID, groupname) VALUES (?, ?)"), {2, QStringLiteral("Desk")});
    LockSystemInfo.MakeUser = QStringLiteral("NIGHT");
    LockSystemInfo.GroupID = 2;
    const auto form = openWindow();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(form->texts, QStringList{VelText("MainForm", "LanguageFileRefused")});
    // No code is asked: an administrator is asked only whether to write.
    QCOMPARE(form->asked, QStringList());
}

void TestMainForm::closeBoxMinimisesWithoutATray()
{
    const auto form = openWindow();
    QVERIFY(form);
    form->close();
    QVERIFY(form->isVisible());
    QVERIFY(form->windowState() & Qt::WindowMinimized);
    QCOMPARE(MainForm, form.get());
}

void TestMainForm::shownFromTheTrayOnTheScreen()
{
    const auto form = openWindow();
    QVERIFY(form);
    // Hidden while larger than the screen and above its top edge.
    form->showNormal();
    form->setGeometry(QRect(QPoint(-30, -200), form->screen()->availableGeometry().size() + QSize(300, 300)));
    form->hide();
    // The tray menu's "Show Main window" (as a click on the tray icon).
    form->findChild<QAction *>(QStringLiteral("mitShowIock"))->trigger();
    QVERIFY(form->isVisible());
    QVERIFY(!(form->windowState() & Qt::WindowMinimized));
    const QRect area = form->screen()->availableGeometry();
    QTRY_VERIFY(area.contains(form->frameGeometry()));

    // A maximised window comes back maximised.
    form->showMaximized();
    QTRY_VERIFY(form->isMaximized());
    form->hide();
    form->findChild<QAction *>(QStringLiteral("mitShowIock"))->trigger();
    QVERIFY(form->isVisible());
    QVERIFY(form->isMaximized());
}

void TestMainForm::shippedPicturesAreShown()
{
    QVERIFY(PictureFiles::InstallDefaultPictures());
    const auto form = openWindow();
    QVERIFY(form);
    const TRoomGridIcons &icons = form->grid()->icons();
    for (const QPixmap *icon : {&icons.Guestbmp, &icons.stNormalbmp, &icons.stExpirybmp, &icons.ntOnlinebmp,
                                &icons.ntAlwaysOpenDoorbmp, &icons.ssDisconnectbmp})
        QVERIFY(!icon->isNull());
    // Every node of the tree shows its own picture, not the window's icon.
    const QImage rooms = form->roomTreeView()->topLevelItem(0)->icon(0).pixmap(16).toImage();
    const QImage types = form->roomTreeView()->topLevelItem(1)->icon(0).pixmap(16).toImage();
    const QImage states = form->roomTreeView()->topLevelItem(2)->icon(0).pixmap(16).toImage();
    QVERIFY(!rooms.isNull() && !types.isNull() && !states.isNull());
    QVERIFY(rooms != types && types != states && rooms != states);
    // Bitmaps show their background transparent.
    QCOMPARE(qAlpha(rooms.pixel(0, rooms.height() - 1)), 0);
    // Every tool button shows a picture of its own.
    QList<QImage> pictures;
    for (const char *name :
         {"SystemLogin_SpeedBt", "SpeedButton3", "GuestContinueIn_SpeedButton", "GuestQuit_SpeedBt",
          "CheckCard_SpeedBt", "SpeedButton2", "SpeedButton1", "btn1", "btn2", "QuitSystem_SpeedBt"}) {
        auto *button = form->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
        QVERIFY2(!picture.isNull(), name);
        QVERIFY2(!pictures.contains(picture), name);
        pictures << picture;
    }
}

void TestMainForm::f5RebuildsTheTreeWithTheRooms()
{
    const auto form = openWindow();
    QVERIFY(form);
    // The operator hides the room type "Double" (room 102).
    QVERIFY(waitForReload(*form, [&] { treeItemOf(*form, TTreetype::ChildType, 2)->setCheckState(0, Qt::Unchecked); }));
    QCOMPARE(form->roomModel()->rowOfRoom(102), -1);

    // Another workstation adds a building with a room on floor 5.
    FHotel->exec(QStringLiteral("INSERT INTO building (building_id, building_name) VALUES (?, ?)"),
                 {4, QStringLiteral("North")});
    FHotel->exec(QStringLiteral("INSERT INTO floor (floor_id, floor_name) VALUES (?, ?)"), {5, QStringLiteral("5F")});
    FHotel->addRoom(401, 4, 5, 1);
    QAction *refresh = form->findChild<QAction *>(QStringLiteral("Refresh_MfPopMenu"));
    QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(waitForReload(*form, [&] { refresh->trigger(); }));

    QVERIFY(treeItemOf(*form, TTreetype::Building, 4));
    QCOMPARE(treeItemOf(*form, TTreetype::Building, 4)->text(0), QStringLiteral("North"));
    QCOMPARE(treeItemOf(*form, TTreetype::Floor, 5, 4)->text(0), QStringLiteral("5F"));
    QVERIFY(form->roomModel()->rowOfRoom(401) >= 0);
    // What the operator chose stays chosen.
    QCOMPARE(treeItemOf(*form, TTreetype::ChildType, 2)->checkState(0), Qt::Unchecked);
    QCOMPARE(form->roomModel()->rowOfRoom(102), -1);
}

void TestMainForm::exitActionEndsTheEventLoop()
{
    const auto form = openWindow();
    QVERIFY(form);
    QEventLoop loop;
    QTimer::singleShot(0, form.get(), [&] { form->findChild<QAction *>(QStringLiteral("A_SysExit"))->trigger(); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    // The window refuses to close (it only minimises), so the exit must not
    // depend on every window agreeing to close.
    QCOMPARE(loop.exec(), 0);
}

void TestMainForm::noticesGoToTheWindowWhileItLives()
{
    {
        const auto form = openWindow();
        QVERIFY(form);
        Notices::send(QStringLiteral("card written"));
        QCOMPARE(form->texts, QStringList{QStringLiteral("card written")});
    }
    QCOMPARE(MainForm, nullptr);
    // With the window gone, a notice must not reach it.
    Notices::send(QStringLiteral("after the window"));
}

void TestMainForm::networkSideBehindOneSeam()
{
    NetworkRecord record;
    LockSystemInfo.NetWorkLock = 1;
    {
        const auto form = OpenMainWindow(*FHotel, std::make_unique<PortTakenNetwork>(record));
        QVERIFY(form);
        QCOMPARE(record.made, 1);
        QCOMPARE(record.rooms, static_cast<IRoomDeviceEvents *>(form->roomModel()));
        // The port was taken: the operator is told, the rooms are there all the same.
        QCOMPARE(form->texts, QStringList{QStringLiteral("UDP port 7800 is in use")});
        QCOMPARE(form->roomModel()->rowCount(), 10);
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("Panel4"))->isVisible());

        // One online check, given every room at each change (each takes its
        // turn); the TCP network locks are asked.
        QCOMPARE(record.targets.size(), 1);
        QCOMPARE(record.targets.first().Rooms, 10);
        QList<int> watched;
        for (const TLockTarget &target : record.targets.first().Locks)
            watched << target.RoomNo;
        QCOMPARE(watched, (QList<int>{201, 203, 205}));
        QVERIFY(
            waitForReload(*form, [&] { treeItemOf(*form, TTreetype::Building, 2)->setCheckState(0, Qt::Unchecked); }));
        QCOMPARE(record.made, 1);
        QVERIFY(waitForReload(*form, [&] {
            FHotel->exec(QStringLiteral("UPDATE roominfo SET locktype = 0 WHERE room = ?"), {201});
            form->TreeRoomClick();
        }));
        QCOMPARE(record.targets.size(), 2);
        QCOMPARE(record.made, 1);
    }
    // The window stops the threads that call its rooms before it goes.
    QCOMPARE(record.stopped, 1);
}

// The grid's door-record item searches the chosen rooms that have a
// network lock (TCP or RS-485), and is not offered when none has.
void TestMainForm::readDataSearchesTheNetworkLockRooms()
{
    NetworkRecord record;
    LockSystemInfo.NetWorkLock = 1;
    connectDataModule();
    QList<QList<int>> searched;
    QStringList opened;
    const ModalWatch watch(opened, [&searched](QWidget *modal) {
        if (const auto *search = qobject_cast<Tfrm_opendoorecord *>(modal))
            searched << search->RoomItems();
        return false;
    });
    const auto form = OpenMainWindow(*FHotel, std::make_unique<PortTakenNetwork>(record));
    QVERIFY(form);
    TVeldRoomGrid *grid = form->grid();
    TRoomModel &model = *form->roomModel();
    QAction *readData = form->findChild<QAction *>(QStringLiteral("menuReadData"));
    auto *menu = form->findChild<QMenu *>(QStringLiteral("PopupMenu2"));
    QVERIFY(readData && menu);
    const auto offeredFor = [&](const QList<int> &rooms) {
        grid->selectionModel()->clearSelection();
        for (int room : rooms)
            grid->selectionModel()->select(model.indexOfRoom(room), QItemSelectionModel::Select);
        emit menu->aboutToShow();
        return readData->isEnabled();
    };
    QVERIFY(!offeredFor({101}));       // no network lock
    QVERIFY(offeredFor({101, 202}));   // an RS-485 lock: its stored records are searched
    QVERIFY(offeredFor({101, 201, 202, 205}));
    readData->trigger();
    QCOMPARE(searched, (QList<QList<int>>{{201, 202, 205}}));
}

// Opening the grid's pop-up over a network-lock room refuses nothing aloud:
// an item the operator may not use (here the door records) is disabled, as
// on the menu bar. The task-card menu, all of whose items are hidden, is out
// of sight with them.
void TestMainForm::popupRefusesNothingAloud()
{
    addGroup(*FHotel, 2, QStringLiteral("ReadControlData"));
    LockSystemInfo.MakeUser = QStringLiteral("NIGHT");
    LockSystemInfo.GroupID = 2;
    LockSystemInfo.NetWorkLock = 1;
    const auto form = openWindow();
    QVERIFY(form);
    form->texts.clear();
    TVeldRoomGrid *grid = form->grid();
    grid->selectionModel()->select(form->roomModel()->indexOfRoom(201), QItemSelectionModel::Select);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("PopupMenu2"));
    QVERIFY(menu);
    for (int i = 0; i < 2; ++i) {
        emit menu->aboutToShow();
        QCOMPARE(form->texts, QStringList());
        QVERIFY(!form->findChild<QAction *>(QStringLiteral("menuReadData"))->isEnabled());
        QVERIFY(form->findChild<QAction *>(QStringLiteral("mi_EdtRoomState"))->isEnabled());
    }
    const auto *tasks = form->findChild<QMenu *>(QStringLiteral("mnuTaskCard"));
    QVERIFY(tasks);
    QVERIFY(!tasks->menuAction()->isVisible());
    QVERIFY(form->findChild<QMenu *>(QStringLiteral("mnuCards"))->menuAction()->isVisible());
}

void TestMainForm::textsComeFromTheLanguageFile_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("firstColumn");
    // clang-format off
    QTest::newRow("Chinese") << 2052 << QStringLiteral("酒店门锁管理系统") << QStringLiteral("退出") << QStringLiteral("时间");
    QTest::newRow("English") << 1033 << QStringLiteral("Hotel Lock System") << QStringLiteral("Exit") << QStringLiteral("Time");
    // clang-format on
}

void TestMainForm::textsComeFromTheLanguageFile()
{
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, exit);
    QFETCH(QString, firstColumn);
    LockSystemInfo.LanguageID = language;
    const auto form = openWindow();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->findChild<QAction *>(QStringLiteral("A_SysExit"))->text(), exit);
    QCOMPARE(form->findChild<QTreeWidget *>(QStringLiteral("lvt"))->headerItem()->text(0), firstColumn);
    // The tree's roots are language texts too.
    QCOMPARE(form->roomTreeView()->topLevelItem(0)->text(0), VelLang.GetValue(73));

    // Every menu of the menu bar has its own Alt letter, in either language.
    auto *bar = form->findChild<QMenuBar *>(QStringLiteral("menubar"));
    QVERIFY(bar);
    QSet<QChar> letters;
    for (QAction *menu : bar->actions()) {
        const QString caption = menu->text();
        const qsizetype amp = caption.indexOf(u'&');
        QVERIFY2(amp >= 0 && amp + 1 < caption.size() && caption.at(amp + 1).isLetter(), qPrintable(caption));
        const QChar letter = caption.at(amp + 1).toUpper();
        QVERIFY2(!letters.contains(letter), qPrintable(caption));
        letters.insert(letter);
    }
    QCOMPARE(letters.size(), 7);
    // F10 takes the keyboard to the menu bar.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F10);
    QTRY_VERIFY(bar->activeAction() != nullptr);
}

// The language menu: the window made again, a window left open and the
// room tree's state names (database titles) all speak the new language.
void TestMainForm::languageSwitchReachesOpenWindowsAndTheTree()
{
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    VelLang.Reload();
    QVERIFY(InitData(FHotel->db(), VelLang, false));
    bool rebuilt = false;
    TMainForm::Hooks().rebuildWindow = [&rebuilt] { rebuilt = true; };
    auto stateNames = [](TMainForm &form) {
        QTreeWidgetItem *states = form.roomTreeView()->topLevelItem(2);
        QStringList names;
        for (int i = 0; states && i < states->childCount(); ++i)
            names << states->child(i)->text(0);
        return names;
    };
    auto form = openWindow();
    QVERIFY(form);
    QVERIFY(stateNames(*form).contains(QStringLiteral("空房")));
    TAboutForm about;
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));

    QAction *english = nullptr;
    for (QAction *item : form->findChild<QMenu *>(QStringLiteral("N10"))->actions())
        if (item->data().toInt() == 1033)
            english = item;
    QVERIFY(english);
    english->trigger();
    QVERIFY(rebuilt);
    QCOMPARE(LockSystemInfo.LanguageID, 1033);
    QTRY_COMPARE(about.windowTitle(), QStringLiteral("About"));
    about.close();
    form.reset();

    // The window made again (as the program's hook does).
    form = openWindow();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Hotel Lock System"));
    const QStringList names = stateNames(*form);
    QVERIFY2(names.contains(QStringLiteral("Vacant")) && names.contains(QStringLiteral("Occupied")),
             qPrintable(names.join(u',')));
    LoadQtTranslations(2052);
}

void TestMainForm::formAndActionTableNameTheSameActions()
{
    const auto form = openWindow();
    QVERIFY(form);
    // A row without its action in MainForm.ui would be skipped; an action
    // without its row would have no language number and no right.
    for (const TMainFormAction &row : MainFormActions())
        QVERIFY2(form->findChild<QAction *>(QLatin1String(row.name), Qt::FindDirectChildrenOnly), row.name);
    for (const QAction *a : form->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty())
            QVERIFY2(a->property("Tag").toInt() >= 8000, qPrintable(a->objectName()));
    // A right guarding an action the form does not have would guard nothing.
    for (const TGroupRight &right : GroupRightTable())
        for (const char *action : right.actions)
            if (action)
                QVERIFY2(form->findChild<QAction *>(QLatin1String(action), Qt::FindDirectChildrenOnly), action);
}

// The settings dialog opened from the menu: the colour it applies is the
// colour the grid's cells and the legend are painted in at once.
void TestMainForm::settingsDialogRepaintsTheGrid()
{
    connectDataModule();
    // In the settings window: the dirty rooms' colour box, the colour
    // chosen, Apply, and the window closed.
    bool boxClicked = false;
    bool colourChosen = false;
    bool applyClicked = false;
    QStringList opened;
    const ModalWatch watch(opened, [&](QWidget *modal) {
        if (auto *colours = qobject_cast<QColorDialog *>(modal)) {
            colours->setCurrentColor(QColor(0x20, 0xA0, 0x40));
            colours->accept();
            colourChosen = true;
            return true;
        }
        if (!qobject_cast<TSystemInfo_Form *>(modal) || applyClicked)
            return false;
        const auto click = [modal](const char *name) {
            QMetaObject::invokeMethod(namedChild<QPushButton>(modal, name), &QPushButton::click, Qt::QueuedConnection);
        };
        if (!boxClicked) {
            boxClicked = true;
            click("clrbxDirty");
        } else if (colourChosen) {
            applyClicked = true;
            click("btnApply");
        }
        return true;
    });
    const auto form = openWindow();
    QVERIFY(form);
    QCOMPARE(cellColour(*form, 102), ColorFromTColor(RoomColors[rcDirty]));
    auto *settingsAction = form->findChild<QAction *>(QStringLiteral("A_SetSys"));
    QVERIFY(settingsAction->isEnabled());
    settingsAction->trigger();
    QCOMPARE(opened, QStringList{QStringLiteral("TSystemInfo_Form")});
    QCOMPARE(RoomColors[rcDirty], TColor(0x40A020));
    QCOMPARE(cellColour(*form, 102), QColor(0x20, 0xA0, 0x40));
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("pnlDirtyColor"))->palette().color(QPalette::Window),
             QColor(0x20, 0xA0, 0x40));
    QCOMPARE(IniFile(ProgramFolder::iniPath()).readInteger("RoomColor", "Dirty", 0), 0x40A020);
}

// The end of a card batch (9026 with wParam 3) shows that batch's entries
// in the waiting-card window once its notices are through, run-again
// hidden, not the rows of earlier batches; a batch every lock took shows
// nothing; a batch that ends while the window is open adds its entries to
// it (one window).
void TestMainForm::batchEndShowsItsWaitingList()
{
    const auto form = openWindow();
    QVERIFY(form);
    const QDateTime now = QDateTime::currentDateTime();
    const auto operation = [&now](int room, bool done) {
        TGuestInfo info;
        info.RoomNo = room;
        info.Rom = QString::number(1000 + room);
        info.Mac = QStringLiteral("C0000%1").arg(room);
        info.cardstatus = WaitingCardStatus::Add;
        info.StartTime = now;
        info.EndTime = now.addDays(1);
        info.IssusStaus = done ? 1 : 0;
        return info;
    };
    const auto batchEnd = [](const QList<TGuestInfo> &operations) {
        TNetworkCommandNotice end;
        end.message = CommandNotice::CardAddStep;
        end.wParam = 3;
        end.command = CmdAdderUser;
        for (const TGuestInfo &info : operations)
            end.results.Add(info);
        return end;
    };
    // A row of an earlier batch waits in the table: it is not this batch's.
    AddWaitMakeCard(FHotel->db(), operation(102, false));

    form->networkCommandNotice(batchEnd({operation(201, true)}));
    QTest::qWait(TMainForm::WaitingListDelayMs + 200);
    QVERIFY(!Tfrm_waitmakecard::OpenWindow());

    // The window is modal: what it shows is read while it is open.
    const auto roomsOf = [](Tfrm_waitmakecard &window) {
        const QAbstractItemModel *rows = window.findChild<QTableView *>(QStringLiteral("ListView1"))->model();
        QStringList rooms;
        for (int row = 0; row < rows->rowCount(); ++row)
            rooms << rows->index(row, 0).data().toString();
        return rooms;
    };
    QStringList first, second;
    bool runAgainHidden = false;
    int windows = 0;
    int stage = 0;
    QElapsedTimer since;
    QTimer watch;
    connect(&watch, &QTimer::timeout, form.get(), [&] {
        Tfrm_waitmakecard *open = Tfrm_waitmakecard::OpenWindow();
        if (!open || stage == 2)
            return;
        if (stage == 0) {
            first = roomsOf(*open);
            runAgainHidden = open->findChild<QPushButton *>(QStringLiteral("btnExecute"))->isHidden()
                             && !open->findChild<QAction *>(QStringLiteral("MenuItem55"))->isVisible();
            stage = 1;
            since.start();
            form->networkCommandNotice(batchEnd({operation(202, false), operation(203, false)}));
            return;
        }
        second = roomsOf(*open);
        if (second.size() > first.size() || since.elapsed() > 5000) {
            const QWidgetList all = QApplication::topLevelWidgets();
            windows = int(std::count_if(all.begin(), all.end(), [](QWidget *w) {
                return qobject_cast<Tfrm_waitmakecard *>(w) && w->isVisible();
            }));
            stage = 2;
            open->reject();
        }
    });
    watch.start(50);
    form->networkCommandNotice(batchEnd({operation(201, true), operation(202, false)}));
    QTRY_COMPARE_WITH_TIMEOUT(stage, 2, 10000);
    QCOMPARE(first, (QStringList{QStringLiteral("201"), QStringLiteral("202")}));
    QVERIFY(runAgainHidden);
    QCOMPARE(second, (QStringList{QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203")}));
    QCOMPARE(windows, 1);
    QTRY_VERIFY(!Tfrm_waitmakecard::OpenWindow());
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
