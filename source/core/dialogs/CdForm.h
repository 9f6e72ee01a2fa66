#pragma once

#include "core/DbConnection.h"
#include "core/dialogs/TranslatedDialog.h"

#include <memory>

namespace Ui {
class TCdForm;
}

// The database connection dialog: the local SQLite file or the PostgreSQL
// server, its user and password. Test only tests. Save tests, then saves the
// choice (Tessaryn.ini and the secrets file together, or neither), and only
// then moves the running program to the chosen database (created and
// upgraded when needed); when the move fails, both files get their earlier
// text back, so the settings on disk and the live connection always agree.
// After a move nobody is logged on: the dialog closes, and its opener asks
// for a logon on the new database (Switched, OperatorBefore). Before the
// data module is connected (a failed start) Save just stores the choice.
class TCdForm : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TCdForm(QWidget *parent = nullptr);
    ~TCdForm() override;

    // The settings as the dialog's fields give them (the page is ConnType).
    DbSettings FormSettings() const;

    // Save moved the program to the chosen database, where nobody is logged
    // on yet; OperatorBefore: who was logged on before (the name the logon
    // offers).
    bool Switched() const { return FSwitched; }
    const QString &OperatorBefore() const { return FOperatorBefore; }

    // A named text of the dialog's section ([CdForm] of the language file).
    static QString Text(const char *key, const QVariantList &args = {});

protected:
    // Asks a yes/no question (default No); tests answer it instead.
    bool ask(const QString &question, int noticeFlags, const QString &caption) override;

private:
    void LoadConnSettings();
    bool TestConnection();
    void BrowseClick();
    void TestClick();
    void SaveClick();

    std::unique_ptr<Ui::TCdForm> ui;
    bool FSwitched = false;
    QString FOperatorBefore;
};
