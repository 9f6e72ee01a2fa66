/*
 * Lists the issued cards that CardRenewalService::AcceptList returns for the opener's card types
 * and limit day, and prints them. Each showing of the dialog runs the query again, and the rows
 * kept in FRows feed both the grid model and the print, so the printed list is always the one last
 * read.
 */
#include "cards/dialogs/frm_AcceptList.h"
#include "ui_frm_AcceptList.h"

#include "cards/CardRenewal.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/dialogs/Print.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

// The columns the list shows and prints, titled as the printed card list is.
const QStringList ShownColumns{"C_Title",  "Rom",       "Holder",    "MakeUser", "Room",
                               "room_str", "InputTime", "StartTime", "EndTime",  "Explain"};

}

Tfrm_AcceptList::Tfrm_AcceptList(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_AcceptList), FDb(ProgramConnection(db)),
      FModel(new QStandardItemModel(this))
{
    ui->setupUi(this);
    ui->DBGrid1->setModel(FModel);
    connect(ui->Button1, &QPushButton::clicked, this, &Tfrm_AcceptList::Print);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_AcceptList::~Tfrm_AcceptList() = default;

void Tfrm_AcceptList::ShowList(QWidget *parent, const QSqlDatabase &db, const QList<int> &types,
                               const QDate &expiryBefore)
{
    // The two fields are set before exec because showEvent, raised inside exec, runs the query
    // with them.
    Tfrm_AcceptList list(parent, db);
    list.intaAcceptCardType = types;
    list.dtExpiryBefore = expiryBefore;
    list.exec();
}

void Tfrm_AcceptList::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    Refresh();
}

bool Tfrm_AcceptList::Refresh()
{
    try {
        // On a database error FRows is not assigned and the model is not cleared, so the grid and
        // the print keep what the previous read gave them.
        FRows = CardRenewalService::AcceptList(FDb, intaAcceptCardType, dtExpiryBefore);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return false;
    }
    const QStringList titles = VelLang.CardSearchPrint();
    FModel->clear();
    FModel->setColumnCount(int(ShownColumns.size()));
    for (qsizetype column = 0; column < ShownColumns.size(); ++column)
        FModel->setHeaderData(int(column), Qt::Horizontal, titles.value(column, ShownColumns[column]));
    for (int row = 0; row < FRows.rowCount(); ++row) {
        QList<QStandardItem *> items;
        for (const QString &field : ShownColumns)
            items << new QStandardItem(FRows.text(row, field));
        FModel->appendRow(items);
    }
    ui->DBGrid1->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    return true;
}

void Tfrm_AcceptList::Print()
{
    TPrint print;
    print.setRecordset(FRows);
    print.setPrintType(ptMakeCard);
    print.setParentWidget(this);
    print.Print();
}
