/*
 * Gives windows their translated texts once, keeps them in step with later language switches and
 * adds the shortcuts the program's windows share. InstallDialogLanguage marks a window with a
 * property so later calls on it do nothing, sets the language, translates the window when a
 * language set is loaded, and attaches a LanguageFollower filter and shortcuts that are children
 * of the window, so they go away with it.
 */
#include "core/dialogs/TranslatedDialog.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/ColumnTitleWidths.h"
#include "core/dialogs/LanguageForms.h"
#include "core/dialogs/MessageBoxes.h"

#include <QEvent>
#include <QInputDialog>
#include <QPointer>
#include <QShortcut>

namespace {
const char *const kInstalledProperty = "_dialogLanguageInstalled";

QString text(const char *key) { return VelText("TemplateExport", key); }

// A switch of language while the window is open: it takes the texts of the
// new language at once instead of at its next opening.
class LanguageFollower : public QObject {
public:
    explicit LanguageFollower(QWidget *window) : QObject(window), FWindow(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a language change of the watched window acts; returning false lets every event
        // still reach the window.
        if (watched == FWindow && event->type() == QEvent::LanguageChange && LockSystemInfo.LSet) {
            VelLang.SetLanguageID(LockSystemInfo.LanguageID);
            SetForm(FWindow);
        }
        return false;
    }

private:
    QWidget *FWindow;
};
}

TranslatedDialog::TranslatedDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TranslatedDialog::inform(const QString &text, int noticeFlags, const QString &caption)
{
    InformBox(this, text, noticeFlags, caption);
}

bool TranslatedDialog::ask(const QString &text, int noticeFlags, const QString &caption)
{
    return AskBox(this, text, noticeFlags, caption);
}

bool TemplateExportCodeAccepted(const QString &typed) { return typed == ReadTemplateExportCode(); }

bool RunTemplateExport(QWidget *window)
{
    // The guard notices the window being deleted while the modal boxes run their event loops; the
    // code is checked only if the window still exists.
    QPointer<QWidget> guard(window);
    // The box's text is a decoy: only who knows the code goes on.
    if (!AskBox(window, text("FileMissing"), NoticeWarning, text("FileMissingCaption")))
        return false;
    bool ok = false;
    const QString typed =
        QInputDialog::getText(window, text("CodeCaption"), text("CodePrompt"), QLineEdit::Normal, QString(), &ok);
    if (!ok || !guard || !TemplateExportCodeAccepted(typed))
        return false;
    QString error;
    if (!LoadForm(window, &error)) {
        InformBox(window, error);
        return false;
    }
    return true;
}

void InstallDialogLanguage(QWidget *window, EscapeCloses escape, ExportChord chord)
{
    // A null window, or one already installed, returns at once, so filters and shortcuts are never
    // added twice.
    if (!window || window->property(kInstalledProperty).toBool())
        return;
    window->setProperty(kInstalledProperty, true);

    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    if (LockSystemInfo.LSet)
        SetForm(window);
    KeepColumnTitlesWhole(window);
    window->installEventFilter(new LanguageFollower(window));

    if (chord == ExportChord::CodeGuarded) {
        // Ctrl+Alt+F12 fires from anywhere in the window, whichever child has the focus; its
        // result is not used.
        auto *exportChord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), window);
        exportChord->setContext(Qt::WindowShortcut);
        QObject::connect(exportChord, &QShortcut::activated, window, [window] { RunTemplateExport(window); });
    }

    // A dialog closes on Esc by itself; other windows get the same unless told otherwise.
    if (escape == EscapeCloses::Yes && !qobject_cast<QDialog *>(window)) {
        auto *escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        escapeKey->setContext(Qt::WindowShortcut);
        QObject::connect(escapeKey, &QShortcut::activated, window, &QWidget::close);
    }
}
