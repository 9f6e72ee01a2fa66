// The connection dialog: Test only tests; Save stores the choice (both files
// or neither) and only then moves the program to the chosen database, where
// nobody is logged on until a logon; paths resolve against the program
// folder, and typed values never become connection attributes.

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/dialogs/CdForm.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "support/DbTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

namespace {

// The dialog with its message boxes recorded instead of shown.
class RecordingCdForm : public TCdForm {
public:
    QStringList messages;
    QStringList captions;

protected:
    void inform(const QString &text, int, const QString &caption) override
    {
        messages << text;
        captions << caption;
    }
};

void click(QWidget *form, const char *button) { namedChild<QPushButton>(form, button)->click(); }

}

class TestCdForm : public QObject {
    Q_OBJECT
private slots:
    void testResolvesRelativePathAndSavesNothing();
    void testReportsAMissingFile();
    void saveSwitchesTheProgramAndStoresTheChoice();
    void saveThatCannotSwitchStoresNothing();
    void saveLogsTheOperatorOff();
    void unsavableFileChangesNothing_data();
    void unsavableFileChangesNothing();
    void serverFieldsStayValues();
    void translatedFromItsSection_data();
    void translatedFromItsSection();
    void testLeavesAnotherDatabaseFileAsItWas();
};

void TestCdForm::testResolvesRelativePathAndSavesNothing()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QTemporaryDir elsewhere;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());

    RecordingCdForm form;
    namedChild<QLineEdit>(&form, "Memo_DbPath")->setText(QStringLiteral(".\\Db\\lock.db"));
    click(&form, "btnTest");
    QDir::setCurrent(oldCwd);

    QCOMPARE(form.messages, QStringList{QStringLiteral("Database connect ok!")});
    QVERIFY(!QFileInfo::exists(ProgramFolder::iniPath()));
    QVERIFY(!QFileInfo::exists(Secrets::filePath()));
}

void TestCdForm::testReportsAMissingFile()
{
    TempProgramFolder folder;
    RecordingCdForm form;
    QCOMPARE(namedChild<QTabWidget>(&form, "PageControl1")->currentIndex(), 0);
    QCOMPARE(namedChild<QLineEdit>(&form, "Memo_DbPath")->text(), QStringLiteral("DB/lock.db"));
    click(&form, "btnTest");
    QCOMPARE(form.messages, QStringList{QStringLiteral("文件不存在!")});
    QCOMPARE(form.captions, QStringList{QStringLiteral("提示")});
    // A test never creates the file it looked for.
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("DB/lock.db"))));

    folder.writeFile(QStringLiteral("DB/lock.db"), "not a database");
    form.messages.clear();
    form.captions.clear();
    click(&form, "btnTest");
    QCOMPARE(form.messages, QStringList{QStringLiteral("Database connect failure!")});
    QCOMPARE(form.captions, QStringList{QStringLiteral("Information")});
}

void TestCdForm::saveSwitchesTheProgramAndStoresTheChoice()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(module.ConnectDatabase(database.settings()));
    // The other database exists already; the program moves to it.
    DbSettings other = database.settings();
    other.dbPath = QStringLiteral("DB/branch.db");
    QVERIFY(CreateLockDatabase(other).ok());
    {
        ScopedDbConnection connection(other);
        EXEC_OK(connection.database(), QStringLiteral("INSERT INTO roominfo (room) VALUES (808)"));
    }

    RecordingCdForm form;
    namedChild<QLineEdit>(&form, "Memo_DbPath")->setText(QStringLiteral("DB\\branch.db"));
    namedChild<QLineEdit>(&form, "E_Pass")->setText(QStringLiteral("pw;with=odd'chars"));
    click(&form, "btnSave");
    QCOMPARE(form.messages, (QStringList{QStringLiteral("Save ok!"), TCdForm::Text("LogOnAfterSwitch")}));
    QVERIFY(form.Switched());
    QCOMPARE(form.result(), int(QDialog::Accepted));

    QCOMPARE(scalar(module.conn(), QStringLiteral("SELECT room FROM roominfo")).toInt(), 808);
    const IniFile ini(ProgramFolder::iniPath());
    QCOMPARE(ini.readString(QStringLiteral("Client Config"), QStringLiteral("DbPath")),
             QStringLiteral("DB\\branch.db"));
    QCOMPARE(ini.readInteger(QStringLiteral("Client Config"), QStringLiteral("ConnType"), -1), 0);
    QVERIFY(!ini.valueExists(QStringLiteral("Client Config"), QStringLiteral("Pass")));
    QCOMPARE(Secrets::read(Secrets::Key::DatabasePassword), QStringLiteral("pw;with=odd'chars"));

    // The dialog opens on what was stored.
    RecordingCdForm again;
    QCOMPARE(namedChild<QLineEdit>(&again, "Memo_DbPath")->text(), QStringLiteral("DB\\branch.db"));
}

void TestCdForm::saveThatCannotSwitchStoresNothing()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(module.ConnectDatabase(database.settings()));
    // A lock database from a newer program: testable, but not usable.
    DbSettings newer = database.settings();
    newer.dbPath = QStringLiteral("DB/newer.db");
    QVERIFY(CreateLockDatabase(newer).ok());
    {
        ScopedDbConnection connection(newer);
        // One version past what this program knows.
        EXEC_OK(connection.database(),
                QStringLiteral("UPDATE systemInfos SET varValue = '%1'").arg(Db::versionText(Db::CurrentVersion + 1)));
    }

    // The settings are saved before the move: a move that fails puts back
    // what the files held, or that they were not there.
    QVERIFY(Secrets::write(Secrets::Key::DatabasePassword, QStringLiteral("earlier")));
    const QByteArray secretsBefore = FileBytes(Secrets::filePath());
    RecordingCdForm form;
    namedChild<QLineEdit>(&form, "Memo_DbPath")->setText(QStringLiteral("DB/newer.db"));
    namedChild<QLineEdit>(&form, "E_Pass")->setText(QStringLiteral("later"));
    click(&form, "btnSave");
    QCOMPARE(form.messages.size(), 1);
    QVERIFY2(form.messages.first().contains(QStringLiteral("newer")), qPrintable(form.messages.first()));
    QVERIFY(!QFileInfo::exists(ProgramFolder::iniPath()));
    QCOMPARE(FileBytes(Secrets::filePath()), secretsBefore);
    QCOMPARE(module.settings().dbPath, QStringLiteral("DB/lock.db"));
    QVERIFY(module.isConnected());
    QVERIFY(!form.Switched());
}

// The operator who logged on to the first database is not carried into the
// second, even where an operator of his name is an administrator there:
// nobody is logged on, the dialog says so and closes, and its opener asks for
// a logon, offering his name.
void TestCdForm::saveLogsTheOperatorOff()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(module.ConnectDatabase(database.settings()));
    EXEC_OK(module.conn(), QStringLiteral("INSERT INTO groups (groupname) VALUES ('Desk')"));
    EXEC_OK(module.conn(), QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('desk', 'x', 2)"));
    DbSettings other = database.settings();
    other.dbPath = QStringLiteral("DB/branch.db");
    QVERIFY(CreateLockDatabase(other).ok());
    {
        ScopedDbConnection connection(other);
        EXEC_OK(connection.database(),
                QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('desk', 'y', 1)"));
    }
    LockSystemInfo.MakeUser = QStringLiteral("desk");
    LockSystemInfo.GroupID = 2;

    RecordingCdForm form;
    namedChild<QLineEdit>(&form, "Memo_DbPath")->setText(QStringLiteral("DB/branch.db"));
    click(&form, "btnSave");
    QVERIFY(LockSystemInfo.MakeUser.isEmpty());
    QCOMPARE(LockSystemInfo.GroupID, 0);
    QCOMPARE(form.messages, (QStringList{QStringLiteral("Save ok!"), TCdForm::Text("LogOnAfterSwitch")}));
    QVERIFY(form.Switched());
    QCOMPARE(form.OperatorBefore(), QStringLiteral("desk"));
    QCOMPARE(module.settings().dbPath, QStringLiteral("DB/branch.db"));
    LockSystemInfo = TLockSystemInfo();
}

// Tessaryn.ini and the secrets file name one database: with either of them
// impossible to write (a folder in its place, which stops root too), neither
// changes, the program stays on its database with its operator logged on,
// and the dialog says so.
void TestCdForm::unsavableFileChangesNothing_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("blocked");
    for (Engine e : AllEngines)
        for (const char *file : {"Tessaryn.ini", "Tessaryn.secrets"})
            QTest::addRow("%s: %s", engineName(e), file) << e << QString::fromLatin1(file);
}

void TestCdForm::unsavableFileChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, blocked);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(module.ConnectDatabase(database.settings()));
    QVERIFY(database.settings().save());
    std::optional<TestDatabase> server;
    DbSettings other = database.settings();
    other.dbPath = QStringLiteral("DB/branch.db");
    if (engine == Engine::Postgres)
        other = server.emplace(engine).settings();
    else   // the server is tested without its database, a file only when there
        QVERIFY(CreateLockDatabase(other).ok());
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    const QStringList files{QStringLiteral("Tessaryn.ini"), QStringLiteral("Tessaryn.secrets")};
    QVERIFY(QFile::remove(folder.file(blocked)));
    QVERIFY(QDir().mkdir(folder.file(blocked)));
    const QMap<QString, QByteArray> before = FolderContents(folder.path());

    RecordingCdForm form;
    namedChild<QTabWidget>(&form, "PageControl1")->setCurrentIndex(connType(engine));
    namedChild<QLineEdit>(&form, "Memo_DbPath")->setText(other.dbPath);
    namedChild<QLineEdit>(&form, "E_ServerName")->setText(other.serverName);
    namedChild<QLineEdit>(&form, "E_UserName")->setText(other.userName);
    namedChild<QLineEdit>(&form, "E_Pass")
        ->setText(engine == Engine::Postgres ? other.password : QStringLiteral("new"));
    click(&form, "btnSave");
    QCOMPARE(module.settings().connType, 0);
    QCOMPARE(module.settings().dbPath, database.settings().dbPath);
    QVERIFY(module.isConnected());
    QCOMPARE(FolderContents(folder.path()), before);
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("SYSTEM"));
    QCOMPARE(LockSystemInfo.GroupID, 1);
    QCOMPARE(form.messages.size(), 1);
    QVERIFY2(form.messages.first().startsWith(TCdForm::Text("NotSaved", {QString()}).section(u':', 0, 0)),
             qPrintable(form.messages.first()));
    QVERIFY(!form.Switched());
    LockSystemInfo = TLockSystemInfo();
}

void TestCdForm::serverFieldsStayValues()
{
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase server(1);
    QCOMPARE(DbConnection::TestConnection(server.settings()), DbConnection::TestResult::Ok);
    // Pasted into a connection text, the second "user=" would win and log in.
    DbSettings injected = server.settings();
    injected.userName = QStringLiteral("nobody user=") + server.settings().userName;
    QCOMPARE(DbConnection::TestConnection(injected), DbConnection::TestResult::Failed);

    // The server page tests against the server, before the lock database exists.
    folder.writeFile(QStringLiteral("Tessaryn.ini"), "[Client Config]\nConnType=1\n");
    RecordingCdForm form;
    QCOMPARE(namedChild<QTabWidget>(&form, "PageControl1")->currentIndex(), 1);
    namedChild<QLineEdit>(&form, "E_ServerName")->setText(server.settings().serverName);
    namedChild<QLineEdit>(&form, "E_UserName")->setText(server.settings().userName);
    namedChild<QLineEdit>(&form, "E_Pass")->setText(server.settings().password);
    click(&form, "btnTest");
    QCOMPARE(form.messages, QStringList{QStringLiteral("Database connect ok!")});
    QCOMPARE(namedChild<QLineEdit>(&form, "E_Pass")->echoMode(), QLineEdit::Password);
}

void TestCdForm::translatedFromItsSection_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QStringList>("texts");   // title, tab, label, button, message
    QTest::newRow("Chinese") << 2052
                             << QStringList{"数据库设置", "本地数据库 (SQLite)", "数据库文件：", "测试", "文件不存在!"};
    QTest::newRow("English") << 1033
                             << QStringList{"Config database", "Local database (SQLite)", "Database file:", "Test",
                                            "文件不存在!"};
}

void TestCdForm::translatedFromItsSection()
{
    QFETCH(int, lcid);
    QFETCH(QStringList, texts);
    TempProgramFolder folder;
    const TLockSystemInfo saved = LockSystemInfo;
    LockSystemInfo.LanguageID = lcid;
    LockSystemInfo.LSet = true;
    RecordingCdForm form;
    click(&form, "btnTest");
    LockSystemInfo = saved;

    QCOMPARE(form.objectName(), QStringLiteral("CdForm"));
    QCOMPARE((QStringList{form.windowTitle(), namedChild<QTabWidget>(&form, "PageControl1")->tabText(0),
                          namedChild<QLabel>(&form, "lblDbPath")->text(),
                          namedChild<QPushButton>(&form, "btnTest")->text(), form.messages.value(0)}),
             texts);
}

// Test only tests: a file of another program that the operator tries keeps
// its journal mode and every byte.
void TestCdForm::testLeavesAnotherDatabaseFileAsItWas()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    database.createEmpty();
    {
        ScopedDbConnection connection(database.settings());
        EXEC_OK(connection.database(), QStringLiteral("PRAGMA journal_mode = DELETE"));
        EXEC_OK(connection.database(), QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY)"));
    }
    QFile file(database.settings().sqlitePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    RecordingCdForm form;
    click(&form, "btnTest");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(folder.file(QStringLiteral("DB"))).entryList(QDir::Files), QStringList{QStringLiteral("lock.db")});
}

QTEST_MAIN(TestCdForm)
#include "tst_cdform.moc"
