#pragma once

#include "core/NoticeSink.h"

#include <QDialog>
#include <QString>

// What every window shares: it takes the language of the settings
// (LanguageID), translates itself from its section of the language file
// (once the settings are loaded), keeps its columns as wide as their titles
// (KeepColumnTitlesWhole), closes on Esc, and offers the hidden
// Ctrl+Alt+F12 export of its texts into the language file as a template,
// guarded by the access code of [SystemInfo] TemplateExportCode. While it is
// open, a switch of language (QEvent::LanguageChange) translates it again.
//
// Call InstallDialogLanguage() at the end of the window's constructor, after
// its widgets exist; or derive from TranslatedDialog and call applyLanguage().
// A dialog closes on Esc by itself; another window gets an Esc shortcut
// unless escape is No (the main window).
enum class EscapeCloses { No, Yes };
// Own: the window offers the export itself, on its own terms.
enum class ExportChord { CodeGuarded, Own };
void InstallDialogLanguage(QWidget *window, EscapeCloses escape = EscapeCloses::Yes,
                           ExportChord chord = ExportChord::CodeGuarded);

// The chord's dialogue: a confirmation, then the access code; with the right
// code the window's texts are written into the language file.
bool RunTemplateExport(QWidget *window);

// True when typed is the access code exactly.
bool TemplateExportCodeAccepted(const QString &typed);

class TranslatedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TranslatedDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // The window's own notices and questions, public so that a service
    // working for the window can be bound to them (CardPromptsOf).
    // Shows a text to the operator in a box owned by the dialog (caption:
    // message 0 unless given); tests record the texts instead.
    virtual void inform(const QString &text, int noticeFlags = NoticeWarning, const QString &caption = {});
    // Asks a question (caption: message 0 unless given) with OK and Cancel,
    // or Yes and No when noticeFlags has NoticeYesNo; true for OK or Yes.
    // Tests answer it instead.
    virtual bool ask(const QString &text, int noticeFlags = NoticeQuestion, const QString &caption = {});

protected:
    // Call at the end of the derived constructor.
    void applyLanguage() { InstallDialogLanguage(this); }
};
