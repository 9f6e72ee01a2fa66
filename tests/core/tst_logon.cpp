// The logon's checks on the operator table and the renaming of the seeded
// lookup titles, on both engines.

#include "support/DbTestSupport.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"

#include <QFile>

// Slots whose _data function calls addEngineRows run once per database engine row, fetch the
// engine and pass it to REQUIRE_ENGINE before building their fixture; verify builds its engine
// column itself, while operatorListAndPhoto, hashCarriesItsCost and
// initDataLeavesRowsWithoutEntryAndRoomTypesOfOldDatabases use SQLite only and
// hashCostFromSettings opens no database.
class TestLogon : public QObject {
    Q_OBJECT
private slots:
    void verify_data();
    void verify();
    void hashCostFromSettings_data();
    void hashCostFromSettings();
    void hashCarriesItsCost_data();
    void hashCarriesItsCost();
    void seededOperatorTakesTheInitialPassword_data() { addEngineRows(); }
    void seededOperatorTakesTheInitialPassword();
    void seededOperatorNeedsAPassword_data() { addEngineRows(); }
    void seededOperatorNeedsAPassword();
    void operatorListAndPhoto();
    void initDataRenamesByID_data() { addEngineRows(); }
    void initDataRenamesByID();
    void initDataSurvivesSwappedTitles_data() { addEngineRows(); }
    void initDataSurvivesSwappedTitles();
    void initDataKeepsOldTitlesOnDuplicates_data() { addEngineRows(); }
    void initDataKeepsOldTitlesOnDuplicates();
    void initDataLeavesRowsWithoutEntryAndRoomTypesOfOldDatabases();
    void initDataKeepsRoomTypeWithoutTitle_data() { addEngineRows(); }
    void logonTitlesNewRoomTypesOnce_data() { addEngineRows(); }
    void logonTitlesNewRoomTypesOnce();
    void initDataKeepsRoomTypeWithoutTitle();
};

namespace {

// A new lock database of one engine in a temporary program folder, with the
// default language files installed.
class LogonFixture {
public:
    // The connection is opened only when creation succeeded, so FConnection stays null after a
    // failed creation; callers must check ready() before db(), which uses FConnection unchecked.
    explicit LogonFixture(Engine engine) : FDatabase(engine)
    {
        LanguageFiles::InstallDefaultLanguageFiles();
        FCreated = CreateLockDatabase(FDatabase.settings()).ok();
        if (FCreated)
            FConnection = std::make_unique<ScopedDbConnection>(FDatabase.settings(), QStringLiteral("logon-test"));
    }
    // FCreated is tested first, so the null FConnection of a failed creation is never
    // dereferenced.
    bool ready() const { return FCreated && FConnection->isOpen(); }
    QSqlDatabase db() const { return FConnection->database(); }
    QString file(const QString &relative) const { return FFolder.file(relative); }

    // A failed insert is recorded by QVERIFY, which returns from this helper only, so the calling
    // test goes on and fails at its next check.
    void addOperator(const QString &id, const QString &pass, int group = 1, int mustHaveCard = 0)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES (?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(pass);
        q.addBindValue(group);
        q.addBindValue(mustHaveCard);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Returns an empty string when the query fails or the operator has no row, so a missing
    // operator never equals a stored value.
    QString storedPass(const QString &id) const
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT pass FROM operator WHERE ID = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    // The column, table and key are spliced into the SQL text, so they must be fixed identifiers;
    // rows come back in key order, which lets a test compare them by position with a language
    // list.
    QStringList titles(const QString &table, const QString &column, const QString &key) const
    {
        QStringList list;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(column, table, key));
        while (q.next())
            list << q.value(0).toString();
        return list;
    }
    // Only the ID is bound; the other three names are spliced into the text as in titles().
    QString title(const QString &table, const QString &column, const QString &key, int id) const
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

private:
    // Members are built in declaration order, so the temporary program folder exists before the
    // database is made in it; the connection, declared last, is closed first on destruction.
    TempProgramFolder FFolder;
    TestDatabase FDatabase;
    bool FCreated = false;
    std::unique_ptr<ScopedDbConnection> FConnection;
};

// The current language's card type titles in list order; the tests pair them with card type IDs by
// position.
QStringList cardTypeTexts() { return VelLang.CardType(); }

}

// For each engine and for both a hashed and a plain stored password there are eight rows, sixteen
// per engine; only the exact text with its quote, space, non-Latin characters and case is
// accepted, while a lone quote, an empty text and an SQL condition are refused both as password
// and as operator ID.
void TestLogon::verify_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // Names the row after the engine and pushes the engine, so the following << add the
        // columns in declared order: hashed, stored, id, typed, accepted.
        auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", engine, name) << e; };
        const QString password = QStringLiteral("Pa'ss 密码");
        const QString lin = QStringLiteral("Lin");
        for (bool hashed : {true, false}) {
            const char *kind = hashed ? "hashed" : "plain";
            row(qPrintable(QStringLiteral("%1 right").arg(kind))) << hashed << password << lin << password << true;
            row(qPrintable(QStringLiteral("%1 wrong").arg(kind)))
                << hashed << password << lin << QStringLiteral("Pa'ss") << false;
            row(qPrintable(QStringLiteral("%1 other case").arg(kind)))
                << hashed << password << lin << QStringLiteral("pa'ss 密码") << false;
            row(qPrintable(QStringLiteral("%1 quote").arg(kind)))
                << hashed << password << lin << QStringLiteral("'") << false;
            row(qPrintable(QStringLiteral("%1 always-true condition").arg(kind)))
                << hashed << password << lin << QStringLiteral("' or '1'='1") << false;
            row(qPrintable(QStringLiteral("%1 empty").arg(kind))) << hashed << password << lin << QString() << false;
            row(qPrintable(QStringLiteral("%1 condition as operator").arg(kind)))
                << hashed << password << QStringLiteral("' or '1'='1") << password << false;
            row(qPrintable(QStringLiteral("%1 unknown operator").arg(kind)))
                << hashed << password << QStringLiteral("Nobody") << password << false;
        }
    }
}

// Lin is stored with group 1 and MustHaveCard 1; result.error stays empty for refusals as well as
// acceptances, so a refusal is never reported as a database error.
void TestLogon::verify()
{
    QFETCH(Engine, engine);
    QFETCH(bool, hashed);
    QFETCH(QString, stored);
    QFETCH(QString, id);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    // A plain row stores the password text as is, the legacy form that the logon replaces by its
    // hash.
    const QString storedValue = hashed ? PasswordHash::hash(stored) : stored;
    fixture.addOperator(QStringLiteral("Lin"), storedValue, 1, 1);

    const OperatorLogon logon(fixture.db());
    const OperatorLogon::Result result = logon.verify(id, typed);
    QCOMPARE(result.accepted(), accepted);
    QVERIFY(result.error.isEmpty());
    if (!accepted) {
        QCOMPARE(result.status, OperatorLogon::Status::Refused);
        QVERIFY(result.logonOperator.ID.isEmpty());
        QCOMPARE(fixture.storedPass(QStringLiteral("Lin")), storedValue);   // nothing rewritten
        return;
    }
    QCOMPARE(result.logonOperator.ID, QStringLiteral("Lin"));
    QCOMPARE(result.logonOperator.GroupID, 1);
    QVERIFY(result.logonOperator.MustHaveCard);

    // A legacy plain password is replaced by its hash on this logon; the
    // operator logs on with it again, and the old text no longer matches a
    // stored value.
    QCOMPARE(result.rehashed, !hashed);
    // For both kinds of row the stored value is a hash after an accepted logon, and it no longer
    // holds the plain password text.
    const QString now = fixture.storedPass(QStringLiteral("Lin"));
    QVERIFY(OperatorPassword::isHash(now));
    QVERIFY(!now.contains(stored));
    QVERIFY(logon.verify(id, typed).accepted());
    // Typing the stored hash itself is refused, so the password is checked by hash verification,
    // not by comparing texts.
    QVERIFY(!logon.verify(id, now).accepted());

    // SetLoggedOnOperator carries the operator's ID, group and card flag into MakeUser, GroupID
    // and MustHaveCardOut.
    TLockSystemInfo info;
    SetLoggedOnOperator(result.logonOperator, info);
    QCOMPARE(info.MakeUser, QStringLiteral("Lin"));
    QCOMPARE(info.GroupID, 1);
    QVERIFY(info.MustHaveCardOut);
}

// Missing or non-numeric keys fall back to the shipped cost of 2 and 65536 KiB, and numbers are
// clamped to the range 1 to 16 and 8 to 1048576 KiB: OpsLimit=0 gives 1, MemoryKiB=-5 gives 8, 999
// gives 16 and 99999999 gives 1048576.
void TestLogon::hashCostFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("opsLimit");
    QTest::addColumn<int>("memoryKiB");
    // clang-format off
    QTest::newRow("no keys: as shipped") << QByteArray("[Client Config]\n") << 2 << 65536;
    QTest::newRow("lowest") << QByteArray("[Client Config]\nPasswordHashOpsLimit=1\nPasswordHashMemoryKiB=8\n") << 1 << 8;
    QTest::newRow("below the range") << QByteArray("[Client Config]\nPasswordHashOpsLimit=0\nPasswordHashMemoryKiB=-5\n")
                                     << 1 << 8;
    QTest::newRow("above the range")
        << QByteArray("[Client Config]\nPasswordHashOpsLimit=999\nPasswordHashMemoryKiB=99999999\n") << 16 << 1048576;
    QTest::newRow("not a number") << QByteArray("[Client Config]\nPasswordHashOpsLimit=x\nPasswordHashMemoryKiB=\n")
                                  << 2 << 65536;
    // clang-format on
}

void TestLogon::hashCostFromSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, opsLimit);
    QFETCH(int, memoryKiB);
    // TPasswordHashCost::fromIni reads the Tessaryn.ini written into this temporary program
    // folder.
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Tessaryn.ini"), ini);
    const TPasswordHashCost cost = TPasswordHashCost::fromIni();
    QCOMPARE(cost.OpsLimit, opsLimit);
    QCOMPARE(cost.MemoryKiB, memoryKiB);
}

void TestLogon::hashCarriesItsCost_data()
{
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<QString>("parameters");
    // The Argon2id encoded hash names its memory in KiB as m and its ops limit as t, so these
    // texts match the shipped cost of 65536 and 2 and the lowest of 8 and 1.
    QTest::newRow("shipped") << true << QStringLiteral("$m=65536,t=2,");
    QTest::newRow("lowest") << false << QStringLiteral("$m=8,t=1,");
}

// A hash made at any cost verifies at logon, whatever the cost is then.
void TestLogon::hashCarriesItsCost()
{
    QFETCH(bool, shipped);
    QFETCH(QString, parameters);
    LogonFixture fixture(Engine::Sqlite);
    QVERIFY(fixture.ready());
    PasswordHash::setHashCost(shipped ? TPasswordHashCost::shipped() : TPasswordHashCost::lowest());
    const QString hash = PasswordHash::hash(QStringLiteral("Lin's password"));
    // The cost is set to lowest before the logon checks, so accepting a hash made at the shipped
    // cost shows verification takes its cost from the hash's own parameters.
    PasswordHash::setHashCost(TPasswordHashCost::lowest());
    QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$")) && hash.contains(parameters), qPrintable(hash));
    fixture.addOperator(QStringLiteral("Lin"), hash);
    const OperatorLogon logon(fixture.db());
    QVERIFY(logon.verify(QStringLiteral("Lin"), QStringLiteral("Lin's password")).accepted());
    QVERIFY(!logon.verify(QStringLiteral("Lin"), QStringLiteral("Lin's")).accepted());
}

// The seeded SYSTEM operator takes InitialSystemPass from the ini at creation: "1" is refused, "7"
// is accepted, and no rehash happens because the seed was already stored as a hash.
void TestLogon::seededOperatorTakesTheInitialPassword()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    // The setting is read when the database is made; it is never stored itself.
    folder.writeFile(QStringLiteral("Tessaryn.ini"), "[Client Config]\nInitialSystemPass=7\n");
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QVERIFY(connection.isOpen());
    const OperatorLogon logon(connection.database());
    QVERIFY(!logon.verify(QStringLiteral("SYSTEM"), QStringLiteral("1")).accepted());
    const OperatorLogon::Result result = logon.verify(QStringLiteral("SYSTEM"), QStringLiteral("7"));
    QVERIFY(result.accepted());
    QVERIFY(!result.rehashed);
    QCOMPARE(result.logonOperator.GroupID, 1);
}

// An empty InitialSystemPass makes creation fail, and the message carries the language's text 170.
void TestLogon::seededOperatorNeedsAPassword()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Tessaryn.ini"), "[Client Config]\nInitialSystemPass=\n");
    TestDatabase database(engine);
    const DbCreateResult created = CreateLockDatabase(database.settings());
    QVERIFY(!created.ok());
    QVERIFY2(created.message.contains(VelLang.GetValue(170)), qPrintable(created.message));
}

// Bo gets a photo, lin none; the expected list Bo, lin, SYSTEM is case-insensitive order, since
// byte order would put SYSTEM before lin.
void TestLogon::operatorListAndPhoto()
{
    LogonFixture fixture(Engine::Sqlite);
    QVERIFY(fixture.ready());
    fixture.addOperator(QStringLiteral("lin"), QStringLiteral("x"));
    fixture.addOperator(QStringLiteral("Bo"), QStringLiteral("x"));
    QSqlQuery q(fixture.db());
    q.prepare(QStringLiteral("UPDATE operator SET photo = ? WHERE ID = 'Bo'"));
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a picture", 26);
    q.addBindValue(jpeg);
    QVERIFY(q.exec());

    const OperatorLogon logon(fixture.db());
    QCOMPARE(logon.operatorIds(), (QStringList{"Bo", "lin", "SYSTEM"}));
    QCOMPARE(logon.photo(QStringLiteral("Bo")), jpeg);
    QVERIFY(logon.photo(QStringLiteral("lin")).isEmpty());
    // An ID written as an SQL condition finds no operator, so no photo comes back.
    QVERIFY(logon.photo(QStringLiteral("' or '1'='1")).isEmpty());
}

// Titles are matched by ID: with card type 3 removed, IDs 1 to 12 take texts 0 to 11, and as there
// is no card type 13, ID 14 takes text 12 and ID 15 text 13; key kind 2 takes the first key kind
// text.
void TestLogon::initDataRenamesByID()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    // Without card type 3 a match by position would shift every later title.
    EXEC_OK(fixture.db(), QStringLiteral("DELETE FROM cardtype WHERE ID = 3"));

    QStringList errors;
    QVERIFY2(InitData(fixture.db(), VelLang, false, &errors), qPrintable(errors.join('\n')));
    const QStringList texts = cardTypeTexts();
    QCOMPARE(texts.size(), 14);
    auto cardType = [&](int id) { return fixture.title("cardtype", "c_title", "ID", id); };
    QCOMPARE(cardType(1), texts.at(0));
    QCOMPARE(cardType(4), texts.at(3));   // guest card
    QCOMPARE(cardType(12), texts.at(11));
    QCOMPARE(cardType(14), texts.at(12));   // data card: no card type 13
    QCOMPARE(cardType(15), texts.at(13));
    QCOMPARE(fixture.title("keykindtable", "keykind", "keyid", 2), VelLang.Keykind().at(0));
    QCOMPARE(fixture.titles("roomstatetype", "state_title", "ID"), VelLang.RoomState());
    QCOMPARE(fixture.titles("locktype", "Type_title", "ID"), VelLang.Locktype());
    QCOMPARE(fixture.titles("DataSaveMode", "Mode_title", "ID"), VelLang.DataSaveMode());
}

// Card types 4 and 5 start with each other's new titles; InitData must end with 4 holding texts[3]
// and 5 holding texts[4] and the whole table in language order.
void TestLogon::initDataSurvivesSwappedTitles()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    const QStringList texts = cardTypeTexts();
    // The titles of the previous language, in which two card types had each
    // other's names: renaming row by row would meet the unique title.
    QSqlQuery q(fixture.db());
    q.prepare(QStringLiteral("UPDATE cardtype SET c_title = ? WHERE ID = ?"));
    for (const auto &[id, text] : {QPair<int, QString>{4, texts.at(4)}, {5, texts.at(3)}}) {
        q.addBindValue(text);
        q.addBindValue(id);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(InitData(fixture.db(), VelLang, false));
    QCOMPARE(fixture.title("cardtype", "c_title", "ID", 4), texts.at(3));
    QCOMPARE(fixture.title("cardtype", "c_title", "ID", 5), texts.at(4));
    QCOMPARE(fixture.titles("cardtype", "c_title", "ID"), texts);
}

// Two card type entries share one text, so renaming cardtype must fail: InitData returns false
// with one error naming cardtype, and every card type keeps its title, none renamed halfway.
void TestLogon::initDataKeepsOldTitlesOnDuplicates()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    const QStringList before = fixture.titles("cardtype", "c_title", "ID");
    IniFile language(fixture.file(QStringLiteral("Language/CHS.ini")));
    language.writeString(QStringLiteral("CardType"), QStringLiteral("1002"), QStringLiteral("客人卡"));
    language.writeString(QStringLiteral("CardType"), QStringLiteral("1004"), QStringLiteral("客人卡"));
    QVERIFY(language.save());
    // Today's log file is removed first, so the later search for cardtype reads only what this run
    // wrote.
    QFile::remove(DebugLog.fileForDate(QDate::currentDate()));

    QStringList errors;
    QVERIFY(!InitData(fixture.db(), VelLang, false, &errors));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(QStringLiteral("cardtype")));
    QCOMPARE(fixture.titles("cardtype", "c_title", "ID"), before);
    // The other tables are renamed all the same, and the reason is logged.
    QCOMPARE(fixture.titles("roomstatetype", "state_title", "ID"), VelLang.RoomState());
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("cardtype")));
}

// The RoomState section keeps only two entries, so the first two room states take them and the
// five rows beyond keep their stored titles, here "1"; with false as third argument room type 1
// keeps the title Suite.
void TestLogon::initDataLeavesRowsWithoutEntryAndRoomTypesOfOldDatabases()
{
    LogonFixture fixture(Engine::Sqlite);
    QVERIFY(fixture.ready());
    IniFile language(fixture.file(QStringLiteral("Language/CHS.ini")));
    language.eraseSection(QStringLiteral("RoomState"));
    language.writeString(QStringLiteral("RoomState"), QStringLiteral("1001"), QStringLiteral("空"));
    language.writeString(QStringLiteral("RoomState"), QStringLiteral("1002"), QStringLiteral("坏"));
    QVERIFY(language.save());
    EXEC_OK(fixture.db(), QStringLiteral("UPDATE roomtype SET title = 'Suite' WHERE ID = 1"));

    QVERIFY(InitData(fixture.db(), VelLang, false));
    QCOMPARE(fixture.titles("roomstatetype", "state_title", "ID"), (QStringList{"空", "坏", "1", "1", "1", "1", "1"}));
    QCOMPARE(fixture.title("roomtype", "title", "ID", 1), QStringLiteral("Suite"));

    // A database made in this run takes the language's room types and abbreviations.
    QVERIFY(InitData(fixture.db(), VelLang, true));
    QCOMPARE(fixture.titles("roomtype", "title", "ID"), VelLang.RoomType());
    QCOMPARE(fixture.titles("roomtype", "logogram", "ID"), VelLang.SortRoomType());
}

// The RoomType entry 1002 is emptied, so room type 2 keeps its stored title while types 1 and 3
// take texts 0 and 2 and every logogram is still renamed.
void TestLogon::initDataKeepsRoomTypeWithoutTitle()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    const QString before = fixture.title("roomtype", "title", "ID", 2);
    IniFile language(fixture.file(QStringLiteral("Language/CHS.ini")));
    language.writeString(QStringLiteral("RoomType"), QStringLiteral("1002"), QString());
    QVERIFY(language.save());

    QVERIFY(InitData(fixture.db(), VelLang, true));
    // A room type is never stored without its title: that one keeps its own.
    QCOMPARE(fixture.title("roomtype", "title", "ID", 2), before);
    const QStringList texts = VelLang.RoomType();
    QCOMPARE(fixture.title("roomtype", "title", "ID", 1), texts.at(0));
    QCOMPARE(fixture.title("roomtype", "title", "ID", 3), texts.at(2));
    QCOMPARE(fixture.titles("roomtype", "logogram", "ID"), VelLang.SortRoomType());
}

// The mark of a new database is kept in it, not in the memory of the run
// that made it: whichever logon comes first on it (another run, another
// workstation) gives the room types their titles, once.
void TestLogon::logonTitlesNewRoomTypesOnce()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LogonFixture fixture(engine);
    QVERIFY(fixture.ready());
    // A new database starts with room type titles "0" to "3" and one NewDatabaseFlag row; the
    // first InitDataForLogon renames them, sets the logograms and deletes the row, and the second
    // one, finding no row, leaves Suite as it is.
    const QString markCount = QStringLiteral("SELECT COUNT(*) FROM systemInfos WHERE varName = 'NewDatabaseFlag'");
    QCOMPARE(fixture.titles("roomtype", "title", "ID"), (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(scalar(fixture.db(), markCount).toInt(), 1);

    QVERIFY(InitDataForLogon(fixture.db(), VelLang));
    QCOMPARE(fixture.titles("roomtype", "title", "ID"), VelLang.RoomType());
    QCOMPARE(fixture.titles("roomtype", "logogram", "ID"), VelLang.SortRoomType());
    QCOMPARE(scalar(fixture.db(), markCount).toInt(), 0);

    // The hotel names a room type; the next operator's logon keeps the name.
    EXEC_OK(fixture.db(), QStringLiteral("UPDATE roomtype SET title = 'Suite' WHERE ID = 1"));
    QVERIFY(InitDataForLogon(fixture.db(), VelLang));
    QCOMPARE(fixture.title("roomtype", "title", "ID", 1), QStringLiteral("Suite"));

    // A renaming that fails keeps the mark for the next logon.
    QString error;
    QVERIFY2(MarkNewDatabase(fixture.db(), &error), qPrintable(error));
    QVERIFY2(MarkNewDatabase(fixture.db(), &error), qPrintable(error));   // never twice
    QCOMPARE(scalar(fixture.db(), markCount).toInt(), 1);
    // Each engine gets a trigger that aborts every update of roomtype: SQLite raises in the
    // trigger body, PostgreSQL needs a plpgsql function and a row trigger that runs it.
    if (engine == Engine::Sqlite) {
        EXEC_OK(fixture.db(),
                QStringLiteral(
                    "CREATE TRIGGER refuse BEFORE UPDATE ON roomtype BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        EXEC_OK(fixture.db(), QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                             "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        EXEC_OK(fixture.db(),
                QStringLiteral(
                    "CREATE TRIGGER refuse BEFORE UPDATE ON roomtype FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    // With every update refused, InitDataForLogon fails, room type 1 keeps Suite and the mark
    // stays at one row.
    QVERIFY(!InitDataForLogon(fixture.db(), VelLang));
    QCOMPARE(fixture.title("roomtype", "title", "ID", 1), QStringLiteral("Suite"));
    QCOMPARE(scalar(fixture.db(), markCount).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestLogon)
#include "tst_logon.moc"
