// The staff, department and record windows offscreen over SQLite: what the
// operator types is stored or refused with its text, a photo from the
// camera is stored with its staff member, the room-rights page
// shows with network locks only, and the record windows list what the card
// on the simulated encoder or the power-switch log holds.

#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"
#include "cards/dialogs/SharedWindows.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/LockSystemInfo.h"
#include "hotel/CardLookup.h"
#include "hotel/SwitchOperatorLog.h"
#include "records/dialogs/UNT_MoreRoomOpenDoorRecord.h"
#include "records/dialogs/uS70Record.h"
#include "records/dialogs/unt_SwitchOperatorRecord.h"
#include "records/dialogs/unt_dept.h"
#include "records/dialogs/unt_staffer.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Presses the named button through click(), which needs no mouse position or visible window.
void click(QWidget *parent, const char *button) { namedChild<QPushButton>(parent, button)->click(); }

void type(QWidget *parent, const char *edit, const QString &text)
{
    QLineEdit *line = namedChild<QLineEdit>(parent, edit);
    // Focus and select-all make the typed keys replace any earlier text, and the keys pass through
    // the field's input filtering as real typing would.
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
}

// An S70 card with two door records on the encoder; its number.
QString placeStaffCard(SimulatedEncoder &encoder)
{
    // The card's number is returned so callers can compare it with the listed records.
    const QString number = encoder.createCard(true);
    int exitCode = -1;
    // The two record lines, for rooms 101 and 102, are passed as the third argument.
    encoder.cardsim({QStringLiteral("load-records"), QStringLiteral("-")}, &exitCode,
                    "101,4,2025-03-02 08:15,\n102,4,2025-03-02 09:30,\n");
    // Returns an empty string when loading fails, so the callers' isEmpty check stops the test.
    return exitCode == 0 ? number : QString();
}

// Takes every command and keeps who listens; sends nothing anywhere.
struct KeptCommands : INetworkCommands {
    // The ID of each command, in the order they were sent.
    QList<int> commands;
    // The listener handed with the latest command.
    INetworkCommandListener *listener = nullptr;
    QList<INetworkCommandListener *> unsubscribed;
    bool doIt(int command, TTCPIPLockInfos, INetworkCommandListener *l) override
    {
        commands << command;
        listener = l;
        // Reports each command as accepted, so the window goes on as if it had been sent.
        return true;
    }
    void unsubscribe(INetworkCommandListener *l) override { unsubscribed << l; }
};

}

class TestStaffWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void init() { resetSettings(); }
    void cleanup()
    {
        resetSettings();
        // The photo hook captures a test's local by reference, so it is cleared before that local
        // goes away.
        SharedWindows().takePhoto = nullptr;
    }
    void staffAreAddedRefusedAndDeleted();
    void cameraPhotoIsStoredWithTheStaffMember();
    void rightsPageFollowsNetworkLocks_data();
    void rightsPageFollowsNetworkLocks();
    void closedWindowHearsNoMore();
    void departmentsAreAddedAndRefused();
    void staffCardRecordsAreListedAndCleared();
    void taskCardRecordsAreListed();
    void switchLogIsListed();
};

void TestStaffWindows::staffAreAddedRefusedAndDeleted()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    TNoNetworkCommands none;
    Recording<Tfrm_staffer> form(nullptr, f.db(), none);
    click(&form, "atnAdd");
    // The first click starts a new entry; the second saves it without a name, which gives exactly
    // one refusal text.
    click(&form, "atnAdd");   // saving without a name
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(39)});
    type(&form, "edtName", QStringLiteral("Wang"));
    type(&form, "edtPhone", QStringLiteral("+86 abc 123"));
    // The letters are dropped and both spaces are kept, so "+86 abc 123" becomes "+86  123".
    QCOMPARE(namedChild<QLineEdit>(&form, "edtPhone")->text(), QStringLiteral("+86  123"));
    click(&form, "atnAdd");
    auto *grid = namedChild<QTableWidget>(&form, "dbgrdStaffer");
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT phone FROM staffer WHERE staffername = 'Wang'")).toString(),
             QStringLiteral("+86  123"));
    QCOMPARE(form.choice().name, QStringLiteral("Wang"));

    click(&form, "atnDel");
    // The deletion asks once, with this caption, before the row goes.
    QCOMPARE(form.questionCaptions, QStringList{QStringLiteral("MBWT")});
    QCOMPARE(form.questionIcons, QList<int>{NoticeError});
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM staffer")), 0);
}

// The camera button takes the photo the camera hands back and the staff
// member is saved with it; a cancelled photo starts no edit.
void TestStaffWindows::cameraPhotoIsStoredWithTheStaffMember()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Wang')"));
    QTemporaryDir folder;
    const QString snapshot = folder.filePath(QStringLiteral("snapshot.png"));
    // A 16 by 12 image is saved to a file; after going through the database blob, only its size is
    // compared.
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(snapshot));
    QString taken;
    // An empty path stands for a cancelled photo; a file path stands for a photo taken.
    SharedWindows().takePhoto = [&taken](QWidget *) { return taken; };
    TNoNetworkCommands none;
    Recording<Tfrm_staffer> form(nullptr, f.db(), none);
    auto *camera = namedChild<QPushButton>(&form, "atnCamera");
    QVERIFY(camera->isEnabled());
    camera->click();
    // After the cancelled photo, the add button does not show the save text, so no edit was
    // started.
    QVERIFY(namedChild<QPushButton>(&form, "atnAdd")->text() != VelLang.GetValue(TextSave));

    taken = snapshot;
    camera->click();
    // After a real photo, the add button shows the save text, meaning an unsaved edit is pending.
    QCOMPARE(namedChild<QPushButton>(&form, "atnAdd")->text(), VelLang.GetValue(TextSave));
    click(&form, "atnAdd");
    // The save produced no refusal text.
    QVERIFY(form.texts.isEmpty());
    const QImage stored = QImage::fromData(
        f.scalar(QStringLiteral("SELECT photo FROM staffer WHERE staffername = 'Wang'")).toByteArray());
    QCOMPARE(stored.size(), image.size());
}

void TestStaffWindows::rightsPageFollowsNetworkLocks_data()
{
    QTest::addColumn<int>("networkLock");
    QTest::newRow("network locks") << 1;
    QTest::newRow("stand-alone locks") << 0;
}

void TestStaffWindows::rightsPageFollowsNetworkLocks()
{
    QFETCH(int, networkLock);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    LockSystemInfo.NetWorkLock = networkLock;
    TNoNetworkCommands none;
    Recording<Tfrm_staffer> form(nullptr, f.db(), none);
    // Tab 1, the rights page, is visible only when network locks are on.
    QCOMPARE(namedChild<QTabWidget>(&form, "pgStaffer")->isTabVisible(1), networkLock == 1);
}

void TestStaffWindows::closedWindowHearsNoMore()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.NetWorkLock = 1;
    f.exec(QStringLiteral("INSERT INTO staffer (staffername, cardnumber) VALUES ('Wang', '0A1B2C3D')"));
    // One right on room 101 for the one staff member, so the rights tree shows one item.
    f.exec(QStringLiteral("INSERT INTO stafferroom (stafferid, room, begdatetime, enddatetime) "
                          "SELECT ID, 101, '2025-01-01 00:00:00', '2035-01-01 00:00:00' FROM staffer"));
    KeptCommands network;
    {
        Recording<Tfrm_staffer> form(nullptr, f.db(), network);
        QCOMPARE(namedChild<QTreeWidget>(&form, "lvStafferRoom")->topLevelItemCount(), 1);
        click(&form, "atnDown");
        // The download button sends exactly one command, and with it the window as its listener.
        QCOMPARE(network.commands, QList<int>{CmdAdderUser});
        QVERIFY(network.listener);
        // Closing the window unsubscribes the same listener that was handed with the command.
        form.reject();
        // The command thread's later notices find no listener.
        QVERIFY(network.unsubscribed.contains(network.listener));
    }
}

void TestStaffWindows::departmentsAreAddedAndRefused()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    Recording<Tfrm_dept> form(nullptr, f.db());
    click(&form, "AddandPost_Bt");
    // Saving with an empty description gives exactly one refusal text.
    click(&form, "AddandPost_Bt");
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(38)});
    type(&form, "edtDescription", QStringLiteral("Housekeeping"));
    // Return in the description field saves without a click.
    QTest::keyClick(namedChild<QLineEdit>(&form, "edtDescription"), Qt::Key_Return);   // Enter saves
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM dept WHERE description = 'Housekeeping'")), 1);
    QCOMPARE(namedChild<QTableWidget>(&form, "dbgDept")->rowCount(), 1);

    // A department still in use is refused before the question is asked;
    // once nobody belongs to it the question comes and it goes.
    const QVariant id = f.scalar(QStringLiteral("SELECT ID FROM dept WHERE description = 'Housekeeping'"));
    f.exec(QStringLiteral("INSERT INTO staffer (staffername, deptid) VALUES ('Wang Li', ?)"), {id});
    form.texts.clear();
    click(&form, "Delete_Bt");
    // No question is asked while a staff member is still in the department; instead, one text
    // names that member.
    QVERIFY(form.questions.isEmpty());
    QCOMPARE(form.texts.size(), 1);
    QVERIFY2(form.texts.first().contains(QStringLiteral("Wang Li")), qPrintable(form.texts.first()));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM dept")), 1);
    f.exec(QStringLiteral("DELETE FROM staffer"));
    click(&form, "Delete_Bt");
    QCOMPARE(form.questions.size(), 1);
    QCOMPARE(form.questionCaptions, QStringList{QStringLiteral("MBWT")});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM dept")), 0);
}

void TestStaffWindows::staffCardRecordsAreListedAndCleared()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    const QString number = placeStaffCard(encoder);
    QVERIFY(!number.isEmpty());
    // A record of another source stays when the listed ones are cleared.
    f.exec(QStringLiteral("INSERT INTO opendoorrecord (cardtype, rom, room, opentime) VALUES (4, 'CCCC0003', 103, ?)"),
           {QStringLiteral("2025-03-01 10:00:00")});
    Recording<TfmS70Record> form(nullptr, f.db());
    // Reads the card on the encoder; its two records are listed with the card number in column 4.
    QCOMPARE(form.ReadCard(), 1);
    auto *list = namedChild<QTreeWidget>(&form, "lvRecords");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(4), number);

    namedChild<QCheckBox>(&form, "chkName")->setChecked(true);
    type(&form, "edtName", CardLookup::UnauthorizedHolder());
    form.Search();
    // Searching by this holder name finds nothing, since no issued card gives that holder.
    QCOMPARE(list->topLevelItemCount(), 0);   // no issued card: no holder to find
    namedChild<QCheckBox>(&form, "chkName")->setChecked(false);
    form.Search();
    // Without the name filter, three records are listed: the two read from the card and the one
    // inserted.
    QCOMPARE(list->topLevelItemCount(), 3);
    // ClearListed returns how many rows it deleted, here all three.
    QCOMPARE(form.ClearListed(), 3);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 0);
    QVERIFY(form.texts.isEmpty());
    // The one question before clearing offers the Yes and No buttons.
    QCOMPARE(form.questionButtons, QList<QMessageBox::StandardButtons>{QMessageBox::Yes | QMessageBox::No});
}

void TestStaffWindows::taskCardRecordsAreListed()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    QVERIFY(!placeStaffCard(encoder).isEmpty());
    // Built without a database; it lists only what the card holds.
    Recording<Tfrm_MoreRoomOpenDoorRecord> form;
    QCOMPARE(form.ReadCard(), 1);
    QCOMPARE(namedChild<QLabel>(&form, "lblCaption")->text(), VelLang.GetValue(78) + QStringLiteral("2"));
    auto *list = namedChild<QTreeWidget>(&form, "lvwOpenDoorRecod");
    QCOMPARE(list->topLevelItemCount(), 2);
    // The record time read from the card is listed with seconds added, so 09:30 shows as
    // "09:30:00".
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("2025-03-02 09:30:00"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("102"));
}

void TestStaffWindows::switchLogIsListed()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    // The last second of today, so both records fall on the current date whatever time the test
    // runs.
    const QDateTime today(QDate::currentDate(), QTime(23, 59, 59));
    AddSwitchOperatorRecord(f.db(), QStringLiteral("card"), 305, QStringLiteral("Li"), QStringLiteral("AAAA0001"),
                            today);
    AddSwitchOperatorRecord(f.db(), QStringLiteral("card"), 101, QStringLiteral("Li"), QStringLiteral("AAAA0001"),
                            today);
    Recording<Tfrm_SwitchOperatorRecord> form(nullptr, f.db());
    type(&form, "edtRoom", QStringLiteral("30a"));
    // A room number with a letter is refused: Search returns false and one text is shown.
    QVERIFY(!form.Search());
    QCOMPARE(form.texts.size(), 1);
    type(&form, "edtRoom", QStringLiteral("305"));
    QVERIFY(form.Search());
    auto *grid = namedChild<QTableWidget>(&form, "DBGrid1");
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("305"));
    // The caption text is followed by the count of rows found and two spaces.
    QCOMPARE(namedChild<QLabel>(&form, "Panel3")->text(), VelLang.GetValue(78) + QStringLiteral("1  "));
}

QTEST_MAIN(TestStaffWindows)
#include "tst_staffwindows.moc"
