#include "CdForm.h"
#include "DataModule.h"
#include "DebugLog.h"
#include "Language.h"
#include "LockSystemInfo.h"
#include "ProgramFolder.h"
#include "Secrets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

// Without a screen (no display on Linux) the database is still prepared, and
// every message goes to stderr only.
bool screenAvailable()
{
#if defined(Q_OS_LINUX)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    if (screenAvailable())
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

// A box only where someone can close it: a real screen, not the offscreen
// and minimal platforms.
bool canShowBoxes()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void tell(QMessageBox::Icon icon, const QString &text, const QString &caption = QStringLiteral("Info"))
{
    std::fprintf(stderr, "hotellock: %s\n", qPrintable(text));
    if (canShowBoxes()) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok);
        box.exec();
    }
}

void fail(const QString &text)
{
    DebugLog.SaveError(text);
    tell(QMessageBox::Critical, text);
}

// The database as far as the start-up goes before the logon: created when
// missing, raised to the current version, connected.
bool prepareAndConnect(Tdm &module)
{
    const DbSettings settings = DbSettings::fromIni();
    const DbCreateResult created = CreateLockDatabase(settings);
    if (!created.ok()) {
        fail(created.message);
        // The operator can correct the server settings for the next start.
        if (created.failure == DbCreateResult::ServerUnreachable && canShowBoxes()) {
            TCdForm form;
            form.exec();
        }
        return false;
    }
    const DbUpgradeResult upgraded = CheckDatabaseVersion(settings);
    if (!upgraded.ok) {
        fail(upgraded.message);
        return false;
    }
    if (upgraded.upgraded()) {
        // Language texts 185 (where the backup is) and 186 (upgraded).
        const QString text = QString(VelLang.GetValue(185)).replace(QStringLiteral("%s"), upgraded.backupPath)
            + u'\n' + VelLang.GetValue(186);
        tell(QMessageBox::Information, text, VelLang.GetValue(0));
    }

    QString error;
    if (!module.ConnectDatabase(settings, &error)) {
        fail(QStringLiteral("The database cannot be opened:\n") + error);
        return false;
    }
    return true;
}

}

int main(int argc, char *argv[])
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Hotel lock system"));

    QString error;
    if (!Secrets::migrateFromIni(&error))
        fail(QStringLiteral("The secrets could not be moved out of Tessaryn.ini: ") + error);

    LoadSettings();
    VelLang.SetLanguageID(LockSystemInfo.LanguageID);

    Tdm module;
    if (!prepareAndConnect(module))
        return 1;
    // The logon and the main window follow here.
    return 0;
}
