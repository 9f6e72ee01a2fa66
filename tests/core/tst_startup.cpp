// The start-up: the program itself as a process (single instance, first
// start, a database path that names another kind of file), and the logon
// sequence in this process, driven through its windows by object name.

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"
#include "core/dialogs/StartupSequence.h"
#include "support/DbTestSupport.h"
#include "support/NoticeStandIn.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <functional>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStartInstallsDefaultsAndCreatesTheDatabase();
    void secondInstanceIsRefused();
    void databasePathNamingAnotherFileIsReportedAndLogged();

    void encoderGetsTheIniPathAsUtf8();
    void encoderFailureIsReportedNotIgnored();
    void tooLongIniPathIsRefused();
    void oversizedFilesAreNamedAndNotRead();
    void missingDatabaseFileRefusesTheConnection();
    void noteOfTheStartupIsKeptInTheLog();

    void logonInTheSettingsLanguage();
    void wrongPasswordKeepsTheLogonOpen();
    // Last: an end once requested stays requested for the whole process.
    void exitAtTheLogonEndsTheProgram();
};

namespace {

// The program started in its own program folder and runtime folder (where
// its single-instance lock lives), offscreen.
class ProgramRun {
public:
    explicit ProgramRun(const QString &home, const QString &runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARYN_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProgram(QStringLiteral(HOTEL_BIN_DIR "/hotellock"));
    }
    ~ProgramRun()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    QProcess &process() { return FProcess; }
    bool running() const { return FProcess.state() == QProcess::Running; }
    QString stderrText() { return QString::fromUtf8(FProcess.readAllStandardError()); }

private:
    QProcess FProcess;
};

// A run is at the logon once it has prepared the database and set up the
// encoder (whose folder appears in the program folder).
bool reachedLogon(const QString &home)
{
    return QFileInfo::exists(home + QStringLiteral("DB/lock.db"))
           && QFileInfo(home + QStringLiteral("Encoder")).isDir();
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Answers the start-up's modal windows as they appear: the welcome form is
// closed, the logon form handed to `atLogon`, a refusal box noted and closed.
class WindowDriver : public QObject {
public:
    std::function<void(QDialog *)> atLogon;
    QStringList refusals;
    int logonsSeen = 0;

    WindowDriver()
    {
        FTimer.setInterval(20);
        connect(&FTimer, &QTimer::timeout, this, &WindowDriver::answer);
        FTimer.start();
    }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == QLatin1String("WelcomeForm")) {
            static_cast<QDialog *>(modal)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            refusals << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        } else if (modal->objectName() == QLatin1String("LogonForm") && modal->property("seen").isNull()) {
            modal->setProperty("seen", true);
            ++logonsSeen;
            // Outside this timer's slot, so the timer keeps answering while
            // the logon opens boxes of its own.
            auto *form = static_cast<QDialog *>(modal);
            QTimer::singleShot(0, this, [this, form] { atLogon(form); });
        }
    }
    QTimer FTimer;
};

void logOn(QDialog *form, const QString &password)
{
    form->findChild<QLineEdit *>(QStringLiteral("SystemLogin_Pas"))->setText(password);
    form->findChild<QPushButton *>(QStringLiteral("Ok_Bt"))->click();
}

// A program folder with its default files and a new database, as the program
// body leaves it before RunStartup.
struct PreparedFolder {
    TempProgramFolder folder;
    PreparedFolder(int languageId = 2052)
    {
        QVERIFY(LanguageFiles::InstallDefaultFiles());
        IniFile ini(ProgramFolder::iniPath());
        ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LanguageID"), languageId);
        QVERIFY(ini.save());
        QVERIFY(CreateLockDatabase(DbSettings::fromIni()).ok());
    }
};

TStartupSeams seamsRecording(QStringList *iniPaths, int result = 1)
{
    TStartupSeams seams;
    seams.encodeInit = [iniPaths, result](const QString &path) {
        *iniPaths << path;
        return result;
    };
    return seams;
}

}

void TestStartup::firstStartInstallsDefaultsAndCreatesTheDatabase()
{
    TempProgramFolder home;
    QTemporaryDir runtime;
    ProgramRun run(home.path(), runtime.path());
    run.process().start();
    QVERIFY(run.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(reachedLogon(home.path()), 60000);
    QVERIFY2(run.running(), qPrintable(run.stderrText()));

    QVERIFY(QFileInfo::exists(home.file(QStringLiteral("Language/CHS.ini"))));
    QVERIFY(QFileInfo::exists(home.file(QStringLiteral("Language/ENU.ini"))));
    const IniFile installed(home.file(QStringLiteral("Tessaryn.ini")));
    QCOMPARE(installed.readInteger(QStringLiteral("SystemInfo"), QStringLiteral("LanguageID"), 0), 2052);
    // The lock type fits the encoder that comes with the program (Mifare).
    QCOMPARE(installed.readInteger(QStringLiteral("Config"), QStringLiteral("LockType"), 0), 4);
    QVERIFY(DbConnection::IsSqliteFile(home.file(QStringLiteral("DB/lock.db"))));
}

void TestStartup::secondInstanceIsRefused()
{
    TempProgramFolder home;
    QTemporaryDir runtime;
    ProgramRun first(home.path(), runtime.path());
    first.process().start();
    QTRY_VERIFY_WITH_TIMEOUT(reachedLogon(home.path()), 60000);

    ProgramRun second(home.path(), runtime.path());
    second.process().start();
    QVERIFY(second.process().waitForFinished(30000));
    QVERIFY(second.process().exitCode() != 0);
    // The same words in every language.
    const QString said = second.stderrText();
    QVERIFY2(said.contains(QStringLiteral("Hotel Lock System already running!")), qPrintable(said));
    QVERIFY(first.running());
}

void TestStartup::databasePathNamingAnotherFileIsReportedAndLogged()
{
    TempProgramFolder home;
    QTemporaryDir runtime;
    home.writeFile(QStringLiteral("Tessaryn.ini"),
                   "[SystemInfo]\nLanguageID=2052\n[Client Config]\nDbPath=.\\DB\\notes.db\n");
    home.writeFile(QStringLiteral("DB/notes.db"), "Shopping list, not a database\n");
    ProgramRun run(home.path(), runtime.path());
    run.process().start();
    QVERIFY(run.process().waitForFinished(60000));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 1);

    const QString said = run.stderrText();
    const QString refusal = textIn(2052, "Database", "NotADatabase", {home.file(QStringLiteral("DB/notes.db"))});
    QVERIFY2(said.contains(refusal), qPrintable(said));
    const QString log = readFile(
        home.file(QStringLiteral("Debug/Debug%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    QVERIFY2(log.contains(QStringLiteral("Error=")) && log.contains(refusal), qPrintable(log));
    QCOMPARE(readFile(home.file(QStringLiteral("DB/notes.db"))), QStringLiteral("Shopping list, not a database\n"));
}

void TestStartup::encoderGetsTheIniPathAsUtf8()
{
    TempProgramFolder base;
    const QString home = base.path() + QStringLiteral("酒店 Hôtel/");
    QVERIFY(QDir().mkpath(home));
    qputenv("TESSARYN_HOME", home.toUtf8());
    QStringList paths;
    QString failure;
    QVERIFY(LoadSettingsAndInitEncoder(seamsRecording(&paths).encodeInit, &failure));
    QVERIFY(failure.isEmpty());
    QCOMPARE(paths, QStringList{home + QStringLiteral("Tessaryn.ini")});
    QVERIFY(LockSystemInfo.LSet);
}

void TestStartup::encoderFailureIsReportedNotIgnored()
{
    TempProgramFolder home;
    NoticeStandIn sink(NoticeStandIn::Standing::ForMessageBoxes);
    QStringList paths;
    QString failure;
    QVERIFY(LoadSettingsAndInitEncoder(seamsRecording(&paths, -2).encodeInit, &failure));
    QCOMPARE(paths.size(), 1);
    QCOMPARE(failure, VelLang.MakeCardText(-2));
    QVERIFY(!failure.isEmpty());
    QCOMPARE(sink.texts, QStringList{failure});
    QVERIFY(
        readFile(DebugLog.fileForDate(QDate::currentDate())).contains(QStringLiteral("Encoder set-up failed (-2)")));
}

// A settings or language file of 20 MB would hold the logon back for
// half a minute; it is named to the operator and the defaults stand in.
void TestStartup::oversizedFilesAreNamedAndNotRead()
{
    PreparedFolder prepared(1033);
    QByteArray junk("[SystemInfo]\nHotelName=Junk\n");
    junk.append(QByteArray(IniFile::kMaxBytes, 'x'));
    prepared.folder.writeFile(QStringLiteral("Tessaryn.ini"), junk);

    NoticeStandIn sink(NoticeStandIn::Standing::ForMessageBoxes);
    QStringList paths;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(LoadSettingsAndInitEncoder(seamsRecording(&paths).encodeInit));
    QVERIFY(clock.elapsed() < 5000);
    // The oversized ini is not read: the defaults apply.
    QVERIFY(LockSystemInfo.HotelName.isEmpty());
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY(sink.texts.first().contains(QDir::toNativeSeparators(ProgramFolder::iniPath())));
    QCOMPARE(QFile(ProgramFolder::iniPath()).size(), qint64(junk.size()));

    // With a sound ini, the oversized language file is named and the
    // built-in English texts apply.
    prepared.folder.writeFile(QStringLiteral("Language/ENU.ini"), junk);
    QFile::remove(ProgramFolder::iniPath());
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LanguageID"), 1033);
    QVERIFY(ini.save());
    sink.texts.clear();
    QVERIFY(LoadSettingsAndInitEncoder(seamsRecording(&paths).encodeInit));
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY(sink.texts.first().contains(QStringLiteral("ENU.ini")));
    QCOMPARE(VelLang.GetValue(TextCaption), QStringLiteral("Information"));
}

void TestStartup::tooLongIniPathIsRefused()
{
    TempProgramFolder base;
    // 40 characters of three bytes each per level: past 255 bytes at the third.
    const QString level = QString(40, QChar(0x9152)) + QLatin1Char('/');
    const QString home = base.path() + level + level + level;
    QVERIFY(QDir().mkpath(home));
    qputenv("TESSARYN_HOME", home.toUtf8());
    NoticeStandIn sink(NoticeStandIn::Standing::ForMessageBoxes);
    QStringList paths;
    QString failure;
    QVERIFY(LoadSettingsAndInitEncoder(seamsRecording(&paths).encodeInit, &failure));
    QVERIFY(paths.isEmpty());   // never handed over cut short
    QVERIFY(failure.contains(QDir::toNativeSeparators(home + QStringLiteral("Tessaryn.ini"))));
    QCOMPARE(sink.texts, QStringList{failure});
}

void TestStartup::missingDatabaseFileRefusesTheConnection()
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("Tessaryn.ini"), "[Client Config]\nDbPath=DB\\gone.db\n");
    Tdm module;
    QString reason, caption;
    // The missing file is told in the program's fixed words, in English too.
    const auto restore = qScopeGuard([language = VelLang.LanguageID()] { VelLang.SetLanguageID(language); });
    VelLang.SetLanguageID(1033);
    QVERIFY(!ConnectDatabase(module, &reason, &caption));
    QVERIFY2(reason.startsWith(QStringLiteral("文件不存在！\n")), qPrintable(reason));
    QCOMPARE(caption, QStringLiteral("提示"));
    QVERIFY(reason.contains(QStringLiteral("gone.db")));
    QVERIFY(!module.isConnected());

    // A file that is no database: refused with the engine's reason, under
    // the common caption.
    home.writeFile(QStringLiteral("DB/gone.db"), QByteArray(4096, 'x'));
    QVERIFY(!ConnectDatabase(module, &reason, &caption));
    QVERIFY2(reason.startsWith(VelText("Startup", "DatabaseNotOpened", {DbSettings::fromIni().describe()})),
             qPrintable(reason));
    QCOMPARE(caption, QString());
}

// Where the pre-upgrade copy went must outlive the box: it is written where
// errors go, though the ordinary log is off.
void TestStartup::noteOfTheStartupIsKeptInTheLog()
{
    TempProgramFolder home;
    TDebugLog::SetLogEnabled(false);
    const QString note =
        VelFormat(VelLang.GetValue(185), {home.file(QStringLiteral("Backup_Ver0003_2024-03-05-141502.db"))});
    ShowStartupMessage(note, false);
    QVERIFY(readFile(DebugLog.fileForDate(QDate::currentDate())).contains(note));
}

void TestStartup::logonInTheSettingsLanguage()
{
    PreparedFolder prepared(1033);
    Tdm module;
    QStringList iniPaths;
    WindowDriver driver;
    QString title;
    driver.atLogon = [&](QDialog *form) {
        title = form->windowTitle();
        QCOMPARE(form->findChild<QComboBox *>(QStringLiteral("SystemLogin_Code"))->currentText(),
                 QStringLiteral("SYSTEM"));
        logOn(form, InitialSystemPassword());
    };
    QVERIFY(RunStartup(module, seamsRecording(&iniPaths)));
    QCOMPARE(driver.logonsSeen, 1);
    QCOMPARE(title, QStringLiteral("System logon"));
    QVERIFY(driver.refusals.isEmpty());
    QCOMPARE(iniPaths, QStringList{ProgramFolder::iniPath()});
    QVERIFY(module.isConnected());
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("SYSTEM"));
    QCOMPARE(LockSystemInfo.GroupID, 1);
    QVERIFY(!ApplicationEndRequested());
}

void TestStartup::wrongPasswordKeepsTheLogonOpen()
{
    PreparedFolder prepared;
    Tdm module;
    QStringList iniPaths;
    WindowDriver driver;
    bool stayedOpen = false;
    driver.atLogon = [&](QDialog *form) {
        logOn(form, QStringLiteral("' or '1'='1"));
        // The refusal box has been answered; the form is still open for another try.
        stayedOpen = form->isVisible();
        form->reject();   // Esc
    };
    LockSystemInfo.MakeUser.clear();
    QVERIFY(!RunStartup(module, seamsRecording(&iniPaths)));
    QVERIFY(stayedOpen);
    // Esc only cancels the dialog (the main window's change of operator goes on).
    QVERIFY(!ApplicationEndRequested());
    QCOMPARE(driver.refusals, QStringList{VelLang.GetValue(0) + QLatin1Char('|') + VelLang.GetValue(5)});
    QCOMPARE(VelLang.GetValue(5), QStringLiteral("操作员或密码错误！"));
    QVERIFY(LockSystemInfo.MakeUser.isEmpty());
}

void TestStartup::exitAtTheLogonEndsTheProgram()
{
    PreparedFolder prepared;
    Tdm module;
    QStringList iniPaths;
    WindowDriver driver;
    driver.atLogon = [](QDialog *form) { form->findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click(); };
    QVERIFY(!RunStartup(module, seamsRecording(&iniPaths)));
    QVERIFY(ApplicationEndRequested());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
