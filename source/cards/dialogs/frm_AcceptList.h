#pragma once

#include "core/ReportTypes.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <memory>

class QStandardItemModel;

namespace Ui {
class Tfrm_AcceptList;
}

// "Accept list": the valid issued cards of the accepted types that end on
// or before the limit day, and their printed list.
class Tfrm_AcceptList : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_AcceptList(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_AcceptList() override;

    // Set by the opener before the list is shown.
    QList<int> intaAcceptCardType;   // card type codes
    QDate dtExpiryBefore;

    static void ShowList(QWidget *parent, const QSqlDatabase &db, const QList<int> &types, const QDate &expiryBefore);

    // Runs the query again; false (with the reason shown) when it failed.
    bool Refresh();
    // The cards listed, as they are printed.
    const TReportRows &rows() const { return FRows; }
    // Prints the list (a preview first, as the report type does).
    void Print();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Tfrm_AcceptList> ui;
    QSqlDatabase FDb;
    QStandardItemModel *FModel;
    TReportRows FRows;
};
