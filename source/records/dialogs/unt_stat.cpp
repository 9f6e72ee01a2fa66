/*
 * Shows occupancy statistics. One chart compares total and occupied rooms per room type now; a
 * period query charts the count per room type with percent marks above the bars and fills a
 * room-type grid. Choosing a room-type row loads its guests, and choosing a row of the holder
 * ranking loads that holder's stays. FPeriod holds the period rows, so a room-type grid row
 * indexes it directly, and each detail grid is cleared when its master reloads. Charts are printed
 * by rendering their view; the ranking is printed as master and detail through TPrint.
 */
#include "records/dialogs/unt_stat.h"
#include "ui_unt_stat.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"
#include "core/dialogs/Print.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QGraphicsSimpleTextItem>
#include <QChart>
#include <QChartView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardItemModel>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

// Creates a chart view that fills host through a margin-free layout, parented to host.
QChartView *chartIn(QWidget *host)
{
    auto *view = new QChartView(new QChart, host);
    view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

// Replaces the chart's bars: one set per entry of `sets`, labelled by
// category, under a title of the given lines. (A chart shows its title as
// rich text, where a plain line break is a blank and blanks run together:
// the lines are broken, their blanks kept and their text escaped, as rich
// text.)
void showBars(QChart *chart, const QStringList &titleLines, const QStringList &categories, const QList<QBarSet *> &sets,
              const QString &labelFormat)
{
    QStringList lines;
    for (const QString &line : titleLines)
        lines << line.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;"));
    const QString title = lines.join(QStringLiteral("<br>"));
    // Every earlier series and axis goes before the new ones are added, so repeated queries do not
    // pile up.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    auto *series = new QBarSeries;
    for (QBarSet *set : sets)
        series->append(set);
    // Bar labels show only when a format is given: the current chart uses "@value", and the period
    // chart passes none and uses PercentMarks instead.
    series->setLabelsVisible(!labelFormat.isEmpty());
    series->setLabelsFormat(labelFormat);
    chart->addSeries(series);
    auto *axisX = new QBarCategoryAxis;
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto *axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    // The value range is rounded to nice tick values after the axis is attached to the data.
    axisY->applyNiceNumbers();
    chart->setTitle(title);
    // A legend is useful only when more than one set is shown.
    chart->legend()->setVisible(sets.size() > 1);
}

// Marks above the bars of a chart's one series that show each bar's share of
// all bars in percent, while the bars themselves stand for the counts. Qt's
// own bar labels can only show a bar's value, so the marks are items of the
// chart's scene, placed again whenever the plot area moves.
class PercentMarks : public QObject {
public:
    // The QObject parent is the chart, and the text items are graphics children of the chart, not
    // of this object.
    PercentMarks(QChart *chart, const QList<int> &counts) : QObject(chart), FChart(chart)
    {
        setObjectName(Name);
        int all = 0;
        for (int count : counts)
            all += count;
        for (qsizetype i = 0; i < counts.size(); ++i) {
            // Counts 3 and 1 give 75.0% and 25.0%; when all counts are 0, each mark reads 0.0%.
            const double share = all > 0 ? 100.0 * counts.at(i) / all : 0.0;
            auto *mark = new QGraphicsSimpleTextItem(QString::number(share, 'f', 1) + u'%', chart);
            FMarks << qMakePair(mark, counts.at(i));
        }
        // The marks are placed again whenever the plot area moves or resizes.
        connect(chart, &QChart::plotAreaChanged, this, &PercentMarks::place);
        place();
    }

    QStringList shownTexts() const
    {
        QStringList shown;
        for (const auto &[mark, count] : FMarks)
            shown << mark->text();
        return shown;
    }
    // The chart's marks, if it has any. (Found by name: the class has no
    // meta-object of its own for findChild to tell it by.)
    static PercentMarks *of(const QChart *chart)
    {
        // Only direct children are searched, and dynamic_cast makes sure the object found by name
        // really is a PercentMarks.
        return dynamic_cast<PercentMarks *>(chart->findChild<QObject *>(Name, Qt::FindDirectChildrenOnly));
    }
    // Drops the marks of an earlier query. (The chart deletes its items
    // itself when it goes, so only this deletes them.)
    static void removeFrom(QChart *chart)
    {
        // The loop removes every marks object the chart holds, not just the first.
        while (PercentMarks *marks = of(chart)) {
            // The text items are the chart's graphics children, not children of this object, so
            // they are deleted here before the object itself.
            qDeleteAll(marks->texts());
            delete marks;
        }
    }

private:
    QList<QGraphicsSimpleTextItem *> texts() const
    {
        QList<QGraphicsSimpleTextItem *> items;
        for (const auto &[mark, count] : FMarks)
            items << mark;
        return items;
    }
    void place()
    {
        const QList<QAbstractSeries *> series = FChart->series();
        if (series.isEmpty())
            return;
        makeRoom();
        const QRectF plot = FChart->plotArea();
        for (qsizetype i = 0; i < FMarks.size(); ++i) {
            QGraphicsSimpleTextItem *mark = FMarks.at(i).first;
            // x is the category index i and y the count, so this is the top centre of bar i in
            // scene coordinates.
            const QPointF top = FChart->mapToPosition(QPointF(double(i), FMarks.at(i).second), series.first());
            const QRectF box = mark->boundingRect();
            // Inside the plot, so a mark never runs into the title above it.
            mark->setPos(top.x() - box.width() / 2, std::max(plot.top(), top.y() - box.height() - MarkGap));
        }
    }
    // Raises the value axis until the highest bar leaves a mark's height
    // free below the top of the plot.
    void makeRoom()
    {
        const QList<QAbstractAxis *> axes = FChart->axes(Qt::Vertical);
        auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
        int highest = 0;
        qreal markHeight = 0;
        for (const auto &[mark, count] : FMarks) {
            highest = std::max(highest, count);
            markHeight = std::max(markHeight, mark->boundingRect().height() + MarkGap);
        }
        const qreal plot = FChart->plotArea().height();
        // Nothing is done without a value axis, without a positive count, or when the plot is at
        // most twice a mark's height; that also keeps the divisor below positive.
        if (!axis || highest <= 0 || plot <= 2 * markHeight)
            return;
        // The highest bar must fill at most (plot - markHeight)/plot of the axis: highest 10, plot
        // 200 and markHeight 20 give a needed maximum of about 11.1.
        const qreal needed = highest * plot / (plot - markHeight);
        if (axis->max() >= needed)
            return;
        axis->setMax(needed);
        axis->applyNiceNumbers();
    }

    // Object name by which of() finds the marks.
    static constexpr QLatin1String Name{"percentMarks"};
    static constexpr qreal MarkGap = 2;   // between a bar and its mark
    QChart *FChart;
    QList<QPair<QGraphicsSimpleTextItem *, int>> FMarks;
};

}

Tfrm_stat::Tfrm_stat(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_stat), FDb(ProgramConnection(db)), FGuests(this), FRanking(this),
      FStays(this)
{
    ui->setupUi(this);
    FCurrentView = chartIn(ui->CurrentChart_Host);
    FPeriodView = chartIn(ui->PeriodChart_Host);
    // Two columns, title and count, with rows appended in FPeriod order so a row index is also an
    // FPeriod index.
    FRoomTypes = new QStandardItemModel(0, 2, this);
    ui->RoomTypes_Grid->setModel(FRoomTypes);
    ui->Guests_Grid->setModel(&FGuests);
    ui->Ranking_Grid->setModel(&FRanking);
    ui->Stays_Grid->setModel(&FStays);
    ui->PageControl1->setCurrentIndex(0);
    ui->Begin_Dtp->setDate(QDate::currentDate());
    ui->End_Dtp->setDate(QDate::currentDate());

    connect(ui->PrintCurrent_Bt, &QPushButton::clicked, this, [this] { PrintChart(FCurrentView); });
    connect(ui->PrintPeriod_Bt, &QPushButton::clicked, this, [this] { PrintChart(FPeriodView); });
    connect(ui->Query_Bt, &QPushButton::clicked, this, &Tfrm_stat::QueryPeriod);
    connect(ui->RoomTypes_Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tfrm_stat::RoomTypeChanged);
    connect(ui->Search_Bt, &QPushButton::clicked, this, &Tfrm_stat::LoadRanking);
    connect(ui->Name_Edit, &QLineEdit::returnPressed, this, &Tfrm_stat::LoadRanking);
    connect(ui->Refresh_Bt, &QPushButton::clicked, this, [this] {
        ui->Name_Edit->clear();
        LoadRanking();
    });
    connect(ui->PrintRanking_Bt, &QPushButton::clicked, this, &Tfrm_stat::PrintRanking);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);

    // The ranking is loaded before HolderChanged is connected, so this first load triggers no
    // stays query.
    LoadCurrentOccupancy();
    LoadRanking();
    connect(ui->Ranking_Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tfrm_stat::HolderChanged);
    applyLanguage();
}

Tfrm_stat::~Tfrm_stat() = default;

void Tfrm_stat::Execute(QWidget *parent)
{
    Tfrm_stat form(parent);
    form.exec();
}

// The charts are owned by their views, which live for the whole dialog.
QChart *Tfrm_stat::currentChart() const { return FCurrentView->chart(); }
QChart *Tfrm_stat::periodChart() const { return FPeriodView->chart(); }

QStringList Tfrm_stat::periodMarks() const
{
    // Before any period query there are no marks, and the list is empty.
    const PercentMarks *marks = PercentMarks::of(periodChart());
    return marks ? marks->shownTexts() : QStringList();
}

QString Tfrm_stat::footer() const
{
    return VelLang.GetValue(TextAsOf) + u' '
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void Tfrm_stat::showError(const QString &what, const QString &error)
{
    DebugLog.SaveError(QStringLiteral("Statistics, ") + what + QStringLiteral(": ") + error);
    inform(error, NoticeError);
}

void Tfrm_stat::LoadCurrentOccupancy()
{
    QList<TRoomTypeOccupancy> rows;
    try {
        // On a read error rows stays empty and the chart is still redrawn, without bars.
        rows = Statistics::CurrentOccupancy(FDb);
    } catch (const DbError &e) {
        showError(QStringLiteral("occupancy"), e.message());
    }
    auto *total = new QBarSet(VelLang.GetValue(TextTotalRooms));
    total->setColor(Qt::darkGreen);
    auto *occupied = new QBarSet(VelLang.GetValue(TextOccupiedRooms));
    QStringList categories;
    for (const TRoomTypeOccupancy &row : std::as_const(rows)) {
        categories << row.logogram;
        *total << row.totalRooms;
        *occupied << row.occupied;
    }
    showBars(currentChart(),
             {LockSystemInfo.HotelName + QStringLiteral("  ") + VelLang.GetValue(TextCurrentOccupancy), footer()},
             categories, {total, occupied}, QStringLiteral("@value"));
}

TGuestState Tfrm_stat::State() const
{
    // Neither button checked means all guests.
    return ui->rbInHouse->isChecked() ? TGuestState::InHouse
           : ui->rbLeft->isChecked()  ? TGuestState::Left
                                      : TGuestState::All;
}

void Tfrm_stat::QueryPeriod()
{
    const QDate from = ui->Begin_Dtp->date(), to = ui->End_Dtp->date();
    try {
        FPeriod = Statistics::PeriodOccupancy(FDb, from, to, State());
    } catch (const DbError &e) {
        // Clearing FPeriod empties the chart and grid and keeps RoomTypeChanged from indexing
        // stale rows.
        FPeriod.clear();
        showError(QStringLiteral("period"), e.message());
    }
    auto *counts = new QBarSet(VelLang.GetValue(TextOccupancyByRoomType));
    QStringList categories;
    QList<int> values;
    FRoomTypes->removeRows(0, FRoomTypes->rowCount());
    for (const TRoomTypeCount &row : std::as_const(FPeriod)) {
        categories << row.logogram;
        values << row.count;
        *counts << row.count;
        FRoomTypes->appendRow({new QStandardItem(row.title), new QStandardItem(QString::number(row.count))});
    }
    const QStringList title{LockSystemInfo.HotelName + QStringLiteral("  ") + VelLang.GetValue(TextOccupancyByRoomType),
                            VelLang.GetValue(TextPeriodFrom) + u' ' + from.toString(Qt::ISODate) + u' '
                                + VelLang.GetValue(TextPeriodTo) + u' ' + to.toString(Qt::ISODate),
                            footer()};
    // Old marks go first; the new ones are created after showBars, because placing them needs the
    // series.
    PercentMarks::removeFrom(periodChart());
    showBars(periodChart(), title, categories, {counts}, QString());
    new PercentMarks(periodChart(), values);
    // The guest list belongs to the previous period, so it is cleared.
    FGuests.clearRows();
}

void Tfrm_stat::RoomTypeChanged()
{
    const int row = ui->RoomTypes_Grid->currentIndex().row();
    // The guard skips a selection cleared during a reload.
    if (row < 0 || row >= FPeriod.size())
        return;
    try {
        FGuests.runQuery(FDb, Statistics::RoomTypeGuests(FPeriod.at(row).id, ui->Begin_Dtp->date(), ui->End_Dtp->date(),
                                                         State()));
    } catch (const DbError &e) {
        showError(QStringLiteral("guests"), e.message());
    }
}

void Tfrm_stat::LoadRanking()
{
    try {
        FRanking.runQuery(FDb, Statistics::Ranking(ui->Name_Edit->text()));
    } catch (const DbError &e) {
        showError(QStringLiteral("ranking"), e.message());
    }
    // The stays list belongs to the previous ranking, so it is cleared.
    FStays.clearRows();
}

void Tfrm_stat::HolderChanged()
{
    const int row = ui->Ranking_Grid->currentIndex().row();
    if (row < 0)
        return;
    try {
        // The holder value of the selected ranking row selects the stays.
        FStays.runQuery(FDb, Statistics::GuestStays(
                                 FRanking.value(row, Db::fieldName(Db::MakeCardRecord::holder)).toString()));
    } catch (const DbError &e) {
        showError(QStringLiteral("stays"), e.message());
    }
}

// Landscape, the chart on the page less a margin of a twentieth on each side.
void Tfrm_stat::PrintChart(QChartView *view)
{
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(VelText("frm_stat", "PrintJob"));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    // A 1000 by 800 page gives margins of 50 at the sides and 40 at the top and bottom.
    const QRect target = page.adjusted(qRound(page.width() * 0.05), qRound(page.height() * 0.05),
                                       -qRound(page.width() * 0.05), -qRound(page.height() * 0.05));
    view->render(&painter, target);
}

void Tfrm_stat::PrintRanking()
{
    // An empty ranking prints nothing.
    if (FRanking.rowCount() == 0)
        return;
    TRecordQueryModel stays;
    try {
        // The detail set covers the stays of every holder under the current name filter; the print
        // links them to the master by holder.
        stays.runQuery(FDb, Statistics::RankingStays(ui->Name_Edit->text()));
    } catch (const DbError &e) {
        showError(QStringLiteral("ranking print"), e.message());
        return;
    }
    TPrint print;
    print.setParentWidget(this);
    print.setPrintType(ptHolderTop);
    print.setMasterRecordset(TReportRows::fromModel(FRanking));
    print.setSubRecordset(TReportRows::fromModel(stays));
    print.setMasterFields(QStringLiteral("holder"));
    print.setIndexFieldNames(QStringLiteral("holder"));
    print.setHotelName(LockSystemInfo.HotelName);
    print.Print();
}

void Tfrm_stat::resizeEvent(QResizeEvent *event)
{
    TranslatedDialog::resizeEvent(event);
    // The period chart keeps at least half the window's width on each resize.
    ui->PeriodChart_Host->setMinimumWidth(width() / 2);
}
