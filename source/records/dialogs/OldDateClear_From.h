#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/OldDataClearing.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TOldDateClear_From;
}

// "数据清理": deletes closed stays, cancelled issued cards and door records
// up to a day, after showing how many rows would go. Only the administrator
// group may open it or clear.
class TOldDateClear_From : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TOldDateClear_From(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TOldDateClear_From() override;

    // Opens the dialog when the logged-on operator may clear data.
    static void Execute(QWidget *parent);

    TOldDataChoice Choice() const;
    // Asks with the counts, then clears; the outcome is told.
    void ClearClick();

private:
    std::unique_ptr<Ui::TOldDateClear_From> ui;
    QSqlDatabase FDb;
};
