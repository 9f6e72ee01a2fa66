/*
 * Runs the logon start-up steps in a fixed order and reports start-up messages and questions in
 * ways that still work without a screen. After the database connection, each step is followed by a
 * check of ApplicationEndRequested so any of them can end the start-up, and every text goes to the
 * error log and stderr before any box is shown.
 */
#include "core/dialogs/StartupSequence.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/SharedProcs.h"
#include "core/dialogs/LogonForm.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/dialogs/WelcomeForm.h"

#include <cstdio>

void ShowStartupMessage(const QString &text, bool isError, const QString &caption)
{
    // Notes too (where the pre-upgrade copy went) are kept where errors go:
    // the ordinary log is off unless switched on.
    DebugLog.SaveError(text);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (!CanShowMessageBoxes())
        return;
    InformBox(nullptr, text, isError ? NoticeError : NoticeInformation, caption);
}

bool AskStartupQuestion(const QString &question)
{
    if (!CanShowMessageBoxes()) {
        DebugLog.SaveError(question);
        std::fprintf(stderr, "%s\n", qPrintable(question));
        // Without a screen the answer is No, so the start-up does not wait for an answer nobody
        // can give.
        return false;
    }
    return AskBox(nullptr, question, NoticeQuestion | NoticeYesNo, {}, QMessageBox::No);
}

bool RunStartup(Tdm &dataModule, const TStartupSeams &seams)
{
    if (!LoadSettingsAndInitEncoder(seams.encodeInit))
        return false;

    QString reason, caption;
    if (!ConnectDatabase(dataModule, &reason, &caption)) {
        ShowStartupMessage(reason, true, caption);
        return false;
    }

    if (IsNetworkEnabled() && seams.startNetworkMode)
        seams.startNetworkMode();
    if (ApplicationEndRequested())
        return false;

    {
        // The welcome form lives in its own scope so it is gone before the logon form is built.
        TWelcomeForm welcome(IsNetworkEnabled());
        welcome.exec();
    }
    if (ApplicationEndRequested())
        return false;

    TLogonForm logon(dataModule.conn());
    // Translating the form ends the program when no language file exists.
    if (ApplicationEndRequested())
        return false;
    // An end requested while the logon form was open also gives false, even when the form was
    // accepted.
    return logon.exec() == QDialog::Accepted && !ApplicationEndRequested();
}
