#pragma once

#include "core/ReportTypes.h"
#include "core/dialogs/TranslatedDialog.h"
#include "records/CardRecordQuery.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace Ui {
class TMC_R_From;
}

// "卡操作记录查询": the issued cards of a span of issue days, filtered by
// card type, room, guest code or card number; printed and exported. Every
// filter change lists again. As a picker a double click on a row chooses
// that row's card.
class TMC_R_From : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TMC_R_From(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TMC_R_From() override;

    static void Execute(QWidget *parent);
    // The picker: the card number of the row double-clicked; empty when the
    // window was closed any other way.
    static QString PickCardNumber(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    void setPicker(bool picker) { enSelectCardNumber = picker; }
    // The card number chosen by a double click (picker only).
    QString chosenCardNumber() const { return FChosenRom; }
    TCardRecordFilter Filter() const;
    TCardRecordModel &model() { return FModel; }

    // Lists the cards of the filters shown.
    void MakeCardRecordList();
    // The list as the printed report's rows.
    TReportRows ReportRows();

private:
    void FormCreate();
    void StaffClick();
    void UpdateEdits();
    void BrowseRoomClick();
    void PrintClick();
    void GridDoubleClick(const QModelIndex &index);

    std::unique_ptr<Ui::TMC_R_From> ui;
    QSqlDatabase FDb;
    TCardRecordModel FModel;
    QList<TCardTypeChoice> FChoices;
    bool enSelectCardNumber = false;
    QString FChosenRom;
};
