/*
 * Dialog listing issued cards by card type, issue-day range, staff flag, and an optional room,
 * guest code and card number. Filter reads the controls into a TCardRecordFilter, and
 * MakeCardRecordList runs it on the model. Every filter change lists again at once. In picker mode
 * a double click records the row's card and accepts the dialog, which PickCardNumber turns into
 * its result. Printing first fetches every row from the model.
 */
#include "records/dialogs/MC_R_From.h"
#include "ui_MC_R_From.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/DbError.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/Print.h"
#include "cards/dialogs/SharedWindows.h"
#include "records/dialogs/RecordWindows.h"

#include <QRegularExpressionValidator>

using namespace Db::Tables;

namespace {

// The columns the grid shows, in order; the rest of the row stays hidden.
constexpr int ShownColumns = 10;

}

TMC_R_From::TMC_R_From(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TMC_R_From), FDb(ProgramConnection(db)), FModel(this)
{
    ui->setupUi(this);
    ui->DBGrid1->setModel(&FModel);
    ui->Edit_Room->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), ui->Edit_Room));
    // The browse button is hidden, not just disabled, when no room picker is registered.
    ui->BitBtn_BrowseRoom->setVisible(bool(SharedWindows().pickRoom));
    // FormCreate runs before the signals are connected, so setting the dates and filling the type
    // list trigger only its own single listing.
    FormCreate();
    ShowListPosition(ui->DBGrid1, ui->StatusBar1);

    auto list = [this] { MakeCardRecordList(); };
    connect(ui->CardType_CB, &QComboBox::currentIndexChanged, this, list);
    connect(ui->DateStart_Dtp, &QDateEdit::dateChanged, this, list);
    connect(ui->DateEnd_Dtp, &QDateEdit::dateChanged, this, list);
    connect(ui->CheckBox_Staff, &QCheckBox::clicked, this, &TMC_R_From::StaffClick);
    // Each box first enables or disables its edit, then lists again.
    for (QCheckBox *box : {ui->CheckBox_Room, ui->CheckBox_Passport, ui->CheckBox_CardNo})
        connect(box, &QCheckBox::clicked, this, [this] {
            UpdateEdits();
            MakeCardRecordList();
        });
    for (QLineEdit *edit : {ui->Edit_Room, ui->Edit_Passport, ui->Edit_CardNo})
        connect(edit, &QLineEdit::textChanged, this, list);
    connect(ui->BitBtn_BrowseRoom, &QPushButton::clicked, this, &TMC_R_From::BrowseRoomClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TMC_R_From::PrintClick);
    connect(ui->BtnExportToExcel, &QPushButton::clicked, this, [this] { ExportGridToExcelFile(ui->DBGrid1); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, &TMC_R_From::GridDoubleClick);
    applyLanguage();
}

TMC_R_From::~TMC_R_From() = default;

void TMC_R_From::Execute(QWidget *parent)
{
    TMC_R_From form(parent);
    form.exec();
}

QString TMC_R_From::PickCardNumber(QWidget *parent, const QSqlDatabase &db)
{
    TMC_R_From form(parent, db);
    form.setPicker(true);
    // Any other way of closing returns an empty string.
    return form.exec() == QDialog::Accepted ? form.chosenCardNumber() : QString();
}

void TMC_R_From::FormCreate()
{
    const QDate today = QDate::currentDate();
    ui->DateStart_Dtp->setDate(today);
    ui->DateEnd_Dtp->setDate(today);
    // On failure the choices stay empty and the type list gets no items.
    try {
        FChoices = CardRecordQuery::CardTypeChoices(FDb);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Issued-card query: ") + e.message());
        inform(e.message(), NoticeError);
    }
    for (const TCardTypeChoice &choice : std::as_const(FChoices))
        ui->CardType_CB->addItem(choice.title);
    // Selects the last type choice; with no items the index is -1.
    ui->CardType_CB->setCurrentIndex(ui->CardType_CB->count() - 1);
    UpdateEdits();
    MakeCardRecordList();
}

TCardRecordFilter TMC_R_From::Filter() const
{
    TCardRecordFilter filter;
    filter.from = ui->DateStart_Dtp->date();
    filter.to = ui->DateEnd_Dtp->date();
    // QList::value gives a default-constructed choice for an index out of range, such as -1 from
    // an empty list.
    filter.type = FChoices.value(ui->CardType_CB->currentIndex());
    filter.staffOnly = ui->CheckBox_Staff->isChecked();
    // Room, guest code and card number are passed only while their box is checked; otherwise those
    // filter fields keep their defaults.
    if (ui->CheckBox_Room->isChecked())
        filter.room = ui->Edit_Room->text();
    if (ui->CheckBox_Passport->isChecked())
        filter.guestCode = ui->Edit_Passport->text();
    if (ui->CheckBox_CardNo->isChecked())
        filter.cardNo = ui->Edit_CardNo->text();
    return filter;
}

void TMC_R_From::MakeCardRecordList()
{
    try {
        FModel.setFilter(FDb, Filter());
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Issued-card query: ") + e.message());
        inform(e.message(), NoticeError);
    }
    // A new list gives the header new sections.
    for (int c = ShownColumns; c < FModel.columnCount(); ++c)
        ui->DBGrid1->setColumnHidden(c, true);
    // Dates and titles whole, so every column fits the window.
    ui->DBGrid1->resizeColumnsToContents();
}

// Staff cards are every type but guest cards: the type choice steps aside.
void TMC_R_From::StaffClick()
{
    // Blocks the type list's signals so that resetting its index does not list once more before
    // the explicit call below.
    const QSignalBlocker quiet(ui->CardType_CB);
    // While only staff cards are wanted, the type reverts to the last choice and the list is
    // disabled.
    ui->CardType_CB->setCurrentIndex(ui->CardType_CB->count() - 1);
    ui->CardType_CB->setEnabled(!ui->CheckBox_Staff->isChecked());
    MakeCardRecordList();
}

void TMC_R_From::UpdateEdits()
{
    ui->Edit_Room->setEnabled(ui->CheckBox_Room->isChecked());
    ui->BitBtn_BrowseRoom->setEnabled(ui->CheckBox_Room->isChecked());
    ui->Edit_Passport->setEnabled(ui->CheckBox_Passport->isChecked());
    ui->Edit_CardNo->setEnabled(ui->CheckBox_CardNo->isChecked());
}

void TMC_R_From::BrowseRoomClick()
{
    if (const int room = SharedWindows().pickRoom(this, FDb); room > 0)
        ui->Edit_Room->setText(QString::number(room));
}

TReportRows TMC_R_From::ReportRows()
{
    // The model may hold only the rows fetched so far; fetching all of them makes rowCount cover
    // the whole list.
    while (FModel.canFetchMore())
        FModel.fetchMore();
    // The model's first ten columns are read by position under these names, so the statement must
    // keep this column order.
    const QStringList fields{QStringLiteral("C_Title"),   QStringLiteral("Rom"),       QStringLiteral("Holder"),
                             QStringLiteral("MakeUser"),  QStringLiteral("room"),      QStringLiteral("room_str"),
                             QStringLiteral("InputTime"), QStringLiteral("StartTime"), QStringLiteral("EndTime"),
                             QStringLiteral("Explain")};
    QList<QVariantList> rows;
    for (int r = 0; r < FModel.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < fields.size(); ++c)
            row << (c == 0 ? FModel.index(r, 0).data() : FModel.index(r, c).data(Qt::EditRole));
        rows << row;
    }
    return TReportRows(fields, rows);
}

void TMC_R_From::PrintClick()
{
    TPrint print;
    print.setParentWidget(this);
    print.setPrintType(ptMakeCard);
    print.setRecordset(ReportRows());
    print.Print();
}

void TMC_R_From::GridDoubleClick(const QModelIndex &index)
{
    // Double clicks do nothing unless enSelectCardNumber is set.
    if (!enSelectCardNumber || !index.isValid())
        return;
    // accept ends exec with Accepted, the only case in which PickCardNumber returns
    // chosenCardNumber.
    FChosenRom = FModel.rom(index.row());
    accept();
}
