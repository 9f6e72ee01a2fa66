// Door records from data cards and the lock programmer: stored once each
// and matched to the issued cards, on both engines; the data card through
// the real encoder library and cardsim, the programmer simulated.

#include "cards/CardEncoder.h"
#include "core/Language.h"
#include "core/dialogs/MessageBoxes.h"
#include "records/OpenDoorRecords.h"
#include "records/dialogs/OpenDoorRecord_Form.h"
#include "support/SimulatedEncoder.h"

#include "SimulatedHandheld.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

const QDateTime kOpened(QDate(2024, 3, 10), QTime(14, 30));

void addIssue(LookupFixture &f, const QString &rom, int type, int room, const QDateTime &input, const QDateTime &end,
              const QString &holder)
{
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, holder, "
                          "makeuser, inputtime, guestcode) VALUES (?, ?, ?, ?, ?, 0, ?, 'SYSTEM', ?, 'G1')"),
           {rom, type, room, SqlDate::toSql(input), SqlDate::toSql(end), holder, SqlDate::toSql(input)});
}

// The dialog with its boxes recorded and answered.
class RecordingDoorRecords : public TOpenDoorRecord_Form {
public:
    using TOpenDoorRecord_Form::TOpenDoorRecord_Form;
    QStringList shown;
    QList<bool> answers;
    // Each question and the buttons its box would show.
    QList<QPair<QString, QMessageBox::StandardButtons>> asked;

    QString cell(int row, int column) const
    {
        const auto *view = findChild<QTableView *>(QStringLiteral("OpenDoorRecord_DBGrid"));
        return view->model()->index(row, column).data().toString();
    }
    int rows() const { return findChild<QTableView *>(QStringLiteral("OpenDoorRecord_DBGrid"))->model()->rowCount(); }

protected:
    void inform(const QString &text, int, const QString &) override { shown << text; }
    bool ask(const QString &text, int flags, const QString &) override
    {
        shown << text;
        asked.append({text, NoticeBoxButtons(flags)});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

}

class TestOpenDoorRecords : public QObject {
    Q_OBJECT
private slots:
    void matchesTheIssuedCards_data() { addEngineRows(); }
    void matchesTheIssuedCards();
    void listsTheCardTypesThatOpenForAHolder_data() { addEngineRows(); }
    void listsTheCardTypesThatOpenForAHolder();
    void storesEachRecordOnce_data() { addEngineRows(); }
    void storesEachRecordOnce();
    void dataCardRecordsMatchedInTheWindow_data() { addEngineRows(); }
    void dataCardRecordsMatchedInTheWindow();
    void handheldRecordsStoredBeforeTheDeviceIsCleared();
    void clearAsksBeforeDeletingEveryRecord();
    void eraseAsksAndCanStoreFirst();
};

void TestOpenDoorRecords::matchesTheIssuedCards()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // A guest card issued twice: the issue valid at the opening and latest wins.
    addIssue(f, QStringLiteral("AAAA0001"), 4, 101, kOpened.addDays(-2), kOpened.addDays(1), QStringLiteral("First"));
    addIssue(f, QStringLiteral("AAAA0001"), 4, 101, kOpened.addDays(-1), kOpened.addDays(1), QStringLiteral("Second"));
    addIssue(f, QStringLiteral("AAAA0001"), 4, 101, kOpened.addSecs(60), kOpened.addDays(1),
             QStringLiteral("Too late"));
    // A staff card: only an issue of its own type counts.
    addIssue(f, QStringLiteral("BBBB0001"), 5, 0, kOpened.addDays(-3), kOpened.addDays(3), QStringLiteral("Staff"));
    addIssue(f, QStringLiteral("BBBB0001"), 6, 0, kOpened.addDays(-1), kOpened.addDays(3),
             QStringLiteral("Other type"));
    // Time cards of the room: the earliest issue valid then.
    addIssue(f, QStringLiteral("00000000"), 2, 102, kOpened.addDays(-2), kOpened.addDays(3), QStringLiteral("Later"));
    addIssue(f, QStringLiteral("00000000"), 2, 102, kOpened.addDays(-3), kOpened.addDays(3), QStringLiteral("Early"));
    // Expired before the opening.
    addIssue(f, QStringLiteral("DDDD0001"), 4, 103, kOpened.addDays(-3), kOpened.addDays(-1),
             QStringLiteral("Expired"));

    // A guest card made a set-up card since: its latest issue has no key
    // kind, so the room's own guest issues decide, the earliest first.
    addIssue(f, QStringLiteral("EEEE0001"), 4, 104, kOpened.addDays(-3), kOpened.addDays(1),
             QStringLiteral("First stay"));
    addIssue(f, QStringLiteral("EEEE0001"), 4, 104, kOpened.addDays(-2), kOpened.addDays(1),
             QStringLiteral("Second stay"));
    addIssue(f, QStringLiteral("EEEE0001"), 11, 101, kOpened.addDays(-1), kOpened.addDays(1), QStringLiteral("Set-up"));

    const QList<TDoorRecord> records{{101, QStringLiteral("AAAA0001"), kOpened, 4},
                                     {201, QStringLiteral("BBBB0001"), kOpened, 5},
                                     {102, QStringLiteral("00000000"), kOpened, 2},
                                     {103, QStringLiteral("DDDD0001"), kOpened, 4},
                                     {104, QStringLiteral("CCCC0001"), kOpened.addDays(5), 4},
                                     {104, QStringLiteral("EEEE0001"), kOpened, 4}};
    QCOMPARE(OpenDoorRecords::Store(f.db(), records), 6);

    const QList<TMatchedDoorRecord> rows = OpenDoorRecords::Match(f.db());
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0].Holder, QStringLiteral("Second"));
    QCOMPARE(rows[0].IssueTime, kOpened.addDays(-1));
    QCOMPARE(rows[0].KeyKind, QStringLiteral("4"));
    QCOMPARE(rows[0].GuestCode, QStringLiteral("G1"));
    QCOMPARE(rows[0].MakeUser, QStringLiteral("SYSTEM"));
    QCOMPARE(rows[1].Holder, QStringLiteral("Staff"));
    QCOMPARE(rows[1].KeyKind, QStringLiteral("5"));
    QCOMPARE(rows[2].Holder, QStringLiteral("Early"));
    QCOMPARE(rows[2].Rom, QStringLiteral("00000000"));
    // Unmatched records are listed, their issue fields empty.
    QCOMPARE(rows[3].Holder, QString());
    QVERIFY(!rows[3].IssueTime.isValid());
    QCOMPARE(rows[3].KeyKind, QStringLiteral("4"));
    QCOMPARE(rows[4].Holder, QString());
    QCOMPARE(rows[5].Holder, QStringLiteral("First stay"));
    QCOMPARE(rows[5].KeyKind, QStringLiteral("4"));

    // Whole days: the range of the opening day takes its records only.
    const QList<TMatchedDoorRecord> day = OpenDoorRecords::Match(f.db(), kOpened.date(), kOpened.date());
    QCOMPARE(day.size(), 5);
    QCOMPARE(OpenDoorRecords::Match(f.db(), kOpened.date().addDays(5), kOpened.date().addDays(5)).size(), 1);
}

// A record of every card type, with and without an issue of its number,
// type and room valid at the opening: time and guest cards are listed
// either way, staff cards only with their issue, the other types (the
// programming cards: 1 and 11-15) never.
void TestOpenDoorRecords::listsTheCardTypesThatOpenForAHolder()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    QList<TDoorRecord> records;
    QStringList expected;
    for (int type = 1; type <= 15; ++type)
        for (bool issued : {false, true}) {
            const QString rom = QStringLiteral("C0%1000%2").arg(type, 2, 10, QLatin1Char('0')).arg(int(issued));
            // The card type catalogue has no type 13: no issue can name it.
            if (issued && type != 13)
                addIssue(f, rom, type, 101, kOpened.addDays(-1), kOpened.addDays(1), QStringLiteral("Holder"));
            records.append({101, rom, kOpened, type});
            const bool staff = type == 3 || (type >= 5 && type <= 10);
            if (type == 2 || type == 4 || (staff && issued))
                expected << rom + (issued ? QStringLiteral(" Holder") : QString());
        }
    QCOMPARE(OpenDoorRecords::Store(f.db(), records), records.size());

    QStringList listed;
    for (const TMatchedDoorRecord &row : OpenDoorRecords::Match(f.db()))
        listed << row.Rom + (row.Holder.isEmpty() ? QString() : u' ' + row.Holder);
    QCOMPARE(listed, expected);
}

void TestOpenDoorRecords::storesEachRecordOnce()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    const QList<TDoorRecord> records{{101, QStringLiteral("AAAA0001"), kOpened, 4},
                                     {101, QStringLiteral("AAAA0001"), kOpened, 3},
                                     {101, QStringLiteral("AAAA0001"), kOpened.addSecs(60), 4}};
    QCOMPARE(OpenDoorRecords::Store(f.db(), records), 3);
    QCOMPARE(OpenDoorRecords::Store(f.db(), records), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 3);
    OpenDoorRecords::DeleteAll(f.db());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 0);
}

void TestOpenDoorRecords::dataCardRecordsMatchedInTheWindow()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    const QDateTime now = QDateTime::currentDateTime();
    const QString guest =
        IssueCard(encoder, f, {TCardMaker::MakeGuestCard, 4, {101}, now.addDays(-1), now.addDays(2), {}},
                  now.addDays(-1));
    QVERIFY(!guest.isEmpty());
    const QString data =
        IssueCard(encoder, f, {TCardMaker::MakeDataCard, 14, {}, now.addDays(-1), now.addDays(2), {}}, now.addDays(-1));
    QVERIFY(!data.isEmpty());
    const QString opened = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    int exitCode = -1;
    encoder.cardsim({QStringLiteral("load-records"), QStringLiteral("-")}, &exitCode,
                    QStringLiteral("101,4,%1,%2\n102,4,%1,0BADCAFE\n").arg(opened, guest).toLatin1());
    QCOMPARE(exitCode, 0);

    RecordingDoorRecords form(nullptr, nullptr, f.db());
    // Opening the window reads nothing and says so by saying nothing.
    QCOMPARE(form.statusText(), QString());
    form.ReadClick();
    QCOMPARE(form.rows(), 2);
    QCOMPARE(form.cell(0, 0), QStringLiteral("101"));
    QCOMPARE(form.cell(0, 3), guest);
    QCOMPARE(form.cell(0, 7), QStringLiteral("Holder"));
    QCOMPARE(form.cell(1, 3), QStringLiteral("0BADCAFE"));
    QCOMPARE(form.cell(1, 7), QString());
    QCOMPARE(form.statusText(), VelLang.GetValue(180) + u' ' + TOpenDoorRecord_Form::Text("Stored", {2, 0}));
    // Reading the same card again stores nothing twice.
    form.ReadClick();
    QCOMPARE(form.rows(), 2);
    QCOMPARE(form.statusText(), VelLang.GetValue(180) + u' ' + TOpenDoorRecord_Form::Text("Stored", {0, 2}));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);

    // No card on the encoder: the encoder's text, nothing stored.
    encoder.remove();
    form.shown.clear();
    form.ReadClick();
    QCOMPARE(form.shown.size(), 1);
    QCOMPARE(form.rows(), 2);
    QCOMPARE(form.statusText(), QString());
}

void TestOpenDoorRecords::handheldRecordsStoredBeforeTheDeviceIsCleared()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    SimulatedProgrammer device;
    const QDateTime at(QDate(2024, 3, 10), QTime(9, 15));
    QVERIFY(device.addBank(1, 101, 1,
                           {{QStringLiteral("0A1B2C3D"), 4, at}, {QStringLiteral("0A1B2C3D"), 4, at.addSecs(60)}}));
    TTavik tavik(device);
    RecordingDoorRecords form(&tavik, nullptr, f.db());
    form.answers = {false};   // keep the records on the device
    form.ReadClick();
    QCOMPARE(form.rows(), 2);
    QCOMPARE(device.bankCount, 1);
    // The same records again are not stored twice; then the device is cleared.
    form.answers = {true};
    form.ReadClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);
    QCOMPARE(device.bankCount, 0);
    QCOMPARE(device.framingErrors, 0);
    const QPair<QString, QMessageBox::StandardButtons> clearDevice{VelLang.GetValue(81),
                                                                   QMessageBox::Yes | QMessageBox::No};
    QCOMPARE(form.asked, (QList<QPair<QString, QMessageBox::StandardButtons>>{clearDevice, clearDevice}));

    // A failed read stores nothing and leaves the device as it is.
    QVERIFY(device.addBank(1, 102, 1, {{QStringLiteral("0A1B2C3E"), 4, at}}));
    device.refuseReadAt = 0x10000 + 0x20;   // the second block of the first lock
    form.answers = {true};
    form.ReadClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);
    QCOMPARE(device.bankCount, 1);
}

// Clear asks with Yes and No; No keeps the records, Yes deletes every one.
void TestOpenDoorRecords::clearAsksBeforeDeletingEveryRecord()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    SimulatedProgrammer device;
    const QDateTime at(QDate(2024, 3, 10), QTime(9, 15));
    QVERIFY(device.addBank(1, 101, 1, {{QStringLiteral("0A1B2C3D"), 4, at}, {QStringLiteral("0A1B2C3E"), 4, at}}));
    TTavik tavik(device);
    RecordingDoorRecords form(&tavik, nullptr, f.db());
    form.answers = {false};
    form.ReadClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);
    form.asked.clear();

    form.answers = {false};
    form.ClearClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);
    form.answers = {true};
    form.ClearClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 0);
    QCOMPARE(form.rows(), 0);
    const QPair<QString, QMessageBox::StandardButtons> clear{VelLang.GetValue(166), QMessageBox::Yes | QMessageBox::No};
    QCOMPARE(form.asked, (QList<QPair<QString, QMessageBox::StandardButtons>>{clear, clear}));
}

void TestOpenDoorRecords::eraseAsksAndCanStoreFirst()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    SimulatedProgrammer device;
    const QDateTime at(QDate(2024, 3, 10), QTime(9, 15));
    QVERIFY(device.addBank(1, 101, 1, {{QStringLiteral("0A1B2C3D"), 4, at}}));
    TTavik tavik(device);
    RecordingDoorRecords form(&tavik, nullptr, f.db());
    // Neither store nor erase without storing: nothing happens.
    form.answers = {false, false};
    form.EraseClick();
    QCOMPARE(device.bankCount, 1);
    // Store first, then erase.
    form.answers = {true};
    form.EraseClick();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 1);
    QCOMPARE(device.bankCount, 0);
    // Nothing left on the device: text 80.
    form.shown.clear();
    form.EraseClick();
    QCOMPARE(form.shown.size(), 1);
}

QTEST_MAIN(TestOpenDoorRecords)
#include "tst_opendoorrecords.moc"
