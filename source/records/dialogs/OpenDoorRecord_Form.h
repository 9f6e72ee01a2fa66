#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

class QStandardItemModel;
class TTavik;
struct TMatchedDoorRecord;

namespace Ui {
class TOpenDoorRecord_Form;
}

// "Pickup open record": door records from a data card on the encoder or
// from the lock programmer, stored once each and listed with the issued
// card that opened each door. Also empties the stored records, erases a
// lock's record memory (asking first, offering to keep the records), prints
// and exports the list.
class TOpenDoorRecord_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // programmer: the lock programmer (none: only data cards); db: the
    // connection (the data module's when invalid).
    explicit TOpenDoorRecord_Form(TTavik *programmer, QWidget *parent = nullptr,
                                  const QSqlDatabase &db = QSqlDatabase());
    ~TOpenDoorRecord_Form() override;

    static void Execute(QWidget *parent);
    static QString Text(const char *key, const QVariantList &args = {});

    QString statusText() const;

    void ReadClick();
    void SearchClick();
    void ClearClick();
    void EraseClick();

private:
    void readFromHandheld();
    void readFromDataCard();
    // Collects the programmer's records in a worker; false when it failed (shown).
    bool collect(QList<struct TDoorRecord> &records);
    bool store(const QList<TDoorRecord> &records);
    void eraseHandheld(int locks);
    void eraseLock();
    void showRows(const QList<TMatchedDoorRecord> &rows);
    void PrintClick();
    void ExportClick();
    bool handheldPresent() const;

    std::unique_ptr<Ui::TOpenDoorRecord_Form> ui;
    TTavik *FProgrammer;
    QSqlDatabase FDb;
    QStandardItemModel *FRows = nullptr;
    QString FStored;   // what the last read stored, kept in the status line
};
