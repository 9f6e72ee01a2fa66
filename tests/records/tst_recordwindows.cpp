/*
 * Tests the record windows against a SQLite hotel built fresh for every test, with four guest
 * cards on rooms 101, 102, 201 and 101 again. Forms that block in their own modal loop are driven
 * by zero-delay timers that act on the active modal widget. Other forms are shown and read
 * directly through their named children and chart accessors. Shared state is reset in cleanup so
 * nothing leaks into the next test: the global LockSystemInfo fields and the SharedWindows
 * room-picker hook. The old-data clearing form is subclassed so its questions and notices are
 * recorded instead of shown.
 */
#include "hotel/CardType.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"
#include "core/SqlDate.h"
#include "cards/dialogs/SharedWindows.h"
#include "records/dialogs/CheckGuestInRecord_Form.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/OldDateClear_From.h"
#include "records/dialogs/unt_stat.h"
#include "support/EnglishTexts.h"
#include "support/LookupFixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// The record windows on a small hotel: the issued-card list as the loss
// report's picker, the room pickers of the card and stay searches, and the
// statistics charts; the old-data clearing's question.
class TestRecordWindows : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests, so every window built later finds the language resources already
    // registered.
    void initTestCase() { RegisterLanguageResources(); }
    void init();
    void cleanup();
    void pickerReturnsOnlyADoubleClickedCard();
    void roomButtonTakesThePickedRoom_data();
    void roomButtonTakesThePickedRoom();
    void occupancyChartIsDrawn();
    void periodChartShowsCountsWithShares();
    void statisticsListsTitledInTheScreensLanguage();
    void periodTitleWholeAndClearOfTheMarks_data();
    void periodTitleWholeAndClearOfTheMarks();
    void oldDataClearingAsksWithTheStopIcon();

private:
    // Recreated in init for every test and released in cleanup, in the reverse order of creation.
    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
};

void TestRecordWindows::init()
{
    // A new temporary folder for each test, so the English-texts setting of one test cannot reach
    // the next.
    FHome = std::make_unique<TempProgramFolder>();
    QVERIFY(UseEnglishTexts(*FHome));
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    // QVERIFY2 prints the fixture's error text if creation fails, and a failure in init skips the
    // test function.
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    // One timestamp for all four rows, so each card starts at its input time and ends exactly one
    // day later.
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
    // LockSystemInfo is global and some tests set these fields, so they are cleared for the next
    // test.
    LockSystemInfo.HotelName.clear();
    LockSystemInfo.MakeUser.clear();
    LockSystemInfo.GroupID = 0;
    // The room-picker hook set in roomButtonTakesThePickedRoom captures that test's locals by
    // reference, so it must not outlive the test.
    SharedWindows().pickRoom = nullptr;
    FHotel.reset();
    FHome.reset();
}

void TestRecordWindows::pickerReturnsOnlyADoubleClickedCard()
{
    // Closed with Esc while a row is current: no card.
    QTimer::singleShot(0, this, [] {
        // The zero-delay timer fires only after PickCardNumber has entered its modal loop, so the
        // picker is by then the active modal widget.
        QWidget *picker = QApplication::activeModalWidget();
        QVERIFY(picker);
        auto *grid = picker->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        // A current row is set before Esc, to show that a current row alone does not count as a
        // choice.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::keyClick(picker, Qt::Key_Escape);
    });
    // PickCardNumber returns only when the picker closes; closing it with Esc yields an empty
    // string.
    QCOMPARE(TMC_R_From::PickCardNumber(nullptr, FHotel->db()), QString());

    // A double click on the second row chooses its card.
    QTimer::singleShot(0, this, [] {
        QWidget *picker = QApplication::activeModalWidget();
        QVERIFY(picker);
        auto *grid = picker->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        // Four rows, one for each card inserted in init, including both cards of room 101.
        QCOMPARE(grid->model()->rowCount(), 4);
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        // The single click selects the row first; the double click on the same cell then chooses
        // it, giving the second inserted card.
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

void TestRecordWindows::roomButtonTakesThePickedRoom_data()
{
    // window selects the form, box names a checkbox to tick first (empty when there is none),
    // button is the room button and edit is the room field.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    // clang-format off
    QTest::newRow("card search") << "cards" << "CheckBox_Room" << "BitBtn_BrowseRoom" << "Edit_Room";
    // The stay search has no checkbox, so box is empty and the tick step is skipped.
    QTest::newRow("stay search") << "stays" << QString() << "SpeedButton1" << "E_RoomNo";
    // clang-format on
}

// The room button opens the room list on the window's own connection; the
// room chosen there fills the room filter, and none chosen keeps it.
void TestRecordWindows::roomButtonTakesThePickedRoom()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, edit);
    // Captured by reference, so setting it to 0 later changes what the hook returns without
    // replacing the hook.
    int offered = 102;
    QString pickedOn;
    // The hook records which connection it was handed and returns the offered room number.
    SharedWindows().pickRoom = [&](QWidget *, const QSqlDatabase &db) {
        pickedOn = db.connectionName();
        return offered;
    };
    std::unique_ptr<QDialog> form;
    // Held as a QDialog so either form goes through the same steps below.
    if (window == QLatin1String("cards"))
        form = std::make_unique<TMC_R_From>(nullptr, FHotel->db());
    else
        form = std::make_unique<TCheckGuestInRecord_Form>(nullptr, FHotel->db());
    form->show();
    if (!box.isEmpty())
        QTest::mouseClick(form->findChild<QCheckBox *>(box), Qt::LeftButton);
    auto *pick = form->findChild<QPushButton *>(button);
    QVERIFY(pick->isVisible() && pick->isEnabled());
    QTest::mouseClick(pick, Qt::LeftButton);
    auto *room = form->findChild<QLineEdit *>(edit);
    QCOMPARE(room->text(), QStringLiteral("102"));
    // Equal connection names show that the form handed the picker its own database.
    QCOMPARE(pickedOn, FHotel->db().connectionName());
    // A returned 0 means no room was chosen, and the field must keep 102.
    offered = 0;
    QTest::mouseClick(pick, Qt::LeftButton);
    QCOMPARE(room->text(), QStringLiteral("102"));
}

void TestRecordWindows::occupancyChartIsDrawn()
{
    Tfrm_stat stat(nullptr, FHotel->db());
    // A fixed size, together with the exposure wait, makes sure the chart is laid out and painted
    // before it is read or grabbed.
    stat.resize(1000, 640);
    stat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stat));
    const QList<QAbstractSeries *> series = stat.currentChart()->series();
    QCOMPARE(series.size(), 1);
    // The single series is taken to be a bar series, and its second bar set holds the occupied
    // counts.
    const QList<QBarSet *> sets = static_cast<QBarSeries *>(series.first())->barSets();
    QCOMPARE(sets.size(), 2);
    // Rooms 101 and 201 are of type 1, 102 of type 2: occupied rooms are
    // counted, not cards, so the second key of room 101 adds nothing.
    double occupied = 0;
    for (int i = 0; i < sets.at(1)->count(); ++i)
        occupied += sets.at(1)->at(i);
    // Type 1 gives 2 occupied rooms and type 2 gives 1, for a sum of 3 against four cards.
    QCOMPARE(occupied, 3.0);

    auto *view = stat.findChild<QChartView *>();
    QVERIFY(view);
    // grab renders the chart view into a pixmap, which is converted to an image for reading
    // pixels.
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
    // The period query runs explicitly, filling the period chart's bars and marks.
    stat.QueryPeriod();
    const QList<QAbstractSeries *> series = stat.periodChart()->series();
    QCOMPARE(series.size(), 1);
    const QBarSet *counts = static_cast<QBarSeries *>(series.first())->barSets().at(0);
    QList<double> values;
    for (int i = 0; i < counts->count(); ++i)
        values << counts->at(i);
    // Type 1 holds rooms 101 (two cards) and 201, type 2 room 102.
    QCOMPARE(values.mid(0, 2), (QList<double>{3, 1}));
    // Shares are count over total, with one decimal place: 3/4 gives 75.0% and 1/4 gives 25.0%.
    QCOMPARE(stat.periodMarks().mid(0, 2), (QStringList{"75.0%", "25.0%"}));
    // A second query replaces the marks.
    stat.QueryPeriod();
    // If the marks were appended instead of replaced, there would be twice as many marks as bars.
    QCOMPARE(stat.periodMarks().size(), values.size());
}

// Every list of the statistics is titled with the window's texts, also those
// whose rows are read only when a room type or a guest is chosen.
void TestRecordWindows::statisticsListsTitledInTheScreensLanguage()
{
    Tfrm_stat stat(nullptr, FHotel->db());
    stat.show();
    // Reads the horizontal header texts of the named grid's model, column by column.
    auto titlesOf = [&stat](const char *name) {
        QStringList titles;
        const QAbstractItemModel *model = stat.findChild<QTableView *>(QLatin1String(name))->model();
        for (int column = 0; column < model->columnCount(); ++column)
            titles << model->headerData(column, Qt::Horizontal).toString();
        return titles;
    };
    stat.QueryPeriod();
    auto *roomTypes = stat.findChild<QTableView *>(QStringLiteral("RoomTypes_Grid"));
    // Choosing the first room type fills Guests_Grid; its three rows are the three cards of type
    // 1.
    roomTypes->setCurrentIndex(roomTypes->model()->index(0, 0));
    QCOMPARE(stat.findChild<QTableView *>(QStringLiteral("Guests_Grid"))->model()->rowCount(), 3);
    QCOMPARE(titlesOf("RoomTypes_Grid"), (QStringList{"Room type", "Guests"}));
    QCOMPARE(titlesOf("Guests_Grid"), (QStringList{"Holder", "Card number", "Room", "Room name", "Check-in",
                                                   "Check-out", "ID number", "Operator"}));
    auto *ranking = stat.findChild<QTableView *>(QStringLiteral("Ranking_Grid"));
    // All four cards in init have the holder 'Guest', so the first ranked guest has four stays.
    ranking->setCurrentIndex(ranking->model()->index(0, 0));
    QCOMPARE(stat.findChild<QTableView *>(QStringLiteral("Stays_Grid"))->model()->rowCount(), 4);
    QCOMPARE(titlesOf("Ranking_Grid"), (QStringList{"Guest", "Stays"}));
    QCOMPARE(titlesOf("Stays_Grid"),
             (QStringList{"Room", "Room name", "Card number", "Check-in", "Check-out", "Guest"}));
}

void TestRecordWindows::periodTitleWholeAndClearOfTheMarks_data()
{
    QTest::addColumn<QSize>("size");
    // The window size used by the other tests.
    QTest::newRow("as it opens") << QSize(1000, 640);
    // A smaller size, where the title and the marks have less room.
    QTest::newRow("on a small screen") << QSize(700, 520);
}

// The period chart shows its three title lines whole, one under the other,
// and the share marks above the bars stay below the title.
void TestRecordWindows::periodTitleWholeAndClearOfTheMarks()
{
    QFETCH(QSize, size);
    // The angle brackets and the ampersand must appear in the title as written, not be taken as
    // markup.
    LockSystemInfo.HotelName = QStringLiteral("Harbour <Hotel> & Spa");
    Tfrm_stat stat(nullptr, FHotel->db());
    stat.resize(size);
    stat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stat));
    // The second tab is made current so the period chart is shown before it is queried.
    stat.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    stat.QueryPeriod();
    // Lets the chart lay out its title and marks before their positions are read.
    QApplication::processEvents();
    const QList<QGraphicsItem *> items = stat.periodChart()->childItems();
    QGraphicsTextItem *title = nullptr;
    QList<QGraphicsSimpleTextItem *> marks;
    for (QGraphicsItem *item : items) {
        // The title is the visible rich-text item holding the hotel name; the marks are simple
        // text items ending in '%'.
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
            text && text->isVisible() && text->toPlainText().contains(QStringLiteral("Harbour")))
            title = text;
        if (auto *mark = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item); mark && mark->text().endsWith(u'%'))
            marks << mark;
    }
    QVERIFY(title);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Splits on both a newline and the Unicode line separator, either of which the plain text of a
    // rich-text item can use.
    const QStringList lines = title->toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
    QCOMPARE(lines.size(), 3);
    // The hotel name is followed by two spaces and then the heading text.
    QCOMPARE(lines.at(0), QStringLiteral("Harbour <Hotel> & Spa  ") + VelLang.GetValue(TextOccupancyByRoomType));
    QCOMPARE(lines.at(1),
             VelLang.GetValue(TextPeriodFrom) + u' ' + today + u' ' + VelLang.GetValue(TextPeriodTo) + u' ' + today);
    // Only the prefix is compared, because the rest of the line holds the current time.
    QVERIFY(lines.at(2).startsWith(VelLang.GetValue(TextAsOf)));
    QVERIFY(!marks.isEmpty());
    // Both rectangles are in scene coordinates, so the tops and bottoms compare directly.
    const QRectF titleBox = title->sceneBoundingRect();
    for (const QGraphicsSimpleTextItem *mark : std::as_const(marks))
        QVERIFY2(mark->sceneBoundingRect().top() >= titleBox.bottom(),
                 qPrintable(QStringLiteral("%1 at %2, title down to %3")
                                .arg(mark->text())
                                .arg(mark->sceneBoundingRect().top())
                                .arg(titleBox.bottom())));
    // The highest bar (room type 1, three guests) still has its mark above
    // it, not over it.
    const QPointF top = stat.periodChart()->mapToPosition(QPointF(0, 3), stat.periodChart()->series().first());
    const auto highest = std::find_if(marks.cbegin(), marks.cend(), [](const QGraphicsSimpleTextItem *mark) {
        return mark->text() == QStringLiteral("75.0%");
    });
    QVERIFY(highest != marks.cend());
    QVERIFY((*highest)->sceneBoundingRect().bottom() <= stat.periodChart()->mapToScene(top).y() + 0.5);
}

// The clearing asks before anything goes, with the counts, the common
// caption, OK and Cancel and the stop icon: Cancel deletes nothing, OK clears.
void TestRecordWindows::oldDataClearingAsksWithTheStopIcon()
{
    // Records each question and notice instead of showing a box; answer decides what ask returns.
    struct Answering : TOldDateClear_From {
        using TOldDateClear_From::TOldDateClear_From;
        bool answer = false;
        QStringList asked, captions, told;
        QList<int> icons;
        bool ask(const QString &text, int icon, const QString &caption) override
        {
            asked << text;
            icons << icon;
            captions << caption;
            return answer;
        }
        void inform(const QString &text, int, const QString &) override { told << text; }
    };
    // The logged-on operator is set before the form is built; cleanup clears both fields again.
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    // Adds the one guestinrecord row whose deletion the count below follows.
    FHotel->addStay(101, QStringLiteral("0000000A"), false);
    const auto closedStays = [&] { return FHotel->count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord")); };
    QCOMPARE(closedStays(), 1);
    Answering form(nullptr, FHotel->db());
    // With CheckBox1 ticked, that row is among what the clearing removes, as the count dropping to
    // 0 shows.
    form.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    auto *clear = form.findChild<QPushButton *>(QStringLiteral("BitBtn1"));

    clear->click();
    QCOMPARE(form.asked.size(), 1);
    QVERIFY2(form.asked.first().startsWith(VelLang.GetValue(TextClearOldData)), qPrintable(form.asked.first()));
    // One question with an empty caption string.
    QCOMPARE(form.captions, QStringList{QString()});
    QCOMPARE(form.icons, QList<int>{NoticeError});
    QCOMPARE(closedStays(), 1);
    QVERIFY(form.told.isEmpty());

    form.answer = true;
    clear->click();
    // The second question uses the same stop icon as the first, and only this one goes on to
    // clear.
    QCOMPARE(form.icons, (QList<int>{NoticeError, NoticeError}));
    QCOMPARE(closedStays(), 0);
    QCOMPARE(form.told.size(), 1);
    QVERIFY2(form.told.first().startsWith(VelLang.GetValue(TextOldDataCleared)), qPrintable(form.told.first()));
}

QTEST_MAIN(TestRecordWindows)
#include "tst_recordwindows.moc"
