#pragma once

// The main window as the tests open it: its message boxes recorded instead
// of shown, and shown with its first room reload done.

#include "frontdesk/dialogs/MainForm.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>

class RecordingMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    QStringList texts;

protected:
    void inform(const QString &text, const QString &, int) override { texts << text; }
};

// Null when the first reload does not come.
inline std::unique_ptr<RecordingMainForm> OpenMainWindow(const QSqlDatabase &db)
{
    auto form = std::make_unique<RecordingMainForm>(nullptr, db);
    form->InitializeItem();
    QSignalSpy reloaded(form.get(), &TMainForm::roomsReloaded);
    form->show();
    if (!reloaded.wait())
        return nullptr;
    return form;
}
