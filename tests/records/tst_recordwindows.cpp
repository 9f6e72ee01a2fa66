#include "hotel/CardType.h"
#include "core/Language.h"
#include "core/SqlDate.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/unt_stat.h"
#include "support/EnglishTexts.h"
#include "support/LookupFixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// The record windows on a small hotel: the issued-card list as the loss
// report's picker, and the statistics charts.
class TestRecordWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void init();
    void cleanup();
    void pickerReturnsOnlyADoubleClickedCard();
    void occupancyChartIsDrawn();
    void periodChartShowsCountsWithShares();

private:
    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
};

void TestRecordWindows::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    QVERIFY(UseEnglishTexts(*FHome));
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    const QDateTime now = QDateTime::currentDateTime();
    // Room 101 holds two guest cards of one stay.
    for (const auto &[rom, room] : {std::pair{"0000000A", 101}, std::pair{"0000000B", 102}, std::pair{"0000000C", 201},
                                    std::pair{"0000000D", 101}})
        FHotel->exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                    "holder, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, 0, 'Guest', 'SYSTEM', ?)"),
                     {rom, int(ctGuest), room, SqlDate::toSql(now), SqlDate::toSql(now.addDays(1)),
                      SqlDate::toSql(now)});
}

void TestRecordWindows::cleanup()
{
    FHotel.reset();
    FHome.reset();
}

void TestRecordWindows::pickerReturnsOnlyADoubleClickedCard()
{
    // Closed with Esc while a row is current: no card.
    QTimer::singleShot(0, this, [] {
        QWidget *picker = QApplication::activeModalWidget();
        QVERIFY(picker);
        auto *grid = picker->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::keyClick(picker, Qt::Key_Escape);
    });
    QCOMPARE(TMC_R_From::PickCardNumber(nullptr, FHotel->db()), QString());

    // A double click on the second row chooses its card.
    QTimer::singleShot(0, this, [] {
        QWidget *picker = QApplication::activeModalWidget();
        QVERIFY(picker);
        auto *grid = picker->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        QCOMPARE(grid->model()->rowCount(), 4);
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    });
    QCOMPARE(TMC_R_From::PickCardNumber(nullptr, FHotel->db()), QStringLiteral("0000000B"));

    // Outside picker mode a double click chooses nothing and leaves the list open.
    TMC_R_From list(nullptr, FHotel->db());
    list.show();
    auto *grid = list.findChild<QTableView *>(QStringLiteral("DBGrid1"));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    QVERIFY(list.isVisible());
    QCOMPARE(list.chosenCardNumber(), QString());
}

void TestRecordWindows::occupancyChartIsDrawn()
{
    Tfrm_stat stat(nullptr, FHotel->db());
    stat.resize(1000, 640);
    stat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stat));
    const QList<QAbstractSeries *> series = stat.currentChart()->series();
    QCOMPARE(series.size(), 1);
    const QList<QBarSet *> sets = static_cast<QBarSeries *>(series.first())->barSets();
    QCOMPARE(sets.size(), 2);
    // Rooms 101 and 201 are of type 1, 102 of type 2: occupied rooms are
    // counted, not cards, so the second key of room 101 adds nothing.
    double occupied = 0;
    for (int i = 0; i < sets.at(1)->count(); ++i)
        occupied += sets.at(1)->at(i);
    QCOMPARE(occupied, 3.0);

    auto *view = stat.findChild<QChartView *>();
    QVERIFY(view);
    const QImage image = view->grab().toImage();
    QVERIFY(!image.isNull());
    // Something is drawn: the image is not one colour.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 4)
        for (int x = 0; x < image.width() && !drawn; x += 4)
            drawn = image.pixel(x, y) != first;
    QVERIFY(drawn);
}

// The period chart's bars stand for the guests counted; the marks above
// them give each room type's share of all.
void TestRecordWindows::periodChartShowsCountsWithShares()
{
    Tfrm_stat stat(nullptr, FHotel->db());
    stat.resize(1000, 640);
    stat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stat));
    stat.QueryPeriod();
    const QList<QAbstractSeries *> series = stat.periodChart()->series();
    QCOMPARE(series.size(), 1);
    const QBarSet *counts = static_cast<QBarSeries *>(series.first())->barSets().at(0);
    QList<double> values;
    for (int i = 0; i < counts->count(); ++i)
        values << counts->at(i);
    // Type 1 holds rooms 101 (two cards) and 201, type 2 room 102.
    QCOMPARE(values.mid(0, 2), (QList<double>{3, 1}));
    QCOMPARE(stat.periodMarks().mid(0, 2), (QStringList{"75.0%", "25.0%"}));
    // A second query replaces the marks.
    stat.QueryPeriod();
    QCOMPARE(stat.periodMarks().size(), values.size());
}

QTEST_MAIN(TestRecordWindows)
#include "tst_recordwindows.moc"
