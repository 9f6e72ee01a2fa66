// The connection dialog as the program wires it: once Save has moved the
// program to another database, the main window asks for a logon on that
// database, offering the operator's name, and grants nothing until it
// succeeds; his password on the database he left opens nothing there, and a
// logon given up ends the program.

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "core/DataModule.h"
#include "core/LockSystemInfo.h"
#include "core/PasswordHash.h"
#include "core/TextNumbers.h"
#include "core/dialogs/CdForm.h"
#include "core/dialogs/LogonForm.h"
#include "support/DbTestSupport.h"
#include "support/EnglishTexts.h"
#include "support/MainFormSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

void addOperator(const DbSettings &settings, const QString &id, const QString &password, int group)
{
    ScopedDbConnection connection(settings);
    QSqlQuery insert(connection.database());
    insert.prepare(QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES (?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(PasswordHash::hash(password));
    insert.addBindValue(group);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
}

// Presses a button once the handler that found it has returned: a timer's
// handler does not run again inside the dialogs the button opens.
void clickLater(QWidget *dialog, const char *button)
{
    QMetaObject::invokeMethod(namedChild<QPushButton>(dialog, button), &QPushButton::click, Qt::QueuedConnection);
}

}

class TestDatabaseSwitch : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    // Last: a logon given up ends the program, after which no event loop runs.
    void switchAsksForALogonOnTheNewDatabase_data();
    void switchAsksForALogonOnTheNewDatabase();
};

void TestDatabaseSwitch::cleanup()
{
    for (TWindowHookBase *hook : TWindowHookBase::every())
        hook->clear();
    LockSystemInfo = TLockSystemInfo();
}

void TestDatabaseSwitch::switchAsksForALogonOnTheNewDatabase_data()
{
    QTest::addColumn<bool>("logsOn");   // with his password there at the second try; else the logon is closed
    QTest::newRow("he logs on to it") << true;
    QTest::newRow("the logon is given up") << false;
}

void TestDatabaseSwitch::switchAsksForALogonOnTheNewDatabase()
{
    QFETCH(bool, logsOn);
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(database.settings().save());
    DbSettings branch = database.settings();
    branch.dbPath = QStringLiteral("DB/branch.db");
    QVERIFY(CreateLockDatabase(branch).ok());
    // Here a clerk whose group holds the connection right alone; there an
    // administrator of the same name, with a password of his own.
    {
        ScopedDbConnection connection(database.settings());
        EXEC_OK(connection.database(), QStringLiteral("INSERT INTO groups (ID, groupname) VALUES (2, 'Clerk')"));
        EXEC_OK(connection.database(), QStringLiteral("UPDATE groups SET DataConn = 1 WHERE ID = 2"));
    }
    addOperator(database.settings(), QStringLiteral("clerk"), QStringLiteral("here"), 2);
    addOperator(branch, QStringLiteral("clerk"), QStringLiteral("there"), 1);
    addOperator(branch, QStringLiteral("night"), QStringLiteral("night"), 1);

    Tdm dataModule;
    QString error;
    QVERIFY2(dataModule.ConnectDatabase(database.settings(), &error), qPrintable(error));
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    int rebuilt = 0;
    TProgramActions program;
    program.restoreDatabase = [](const QString &) {};
    program.rebuildWindow = [&rebuilt] { ++rebuilt; };
    WireWindows(dataModule, program);
    const auto window = OpenMainWindow(QSqlDatabase());
    QVERIFY(window);
    auto *connection = window->findChild<QAction *>(QStringLiteral("A_ConnData"));
    auto *settings = window->findChild<QAction *>(QStringLiteral("A_SetSys"));
    QVERIFY(connection->isEnabled());
    QVERIFY(!settings->isEnabled());

    // The operator's side: the dialog's new path and Save, every box
    // acknowledged, and at the logon first the password of the database he
    // left, then his password there (or the logon closed).
    QStringList boxes;
    QStringList offered;
    QString chosen;
    QStringList grantedDuringLogon;
    bool saved = false;
    int logonTries = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << box->text();
            box->accept();
        } else if (auto *dialog = qobject_cast<TCdForm *>(modal); dialog && !saved) {
            saved = true;
            namedChild<QLineEdit>(dialog, "Memo_DbPath")->setText(QStringLiteral("DB/branch.db"));
            clickLater(dialog, "btnSave");
        } else if (auto *logon = qobject_cast<TLogonForm *>(modal);
                   // Each try once the boxes before it are acknowledged.
                   logon && logonTries < 2 && boxes.size() == 2 + logonTries) {
            ++logonTries;
            auto *names = namedChild<QComboBox>(logon, "SystemLogin_Code");
            for (int i = 0; i < names->count(); ++i)
                offered << names->itemText(i);
            chosen = names->currentText();
            grantedDuringLogon << LockSystemInfo.MakeUser + u'/' + QString::number(LockSystemInfo.GroupID);
            for (const QAction *action : {connection, settings})
                if (action->isEnabled())
                    grantedDuringLogon << action->objectName();
            if (logonTries == 2 && !logsOn) {
                clickLater(logon, "Close_Bt");
                return;
            }
            namedChild<QLineEdit>(logon, "SystemLogin_Pas")
                ->setText(logonTries == 1 ? QStringLiteral("here") : QStringLiteral("there"));
            clickLater(logon, "Ok_Bt");
        }
    });
    watch.start();
    QEventLoop loop;
    QTimer::singleShot(0, window.get(), [&] {
        connection->trigger();
        // Given up, the program has been told to end, which ends this loop too.
        if (logsOn)
            loop.exit(2);
    });
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    const int ended = loop.exec();
    watch.stop();

    QCOMPARE(dataModule.settings().dbPath, QStringLiteral("DB/branch.db"));
    QCOMPARE(boxes.mid(0, 3), (QStringList{TCdForm::Text("SaveOk"), TCdForm::Text("LogOnAfterSwitch"),
                                           VelLang.GetValue(TextLogonRefused)}));
    QCOMPARE(logonTries, 2);
    // The new database's operators, his name offered; nothing granted meanwhile.
    QCOMPARE(offered.mid(0, 2), (QStringList{QStringLiteral("clerk"), QStringLiteral("night")}));
    QCOMPARE(chosen, QStringLiteral("clerk"));
    QCOMPARE(grantedDuringLogon, (QStringList{QStringLiteral("/0"), QStringLiteral("/0")}));
    if (logsOn) {
        QCOMPARE(ended, 2);
        QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("clerk"));
        QCOMPARE(LockSystemInfo.GroupID, 1);
        QCOMPARE(rebuilt, 1);
    } else {
        QCOMPARE(ended, 0);
        QVERIFY(LockSystemInfo.MakeUser.isEmpty());
        QCOMPARE(LockSystemInfo.GroupID, 0);
        QCOMPARE(rebuilt, 0);
        QVERIFY(!connection->isEnabled() && !settings->isEnabled());
    }
}

QTEST_MAIN(TestDatabaseSwitch)
#include "tst_databaseswitch.moc"
