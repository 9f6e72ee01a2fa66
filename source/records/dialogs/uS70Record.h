#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/S70Records.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TfmS70Record;
}

// The door records of S70 staff cards: reads a card on the encoder and lists
// its records (storing the new ones), searches, prints, exports and deletes
// the stored records listed. Thin over S70RecordService.
class TfmS70Record : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TfmS70Record(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TfmS70Record() override;

    // Opens the window when the operator has the right to the card records.
    static void Execute(QWidget *parent = nullptr);

    int ReadCard();
    void Search();
    // Asks, then deletes the stored records listed; how many went.
    int ClearListed();

private:
    void showRows(const QList<TS70RecordRow> &rows);
    void addRow(const TS70RecordRow &row);
    void updateFilters();
    void StaffClick();
    void PrintClick();

    std::unique_ptr<Ui::TfmS70Record> ui;
    QSqlDatabase FDb;
    QString FCardNo;
    QList<TS70RecordRow> FRows;   // what the list shows
};
