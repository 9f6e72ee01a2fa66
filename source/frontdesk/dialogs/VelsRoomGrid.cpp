/*
 * An item view that lays the rows of a one-column room model out as a wrapping grid of equal
 * cells, left to right and then down, with a delegate painting each room's colour, name, type and
 * status icons. A cell's place follows from its row alone: its column is row % columns and its
 * line is row / columns, with the column count taken from the viewport width. The vertical scroll
 * bar counts lines and the horizontal one counts pixels. To avoid repainting everything, the grid
 * records which room stood in each visible cell and, on layout, repaints only the cells whose room
 * changed. The colours, the door-state options, the icons and the several-selected flag live in
 * the grid; the delegate reads them while painting, and each setter repaints when the value
 * changes.
 */
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomSwitch.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

QPixmap loadIcon(const QDir &folder, const char *file)
{
    // A missing file gives a null pixmap, which drawIcon skips and iconWidth counts as zero width.
    const QString path = folder.filePath(QLatin1String(file));
    if (!QFileInfo::exists(path))
        return {};
    return QIcon(path).pixmap(TRoomGridIcons::Size, TRoomGridIcons::Size);
}

int selectedCount(const QItemSelectionModel *selection)
{
    if (!selection)
        return 0;
    int count = 0;
    // Only rows are counted: a range over rows 4 to 7 adds 4.
    for (const QItemSelectionRange &range : selection->selection())
        count += range.height();
    return count;
}

// Icons are drawn at their place relative to the cell's top left; a missing
// icon is skipped.
void drawIcon(QPainter *painter, const QRect &cell, int x, int y, const QPixmap &icon)
{
    if (!icon.isNull())
        painter->drawPixmap(cell.left() + x, cell.top() + y, icon);
}

int iconWidth(const QPixmap &icon) { return icon.isNull() ? 0 : TRoomGridIcons::Size; }

void drawText(QPainter *painter, const QRect &cell, int x, int y, const QString &text)
{
    // The text is clipped to the part of the cell right of and below its offset and kept to a
    // single line.
    painter->drawText(QRect(cell.left() + x, cell.top() + y, cell.width() - x, cell.height() - y),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}

TRoomGridIcons TRoomGridIcons::load(const QString &folder)
{
    const QDir dir(folder);
    TRoomGridIcons icons;
    icons.Guestbmp = loadIcon(dir, "CheckIn.ico");
    icons.stBookedbmp = loadIcon(dir, "siBooked.ico");
    icons.stReservedbmp = loadIcon(dir, "siReserved.ico");
    icons.stDirtybmp = loadIcon(dir, "siDirty.ico");
    icons.stBadbmp = loadIcon(dir, "siBad.ico");
    icons.stNormalbmp = loadIcon(dir, "siNormal.ico");
    icons.stExpirybmp = loadIcon(dir, "siExpiry.ico");
    icons.ntOfflinebmp = loadIcon(dir, "Onlinerror.ico");
    icons.ntOnlinebmp = loadIcon(dir, "Online.ico");
    icons.ntOpenDoorbmp = loadIcon(dir, "OpenDoor.ico");
    icons.ntCloseDoorbmp = loadIcon(dir, "CloseDoor.ico");
    icons.ntKeyOpenDoorbmp = loadIcon(dir, "KeyOpenDoor.ico");
    icons.ntCardOpenDoorbmp = loadIcon(dir, "CardOpenDoor.ico");
    icons.ntAlwaysOpenDoorbmp = loadIcon(dir, "AlwaysOpenDoor.ico");
    icons.ssOnbmp = loadIcon(dir, "Switchon.ico");
    icons.ssOffbmp = loadIcon(dir, "Switchoff.ico");
    icons.ssDisconnectbmp = loadIcon(dir, "Switchdisconnect.ico");
    return icons;
}

QColor ColorFromTColor(TColor color) { return QColor::fromRgb(RgbFromTColor(color)); }

// ---- cell painting ----

TRoomCellDelegate::TRoomCellDelegate(TVeldRoomGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

QSize TRoomCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every cell has the same fixed size, which the grid's geometry assumes as well.
    return {TVeldRoomGrid::CellWidth, TVeldRoomGrid::CellHeight};
}

void TRoomCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TRoomModel *model = FGrid->roomModel();
    // Skips an index beyond the model's rows, which the grid could still ask to be painted while
    // the model changes.
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return;
    const TRoom &room = model->roomAt(index.row());
    const QRect cell = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    // With several rooms selected the state colours give way, so the
    // selection stands out.
    QColor fill;
    if (selected)
        fill = option.palette.color(QPalette::Active, QPalette::Highlight);
    else if (FGrid->MultiSelected())
        fill = FGrid->stateColor(rcNormal);
    else
        fill = FGrid->stateColor(CellColorIndex(room));

    painter->save();
    // A lone selected room takes the highlight colour; otherwise CellColorIndex picks the room's
    // state colour from the grid.
    painter->fillRect(cell, fill);
    painter->setPen(option.palette.color(QPalette::Mid));
    // The right and bottom edges drawn in the Mid colour form the lines between neighbouring
    // cells.
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());

    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black));
    // Name and type are each cut to 10 characters and stacked below the row of state icons.
    drawText(painter, cell, 20, 20, room.RoomName().left(10));
    drawText(painter, cell, 20, 32, room.RoomType().left(10));

    paintStateIcon(painter, cell, room);
    paintSwitchMarks(painter, cell, room);
    paintLockMarks(painter, cell, room);
    painter->restore();
}

void TRoomCellDelegate::paintStateIcon(QPainter *painter, const QRect &cell, const TRoom &room) const
{
    const TRoomGridIcons &icons = FGrid->icons();
    // The count text begins 2 pixels past the guest icon drawn at x 20, or at x 22 when that icon
    // is missing.
    const int countX = 22 + iconWidth(icons.Guestbmp);
    switch (room.RoomState()) {
    case FstNormal: drawIcon(painter, cell, 20, 2, icons.stNormalbmp); break;
    case Bad: drawIcon(painter, cell, 20, 2, icons.stBadbmp); break;
    case Booked: drawIcon(painter, cell, 20, 2, icons.stBookedbmp); break;
    case Reserved: drawIcon(painter, cell, 20, 2, icons.stReservedbmp); break;
    case Dirty: drawIcon(painter, cell, 20, 2, icons.stDirtybmp); break;
    case Occupied:
        // An occupied room with no guests draws nothing in the state spot.
        if (room.GuestCount() > 0) {
            drawIcon(painter, cell, 20, 2, icons.Guestbmp);
            drawText(painter, cell, countX, 2, QStringLiteral("x%1").arg(room.GuestCount()));
        }
        break;
    case Expiry:
        drawIcon(painter, cell, 20, 2, icons.stExpirybmp);
        // Shows the guest count and the expiry count, for example "x2:1" for two guests and one
        // expiry.
        drawText(painter, cell, countX, 2, QStringLiteral("x%1:%2").arg(room.GuestCount()).arg(room.GetExpiryCount()));
        break;
    }
}

void TRoomCellDelegate::paintSwitchMarks(QPainter *painter, const QRect &cell, const TRoom &room) const
{
    if (!room.SwitchVisible())
        return;
    const TRoomSwitch *roomSwitch = FGrid->roomModel()->RoomSwitch(room.RoomNo());
    // A room whose switch the model cannot find gets no switch marks.
    if (!roomSwitch)
        return;
    const TRoomGridIcons &icons = FGrid->icons();
    // The switch icon sits at the left, 20 pixels above the bottom of the cell.
    const int bottom = cell.height() - 20;
    switch (roomSwitch->SwitchState()) {
    case ssDisconnect: drawIcon(painter, cell, 2, bottom, icons.ssDisconnectbmp); break;
    case ssOFF: drawIcon(painter, cell, 2, bottom, icons.ssOffbmp); break;
    case ssON: drawIcon(painter, cell, 2, bottom, icons.ssOnbmp); break;
    }
    // Door marks need door-state checking to be on and the switch to be connected.
    if (!FGrid->CheckDoorState() || roomSwitch->SwitchState() == ssDisconnect)
        return;
    // For a room with a TCP lock, the switch shows the door only when the switch is the chosen
    // door device; otherwise the lock marks may draw at the same spot.
    if (room.TCPLock() && FGrid->CheckMCDevice() != cmcNetWorkSwitch)
        return;
    // MCState 0 draws the closed door and 1 the open door; any other value draws nothing.
    if (roomSwitch->MCState() == 0)
        drawIcon(painter, cell, 2, 20, icons.ntCloseDoorbmp);
    else if (roomSwitch->MCState() == 1)
        drawIcon(painter, cell, 2, 20, icons.ntOpenDoorbmp);
}

void TRoomCellDelegate::paintLockMarks(QPainter *painter, const QRect &cell, const TRoom &room) const
{
    const TNetworkLock *lock = room.NetworkLock();
    if (!lock)
        return;
    const TRoomGridIcons &icons = FGrid->icons();
    // An exclamation mark near the right edge flags a room with failed cards.
    if (room.ExistfailedCard() > 0)
        drawText(painter, cell, cell.width() - 13, 44, QStringLiteral("!"));
    const bool online = lock->NLockConnect() == TNLockConnect::on;
    drawIcon(painter, cell, 2, 2, online ? icons.ntOnlinebmp : icons.ntOfflinebmp);
    // The open-mode icon shares the spot used by the door marks below, so a door mark drawn later
    // covers it.
    switch (lock->NLockOpenDoor()) {
    case TNLockOpenDoorMode::Always: drawIcon(painter, cell, 2, 20, icons.ntAlwaysOpenDoorbmp); break;
    case TNLockOpenDoorMode::Key: drawIcon(painter, cell, 2, 20, icons.ntKeyOpenDoorbmp); break;
    case TNLockOpenDoorMode::Card: drawIcon(painter, cell, 2, 20, icons.ntCardOpenDoorbmp); break;
    default: break;
    }
    if (!FGrid->CheckDoorState() || !online)
        return;
    // The mirror of the switch rule: with a switch shown, the lock draws door marks only when the
    // network lock is the chosen door device.
    if (room.SwitchVisible() && FGrid->CheckMCDevice() != cmcNetWorkLock)
        return;
    if (lock->NLockOpenDoor() == TNLockOpenDoorMode::omClose)
        drawIcon(painter, cell, 2, 20, icons.ntCloseDoorbmp);
    else if (lock->NLockOpenDoor() == TNLockOpenDoorMode::omOpen)
        drawIcon(painter, cell, 2, 20, icons.ntOpenDoorbmp);
}

// ---- the grid ----

TVeldRoomGrid::TVeldRoomGrid(QWidget *parent) : QAbstractItemView(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Extended selection of single cells lets a rubber band or Shift pick runs of rooms across
    // lines.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // The vertical bar moves whole lines of cells, and the horizontal bar moves by pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new TRoomCellDelegate(this));
    setRoomColors(RoomColors);
}

void TVeldRoomGrid::setRoomModel(TRoomModel *model)
{
    FModel = model;
    setModel(model);
    // With a new model, any earlier several-selected flag no longer applies, and updateAll records
    // the rooms in sight afresh.
    FMultiSelected = false;
    updateAll();
}

const TRoom *TVeldRoomGrid::CurrentRoom() const
{
    const QModelIndex current = currentIndex();
    if (!FModel || !current.isValid())
        return nullptr;
    return &FModel->roomAt(current.row());
}

bool TVeldRoomGrid::IsSelected(int roomNo) const
{
    if (!FModel || !selectionModel())
        return false;
    // An unknown room number gives an invalid index and so false.
    const QModelIndex index = FModel->indexOfRoom(roomNo);
    return index.isValid() && selectionModel()->isSelected(index);
}

int TVeldRoomGrid::SelCount() const { return selectedCount(selectionModel()); }

QList<int> TVeldRoomGrid::SelectedRoomNos() const
{
    QList<int> rows;
    if (!FModel || !selectionModel())
        return {};
    // selectedIndexes comes in the order of selection; sorting by row returns the rooms in grid
    // order.
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<int> rooms;
    rooms.reserve(rows.size());
    for (int row : rows)
        rooms.append(FModel->roomAt(row).RoomNo());
    return rooms;
}

void TVeldRoomGrid::Sort(int kind)
{
    if (FModel)
        FModel->Sort(kind);
}

// Runs the partial layout in doItemsLayout, so only cells whose room moved are repainted.
void TVeldRoomGrid::RefreshDisplay() { doItemsLayout(); }

// ---- geometry: a cell's place follows from its row ----

int TVeldRoomGrid::columns() const
{
    int width = maximumViewportSize().width();
    // The scroll bar's width is held back so that its appearing does not change the column count.
    // For a cell width of 80, a 500-pixel viewport less a 16-pixel bar gives 484 / 80 = 6 columns.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // There is always at least one column, even when the viewport is narrower than a cell.
    return std::max(1, width / CellWidth);
}

int TVeldRoomGrid::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int TVeldRoomGrid::lineCount() const
{
    const int cols = columns();
    // Rounds up: 13 rooms in 6 columns take 3 lines.
    return (rowCount() + cols - 1) / cols;
}

QRect TVeldRoomGrid::cellRect(int row) const { return cellRect(row, columns()); }

QRect TVeldRoomGrid::cellRect(int row, int cols) const
{
    return {(row % cols) * CellWidth - horizontalOffset(), (row / cols) * CellHeight - verticalOffset(), CellWidth,
            CellHeight};
}

// Returns the half-open row range covering whole lines that meet the rect, capped at the row
// count.
std::pair<int, int> TVeldRoomGrid::rowsIn(const QRect &rect) const
{
    const int rows = rowCount();
    const int top = rect.top() + verticalOffset();
    const int bottom = rect.bottom() + verticalOffset();
    if (rect.isEmpty() || bottom < 0)
        return {0, 0};
    const int cols = columns();
    const int first = std::min(rows, std::max(0, top) / CellHeight * cols);
    // The product is taken in 64 bits so a far-down rect cannot overflow before the cap.
    const int last = int(std::min<qint64>(rows, qint64(bottom / CellHeight + 1) * cols));
    // Keeps the range from ending before it starts when the rect lies below the last room.
    return {first, std::max(first, last)};
}

QRect TVeldRoomGrid::visualRect(const QModelIndex &index) const
{
    // An index from another model or outside the root gets no rect.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return {};
    return cellRect(index.row());
}

QModelIndex TVeldRoomGrid::indexAt(const QPoint &point) const
{
    const int x = point.x() + horizontalOffset();
    const int y = point.y() + verticalOffset();
    const int cols = columns();
    // Points right of the last column fall beside the grid, not in a cell.
    if (x < 0 || y < 0 || x / CellWidth >= cols)
        return {};
    // Line times columns plus column; it may exceed the row count on the last, partly filled line.
    const qint64 row = qint64(y / CellHeight) * cols + x / CellWidth;
    if (row >= rowCount())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

int TVeldRoomGrid::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The vertical bar counts lines of cells.
int TVeldRoomGrid::verticalOffset() const { return verticalScrollBar()->value() * CellHeight; }

bool TVeldRoomGrid::isIndexHidden(const QModelIndex &) const { return false; }

void TVeldRoomGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int cols = columns();
    // The vertical bar is moved in lines, and the scroll bar clamps any value outside its range.
    const int line = index.row() / cols;
    const int linesInSight = std::max(1, viewport()->height() / CellHeight);
    QScrollBar *bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop: bar->setValue(line); break;
    case PositionAtBottom: bar->setValue(line - linesInSight + 1); break;
    // Centring puts the line half the visible lines below the top.
    case PositionAtCenter: bar->setValue(line - linesInSight / 2); break;
    case EnsureVisible:
        if (line < bar->value())
            bar->setValue(line);
        else if (line >= bar->value() + linesInSight)
            bar->setValue(line - linesInSight + 1);
        break;
    }
    QScrollBar *across = horizontalScrollBar();
    // Horizontally the cell's pixel span is brought into view; this matters only when the grid is
    // wider than the viewport.
    const int left = (index.row() % cols) * CellWidth;
    if (left < across->value())
        across->setValue(left);
    else if (left + CellWidth > across->value() + viewport()->width())
        across->setValue(left + CellWidth - viewport()->width());
}

QModelIndex TVeldRoomGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int cols = columns();
    // A page is every whole line in sight: 6 columns and 4 lines give 24 rows.
    const int page = cols * std::max(1, viewport()->height() / CellHeight);
    const int at = current.row();
    int row = at;
    switch (cursorAction) {
    case MoveLeft:
    case MovePrevious: row = std::max(0, at - 1); break;
    case MoveRight:
    case MoveNext: row = std::min(rows - 1, at + 1); break;
    // The top line has nothing above, so the cursor stays.
    case MoveUp: row = at >= cols ? at - cols : at; break;
    // Below a cell of the last full line may stand only the last room.
    case MoveDown: row = at / cols < (rows - 1) / cols ? std::min(rows - 1, at + cols) : at; break;
    // Page up stops at the same column on the first line: row 14 with a page of 24 goes to row 2.
    case MovePageUp: row = std::max(at % cols, at - page); break;
    // Page down is capped at the last room, which may be in another column.
    case MovePageDown: row = std::min(rows - 1, at + page); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    }
    return model()->index(row, 0, rootIndex());
}

void TVeldRoomGrid::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // Every cell the rectangle touches, line by line.
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    const int cols = columns();
    const int rows = rowCount();
    QItemSelection selection;
    // A rect wholly left of or above the grid selects nothing, but the empty selection is still
    // passed on with the command, so a clearing command still clears.
    if (area.right() >= 0 && area.bottom() >= 0) {
        const int firstColumn = std::max(0, area.left()) / CellWidth;
        // Columns beyond the grid's width are clipped away.
        const int lastColumn = std::min(cols - 1, area.right() / CellWidth);
        for (int line = std::max(0, area.top()) / CellHeight; line <= area.bottom() / CellHeight; ++line) {
            const int first = line * cols + firstColumn;
            const int last = std::min(rows - 1, line * cols + lastColumn);
            // Stops when the rect starts right of the last column or the line lies past the last
            // room.
            if (firstColumn > lastColumn || first > last)
                break;
            if (!selection.isEmpty() && selection.constLast().bottom() + 1 == first)
                selection.last() =
                    QItemSelectionRange(selection.constLast().topLeft(), model()->index(last, 0, rootIndex()));
            else
                selection.append(
                    QItemSelectionRange(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion TVeldRoomGrid::visualRegionForSelection(const QItemSelection &selection) const
{
    // The selected cells in sight, one rectangle per line of each range.
    QRegion region;
    // Only selected cells that are in sight are included.
    const auto [first, last] = rowsIn(viewport()->rect());
    const int cols = columns();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        int row = std::max(first, range.top());
        const int end = std::min(last - 1, range.bottom());
        while (row <= end) {
            // The run ends at the last row of its line or at the end of the range: from row 8 in 6
            // columns it ends at row 11.
            const int lineEnd = std::min(end, (row / cols + 1) * cols - 1);
            region += cellRect(row).united(cellRect(lineEnd));
            row = lineEnd + 1;
        }
    }
    return region;
}

void TVeldRoomGrid::updateGeometries()
{
    const int linesInSight = std::max(1, viewport()->height() / CellHeight);
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(linesInSight);
    // The range is in lines: with 10 lines and 4 in sight the bar runs from 0 to 6.
    bar->setRange(0, std::max(0, lineCount() - linesInSight));
    QScrollBar *across = horizontalScrollBar();
    across->setSingleStep(CellWidth / 4);
    across->setPageStep(std::max(1, viewport()->width()));
    // Horizontal scrolling exists only when the columns are wider than the viewport, which happens
    // when the single minimum column does not fit.
    across->setRange(0, std::max(0, columns() * CellWidth - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void TVeldRoomGrid::doItemsLayout()
{
    // Nothing to place: the scroll bars follow the number of rooms and only
    // the cells in sight whose room changed are repainted (the base class
    // would repaint them all).
    updateGeometries();
    updateMovedCells();
}

void TVeldRoomGrid::noteRoomsInSight()
{
    // Each visible cell's room number is recorded; the row itself is recorded when the view shows
    // some other model.
    const auto [first, last] = rowsIn(viewport()->rect());
    FSightFirst = first;
    FSightColumns = columns();
    FSightRooms.resize(last - first);
    for (int row = first; row < last; ++row)
        FSightRooms[row - first] = FModel && model() == FModel ? FModel->roomAt(row).RoomNo() : row;
}

void TVeldRoomGrid::updateMovedCells()
{
    const auto [first, last] = rowsIn(viewport()->rect());
    // A scroll, a change in columns or a foreign model makes the recorded cells incomparable, so
    // everything is repainted.
    if (first != FSightFirst || columns() != FSightColumns || !FModel || model() != FModel) {
        updateAll();
        return;
    }
    QRegion dirty;
    for (int row = first; row < last; ++row) {
        const qsizetype k = row - first;
        // A cell is dirty when its room number differs from the recorded one: after a sort that
        // swaps two rooms, only those two cells are repainted.
        if (k >= FSightRooms.size() || FSightRooms.at(k) != FModel->roomAt(row).RoomNo())
            dirty += cellRect(row);
    }
    // Cells whose room left the end of the grid.
    for (qsizetype k = last - first; k < FSightRooms.size(); ++k)
        dirty += cellRect(first + int(k));
    if (!dirty.isEmpty())
        viewport()->update(dirty);
    // The new layout is recorded for the next comparison.
    noteRoomsInSight();
}

void TVeldRoomGrid::updateAll()
{
    viewport()->update();
    noteRoomsInSight();
}

void TVeldRoomGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &)
{
    // Only the changed cells in sight are repainted.
    if (!topLeft.isValid() || !bottomRight.isValid()) {
        // Without valid bounds the change cannot be placed, so the whole viewport is repainted.
        viewport()->update();
        return;
    }
    const auto [first, last] = rowsIn(viewport()->rect());
    const int from = std::max(first, topLeft.row());
    const int to = std::min(last - 1, bottomRight.row());
    if (from > to)
        return;
    const int cols = columns();
    // Within one line the span from the first to the last cell is repainted; across lines, whole
    // lines from the start of the first to the end of the last.
    if (from / cols == to / cols)
        viewport()->update(cellRect(from).united(cellRect(to)));
    else
        viewport()->update(cellRect(from / cols * cols).united(cellRect(to / cols * cols + cols - 1)));
}

void TVeldRoomGrid::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // A change in row count alters the line count, so a delayed layout is queued to reach
    // doItemsLayout and fix the bars and moved cells.
    scheduleDelayedItemsLayout();
}

void TVeldRoomGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void TVeldRoomGrid::scrollContentsBy(int dx, int dy)
{
    // The vertical bar counts lines.
    QAbstractItemView::scrollContentsBy(dx, dy * CellHeight);
    // The cells in sight are now other rooms, so they are recorded anew.
    noteRoomsInSight();
}

void TVeldRoomGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    const QItemSelectionModel *selection = selectionModel();
    // Whole lines that meet the event rect are walked, and each cell is then tested against the
    // exact region.
    const auto [first, last] = rowsIn(event->rect());
    const int cols = columns();
    for (int row = first; row < last; ++row) {
        option.rect = cellRect(row, cols);
        if (!event->region().intersects(option.rect))
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // The state is reset for each cell so that one cell's selection or focus does not carry
        // over to the next.
        option.state = state;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TVeldRoomGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // A new width can change the column count and so every cell's place, which needs a full
    // repaint.
    updateGeometries();
    updateAll();
}

void TVeldRoomGrid::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // Without a vertical bar the base class handles the wheel.
    if (!bar->isVisible()) {
        QAbstractItemView::wheelEvent(event);
        return;
    }
    // A notch is 120 eighths of a degree; a fine wheel or touchpad sends
    // less and adds up to a notch.
    constexpr int Notch = 120;
    // The remainder carries over between events: two turns of 60 make one line. A positive turn
    // scrolls up.
    FWheelTurn += event->angleDelta().y();
    while (FWheelTurn >= Notch) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        FWheelTurn -= Notch;
    }
    while (FWheelTurn <= -Notch) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        FWheelTurn += Notch;
    }
    event->accept();
}

void TVeldRoomGrid::setRoomColors(const TRoomColors &colors)
{
    bool changed = false;
    // FColors is indexed like the given table, and the viewport is repainted only if some colour
    // differs.
    for (size_t i = 0; i < colors.size(); ++i) {
        const QColor colour = ColorFromTColor(colors[i]);
        changed = changed || FColors[i] != colour;
        FColors[i] = colour;
    }
    if (changed)
        viewport()->update();
}

void TVeldRoomGrid::setStateColor(TRoomStateColorIndex index, const QColor &color)
{
    if (FColors[index] == color)
        return;
    FColors[index] = color;
    viewport()->update();
}

void TVeldRoomGrid::setCheckDoorState(bool value)
{
    if (FCheckDoorState == value)
        return;
    FCheckDoorState = value;
    viewport()->update();
}

void TVeldRoomGrid::setCheckMCDevice(TCheckMCDevice value)
{
    if (FCheckMCDevice == value)
        return;
    FCheckMCDevice = value;
    viewport()->update();
}

void TVeldRoomGrid::setIcons(const TRoomGridIcons &icons)
{
    FIcons = icons;
    viewport()->update();
}

void TVeldRoomGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    // The delegate's fill depends only on whether more than one room is selected, so repainting
    // happens only when that flips.
    const bool multi = SelCount() > 1;
    if (multi != FMultiSelected) {
        FMultiSelected = multi;
        viewport()->update();
    }
}
