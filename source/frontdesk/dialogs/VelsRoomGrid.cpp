#include "frontdesk/dialogs/VelsRoomGrid.h"

#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomSwitch.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

QPixmap loadIcon(const QDir &folder, const char *file)
{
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
    return {TVeldRoomGrid::CellWidth, TVeldRoomGrid::CellHeight};
}

void TRoomCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TRoomModel *model = FGrid->roomModel();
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
    painter->fillRect(cell, fill);
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());

    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black));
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
    const int countX = 22 + iconWidth(icons.Guestbmp);
    switch (room.RoomState()) {
    case FstNormal: drawIcon(painter, cell, 20, 2, icons.stNormalbmp); break;
    case Bad: drawIcon(painter, cell, 20, 2, icons.stBadbmp); break;
    case Booked: drawIcon(painter, cell, 20, 2, icons.stBookedbmp); break;
    case Reserved: drawIcon(painter, cell, 20, 2, icons.stReservedbmp); break;
    case Dirty: drawIcon(painter, cell, 20, 2, icons.stDirtybmp); break;
    case Occupied:
        if (room.GuestCount() > 0) {
            drawIcon(painter, cell, 20, 2, icons.Guestbmp);
            drawText(painter, cell, countX, 2, QStringLiteral("x%1").arg(room.GuestCount()));
        }
        break;
    case Expiry:
        drawIcon(painter, cell, 20, 2, icons.stExpirybmp);
        drawText(painter, cell, countX, 2, QStringLiteral("x%1:%2").arg(room.GuestCount()).arg(room.GetExpiryCount()));
        break;
    }
}

void TRoomCellDelegate::paintSwitchMarks(QPainter *painter, const QRect &cell, const TRoom &room) const
{
    if (!room.SwitchVisible())
        return;
    const TRoomSwitch *roomSwitch = FGrid->roomModel()->RoomSwitch(room.RoomNo());
    if (!roomSwitch)
        return;
    const TRoomGridIcons &icons = FGrid->icons();
    const int bottom = cell.height() - 20;
    switch (roomSwitch->SwitchState()) {
    case ssDisconnect: drawIcon(painter, cell, 2, bottom, icons.ssDisconnectbmp); break;
    case ssOFF: drawIcon(painter, cell, 2, bottom, icons.ssOffbmp); break;
    case ssON: drawIcon(painter, cell, 2, bottom, icons.ssOnbmp); break;
    }
    if (!FGrid->CheckDoorState() || roomSwitch->SwitchState() == ssDisconnect)
        return;
    if (room.TCPLock() && FGrid->CheckMCDevice() != cmcNetWorkSwitch)
        return;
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
    if (room.ExistfailedCard() > 0)
        drawText(painter, cell, cell.width() - 13, 44, QStringLiteral("!"));
    const bool online = lock->NLockConnect() == TNLockConnect::on;
    drawIcon(painter, cell, 2, 2, online ? icons.ntOnlinebmp : icons.ntOfflinebmp);
    switch (lock->NLockOpenDoor()) {
    case TNLockOpenDoorMode::Always: drawIcon(painter, cell, 2, 20, icons.ntAlwaysOpenDoorbmp); break;
    case TNLockOpenDoorMode::Key: drawIcon(painter, cell, 2, 20, icons.ntKeyOpenDoorbmp); break;
    case TNLockOpenDoorMode::Card: drawIcon(painter, cell, 2, 20, icons.ntCardOpenDoorbmp); break;
    default: break;
    }
    if (!FGrid->CheckDoorState() || !online)
        return;
    if (room.SwitchVisible() && FGrid->CheckMCDevice() != cmcNetWorkLock)
        return;
    if (lock->NLockOpenDoor() == TNLockOpenDoorMode::omClose)
        drawIcon(painter, cell, 2, 20, icons.ntCloseDoorbmp);
    else if (lock->NLockOpenDoor() == TNLockOpenDoorMode::omOpen)
        drawIcon(painter, cell, 2, 20, icons.ntOpenDoorbmp);
}

// ---- the grid ----

TVeldRoomGrid::TVeldRoomGrid(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setGridSize(QSize(CellWidth, CellHeight));
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new TRoomCellDelegate(this));
    setRoomColors(RoomColors);
}

void TVeldRoomGrid::setRoomModel(TRoomModel *model)
{
    FModel = model;
    setModel(model);
    FMultiSelected = false;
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
    const QModelIndex index = FModel->indexOfRoom(roomNo);
    return index.isValid() && selectionModel()->isSelected(index);
}

int TVeldRoomGrid::SelCount() const { return selectedCount(selectionModel()); }

QList<int> TVeldRoomGrid::SelectedRoomNos() const
{
    QList<int> rows;
    if (!FModel || !selectionModel())
        return {};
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

void TVeldRoomGrid::RefreshDisplay()
{
    doItemsLayout();
    viewport()->update();
}

void TVeldRoomGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    keepOneColumn();
}

void TVeldRoomGrid::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    if (!bar->isVisible()) {
        QListView::wheelEvent(event);
        return;
    }
    // A notch is 120 eighths of a degree; a fine wheel or touchpad sends
    // less and adds up to a notch.
    constexpr int Notch = 120;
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

void TVeldRoomGrid::keepOneColumn()
{
    // A wrapping flow narrower than one cell would start every room on a
    // new line, the first one below an empty line: lay out one column instead.
    const bool narrow = viewport()->width() < CellWidth;
    if (narrow == (flow() == QListView::TopToBottom))
        return;
    setFlow(narrow ? QListView::TopToBottom : QListView::LeftToRight);
    setWrapping(!narrow);
}

void TVeldRoomGrid::setRoomColors(const TRoomColors &colors)
{
    for (size_t i = 0; i < colors.size(); ++i)
        FColors[i] = ColorFromTColor(colors[i]);
}

void TVeldRoomGrid::setStateColor(TRoomStateColorIndex index, const QColor &color) { FColors[index] = color; }

void TVeldRoomGrid::setIcons(const TRoomGridIcons &icons)
{
    FIcons = icons;
    viewport()->update();
}

void TVeldRoomGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    const bool multi = SelCount() > 1;
    if (multi != FMultiSelected) {
        FMultiSelected = multi;
        viewport()->update();
    }
}
