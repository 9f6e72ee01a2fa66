#include "core/dialogs/StartupSequence.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SharedProcs.h"
#include "core/dialogs/LogonForm.h"
#include "core/dialogs/WelcomeForm.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

bool CanShowMessageBoxes()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowStartupMessage(const QString &text, bool isError)
{
    // Notes too (where the pre-upgrade copy went) are kept where errors go:
    // the ordinary log is off unless switched on.
    DebugLog.SaveError(text);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (!CanShowMessageBoxes())
        return;
    QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::Information, VelLang.GetValue(0), text,
                    QMessageBox::Ok);
    box.exec();
}

bool AskStartupQuestion(const QString &question)
{
    if (!CanShowMessageBoxes()) {
        DebugLog.SaveError(question);
        std::fprintf(stderr, "%s\n", qPrintable(question));
        return false;
    }
    QMessageBox box(QMessageBox::Question, VelLang.GetValue(0), question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool RunStartup(Tdm &dataModule, const TStartupSeams &seams)
{
    if (!LoadSettingsAndInitEncoder(seams.encodeInit))
        return false;

    QString reason;
    if (!ConnectDatabase(dataModule, &reason)) {
        ShowStartupMessage(reason);
        return false;
    }

    if (IsNetworkEnabled() && seams.startNetworkMode)
        seams.startNetworkMode();
    if (ApplicationEndRequested())
        return false;

    {
        TWelcomeForm welcome(IsNetworkEnabled());
        welcome.exec();
    }
    if (ApplicationEndRequested())
        return false;

    TLogonForm logon(dataModule.conn());
    // Translating the form ends the program when no language file exists.
    if (ApplicationEndRequested())
        return false;
    return logon.exec() == QDialog::Accepted && !ApplicationEndRequested();
}
