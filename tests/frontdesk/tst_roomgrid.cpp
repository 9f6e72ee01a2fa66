#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <QTest>

namespace {

TRoomRow room(int no, TRoomState state = FstNormal, int guests = 0, int expired = 0)
{
    TRoomRow row;
    row.RoomNo = no;
    row.RoomName = QString::number(no);
    row.RoomType = QStringLiteral("STD");
    row.RoomState = state;
    row.GuestCount = guests;
    row.ExpiryCount = expired;
    return row;
}

QList<TRoomRow> rooms(int first, int count)
{
    QList<TRoomRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(room(first + i));
    return rows;
}

// A grid of the given size showing a model, laid out.
struct GridFixture {
    TRoomModel model;
    TVeldRoomGrid grid;
    GridFixture(int width, int height)
    {
        grid.setRoomModel(&model);
        grid.resize(width, height);
        grid.show();
    }
    void fill(const QList<TRoomRow> &rows)
    {
        model.applyRooms(rows);
        grid.RefreshDisplay();
    }
    QRect cellOf(int roomNo) const { return grid.visualRect(model.indexOfRoom(roomNo)); }
    // The colour of a corner of the room's cell that no text or icon covers.
    QColor fillColourOf(int roomNo)
    {
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = cellOf(roomNo);
        return image.pixelColor(cell.left() + 74, cell.top() + 54);
    }
    void click(int roomNo, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cellOf(roomNo).center());
    }
};

}

class TestRoomGrid : public QObject {
    Q_OBJECT
private slots:
    void laysOutOneCellPerRoom_data();
    void laysOutOneCellPerRoom();
    void narrowGridKeepsOneColumn();
    void paintsStateColours();
    void clickSelectsAndCtrlClickToggles();
    void selectionSurvivesRefresh();
    void severalSelectedShowOnlyTheSelection();
    void wheelNotchScrollsOneLine();
    void refreshRepaintsOnlyCellsThatChanged();
};

void TestRoomGrid::laysOutOneCellPerRoom_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("23 rooms") << 23 << 6 << 4;
    QTest::newRow("24 rooms") << 24 << 6 << 4;
    QTest::newRow("25 rooms") << 25 << 6 << 5;
}

void TestRoomGrid::laysOutOneCellPerRoom()
{
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, rows);
    GridFixture f(500, 400);
    f.fill(rooms(101, count));
    QSet<int> xs, ys;
    for (int row = 0; row < f.model.rowCount(); ++row) {
        const QRect cell = f.grid.visualRect(f.model.index(row));
        QCOMPARE(cell.size(), QSize(80, 60));
        xs.insert(cell.x());
        ys.insert(cell.y());
    }
    QCOMPARE(int(xs.size()), columns);
    QCOMPARE(int(ys.size()), rows);
    QCOMPARE(f.cellOf(101).topLeft(), QPoint(0, 0));
    QCOMPARE(f.cellOf(107).topLeft(), QPoint(0, 60));
    QCOMPARE(f.grid.indexAt(QPoint(85, 5)).data(TRoomModel::RoomNoRole).toInt(), 102);
}

void TestRoomGrid::narrowGridKeepsOneColumn()
{
    GridFixture f(30, 400);
    f.fill(rooms(101, 5));
    for (int row = 0; row < 5; ++row)
        QCOMPARE(f.grid.visualRect(f.model.index(row)).topLeft(), QPoint(0, 60 * row));
    // Wide again: the rooms fill the rows.
    f.grid.resize(500, 400);
    f.grid.RefreshDisplay();
    QCOMPARE(f.cellOf(105).topLeft(), QPoint(320, 0));
}

void TestRoomGrid::paintsStateColours()
{
    GridFixture f(500, 400);
    f.fill({room(101), room(102, Dirty, 2, 0), room(103, Expiry, 2, 1), room(104, Bad), room(105, Dirty)});
    QCOMPARE(f.fillColourOf(101), QColor(0xFF, 0xFF, 0xE6));
    QCOMPARE(f.fillColourOf(102), f.grid.stateColor(rcCheckedIn));
    QCOMPARE(f.fillColourOf(103), QColor(185, 209, 234));
    QCOMPARE(f.fillColourOf(104), f.grid.stateColor(rcService));
    QCOMPARE(f.fillColourOf(105), f.grid.stateColor(rcDirty));

    // A state change repaints the room in its new colour.
    f.model.setRoomState(105, Booked);
    QCOMPARE(f.fillColourOf(105), f.grid.stateColor(rcBooked));
}

void TestRoomGrid::clickSelectsAndCtrlClickToggles()
{
    GridFixture f(500, 400);
    f.fill(rooms(101, 10));
    QCOMPARE(f.grid.CurrentRoom(), nullptr);
    f.click(103);
    QCOMPARE(f.grid.SelectedRoomNos(), QList<int>{103});
    QCOMPARE(f.grid.CurrentRoom()->RoomNo(), 103);
    f.click(108, Qt::ControlModifier);
    f.click(105, Qt::ControlModifier);
    QCOMPARE(f.grid.SelectedRoomNos(), (QList<int>{103, 105, 108}));
    f.click(108, Qt::ControlModifier);
    QCOMPARE(f.grid.SelectedRoomNos(), (QList<int>{103, 105}));
    QCOMPARE(f.grid.SelCount(), 2);
    f.click(110);
    QCOMPARE(f.grid.SelectedRoomNos(), QList<int>{110});
}

void TestRoomGrid::selectionSurvivesRefresh()
{
    GridFixture f(500, 400);
    f.fill(rooms(101, 10));
    f.click(103);
    f.click(107, Qt::ControlModifier);

    // Another workstation's change: 107 expired, 103 renamed, 111 added, and
    // the rooms now sorted by state.
    QList<TRoomRow> changed = rooms(101, 11);
    changed[2].RoomName = QStringLiteral("Suite 3");
    changed[6] = room(107, Expiry, 1, 1);
    f.model.Sort(TRoomModel::SortByState);
    f.fill(changed);
    QCOMPARE(f.model.roomAt(0).RoomNo(), 107);
    QCOMPARE(f.grid.SelectedRoomNos(), (QList<int>{107, 103}));
    QVERIFY(f.grid.IsSelected(103));
    QVERIFY(!f.grid.IsSelected(104));
    QCOMPARE(f.fillColourOf(104), f.grid.stateColor(rcNormal));

    // A filter that hides 107 leaves only 103 selected: a room out of the
    // grid is never acted on.
    changed.removeAt(6);
    f.fill(changed);
    QCOMPARE(f.grid.SelectedRoomNos(), QList<int>{103});
    QCOMPARE(f.grid.SelCount(), 1);
}

void TestRoomGrid::severalSelectedShowOnlyTheSelection()
{
    GridFixture f(500, 400);
    f.fill({room(101), room(102, Dirty), room(103, Booked), room(104), room(105)});
    const QColor highlight = f.grid.palette().color(QPalette::Active, QPalette::Highlight);
    f.click(101);
    QCOMPARE(f.fillColourOf(101), highlight);
    QCOMPARE(f.fillColourOf(102), f.grid.stateColor(rcDirty));

    f.click(104, Qt::ControlModifier);
    f.click(105, Qt::ControlModifier);
    for (int no : {101, 104, 105})
        QCOMPARE(f.fillColourOf(no), highlight);
    QCOMPARE(f.fillColourOf(102), f.grid.stateColor(rcNormal));
    QCOMPARE(f.fillColourOf(103), f.grid.stateColor(rcNormal));

    f.click(103);
    QCOMPARE(f.fillColourOf(102), f.grid.stateColor(rcDirty));
    QCOMPARE(f.fillColourOf(103), highlight);
}

namespace {

void turnWheel(TVeldRoomGrid &grid, int eighths)
{
    const QPointF at(40, 30);
    QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &event);
}

}

// One notch down shows the next line of rooms on top, one notch up the
// line before again; half notches add up.
void TestRoomGrid::wheelNotchScrollsOneLine()
{
    GridFixture f(500, 200);
    f.fill(rooms(101, 60));   // ten lines of six, three of them in sight
    QTRY_VERIFY(f.grid.verticalScrollBar()->isVisible());
    QCOMPARE(f.cellOf(101).top(), 0);
    turnWheel(f.grid, -120);
    QCOMPARE(f.cellOf(107).top(), 0);
    turnWheel(f.grid, -120);
    QCOMPARE(f.cellOf(113).top(), 0);
    turnWheel(f.grid, 120);
    QCOMPARE(f.cellOf(107).top(), 0);
    turnWheel(f.grid, 60);
    QCOMPARE(f.cellOf(107).top(), 0);
    turnWheel(f.grid, 60);
    QCOMPARE(f.cellOf(101).top(), 0);
}

namespace {

// The regions a widget was asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// A refresh as the window applies it: the model takes the difference, the
// grid lays out, and the window thread paints.
void refresh(GridFixture &f, const QList<TRoomRow> &rows, const TShownChange &shown)
{
    TRoomLoad load;
    load.Ok = true;
    load.Rows = rows;
    load.Shown = shown;
    f.model.applyRoomLoad(load);
    f.grid.RefreshDisplay();
    QApplication::processEvents();
}

}

// A large hotel's refresh must not repaint (nor lay out) the whole grid:
// a room added out of sight repaints nothing, a changed room its own cell,
// a hidden room the cells in sight that moved up.
void TestRoomGrid::refreshRepaintsOnlyCellsThatChanged()
{
    GridFixture f(500, 200);   // three lines of six in sight
    f.fill(rooms(101, 60));
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QApplication::processEvents();
    PaintRecorder recorder(f.grid.viewport());

    refresh(f, {room(161)}, {{161}, {}});
    QCOMPARE(f.model.rowCount(), 61);
    QCOMPARE(recorder.paints, 0);

    TRoomRow renamed = room(103);
    renamed.RoomName = QStringLiteral("Suite 3");
    refresh(f, {renamed}, {});
    QCOMPARE(recorder.painted, QRegion(f.cellOf(103)));

    recorder.painted = QRegion();
    refresh(f, {}, {{}, {102}});
    QCOMPARE(f.cellOf(103).topLeft(), QPoint(80, 0));
    QVERIFY(!recorder.painted.intersects(f.cellOf(101)));
    for (int no = 103; no <= 119; ++no)
        QVERIFY2(recorder.painted.intersects(f.cellOf(no)), qPrintable(QString::number(no)));
}

QTEST_MAIN(TestRoomGrid)
#include "tst_roomgrid.moc"
