// The personnel windows as the program wires them, offscreen: the
// administrator makes a group limited to one room and an operator in it;
// that operator logs on and is refused a room outside his group's limits.
// Then the editors' own behaviour: rights shown, the first row deleted,
// Cancel discarding, the password never shown.

#include "support/EnglishTexts.h"
#include "support/LookupFixture.h"
#include "support/MainFormSupport.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"
#include "core/dialogs/LogonForm.h"
#include "hotel/GroupRights.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "frontdesk/RoomModel.h"
#include "app/dialogs/MainForm.h"
#include "records/dialogs/ChangePassword_Form.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/frm_goups.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Finds the named push button under parent and clicks it; the clicked signal is delivered at once,
// so whatever the button runs, a modal dialog included, finishes before this returns.
void click(QWidget *parent, const char *button) { namedChild<QPushButton>(parent, button)->click(); }

// Replaces the text of the named line edit by typing it key by key, so the edit's own text-change
// handling runs as it would for a user.
void type(QWidget *parent, const char *edit, const QString &text)
{
    QLineEdit *line = namedChild<QLineEdit>(parent, edit);
    line->setFocus();
    // Selecting everything first makes the typed keys overwrite any text already shown instead of
    // appending to it, e.g. "Nina" becomes "Changed", not "NinaChanged".
    line->selectAll();
    QTest::keyClicks(line, text);
}

void tick(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    // Exactly one item with exactly this text must exist; the text itself is the failure message.
    // A QVERIFY2 failure returns only from this helper, so the test slot goes on after it.
    QVERIFY2(items.size() == 1, qPrintable(text));
    items.first()->setCheckState(Qt::Checked);
}

// Runs work on the next modal window of type T once it shows.
template <typename T>
void whenShown(std::function<void(T *)> work)
{
    // Must be called before the action that opens the window, because that action blocks in the
    // window's own event loop. The timer has no parent and polls every 20 ms inside that loop,
    // until the active modal widget casts to T.
    auto *timer = new QTimer;
    timer->setInterval(20);
    // Windows of other types, such as message boxes, do not match and leave the timer running.
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (T *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopping before work runs keeps a second tick from calling work again while work is
            // still busy, for example while it closes the window.
            timer->stop();
            timer->deleteLater();
            work(window);
        }
    });
    timer->start();
}

// Asks answered OK and recorded.
template <typename Form>
struct Answering : Form {
    using Form::Form;
    QStringList asked;
    QStringList captions;
    QList<int> icons;
    // Records the text, icon and caption of every question and answers yes, so a confirmation such
    // as a delete goes ahead without a modal box being shown.
    bool ask(const QString &text, int icon, const QString &caption) override
    {
        asked << text;
        captions << caption;
        icons << icon;
        return true;
    }
};

}

class TestPersonnelWindows : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all test slots, so every test can look up language texts.
    void initTestCase() { RegisterLanguageResources(); }
    void init();
    void cleanup();
    void limitedOperatorIsRefusedOtherRooms();
    void firstRowIsDeletedAndCancelDiscards();
    void editorsFollowTheRights();
    void editorsOfferOnlyWhatTheOperatorHolds();

private:
    // Poses as a logged-on operator by setting the global logon record directly; the database is
    // not touched, so any rights the forms read come from the group id given.
    void logOn(const QString &id, int group)
    {
        LockSystemInfo.MakeUser = id;
        LockSystemInfo.GroupID = group;
    }

    // Temporary program folder; the English texts are set up in it in init.
    std::unique_ptr<TempProgramFolder> FHome;
    // SQLite hotel database built fresh for each test slot.
    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<Tdm> FDataModule;
    // Every message box that shows is recorded and closed.
    QStringList FBoxes;
    // Closes every message box within about 20 ms of its showing, so no test blocks on a modal
    // box; tests compare FBoxes to see what was said.
    std::unique_ptr<QTimer> FBoxCloser;
};

// The order matters: the logon record is reset and set to SYSTEM in group 1 before the forms read
// it, and the data module can connect only after the fixture has built its database.
void TestPersonnelWindows::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    LockSystemInfo = TLockSystemInfo();
    QVERIFY(UseEnglishTexts(*FHome));
    logOn(QStringLiteral("SYSTEM"), 1);
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    FDataModule = std::make_unique<Tdm>();
    QVERIFY2(FDataModule->ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
    FBoxes.clear();
    FBoxCloser = std::make_unique<QTimer>();
    FBoxCloser->setInterval(20);
    // Rejecting the box ends its exec() call, which returns control to the code that showed it.
    connect(FBoxCloser.get(), &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            FBoxes << box->text();
            box->reject();
        }
    });
    FBoxCloser->start();
}

// Torn down in reverse order of init: the box closer goes first so that no timeout runs against
// freed objects, and the data module disconnects before the fixture's database goes away.
void TestPersonnelWindows::cleanup()
{
    FBoxCloser.reset();
    FDataModule.reset();
    FHotel.reset();
    FHome.reset();
}

void TestPersonnelWindows::limitedOperatorIsRefusedOtherRooms()
{
    QString checkInName;
    {
        // Opened while logged on as SYSTEM in group 1, so the group and operator actions must be
        // enabled.
        const auto admin = OpenMainWindow(QSqlDatabase());
        QVERIFY(admin);
        QAction *groupsAction = admin->findChild<QAction *>(QStringLiteral("A_Groups"));
        QAction *operatorsAction = admin->findChild<QAction *>(QStringLiteral("A_UserData"));
        QVERIFY(groupsAction->isEnabled() && operatorsAction->isEnabled());

        // A group "Floor one" that may check guests in, in room 101 only.
        const int checkInPosition =
            int(std::find_if(GroupRightTable().begin(), GroupRightTable().end(),
                             [](const TGroupRight &r) { return r.column == Db::Groups::checkin; })
                - GroupRightTable().begin());
        checkInName = VelLang.SystemMenu().value(checkInPosition);
        // The group editor's buttons toggle: the first btnAdd starts a new group and the second
        // saves it; each edit button is clicked once to begin editing and once to store the ticks.
        whenShown<Tfrm_goups>([&](Tfrm_goups *groups) {
            click(groups, "btnAdd");
            type(groups, "edtGroupName", QStringLiteral("Floor one"));
            click(groups, "btnAdd");
            click(groups, "btnEditRights");
            tick(namedChild<QListWidget>(groups, "clbMenuList"), checkInName);
            click(groups, "btnEditRights");
            click(groups, "btnEditRooms");
            tick(namedChild<QListWidget>(groups, "clbRoomList"), QStringLiteral("101"));
            click(groups, "btnEditRooms");
            groups->close();
        });
        // Blocks until the editor closes; the whenShown work above does the clicking from inside
        // the editor's loop.
        groupsAction->trigger();

        // The operator "clerk" in it.
        whenShown<TOperator_Form>([&](TOperator_Form *operators) {
            click(operators, "btnAdd");
            type(operators, "edtID", QStringLiteral("clerk"));
            type(operators, "edtStaffer", QStringLiteral("Carl"));
            type(operators, "edtPass", QStringLiteral("clerk-pw"));
            QComboBox *group = namedChild<QComboBox>(operators, "cbxGroup");
            group->setCurrentIndex(group->findText(QStringLiteral("Floor one")));
            click(operators, "btnAdd");
            operators->close();
        });
        operatorsAction->trigger();
        // Any message box shown while the two editors ran would mean some step was refused.
        QVERIFY2(FBoxes.isEmpty(), qPrintable(FBoxes.join(u'\n')));
    }
    QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM operator WHERE ID = 'clerk'")), 1);
    // The password is stored in hashed form, not as typed.
    QVERIFY(FHotel->scalar(QStringLiteral("SELECT pass FROM operator WHERE ID = 'clerk'")).toString()
            != QLatin1String("clerk-pw"));

    // He logs on.
    {
        // A successful logon writes the operator's ID and group into the global logon record,
        // which the next main window reads.
        TLogonForm logon(FDataModule->conn());
        logon.show();
        QComboBox *name = namedChild<QComboBox>(&logon, "SystemLogin_Code");
        name->setCurrentIndex(name->findText(QStringLiteral("clerk")));
        type(&logon, "SystemLogin_Pas", QStringLiteral("clerk-pw"));
        click(&logon, "Ok_Bt");
        QCOMPARE(logon.result(), int(QDialog::Accepted));
    }
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("clerk"));
    QVERIFY(LockSystemInfo.GroupID != 1);

    // This window is built for "clerk", so check-in stays enabled and both administrator actions
    // are disabled.
    const auto window = OpenMainWindow(QSqlDatabase());
    QVERIFY(window);
    QAction *checkIn = window->findChild<QAction *>(QStringLiteral("AQ_GuestIn"));
    QVERIFY(checkIn->isEnabled());
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("A_Groups"))->isEnabled());
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("A_UserData"))->isEnabled());
    TVeldRoomGrid *grid = window->grid();
    auto selectOnly = [&](int room) {
        // ClearAndSelect leaves exactly one room selected, so the check-in only looks at that
        // room.
        grid->selectionModel()->select(window->roomModel()->indexOfRoom(room), QItemSelectionModel::ClearAndSelect);
    };

    // Room 102 lies outside his group's rooms: refused, no check-in dialog.
    selectOnly(102);
    checkIn->trigger();
    // The refusal is recorded in the window's texts as language text 114, and no check-in form
    // appears.
    QCOMPARE(window->texts, QStringList{VelLang.GetValue(114)});

    // Room 101 is his: the check-in opens.
    bool opened = false;
    // Set up before the trigger because the check-in form runs modally; rejecting it ends the
    // trigger call.
    whenShown<TGuestQuickIn_Form>([&](TGuestQuickIn_Form *form) {
        opened = true;
        form->reject();
    });
    selectOnly(101);
    checkIn->trigger();
    QVERIFY(opened);
    // Still only the one refusal: opening room 101 added no further message.
    QCOMPARE(window->texts.size(), 1);
}

void TestPersonnelWindows::firstRowIsDeletedAndCancelDiscards()
{
    // Both operators share one hash, so the later check can tell that a save left it unchanged.
    const QString hash = PasswordHash::hash(QStringLiteral("pw"));
    // "ANNA" sorts before "SYSTEM": the operator editor opens on her row.
    for (const char *id : {"ANNA", "night"})
        FHotel->exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid, staffer) VALUES (?, ?, 1, 'Nina')"),
                     {QLatin1String(id), hash});
    Answering<TOperator_Form> operators(nullptr, FDataModule->conn());
    QCOMPARE(operators.currentOperatorId(), QStringLiteral("ANNA"));
    click(&operators, "btnDelete");
    // Delete asks once, with language text 11, before removing the row.
    QCOMPARE(operators.asked, QStringList{VelLang.GetValue(11)});
    // The common caption, OK and Cancel, the stop icon.
    QCOMPARE(operators.captions, QStringList{QString()});
    QCOMPARE(operators.icons, QList<int>{NoticeError});
    QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM operator WHERE ID = 'ANNA'")), 0);

    // Cancel while editing drops what was typed; the password edit never shows the hash.
    QVERIFY(operators.selectOperator(QStringLiteral("night")));
    QLineEdit *pass = namedChild<QLineEdit>(&operators, "edtPass");
    QVERIFY(pass->text().isEmpty());
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    type(&operators, "edtStaffer", QStringLiteral("Changed"));
    QVERIFY(namedChild<QPushButton>(&operators, "btnEdit")->isEnabled());
    // While an edit is pending, btnEdit cancels it: the staffer edit reloads "Nina" and the
    // database keeps it.
    click(&operators, "btnEdit");
    QCOMPARE(namedChild<QLineEdit>(&operators, "edtStaffer")->text(), QStringLiteral("Nina"));
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT staffer FROM operator WHERE ID = 'night'")).toString(),
             QStringLiteral("Nina"));

    // Saved with the password edit empty, the stored hash stays.
    type(&operators, "edtStaffer", QStringLiteral("Nina B."));
    // btnAdd saves the pending edit; an empty password edit keeps the stored hash.
    click(&operators, "btnAdd");
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT staffer FROM operator WHERE ID = 'night'")).toString(),
             QStringLiteral("Nina B."));
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT pass FROM operator WHERE ID = 'night'")).toString(), hash);
    QVERIFY(FBoxes.isEmpty());

    // The administrator group cannot be deleted; another group can.
    FHotel->exec(QStringLiteral("INSERT INTO groups (groupname) VALUES ('Spare')"));
    Answering<Tfrm_goups> groups(nullptr, FDataModule->conn());
    // The editor opens on group 1, whose delete button stays disabled.
    QCOMPARE(groups.currentGroupId(), 1);
    QVERIFY(!namedChild<QPushButton>(&groups, "btnDelete")->isEnabled());
    // "Spare" gets id 2 because the fixture holds only group 1 before it.
    QVERIFY(groups.selectGroup(2));
    click(&groups, "btnDelete");
    QCOMPARE(groups.asked.size(), 1);
    // This editor asks with the caption "MBWT", while the operator editor passed an empty caption.
    QCOMPARE(groups.captions, QStringList{QStringLiteral("MBWT")});
    QCOMPARE(groups.icons, QList<int>{NoticeError});
    QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE groupname = 'Spare'")), 0);
    QCOMPARE(namedChild<QTableWidget>(&groups, "dbgGroups")->rowCount(), 1);
}

void TestPersonnelWindows::editorsFollowTheRights()
{
    // "desk" may manage operators but not groups.
    FHotel->exec(QStringLiteral("INSERT INTO groups (groupname, operatormanage) VALUES ('Desk', 1)"));
    // "desk" gets group 2, the "Desk" group inserted just above.
    FHotel->exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('desk', ?, 2)"),
                 {PasswordHash::hash(QStringLiteral("pw"))});
    logOn(QStringLiteral("desk"), 2);
    TOperator_Form operators(nullptr, FDataModule->conn());
    // No Groups right in group 2, so the group editor cannot be reached from here.
    QVERIFY(!namedChild<QPushButton>(&operators, "btnGroups")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(&operators, "btnDept")->isEnabled());     // no department right
    QVERIFY(!namedChild<QPushButton>(&operators, "btnCamera")->isEnabled());   // no camera registered
    // The built-in operator's row is out of his reach.
    QVERIFY(operators.selectOperator(QStringLiteral("SYSTEM")));
    QVERIFY(namedChild<QLineEdit>(&operators, "edtStaffer")->isReadOnly());
    QVERIFY(!namedChild<QPushButton>(&operators, "btnDelete")->isEnabled());

    // The group editor refuses to open, and when made anyway changes nothing.
    Tfrm_goups::Execute(nullptr);
    QCOMPARE(FBoxes, QStringList{VelText("Personnel", "NoRight")});
    // Built directly, the editor still opens, but every editing button stays disabled for this
    // operator.
    Tfrm_goups groups(nullptr, FDataModule->conn());
    QVERIFY(groups.selectGroup(2));
    QVERIFY(!namedChild<QPushButton>(&groups, "btnEditRights")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(&groups, "btnEditRooms")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(&groups, "btnAdd")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(&groups, "btnDelete")->isEnabled());
}

void TestPersonnelWindows::editorsOfferOnlyWhatTheOperatorHolds()
{
    // "desk" holds the operator and group rights, check-in and room 101;
    // "Night" holds the master-card right, "Spare" nothing; "night" issued a card.
    FHotel->exec(
        QStringLiteral("INSERT INTO groups (groupname, operatormanage, Groups, checkin) VALUES ('Desk', 1, 1, 1)"));
    FHotel->exec(QStringLiteral("INSERT INTO groups (groupname, mastercard) VALUES ('Night', 1)"));
    FHotel->exec(QStringLiteral("INSERT INTO groups (groupname) VALUES ('Spare')"));
    // Room 101 is the only room limit of group 2, and so the only room "desk" may hand on.
    FHotel->exec(QStringLiteral("INSERT INTO OperatorRoomLimit (room, GroupID) VALUES (101, 2)"));
    for (const auto &[id, group] : {std::pair{"desk", 2}, std::pair{"night", 3}})
        FHotel->exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES (?, ?, ?)"),
                     {QLatin1String(id), PasswordHash::hash(QStringLiteral("pw")), group});
    FHotel->exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, makeuser, inputtime) "
                                "VALUES ('0A0B0C0D', 1, 'night', '2026-01-02 10:00:00')"));
    logOn(QStringLiteral("desk"), 2);

    // The group editor: of the rights, what he holds or the group has; of
    // the rooms, his own.
    Tfrm_goups groups(nullptr, FDataModule->conn());
    QVERIFY(groups.selectGroup(4));
    QListWidget *rights = namedChild<QListWidget>(&groups, "clbMenuList");
    // The rights list rows follow this list's order, so row i shows offered[i].
    const QList<TGroupRight> offered = OfferedGroupRights(false);
    const auto tickable = [](QListWidgetItem *item) { return item->flags().testFlag(Qt::ItemIsUserCheckable); };
    for (int i = 0; i < offered.size(); ++i) {
        const bool held = offered[i].column == Db::Groups::operatormanage || offered[i].column == Db::Groups::Groups
                          || offered[i].column == Db::Groups::checkin;
        QVERIFY2(tickable(rights->item(i)) == held, qPrintable(rights->item(i)->text()));
    }
    QListWidget *rooms = namedChild<QListWidget>(&groups, "clbRoomList");
    for (int i = 0; i < rooms->count(); ++i)
        QCOMPARE(tickable(rooms->item(i)), rooms->item(i)->text() == QLatin1String("101"));
    // Select-all ticks only what may be ticked, and that is stored.
    click(&groups, "btnEditRights");
    QCheckBox *all = namedChild<QCheckBox>(&groups, "cbxMenu");
    // Select-all ticks only the checkable rows, so of the four columns summed below, exactly the
    // three that "desk" holds come out 1, giving 3.
    all->click();
    QCOMPARE(all->isChecked(), true);
    click(&groups, "btnEditRights");
    QCOMPARE(FBoxes, QStringList());
    QCOMPARE(FHotel->count(
                 QStringLiteral("SELECT operatormanage + Groups + checkin + mastercard FROM groups WHERE ID = 4")),
             3);
    // "Night" keeps the master-card tick, which he may take away.
    QVERIFY(groups.selectGroup(3));
    // The master-card row stays checkable and ticked for "Night", though "desk" lacks that right.
    for (int i = 0; i < offered.size(); ++i)
        if (offered[i].column == Db::Groups::mastercard)
            QVERIFY(tickable(rights->item(i)) && rights->item(i)->checkState() == Qt::Checked);

    // The operator editor: "Night" cannot be chosen for a new operator,
    // "Spare" can; "night" keeps his ID.
    TOperator_Form operators(nullptr, FDataModule->conn());
    // In a new operator, a group is enabled only where "desk" holds all of its rights: groups 1
    // and 3 are not, 2 and 4 are.
    click(&operators, "btnAdd");
    QComboBox *group = namedChild<QComboBox>(&operators, "cbxGroup");
    const auto choosable = [&](int id) {
        return qobject_cast<QStandardItemModel *>(group->model())->item(group->findData(id))->isEnabled();
    };
    QVERIFY(!choosable(1));
    QVERIFY(choosable(2));
    QVERIFY(!choosable(3));
    QVERIFY(choosable(4));
    // Cancels the pending add before loading "night".
    click(&operators, "btnEdit");
    QVERIFY(operators.selectOperator(QStringLiteral("night")));
    // For an existing operator the ID edit is read-only, while the staffer edit stays editable.
    QVERIFY(namedChild<QLineEdit>(&operators, "edtID")->isReadOnly());
    QVERIFY(!namedChild<QLineEdit>(&operators, "edtStaffer")->isReadOnly());
    // Group 3, disabled for a new operator, is enabled again because it is the loaded operator's
    // own group.
    QVERIFY(choosable(3));   // his own group stays shown as chosen
}

// Creates the application and runs each test slot between init and cleanup.
QTEST_MAIN(TestPersonnelWindows)
#include "tst_personnelwindows.moc"
