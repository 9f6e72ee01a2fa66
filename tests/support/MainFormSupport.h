#pragma once

// The main window as the tests open it: wired as the program wires it (the
// notices and changed rooms of code without a window reach it), its message
// boxes recorded instead of shown, and shown with its first room reload
// done.

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "support/LookupFixture.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <optional>

class RecordingMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    QStringList texts;
    QStringList asked;
    bool answer = true;   // to every question
    QString chosenFile;   // what the file dialog of backup and restore gives
    // Registered once made, taken away before the window goes.
    std::optional<TMainWindowWiring> wiring;

protected:
    void inform(const QString &text, const QString &, int) override { texts << text; }
    bool ask(const QString &text, const QString &, int) override
    {
        asked << text;
        return answer;
    }
    QString chooseDatabaseFile(bool, const QString &) override { return chosenFile; }
};

// The window on a connection and where that database is (its rooms are
// read on a connection of their own); the data module's when not given, as
// the window takes them; switches: the switches' timings it takes over, as
// from the program (none: its own); network: its network side (none: no
// live events, as with network locks and switches off). Null when the first
// reload does not come.
std::unique_ptr<RecordingMainForm> OpenMainWindow(const QSqlDatabase &db,
                                                  const std::optional<DbSettings> &settings = std::nullopt,
                                                  std::shared_ptr<TSwitchStateItems> switches = nullptr,
                                                  std::unique_ptr<IMainWindowNetwork> network = nullptr);
// The window on a test hotel's database.
std::unique_ptr<RecordingMainForm> OpenMainWindow(const LookupFixture &hotel,
                                                  std::unique_ptr<IMainWindowNetwork> network = nullptr);

// What the main-window tests start from: the built-in operator (group 1)
// with the English texts in the program folder home, and a new database
// (SQLite unless another engine is named) holding the small hotel of
// LookupFixture. Null, with the reason, when the texts or the database
// cannot be made.
std::unique_ptr<LookupFixture> OpenEnglishDesk(const TempProgramFolder &home, QString *error,
                                               Engine engine = Engine::Sqlite);
