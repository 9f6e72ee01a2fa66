#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/Statistics.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

class QChart;
class QChartView;
class QStandardItemModel;

namespace Ui {
class Tfrm_stat;
}

// The statistics window: the current occupancy per room type, the
// occupancy per room type over a period with the guests behind each bar,
// and the ranking of regular guests with their stays. Charts and the
// ranking are printed.
class Tfrm_stat : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_stat(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_stat() override;

    static void Execute(QWidget *parent);

    void LoadCurrentOccupancy();
    void QueryPeriod();
    void LoadRanking();

    QChart *currentChart() const;
    QChart *periodChart() const;
    // The percentage marks above the period chart's bars, in bar order.
    QStringList periodMarks() const;
    TRecordQueryModel &rankingModel() { return FRanking; }
    TRecordQueryModel &guestsModel() { return FGuests; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TGuestState State() const;
    void RoomTypeChanged();
    void HolderChanged();
    void PrintChart(QChartView *view);
    void PrintRanking();
    void showError(const QString &what, const QString &error);
    QString footer() const;

    std::unique_ptr<Ui::Tfrm_stat> ui;
    QSqlDatabase FDb;
    QChartView *FCurrentView = nullptr;
    QChartView *FPeriodView = nullptr;
    QStandardItemModel *FRoomTypes = nullptr;
    QList<TRoomTypeCount> FPeriod;
    TRecordQueryModel FGuests, FRanking, FStays;
};
