#include "app/ProgramRun.h"

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "cards/EncoderLibrary.h"
#include "cards/HandheldDevices.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "core/SharedProcs.h"
#include "core/SingleInstance.h"
#include "core/TextNumbers.h"
#include "core/dialogs/ApplicationEvents.h"
#include "core/dialogs/CdForm.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/dialogs/PictureFiles.h"
#include "core/dialogs/SingleInstanceNotice.h"
#include "core/dialogs/StartupSequence.h"
#include "frontdesk/RoomSwitch.h"
#include "network/dialogs/NetworkStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace {

void stepDone(const TProgramRunOptions &options, const QString &step)
{
    if (options.stepDone)
        options.stepDone(step);
}

bool hasWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// A second copy ends at once; a lock file that cannot be used is no reason
// to refuse the one copy that runs.
bool keepSingleInstance(SingleInstance &guard)
{
    switch (guard.acquire()) {
    case SingleInstance::Result::Acquired: return true;
    case SingleInstance::Result::HeldElsewhere:
        if (hasWidgets())
            ShowAlreadyRunning();
        else
            std::fprintf(stderr, "%s\n", qPrintable(VelText("Startup", "AlreadyRunning")));
        return false;
    case SingleInstance::Result::Failed:
        DebugLog.SaveError(QStringLiteral("The single-instance lock cannot be used: ") + guard.errorString());
        return true;
    }
    return true;
}

// The pictures that ship with the program go into the program folder when
// missing; a picture that cannot be drawn is no reason to stop.
void loadApplicationIcon()
{
    QString error;
    if (!PictureFiles::InstallDefaultPictures(&error))
        DebugLog.SaveError(QStringLiteral("Pictures not installed: ") + error);
    QApplication::setWindowIcon(PictureFiles::ProgramIcon());
}

// What ships with the program and what an older installation kept in the
// ini file; a failure here leaves the built-in texts and defaults in use.
void installDefaultsAndMoveSecrets()
{
    QString error;
    if (!LanguageFiles::InstallDefaultFiles(&error))
        ShowStartupMessage(VelText("Startup", "DefaultsNotInstalled", {error}));
    Secrets::tightenFileMode();
    if (!Secrets::migrateFromIni(&error))
        ShowStartupMessage(VelText("Startup", "SecretsNotMoved", {error}));
}

// The language of the settings for the texts of the start-up (the settings
// are read again, whole, once the defaults and secrets are in place).
void useSettingsLanguage()
{
    LoadSettings();
    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    LoadQtTranslations(LockSystemInfo.LanguageID);
}

// The lock server started later reads the same token; an installation
// without one gets a random one now.
void ensureLockServerToken()
{
    QString error;
    if (Secrets::ensureLockServerToken(&error))
        return;
    bool found = false;
    const QString text = VelLang.ReadString(QStringLiteral("Secrets"), QStringLiteral("TokenNotSaved"), &found);
    ShowStartupMessage(VelFormat(found && !text.isEmpty()
                                     ? text
                                     : QStringLiteral("The access token of the lock server could not be saved "
                                                      "in Tessaryn.secrets: %s"),
                                 {error}));
}

// Creates the database when it is missing and brings it to the current
// version. False (after telling why) when the program cannot go on.
bool prepareDatabase()
{
    const DbSettings settings = DbSettings::fromIni();
    const DbCreateResult created = CreateLockDatabase(settings);
    if (!created.ok()) {
        ShowStartupMessage(created.message, true, created.caption);
        // The operator can correct the server settings for the next start.
        if (created.failure == DbCreateResult::ServerUnreachable && CanShowMessageBoxes()) {
            TCdForm form;
            form.exec();
        }
        return false;
    }
    // A restore the last run did not end was finished or undone: the
    // operator learns which before anything else.
    if (!created.notice.isEmpty())
        ShowStartupMessage(created.notice, false);
    const DbUpgradeResult upgraded = CheckDatabaseVersion(settings, &AskStartupQuestion);
    if (!upgraded.ok) {
        ShowStartupMessage(upgraded.message);
        return false;
    }
    if (upgraded.upgraded())
        ShowStartupMessage((upgraded.upgradedWithoutBackup ? upgraded.message
                                                           : VelFormat(VelLang.GetValue(185), {upgraded.backupPath}))
                               + u'\n' + VelLang.GetValue(186),
                           false);
    return true;
}

// The main window and the command thread with its network side
// (TWiredMainWindow), which go and come back together: a new language or
// another database makes them again, and a restore replaces the database
// file while neither runs.
class TProgramWindow : public QObject {
public:
    TProgramWindow(Tdm &dataModule, quint16 eventPort) : FDm(dataModule), FEventPort(eventPort) {}
    ~TProgramWindow() override { close(); }

    void open()
    {
        FWindow = std::make_unique<TWiredMainWindow>(FSwitches, FEventPort);
        FWindow->window().show();
    }

    void rebuildLater()
    {
        whenNoDialogIsOpen([this] {
            close();
            open();
        });
    }

    void restoreLater(const QString &chosen)
    {
        whenNoDialogIsOpen([this, chosen] { restore(chosen); });
    }

private:
    // The window that asks for it is still running, perhaps under a dialog
    // of its own: the work waits until that has closed.
    void whenNoDialogIsOpen(const std::function<void()> &work)
    {
        QTimer::singleShot(QApplication::activeModalWidget() ? 200 : 0, this, [this, work] {
            if (QApplication::activeModalWidget())
                whenNoDialogIsOpen(work);
            else
                work();
        });
    }

    void close() { FWindow.reset(); }

    void restore(const QString &chosen)
    {
        close();
        const DatabaseBackup::RestoreOutcome outcome = DatabaseBackup::restoreDatabase(FDm, chosen);
        QString message = outcome.restored ? VelLang.GetValue(TextRestored) + u'\n'
                                                 + VelText("MainForm", "RestoreKept", {outcome.keptAs})
                                           : VelLang.GetValue(TextRestoreFailed) + u'\n' + outcome.error;
        if (outcome.operatorKept) {
            open();
            InformBox(&FWindow->window(), message, NoticeInformation, VelLang.GetValue(TextCaption));
            return;
        }
        // Said before the window opens, which then asks for a logon.
        message += u'\n' + VelText("MainForm", "RestoreOperatorGone", {outcome.operatorId});
        InformBox(nullptr, message, NoticeWarning, VelLang.GetValue(TextCaption));
        open();
    }

    Tdm &FDm;
    const quint16 FEventPort;
    std::unique_ptr<TWiredMainWindow> FWindow;
    // The switches' timings outlive every main window of the run.
    const std::shared_ptr<TSwitchStateItems> FSwitches = std::make_shared<TSwitchStateItems>();
};

}

int RunProgram(const TProgramRunOptions &options)
{
    useSettingsLanguage();
    SingleInstance guard;
    if (!keepSingleInstance(guard))
        return 1;
    if (hasWidgets()) {
        // Notices show as message boxes until the main window takes them
        // (in the debug log where nobody could close a box).
        WireNotices();
        loadApplicationIcon();
    }
    installDefaultsAndMoveSecrets();
    useSettingsLanguage();
    ensureLockServerToken();
    stepDone(options, QStringLiteral("settings and program files"));

    Tdm dataModule;
    if (!prepareDatabase())
        return 1;
    stepDone(options, QStringLiteral("database prepared"));
    if (!hasWidgets()) {
        std::fprintf(stderr, "hotellock: %s\n", qPrintable(VelText("Startup", "ReadyNeedsScreen")));
        return 1;
    }

    TStartupSeams seams;
    seams.encodeInit = [](const QString &iniPath) { return Encoder().EncodeInit(iniPath); };
    // Network mode: the local lock server and the remote data module (dmrmt).
    // The server this program starts ends with it, after the module and the
    // window that call it are gone.
    TLocalServerProcess localServer;
    std::unique_ptr<Tdmrmt> remoteModule;
    seams.startNetworkMode = [&remoteModule, &localServer, &options] {
        if (options.lockServerPort != 0)
            LockSystemInfo.RmtPort = options.lockServerPort;
        remoteModule = StartNetworkMode(localServer);
        stepDone(options, QStringLiteral("lock server connected"));
    };
    if (!RunStartup(dataModule, seams)) {
        RequestApplicationEnd();
        return 0;
    }
    // An end asked for before the event loop runs ends the program here,
    // never after a main window has been made.
    if (ApplicationEndRequested())
        return 0;
    stepDone(options, QStringLiteral("logged on"));

    // The handheld devices: the settings dialog's device buttons, the main
    // window's status bar and the meal-terminal dialog reach them.
    InstallHandheldDevices();
    TProgramWindow program(dataModule, options.eventPort);
    TProgramActions actions;
    actions.restoreDatabase = [&program](const QString &chosen) { program.restoreLater(chosen); };
    actions.rebuildWindow = [&program] { program.rebuildLater(); };
    WireWindows(dataModule, actions);
    program.open();
    stepDone(options, QStringLiteral("main window open"));
    return QApplication::exec();
}
