// The meal terminal's swipes reach Qv52record through one download: read
// whole, stored in one transaction, and only then erased on the terminal.
// A failure at any step loses nothing. Runs on both engines against our
// simulated terminal; the dialog is driven offscreen.

#include "cards/HandheldDevices.h"
#include "cards/MealRecords.h"
#include "cards/dialogs/unt_Qv52.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/MessageBoxes.h"
#include "support/LookupFixture.h"
#include "support/SimulatedMealTerminal.h"

#include "SimulatedHandheld.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QtTest>

// Tests MealRecords::Download, Query and DeleteAll and the Tfrm_Qv52 dialog against simulated meal
// terminals on every engine. Download has to read every swipe, store them in one transaction and
// only then clear the terminal, and the data rows cover a failed read, a refused clear, an empty
// terminal and rejected records. WatchedMealDevice sits under a real TQv52 and counts the stored
// rows at the moment the erase report arrives. RecordingQv52 keeps message texts instead of
// showing boxes. The last test drives the handheldsim tool as a separate process against the
// program's installed devices.
Q_DECLARE_METATYPE(QList<TQv52Record>)

namespace {

// Counts the stored rows; the download tests call it afterwards, and WatchedMealDevice calls it
// from inside the device at erase time.
int storedSwipes(LookupFixture &hotel) { return hotel.count(QStringLiteral("SELECT COUNT(*) FROM Qv52record")); }

// The simulated meal terminal over its reports, which notes how many swipes
// the database held when it was told to erase, and can refuse one record read.
class WatchedMealDevice : public SimulatedMealDevice {
public:
    // Called when the erase report arrives, so storedAtErase holds what was committed before the
    // clear; when left empty, storedAtErase becomes -1.
    std::function<int()> storedNow;
    int storedAtErase = -1;
    int erases = 0;
    // Compared with the record index in bytes 5 and 6 of a read report, high byte first: bytes 0
    // and 1 mean record 1.
    int refuseReadAt = -1;

protected:
    // This override treats command byte 0x22 as the erase and 0x20 as a record read. A refused
    // read returns 0xF1 without calling the base, so the reply is left unfilled, and every other
    // report goes to the simulated device unchanged.
    quint8 carryOut(const THandheldReport &report, THandheldReport &reply) override
    {
        if (report[2] == 0x22) {
            ++erases;
            storedAtErase = storedNow ? storedNow() : -1;
        }
        if (report[2] == 0x20 && report[5] * 256 + report[6] == refuseReadAt)
            return 0xF1;
        return SimulatedMealDevice::carryOut(report, reply);
    }
};

// Runs the handheld tool in the current program folder; its output.
QString handheldsim(const QStringList &args, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral(HOTEL_BIN_DIR "/handheldsim"), args);
    // When the binary cannot launch, the text "not started" comes back, and every contains() check
    // on it fails.
    if (!tool.waitForStarted())
        return QStringLiteral("not started");
    tool.write(input);
    // Closing stdin lets a tool reading "-" see the end of its input before the wait.
    tool.closeWriteChannel();
    tool.waitForFinished();
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

// The dialog with its boxes recorded instead of shown.
class RecordingQv52 : public Tfrm_Qv52 {
public:
    using Tfrm_Qv52::Tfrm_Qv52;
    QStringList shown;
    bool answer = true;
    QList<QMessageBox::StandardButtons> questionButtons;

protected:
    void inform(const QString &text, int, const QString &) override { shown << text; }
    // Keeps both the text and the buttons that NoticeBoxButtons derives from the flags, then
    // returns the preset answer so a test chooses yes or no.
    bool ask(const QString &text, int flags, const QString &) override
    {
        shown << text;
        questionButtons << NoticeBoxButtons(flags);
        return answer;
    }
};

}

class TestMealTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void download_data();
    void download();
    void databaseFailureKeepsTheTerminalsRecords_data() { addEngineRows(); }
    void databaseFailureKeepsTheTerminalsRecords();
    void queryBindsItsFilters_data() { addEngineRows(); }
    void queryBindsItsFilters();
    void dialogShowsBothClocksAndRefusesEqualSectors();
    void dialogDownloadsQueriesAndDeletes();
    void terminalStoredBeforeErasedOverTheReports_data();
    void terminalStoredBeforeErasedOverTheReports();
    void simulatedTerminalOfTheProgram();

private:
    std::unique_ptr<LookupFixture> hotel(Engine engine);
};

// The same language id goes into the system info and into VelLang, so texts looked up by id in the
// tests match what the dialog shows.
void TestMealTerminal::initTestCase()
{
    RegisterLanguageResources();
    LockSystemInfo.LanguageID = 1033;
    VelLang.SetLanguageID(1033);
}

// Logs the error and returns null when the database cannot be created; callers QVERIFY the
// pointer.
std::unique_ptr<LookupFixture> TestMealTerminal::hotel(Engine engine)
{
    auto fixture = std::make_unique<LookupFixture>();
    QString error;
    if (!fixture->create(engine, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return fixture;
}

void TestMealTerminal::download_data()
{
    addEngineColumn();
    QTest::addColumn<QList<TQv52Record>>("records");
    QTest::addColumn<int>("failReadAt");   // -1: no failure
    QTest::addColumn<bool>("failClear");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("leftOnTerminal");

    // badCard's card text carries quote and comment characters, and badDate has a null date.
    // Neither is stored, so the last row still expects Stored with three rows.
    const QList<TQv52Record> three{mealSwipe(101, 1), mealSwipe(102, 2), mealSwipe(103, 3)};
    TQv52Record badCard = mealSwipe(104, 4, QStringLiteral("0A1B'; --"));
    TQv52Record badDate = mealSwipe(105, 5);
    badDate.DateTime = QDateTime();
    using D = MealRecords::TDownload;
    for (Engine engine : AllEngines) {
        const QByteArray name = engineName(engine);
        // clang-format off
        QTest::newRow(name + ": stored, then erased") << engine << three << -1 << false << int(D::Stored) << 3 << 0;
        QTest::newRow(name + ": read fails midway: nothing stored or erased")
            << engine << three << 1 << false << int(D::DeviceError) << 0 << 3;
        // The clear comes after the commit, so its refusal leaves the three rows both in the
        // database and on the terminal.
        QTest::newRow(name + ": erase refused: stored, the terminal says so")
            << engine << three << -1 << true << int(D::NotCleared) << 3 << 3;
        QTest::newRow(name + ": empty terminal: nothing erased") << engine << QList<TQv52Record>{} << -1 << false
                                                                  << int(D::Empty) << 0 << 0;
        QTest::newRow(name + ": bad card number and date are not stored")
            << engine << (three + QList<TQv52Record>{badCard, badDate}) << -1 << false << int(D::Stored) << 3 << 0;
        // clang-format on
    }
}

void TestMealTerminal::download()
{
    QFETCH(Engine, engine);
    QFETCH(QList<TQv52Record>, records);
    QFETCH(int, failReadAt);
    QFETCH(bool, failClear);
    QFETCH(int, result);
    QFETCH(int, stored);
    QFETCH(int, leftOnTerminal);
    REQUIRE_ENGINE(engine);
    const auto fixture = hotel(engine);
    QVERIFY(fixture);

    SimulatedMealTerminal terminal;
    terminal.records = records;
    // failReadAt is set only for a row that asks for a failure; the dialog test later uses reset()
    // to turn a failure off.
    if (failReadAt >= 0)
        terminal.failReadAt = failReadAt;
    terminal.failClear = failClear;

    const MealRecords::TDownload outcome = MealRecords::Download(terminal, fixture->db());
    QCOMPARE(int(outcome.result), result);
    QCOMPARE(outcome.stored, stored);
    QCOMPARE(storedSwipes(*fixture), stored);
    QCOMPARE(int(terminal.records.size()), leftOnTerminal);
    // Every row has exactly three good swipes, so anything beyond three must be counted as
    // rejected: five records give 2, the other rows 0.
    QCOMPARE(outcome.rejected, int(records.size()) > 3 ? int(records.size()) - 3 : 0);
    if (result == int(MealRecords::TDownload::Empty) || result == int(MealRecords::TDownload::DeviceError))
        QCOMPARE(terminal.clears, 0);
}

// A row that cannot be stored rolls every row back and the terminal is not
// erased, so the next download finds all of them.
void TestMealTerminal::databaseFailureKeepsTheTerminalsRecords()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    const auto fixture = hotel(engine);
    QVERIFY(fixture);
    SimulatedMealTerminal terminal;
    // The third room does not fit the column (int): the insert fails midway.
    terminal.records = {mealSwipe(101, 1), mealSwipe(102, 2), mealSwipe(103, 3)};
    // Both engines refuse room 103, so the third insert fails after two have succeeded; a count of
    // 0 afterwards shows those two were rolled back.
    fixture->exec(engine == Engine::Postgres
                      ? QStringLiteral("ALTER TABLE Qv52record ADD CONSTRAINT smallroom CHECK (room < 103)")
                      : QStringLiteral("CREATE TRIGGER smallroom BEFORE INSERT ON Qv52record WHEN NEW.room >= 103 "
                                       "BEGIN SELECT RAISE(ABORT, 'room too large'); END"));
    const MealRecords::TDownload outcome = MealRecords::Download(terminal, fixture->db());
    QCOMPARE(int(outcome.result), int(MealRecords::TDownload::DatabaseError));
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(storedSwipes(*fixture), 0);
    QCOMPARE(terminal.records.size(), 3);
    // Because the download stopped before any clear, the next download still finds all three
    // records.
    QCOMPARE(terminal.clears, 0);
}

void TestMealTerminal::queryBindsItsFilters()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    const auto fixture = hotel(engine);
    QVERIFY(fixture);
    SimulatedMealTerminal terminal;
    terminal.records = {mealSwipe(101, 0), mealSwipe(102, 30), mealSwipe(101, 59), mealSwipe(0, 10)};
    // Moves record 2 exactly onto the filter's end bound, 10:00, so the exclusive end can be seen.
    terminal.records[2].DateTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));
    QCOMPARE(int(MealRecords::Download(terminal, fixture->db()).result), int(MealRecords::TDownload::Stored));

    auto rooms = [&](const MealRecords::TFilter &filter) {
        QList<int> found;
        for (const MealRecords::TRow &row : MealRecords::Query(fixture->db(), filter))
            found << row.Room;
        return found;
    };
    // The order is not the insertion order: room 0's swipe comes second, and the swipe moved to
    // 10:00 comes last.
    QCOMPARE(rooms({}), (QList<int>{101, 0, 102, 101}));
    const QDateTime six(QDate(2024, 5, 1), QTime(6, 0, 0));
    const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0, 0));
    // From 06:00 up to, not including, 10:00.
    QCOMPARE(rooms({six, ten, QString()}), (QList<int>{101, 0, 102}));
    QCOMPARE(rooms({std::nullopt, std::nullopt, QStringLiteral("101")}), (QList<int>{101, 101}));
    // A room text that is no number asks for room 0; quotes reach no SQL.
    QCOMPARE(rooms({std::nullopt, std::nullopt, QStringLiteral("A1")}), (QList<int>{0}));
    // The quoted text also matches only room 0's swipe, so it is bound as a value and never widens
    // the WHERE clause.
    QCOMPARE(rooms({std::nullopt, std::nullopt, QStringLiteral("1' OR '1'='1")}), (QList<int>{0}));
    // All three filters together narrow the result to the single 07:30 swipe of room 102.
    const QList<MealRecords::TRow> first = MealRecords::Query(fixture->db(), {six, ten, QStringLiteral("102")});
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].BrushCardDate, QDateTime(QDate(2024, 5, 1), QTime(7, 30, 0)));
    QCOMPARE(first[0].Rom, QStringLiteral("0A1B2C3D"));
    MealRecords::DeleteAll(fixture->db());
    QCOMPARE(storedSwipes(*fixture), 0);
}

// The terminal's clock and the computer's each in their own field; equal
// sectors are refused before anything is sent.
void TestMealTerminal::dialogShowsBothClocksAndRefusesEqualSectors()
{
    TempProgramFolder folder;
    const auto fixture = hotel(Engine::Sqlite);
    QVERIFY(fixture);
    SimulatedMealTerminal terminal;
    terminal.terminalNumber = 7;
    terminal.records = {mealSwipe(101, 1)};
    // The constructor reads the terminal's clock, number and record count into the fields checked
    // below.
    RecordingQv52 form(terminal, nullptr, fixture->db());
    QCOMPARE(namedChild<QLineEdit>(form, "edtQv52DateTime")->text(), QStringLiteral("2024-05-01 07:30:00"));
    QCOMPARE(namedChild<QLineEdit>(form, "edtPCDateTime")->text().left(10),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(namedChild<QSpinBox>(form, "upQv52ID")->value(), 7);
    QCOMPARE(namedChild<QLineEdit>(form, "ectQv52Record")->text(), QStringLiteral("1"));
    QCOMPARE(namedChild<QLineEdit>(form, "edtQv52Password")->echoMode(), QLineEdit::Password);

    namedChild<QSpinBox>(form, "upQv52XiaoFeiSector")->setValue(1);
    namedChild<QPushButton>(form, "BitBtn9")->click();
    QCOMPARE(form.shown, QStringList{VelLang.GetValue(133)});
    // The refusal leaves the terminal's card sector at 2, so nothing reached it.
    QCOMPARE(terminal.cardSector, 2);
    namedChild<QSpinBox>(form, "upQv52XiaoFeiSector")->setValue(5);
    namedChild<QPushButton>(form, "BitBtn9")->click();
    QCOMPARE(terminal.cardSector, 5);

    // BitBtn6 sets the terminal's clock to the computer's time; the check allows five seconds of
    // drift.
    namedChild<QPushButton>(form, "BitBtn6")->click();
    QVERIFY(terminal.clock.secsTo(QDateTime::currentDateTime()) < 5);
}

void TestMealTerminal::dialogDownloadsQueriesAndDeletes()
{
    TempProgramFolder folder;
    const auto fixture = hotel(Engine::Sqlite);
    QVERIFY(fixture);
    SimulatedMealTerminal terminal;
    terminal.records = {mealSwipe(101, 1), mealSwipe(102, 2)};
    terminal.failReadAt = 1;
    RecordingQv52 form(terminal, nullptr, fixture->db());
    // BitBtn2 is clicked before the first download, here and in the program test.
    namedChild<QPushButton>(form, "BitBtn2")->click();

    // A read that fails midway stores nothing and says the records stay.
    namedChild<QPushButton>(form, "BitBtn3")->click();
    QCOMPARE(form.shown.size(), 1);
    QVERIFY(form.shown[0].contains(QStringLiteral("remain on the terminal")));
    QCOMPARE(storedSwipes(*fixture), 0);
    QCOMPARE(terminal.records.size(), 2);

    // With the failure removed, the same button stores both records, clears the terminal and shows
    // no message.
    terminal.failReadAt.reset();
    form.shown.clear();
    namedChild<QPushButton>(form, "BitBtn3")->click();
    QCOMPARE(form.shown, QStringList());
    QCOMPARE(storedSwipes(*fixture), 2);
    QVERIFY(terminal.records.isEmpty());
    auto *grid = namedChild<QTableView>(form, "DBGrid1");
    QCOMPARE(grid->model()->rowCount(), 2);
    // The status line is text 45 followed by the number of stored swipes.
    QCOMPARE(form.statusText(), VelLang.GetValue(45) + QStringLiteral("2"));

    namedChild<QLineEdit>(form, "edtQv52Room")->setText(QStringLiteral("102"));
    // The room field filters the grid to room 102's single row.
    namedChild<QPushButton>(form, "BitBtn8")->click();
    QCOMPARE(grid->model()->rowCount(), 1);

    form.answer = false;
    // A "no" answer leaves both rows; the "yes" that follows deletes them and reports text 102,
    // and both questions offered Yes and No.
    namedChild<QPushButton>(form, "BitBtn4")->click();
    QCOMPARE(storedSwipes(*fixture), 2);
    form.answer = true;
    namedChild<QPushButton>(form, "BitBtn4")->click();
    QCOMPARE(storedSwipes(*fixture), 0);
    QCOMPARE(form.shown.last(), VelLang.GetValue(102));
    QCOMPARE(form.questionButtons, QList<QMessageBox::StandardButtons>(2, QMessageBox::Yes | QMessageBox::No));
}

void TestMealTerminal::terminalStoredBeforeErasedOverTheReports_data()
{
    addEngineColumn();
    QTest::addColumn<int>("refuseReadAt");
    for (Engine engine : AllEngines) {
        QTest::newRow((QByteArray(engineName(engine)) + ": read whole").constData()) << engine << -1;
        QTest::newRow((QByteArray(engineName(engine)) + ": second read refused").constData()) << engine << 1;
    }
}

// Through the program's device object and the device's own reports: every
// swipe is read and committed before the erase goes out; a refused read
// stores nothing and erases nothing.
void TestMealTerminal::terminalStoredBeforeErasedOverTheReports()
{
    QFETCH(Engine, engine);
    QFETCH(int, refuseReadAt);
    REQUIRE_ENGINE(engine);
    const auto fixture = hotel(engine);
    QVERIFY(fixture);
    WatchedMealDevice device;
    // Each swipe gives date, terminal number, room and card number; the rows read back below carry
    // 3, 1201 and 0A1B2C3D from the first swipe.
    device.swipes = {{QDateTime(QDate(2024, 5, 1), QTime(7, 5, 9)), 3, 1201, 0x0A1B2C3Du},
                     {QDateTime(QDate(2024, 5, 1), QTime(7, 6, 0)), 3, 305, 0x12345678u},
                     {QDateTime(QDate(2024, 5, 2), QTime(8, 0, 1)), 4, 306, 0x00000001u}};
    device.refuseReadAt = refuseReadAt;
    // Captures the fixture by reference, so the count is taken at erase time, not when the lambda
    // is made.
    device.storedNow = [&] { return storedSwipes(*fixture); };
    TQv52 terminal(device);
    const MealRecords::TDownload outcome = MealRecords::Download(terminal, fixture->db());
    // Every report the real TQv52 sent was framed well enough for the simulated device to read.
    QCOMPARE(device.framingErrors, 0);
    if (refuseReadAt >= 0) {
        QCOMPARE(int(outcome.result), int(MealRecords::TDownload::DeviceError));
        QCOMPARE(outcome.deviceState, 3);
        QCOMPARE(device.erases, 0);
        QCOMPARE(storedSwipes(*fixture), 0);
        QCOMPARE(device.swipes.size(), 3);
        return;
    }
    QCOMPARE(int(outcome.result), int(MealRecords::TDownload::Stored));
    QCOMPARE(device.erases, 1);
    // Three rows already stored when the erase arrived shows the commit came before the clear.
    QCOMPARE(device.storedAtErase, 3);
    QVERIFY(device.swipes.isEmpty());
    const QList<MealRecords::TRow> rows = MealRecords::Query(fixture->db(), {});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].Room, 1201);
    QCOMPARE(rows[0].Qv52ID, 3);
    QCOMPARE(rows[0].BrushCardDate, QDateTime(QDate(2024, 5, 1), QTime(7, 5, 9)));
    QCOMPARE(rows[0].Rom, QStringLiteral("0A1B2C3D"));
}

// The program started with the simulated devices finds the meal terminal
// that the tool attached, and the dialog downloads what the tool loaded.
void TestMealTerminal::simulatedTerminalOfTheProgram()
{
    TempProgramFolder folder;
    const auto fixture = hotel(Engine::Sqlite);
    QVERIFY(fixture);
    // The variable is set only while InstallHandheldDevices runs, so the simulator is chosen there
    // and later tests see no change.
    qputenv("HOTEL_HANDHELD_SIMULATOR", "1");
    InstallHandheldDevices();
    qunsetenv("HOTEL_HANDHELD_SIMULATOR");
    TQv52 &terminal = HandheldDevices::instance().Qv52();
    // No handset is present until the tool attaches the meal terminal.
    QVERIFY(!terminal.HasHandset());

    QVERIFY(handheldsim({QStringLiteral("meal"), QStringLiteral("attach")}).contains(QStringLiteral("attached")));
    const QString loaded = handheldsim({QStringLiteral("meal"), QStringLiteral("load-swipes"), QStringLiteral("-")},
                                       "1201,3,2024-05-01 07:05:09,0A1B2C3D\n305,3,2024-05-01 07:06:00,12345678\n");
    QVERIFY2(loaded.contains(QStringLiteral("2 swipes loaded")), qPrintable(loaded));
    // A line with 0 in its second field is refused, and the tool names it by its line number; the
    // earlier two swipes stay loaded.
    QVERIFY(handheldsim({QStringLiteral("meal"), QStringLiteral("load-swipes"), QStringLiteral("-")},
                        "1201,0,2024-05-01 07:05:09,0A1B2C3D\n")
                .contains(QStringLiteral("line 1")));
    QVERIFY(terminal.HasHandset());
    QCOMPARE(HandheldDevices::instance().Presence().mealTerminal, QStringLiteral("Meal terminal (simulated)"));

    RecordingQv52 form(terminal, nullptr, fixture->db());
    // The dialog shows the two swipes loaded through the tool as the terminal's record count.
    QCOMPARE(namedChild<QLineEdit>(form, "ectQv52Record")->text(), QStringLiteral("2"));
    namedChild<QPushButton>(form, "BitBtn2")->click();
    namedChild<QPushButton>(form, "BitBtn3")->click();
    QCOMPARE(form.shown, QStringList());
    QCOMPARE(storedSwipes(*fixture), 2);
    // After the download the tool reports no swipes left on the terminal.
    QVERIFY(handheldsim({QStringLiteral("meal"), QStringLiteral("swipes")}).startsWith(QStringLiteral("Swipes: 0")));

    handheldsim({QStringLiteral("meal"), QStringLiteral("detach")});
    // Detaching through the tool takes the handset away from the installed device object.
    QVERIFY(!terminal.HasHandset());
}

QTEST_MAIN(TestMealTerminal)
#include "tst_mealterminal.moc"
