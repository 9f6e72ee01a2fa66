// The room list on SQLite and PostgreSQL: a typed name is found literally
// (quotes, "%" and "_" are no SQL and no wildcards), building, floor and
// occupancy filters, the entry meaning all, and the picker that stays open
// on a room outside the operator's limit.

#include "support/CheckInSupport.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "hotel/ServiceRights.h"
#include "frontdesk/RoomList.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Overrides inform so messages are collected in `texts` and never shown, leaving no box for a test
// to wait on; the other two arguments are ignored.
class PickerForm : public TRoomList_Form {
public:
    using TRoomList_Form::TRoomList_Form;
    QStringList texts;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
};

// Keeps the rows' order, so each comparison below checks the order of the rooms as well as which
// rooms are there.
QList<int> roomsOf(const QList<TRoomListRow> &rows)
{
    QList<int> rooms;
    for (const TRoomListRow &row : rows)
        rooms << row.Room;
    return rooms;
}

// Six rooms whose names hold a percent sign, an underscore, a quote, a backslash, digits
// containing "10" twice, and a letter beyond ASCII, for the literal-search rows.
void addNamedRooms(LookupFixture &f)
{
    f.addRoom(401, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("A%1"));
    f.addRoom(402, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("B_2"));
    f.addRoom(403, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("O'Neil 10"));
    f.addRoom(404, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("1010"));
    f.addRoom(405, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("C\\3"));
    f.addRoom(406, 1, 2, 1, 0, QString(), QString(), 1, QStringLiteral("Suite Zoë"));
}

}

class TestRoomList : public QObject {
    Q_OBJECT

private slots:
    // Settings are reset both before and after each test, so the operator and group set by one
    // test do not reach the next.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void nameFoundLiterally_data();
    void nameFoundLiterally();
    // One data row per engine; the test body reads the engine from it.
    void filters_data() { addEngineRows(); }
    void filters();
    void pickerKeepsTheRoomLimit();
    void guestRowsOnRed();
    void overviewChecksInOnlyWithTheRight_data();
    void overviewChecksInOnlyWithTheRight();
    void nulIsRefusedBeforeTheDatabase_data() { addEngineRows(); }
    void nulIsRefusedBeforeTheDatabase();
};

// Each row pairs a typed name with the rooms expected, in order, on one engine.
void TestRoomList::nameFoundLiterally_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("rooms");
    for (Engine e : AllEngines) {
        const QString engine = QLatin1String(engineName(e));
        // "%" finds only 401, whose name holds it, not every room as a wildcard would.
        QTest::newRow(qPrintable(engine + ": percent")) << e << "%" << QList<int>{401};
        QTest::newRow(qPrintable(engine + ": underscore")) << e << "_" << QList<int>{402};
        QTest::newRow(qPrintable(engine + ": quote")) << e << "O'N" << QList<int>{403};
        // The backslash is matched as a character, finding only 405 ("C\3"), not taken as an
        // escape.
        QTest::newRow(qPrintable(engine + ": backslash")) << e << "\\" << QList<int>{405};
        // A part of a name is enough: "10" finds 101 to 104, "O'Neil 10" and "1010", and none of
        // the other rooms.
        QTest::newRow(qPrintable(engine + ": part of names")) << e << "10" << QList<int>{101, 102, 103, 104, 403, 404};
        // Blanks around the typed name are ignored, so " 1010 " finds exactly room 404.
        QTest::newRow(qPrintable(engine + ": blanks around")) << e << " 1010 " << QList<int>{404};
        // Case-blind in every script, the same on both engines.
        QTest::newRow(qPrintable(engine + ": other case")) << e << "b_2" << QList<int>{402};
        QTest::newRow(qPrintable(engine + ": other case beyond ASCII")) << e << "ZOË" << QList<int>{406};
        QTest::newRow(qPrintable(engine + ": lower case beyond ASCII")) << e << "suite zoë" << QList<int>{406};
    }
}

// Each row builds its own fixture on its engine, so the rooms added here exist only for that row.
void TestRoomList::nameFoundLiterally()
{
    QFETCH(Engine, engine);
    QFETCH(QString, name);
    QFETCH(QList<int>, rooms);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    addNamedRooms(f);
    TRoomListFilter filter;
    filter.RoomName = name;
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), rooms);
}

void TestRoomList::filters()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    f.addStay(102, QStringLiteral("0000ABCD"));
    f.exec(QStringLiteral("UPDATE guestinrecord SET guestname = ? WHERE room = 102"), {QStringLiteral("Alice")});
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 5 WHERE room = 102"));
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 4 WHERE room = 103"));

    TRoomListFilter filter;
    const QList<TRoomListRow> all = FindRoomList(f.db(), filter);
    QCOMPARE(roomsOf(all), (QList<int>{101, 102, 103, 104, 201, 202, 203, 204, 205, 301}));
    // The list is ordered by room number, so row 1 is room 102 with its guest and its building.
    const TRoomListRow &occupied = all.at(1);
    QVERIFY(occupied.HasGuest);
    QCOMPARE(occupied.GuestName, QStringLiteral("Alice"));
    QCOMPARE(occupied.BuildingName, QStringLiteral("Main"));
    QVERIFY(!all.at(0).HasGuest);

    filter.Rooms = TRoomListFilter::OccupiedRooms;
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), QList<int>{102});
    // Vacant leaves out 102, which has a stay, and 103, whose state is not normal.
    filter.Rooms = TRoomListFilter::VacantRooms;   // state normal and no stay
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), (QList<int>{101, 104, 201, 202, 203, 204, 205, 301}));
    filter.Rooms = TRoomListFilter::AllRooms;
    filter.BuildingName = QStringLiteral("East");
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), (QList<int>{202, 203, 204, 205}));
    filter.FloorName = QStringLiteral("G");
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), (QList<int>{204, 205}));
    // The quotes are part of the name, which matches no building, so the list is empty rather than
    // every room.
    filter.BuildingName = QStringLiteral("East' OR '1'='1");
    QVERIFY(FindRoomList(f.db(), filter).isEmpty());
}

// No engine stores a NUL, and PostgreSQL's driver cuts the statement at one:
// the operator is told in words, not with the engine's message.
void TestRoomList::nulIsRefusedBeforeTheDatabase()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    TRoomListFilter filter;
    // A NUL between "10" and "1"; FindRoomList must throw before any statement is sent.
    filter.RoomName = QStringLiteral("10") + QChar(0) + QStringLiteral("1");
    try {
        FindRoomList(f.db(), filter);
        QFAIL("a NUL reached the database");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), VelText("Database", "NulInText"));
    }
    // After the refusal the same connection still answers an ordinary search.
    filter.RoomName = QStringLiteral("101");
    QCOMPARE(roomsOf(FindRoomList(f.db(), filter)), QList<int>{101});
}

void TestRoomList::pickerKeepsTheRoomLimit()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // Operator clerk in group 2, whose room limit holds room 101 alone.
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 101)"));
    PickerForm form(nullptr, f.db());
    form.setIsMrok(true);
    form.show();
    auto *grid = form.findChild<QTableView *>(QStringLiteral("RoomInfo_DBGrid"));
    QVERIFY(grid);
    // The limit does not shorten the list: all ten rooms are shown and the limit is applied on
    // confirming.
    QCOMPARE(grid->model()->rowCount(), 10);

    // The last building entry means all buildings.
    auto *buildings = form.findChild<QComboBox *>(QStringLiteral("Buiding_CB"));
    buildings->setCurrentIndex(buildings->count() - 1);
    QVERIFY(form.Filter().BuildingName.isEmpty());

    grid->selectRow(1);   // room 102: not his
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Confirm_Bt")), Qt::LeftButton);
    // The single message is the language text 114, and the picker stays open.
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(114)});
    QVERIFY(form.isVisible());

    grid->selectRow(0);   // room 101
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Confirm_Bt")), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Confirming an allowed room closes the picker as accepted with that room selected.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.SelectedRooms(), QList<int>{101});
}

// A room with a guest has its whole row on red; other rows keep the list's
// own background.
void TestRoomList::guestRowsOnRed()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    f.addStay(102, QStringLiteral("0000ABCD"));
    PickerForm form(nullptr, f.db());
    form.show();
    auto *grid = form.findChild<QTableView *>(QStringLiteral("RoomInfo_DBGrid"));
    // Row 0 is selected so the selection highlight lies outside rows 1 and 2, whose colours are
    // checked.
    grid->selectRow(0);   // room 101
    const QImage image = grid->viewport()->grab().toImage();
    // Each cell's colour beside its right edge, where no writing reaches.
    auto colourOf = [&](int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        return QColor(image.pixel(cell.right() - 2, cell.center().y()));
    };
    int seen = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const QRect cell = grid->visualRect(grid->model()->index(1, column));
        // Columns that are hidden or reach outside the grabbed image are skipped, since they have
        // no painted pixels to read.
        if (grid->isColumnHidden(column) || !image.rect().contains(cell))
            continue;
        ++seen;
        QVERIFY2(colourOf(1, column) == QColor(Qt::red), qPrintable(QString::number(column)));   // room 102
        QVERIFY(colourOf(2, column) != QColor(Qt::red));
        // A gray value above 200 means the guestless row keeps a light background.
        QVERIFY(qGray(colourOf(2, column).rgb()) > 200);
    }
    // At least three columns must have been compared, so an empty loop cannot pass.
    QVERIFY(seen >= 3);
}

void TestRoomList::overviewChecksInOnlyWithTheRight_data()
{
    QTest::addColumn<int>("checkIn");
    QTest::newRow("room query alone") << 0;
    QTest::newRow("room query and check-in") << 1;
}

void TestRoomList::overviewChecksInOnlyWithTheRight()
{
    QFETCH(int, checkIn);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // Group 2 may query rooms; the check-in right comes from the data row, 0 or 1.
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, SearchRoom, checkin) VALUES (2, 'Desk', 1, ?)"),
           {checkIn});
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 101)"));
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    PickerForm form(nullptr, f.db());
    form.show();
    auto *grid = form.findChild<QTableView *>(QStringLiteral("RoomInfo_DBGrid"));
    grid->selectRow(0);

    // The check-in window, when it opens, is closed again at once.
    bool checkInOpened = false;
    // (and any message box it raises without this test's database).
    QTimer closer;
    // Every 20 ms the modal widget is checked: the check-in window is noted and rejected, and any
    // other dialog except the picker itself is rejected, so the double click never waits on a
    // window.
    connect(&closer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *checkIn = qobject_cast<TGuestQuickIn_Form *>(modal)) {
            checkInOpened = true;
            checkIn->reject();
        } else if (auto *box = qobject_cast<QDialog *>(modal); box && box != &form) {
            box->reject();
        }
    });
    closer.start(20);
    // A double click is taken where the press before it was.
    const QPoint cell = grid->visualRect(grid->currentIndex()).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    // The check-in window opens only when the group has the check-in right.
    QCOMPARE(checkInOpened, checkIn == 1);
    if (checkIn == 1) {
        QVERIFY(form.texts.isEmpty());
        QVERIFY(!form.isVisible());
    } else {
        // Without the right the one message is the refusal ServiceRefusal gives for check-in by
        // clerk in group 2, and the picker stays open.
        QCOMPARE(form.texts, QStringList{ServiceRefusal(f.db(), TService::CheckIn, QStringLiteral("clerk"), 2)});
        QVERIFY(form.isVisible());
    }
}

// Expands to a main that builds the QApplication and runs every private slot of TestRoomList.
QTEST_MAIN(TestRoomList)
#include "tst_roomlist.moc"
