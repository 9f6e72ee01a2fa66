/*
 * Keeps every room any reload brought in an arrival-ordered store (FRooms) and shows a sorted
 * subset of them as list rows through FShown; FStoreByNo (room number to store) and FRowByStore
 * (store to row, -1 when hidden) are the reverse indexes every method must keep in step with
 * FShown. Reloads enter through applyRoomLoad and follow one order: store the rows, change which
 * rooms are shown, reorder, then announce the changes. Device events may come from any thread;
 * postToOwnThread re-queues them onto the model's thread before any room is touched. The four
 * local setters record room numbers for takeLocalChanges, and lock codes are looked up through a
 * hash rebuilt lazily after a lock changed.
 */
#include "frontdesk/RoomModel.h"

#include "frontdesk/RoomLoader.h"

#include <QThread>

#include <algorithm>
#include <limits>
#include <utility>

TRoomModel::TRoomModel(QObject *parent) : QAbstractListModel(parent) {}

TRoomModel::~TRoomModel() = default;

// Only the shown rooms count as rows, not every room known; a valid parent has no children in a
// list.
int TRoomModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FShown.size()); }

QVariant TRoomModel::data(const QModelIndex &index, int role) const
{
    // IndexIsValid also checks the row against rowCount(), so roomAt below is only reached with a
    // row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TRoom &room = roomAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return room.RoomName();
    case RoomNoRole: return room.RoomNo();
    case RoomStateRole: return int(room.RoomState());
    case GuestCountRole: return room.GuestCount();
    case ExpiryCountRole: return room.GetExpiryCount();
    case ExistfailedCardRole: return room.ExistfailedCard();
    case RoomTypeRole: return room.RoomType();
    case BuildingRole: return room.Building();
    case FloorRole: return room.Floor();
    case ColorIndexRole: return int(CellColorIndex(room));
    default: return {};
    }
}

Qt::ItemFlags TRoomModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> TRoomModel::roleNames() const
{
    // Starting from the base names keeps the standard roles, such as "display", usable alongside
    // the custom ones.
    auto names = QAbstractListModel::roleNames();
    names.insert(RoomNoRole, "roomNo");
    names.insert(RoomStateRole, "roomState");
    names.insert(GuestCountRole, "guestCount");
    names.insert(ExpiryCountRole, "expiryCount");
    names.insert(ExistfailedCardRole, "existfailedCard");
    names.insert(RoomTypeRole, "roomType");
    names.insert(BuildingRole, "building");
    names.insert(FloorRole, "floor");
    names.insert(ColorIndexRole, "colorIndex");
    return names;
}

// Two steps: the row gives a store index through FShown, and that index gives the room in FRooms.
const TRoom &TRoomModel::roomAt(int row) const { return FRooms[size_t(FShown.at(row))]; }

int TRoomModel::rowOfRoom(int roomNo) const
{
    const auto store = FStoreByNo.constFind(roomNo);
    if (store == FStoreByNo.constEnd())
        return -1;
    // A room that is known but hidden gives -1 here, just as an unknown one does.
    return FRowByStore[size_t(*store)];
}

QModelIndex TRoomModel::indexOfRoom(int roomNo) const
{
    const int row = rowOfRoom(roomNo);
    return row < 0 ? QModelIndex() : index(row, 0);
}

const TRoom *TRoomModel::FindRoomByNo(int roomNo) const
{
    const auto store = FStoreByNo.constFind(roomNo);
    return store == FStoreByNo.constEnd() ? nullptr : &FRooms[size_t(*store)];
}

// Reuses the const lookup; casting away const is valid because this overload is only reached on a
// non-const model.
TRoom *TRoomModel::findRoom(int roomNo) { return const_cast<TRoom *>(std::as_const(*this).FindRoomByNo(roomNo)); }

int TRoomModel::NetLockRoomCount() const
{
    // Counts every known room, hidden ones included.
    return int(std::count_if(FRooms.begin(), FRooms.end(), [](const TRoom &r) { return r.TCPLock() != nullptr; }));
}

void TRoomModel::setSwitchList(std::shared_ptr<TSwitchStateItems> list)
{
    // A null list is ignored, so the model keeps the list it had.
    if (list)
        FSwitchStateItems = std::move(list);
}

QList<int> TRoomModel::OnlineTCPLockRooms() const
{
    QList<int> rooms;
    for (const TRoom &room : FRooms)
        if (const TTCPNetworkLock *lock = room.TCPLock(); lock && lock->NLockConnect() == TNLockConnect::on)
            rooms.append(room.RoomNo());
    // FRooms is in arrival order, so the sort is what gives room-number order.
    std::sort(rooms.begin(), rooms.end());
    return rooms;
}

QList<int> TRoomModel::WaitingMarkRooms() const
{
    QList<int> rooms;
    for (const TRoom &room : FRooms)
        if (room.ExistfailedCard() > 0)
            rooms.append(room.RoomNo());
    return rooms;
}

TRoomSwitch *TRoomModel::RoomSwitch(int roomNo) const
{
    const auto store = FStoreByNo.constFind(roomNo);
    // FSwitchByStore may be shorter than FRooms, so the store is bounds-checked before the slot is
    // read.
    if (store == FStoreByNo.constEnd() || size_t(*store) >= FSwitchByStore.size())
        return nullptr;
    return FSwitchByStore[size_t(*store)].get();
}

void TRoomModel::roomChanged(int roomNo)
{
    const int row = rowOfRoom(roomNo);
    // A hidden room has no row and emits nothing.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0));
}

// ---- reload ----

int TRoomModel::storeRow(const TRoomRow &row, const QDateTime &now, bool *changed)
{
    // One look into the index whether the room is known or not.
    const qsizetype known = FStoreByNo.size();
    // operator[] inserts a zero slot for an unknown number; the size comparison below detects that
    // insertion, so known and new rooms each cost a single hash lookup.
    int &slot = FStoreByNo[row.RoomNo];
    const bool isNew = FStoreByNo.size() != known;
    if (isNew) {
        FRooms.emplace_back(row.RoomNo);
        FRowByStore.push_back(-1);
        // A new room's store is its position at the back of FRooms; FRowByStore grows in step with
        // -1 until showStores or showRooms gives it a row.
        slot = int(FRooms.size()) - 1;
    }
    const int store = slot;
    TRoom &room = FRooms[size_t(store)];
    bool shownChanged = room.UpdateFrom(row);
    // A new room always gets its lock and switch built, even when its device columns equal the
    // defaults; old is copied first so rebuildDevices can compare.
    if (isNew || room.FDevices != row.Devices) {
        const TRoomDeviceColumns old = room.FDevices;
        room.FDevices = row.Devices;
        rebuildDevices(store, old, isNew, now);
        // New rooms are left out of *changed: their rows are announced by the insert, not by
        // dataChanged.
        shownChanged = true;
    }
    *changed = shownChanged && !isNew;
    return store;
}

QList<int> TRoomModel::storeRows(const QList<TRoomRow> &rows, QList<int> *changed)
{
    QList<int> stores;
    stores.reserve(rows.size());
    // One clock reading for every new switch: it costs a time-zone lookup.
    const QDateTime now = QDateTime::currentDateTime();
    for (const TRoomRow &row : rows) {
        bool rowChanged = false;
        // stores keeps one entry per input row, duplicates included, in input order.
        stores.append(storeRow(row, now, &rowChanged));
        if (rowChanged)
            changed->append(stores.constLast());
    }
    return stores;
}

void TRoomModel::applyRooms(const QList<TRoomRow> &rows)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Space is reserved only for the first fill, when the reload's size is the best guess of the
    // room count.
    if (FRooms.empty()) {
        FRooms.reserve(size_t(rows.size()));
        FRowByStore.reserve(size_t(rows.size()));
        FStoreByNo.reserve(rows.size());
    }
    QList<int> changed;
    // Changes are announced only after hiding, adding and sorting, so dataChanged names the rows
    // the rooms finally occupy.
    showStores(storeRows(rows, &changed));
    sortRows();
    announceChanges(changed);
}

void TRoomModel::applyRoomLoad(const TRoomLoad &load)
{
    if (!load.Ok)
        return;
    // The loader's rooms are taken over only by an empty model and only when they are not empty;
    // any later whole reload goes through applyRooms with the set's rows.
    if (load.Full && load.Rooms && FRooms.empty() && load.Rooms->Rooms.size() > 0)
        takeRoomSet(std::move(*load.Rooms));
    else if (load.Full)
        applyRooms(load.Rooms ? load.Rooms->rows() : load.Rows);
    else
        applyRoomChanges(load.Rows, load.Shown);
}

void TRoomModel::takeRoomSet(TRoomSet &&set)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The moved FRowByStore must already match the moved FShown, since no row index is rebuilt
    // here.
    beginInsertRows(QModelIndex(), 0, int(set.Shown.size()) - 1);
    FRooms = std::move(set.Rooms);
    FStoreByNo = std::move(set.StoreByNo);
    FShown = std::move(set.Shown);
    FRowByStore = std::move(set.RowByStore);
    // Switches have timers and talk to this model: they are made here.
    const QDateTime now = QDateTime::currentDateTime();
    // One slot per room; rooms without a switch keep a null slot.
    FSwitchByStore.resize(FRooms.size());
    if (FSwitchesEnabled)
        FSwitchStateItems->Reserve(set.SwitchStores.size());
    // rebuildSwitch still checks FSwitchesEnabled and the switch code, so a listed store may end
    // up without a switch.
    for (int store : std::as_const(set.SwitchStores))
        rebuildSwitch(store, now);
    // Every new room joins the online check's round.
    FLockTargetsChanged = true;
    FLockMacsStale = true;
    endInsertRows();
    // The loader ordered the rows by set.SortKind; they are re-sorted only when that differs from
    // the current sort.
    if (set.SortKind != FSortKind)
        sortRows();
    // No per-row dataChanged: every row was just inserted. Only lockTargetsChanged can follow.
    announceChanges({});
}

void TRoomModel::applyRoomChanges(const QList<TRoomRow> &changedRows, const std::optional<TShownChange> &shown)
{
    Q_ASSERT(QThread::currentThread() == thread());
    QList<int> changed;
    // given holds every named room's store, even when its shown columns did not change, so a room
    // whose state this model set itself is placed again.
    QList<int> given = storeRows(changedRows, &changed);
    if (shown) {
        // Hidden rooms leave before new ones are appended, so the appended rows start right after
        // the rows kept.
        hideRooms(shown->Hidden);
        given.append(showRooms(shown->Appeared));
    }
    // A changed state moves a room when the grid is sorted by state (so may
    // a state this model set itself: those rooms come too); a room shown
    // again goes where it belongs.
    placeRows(given);
    // Announced after placeRows, so the signals name the final rows.
    announceChanges(changed);
}

void TRoomModel::announceChanges(const QList<int> &changed)
{
    emitChanged(changed);
    // The flag is raised by rebuildDevices and takeRoomSet and cleared here, giving one signal per
    // reload however many locks changed.
    if (FLockTargetsChanged) {
        FLockTargetsChanged = false;
        emit lockTargetsChanged();
    }
}

QList<int> TRoomModel::showStores(const QList<int> &stores)
{
    // keep marks every store named; each room's FRefreshed then mirrors whether this reload named
    // it.
    std::vector<bool> keep(FRooms.size(), false);
    for (int store : stores)
        keep[size_t(store)] = true;
    for (size_t store = 0; store < FRooms.size(); ++store)
        FRooms[store].FRefreshed = keep[store];
    // Rooms not named leave first, so only the kept rows stay and the new ones go below them.
    removeHiddenRows(keep);
    QList<int> appear;
    for (int store : stores) {
        // Each new room once, even when the rows named it twice.
        if (FRowByStore[size_t(store)] < 0 && keep[size_t(store)])
            appear.append(store);
        // Clearing the mark after the first sight drops repeats: stores [5, 5] for a new room 5
        // give appear [5].
        keep[size_t(store)] = false;
    }
    const auto before = [this](int a, int b) { return lessThan(a, b); };
    // The sort is skipped when the new rooms already arrive in order.
    if (!std::is_sorted(appear.begin(), appear.end(), before))
        sortStores(appear);
    appendNewRows(appear);
    return appear;
}

void TRoomModel::hideRooms(const QList<int> &roomNos)
{
    QList<int> rows;
    for (int roomNo : roomNos) {
        const auto store = FStoreByNo.constFind(roomNo);
        // Numbers of unknown rooms are skipped.
        if (store == FStoreByNo.constEnd())
            continue;
        // FRefreshed is cleared even when the room was already hidden.
        FRooms[size_t(*store)].FRefreshed = false;
        if (const int row = FRowByStore[size_t(*store)]; row >= 0)
            rows.append(row);
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // Sorted and deduplicated so each row is removed once and runs of adjacent rows can be found.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of rows from the last up, so the rows above keep their numbers.
    for (qsizetype k = rows.size(); k > 0;) {
        const int last = rows.at(--k);
        int first = last;
        // Extends the run downward while rows are adjacent: rows [2, 3, 4, 7] give removals 7..7,
        // then 2..4.
        while (k > 0 && rows.at(k - 1) == first - 1)
            first = rows.at(--k);
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = first; row <= last; ++row)
            FRowByStore[size_t(FShown.at(row))] = -1;
        FShown.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Only rows from the lowest removed one downward moved up, so only those need their index
    // again.
    for (int row = rows.constFirst(); row < FShown.size(); ++row)
        FRowByStore[size_t(FShown.at(row))] = row;
}

QList<int> TRoomModel::showRooms(const QList<int> &roomNos)
{
    QList<int> appear;
    for (int roomNo : roomNos) {
        const auto store = FStoreByNo.constFind(roomNo);
        // Debug builds stop here on an unknown room; release builds skip it below.
        Q_ASSERT(store != FStoreByNo.constEnd());
        // A room already shown is not appended a second time.
        if (store == FStoreByNo.constEnd() || FRowByStore[size_t(*store)] >= 0)
            continue;
        FRooms[size_t(*store)].FRefreshed = true;
        appear.append(*store);
    }
    // Sorting brings repeats of one store next to each other, since the room number breaks ties,
    // so std::unique can drop them.
    sortStores(appear);
    // Each room once, even when named twice.
    appear.erase(std::unique(appear.begin(), appear.end()), appear.end());
    appendNewRows(appear);
    return appear;
}

void TRoomModel::rebuildDevices(int store, const TRoomDeviceColumns &old, bool isNew, const QDateTime &firstSeen)
{
    TRoom &room = FRooms[size_t(store)];
    const TRoomDeviceColumns &now = room.FDevices;
    // The lock is remade only for a new room or when its type, code or address changed; other
    // column changes keep the lock and its state.
    if (isNew || old.LockType != now.LockType || old.Mac != now.Mac || old.IpAddress != now.IpAddress) {
        const bool wasTcp = room.TCPLock() != nullptr;
        room.FLock = MakeRoomLock(now);
        // A new room joins the online check's round, with a lock or without.
        FLockTargetsChanged = FLockTargetsChanged || isNew || wasTcp || room.TCPLock();
        FLockMacsStale = FLockMacsStale || wasTcp || room.TCPLock();
    }
    // A known room keeps its switch, and the switch's state, unless the switch code changed.
    if (!isNew && old.SwitchMac == now.SwitchMac)
        return;
    rebuildSwitch(store, firstSeen);
}

void TRoomModel::rebuildSwitch(int store, const QDateTime &firstSeen)
{
    TRoom &room = FRooms[size_t(store)];
    const TRoomDeviceColumns &now = room.FDevices;
    // The vector grows lazily, so it can be shorter than FRooms until a switch is made.
    if (FSwitchByStore.size() <= size_t(store))
        FSwitchByStore.resize(FRooms.size());
    std::unique_ptr<TRoomSwitch> &slot = FSwitchByStore[size_t(store)];
    // The old switch is destroyed even when no new one replaces it.
    slot.reset();
    // A blank or whitespace-only code means no switch, as does switches being off.
    room.FSwitchVisible = FSwitchesEnabled && !now.SwitchMac.trimmed().isEmpty();
    if (!room.FSwitchVisible)
        return;
    slot = std::make_unique<TRoomSwitch>(room.RoomNo(), now.SwitchMac, FSwitchStateItems.get(), nullptr,
                                         static_cast<ISwitchOwner *>(this));
    TSW_TimeInfo fresh;
    fresh.Mac = now.SwitchMac;
    fresh.BegTime = fresh.EndTime = firstSeen;
    // When the list returns a record for this code, stored earlier or the fresh one just added
    // with firstSeen times, the switch restores from it.
    if (const TSW_TimeInfo *stored = FSwitchStateItems->FindOrAddDevice(fresh))
        slot->RestoreFrom(*stored);
}

void TRoomModel::switchCommandWanted(const TSwitchCommand &command)
{
    // Commands are dropped while no network is set.
    if (FNetwork)
        FNetwork->sendSwitchPower(command);
}

bool TRoomModel::lessThan(int storeA, int storeB) const
{
    const TRoom &a = FRooms[size_t(storeA)];
    const TRoom &b = FRooms[size_t(storeB)];
    // Compares by store index under the current FSortKind, so it can order FShown entries
    // directly.
    return RoomSortsBefore(FSortKind, a.RoomState(), a.RoomNo(), b.RoomState(), b.RoomNo());
}

void TRoomModel::sortStores(QList<int> &stores) const { SortStores(FRooms, FSortKind, stores); }

void TRoomModel::rebuildRowIndex()
{
    // Every store goes back to -1 before the shown rows are numbered, so hidden rooms are not left
    // with stale rows.
    std::fill(FRowByStore.begin(), FRowByStore.end(), -1);
    for (int row = 0; row < FShown.size(); ++row)
        FRowByStore[size_t(FShown.at(row))] = row;
}

void TRoomModel::removeHiddenRows(const std::vector<bool> &keep)
{
    bool removed = false;
    // Walks up from the bottom removing maximal runs of rows not kept; removing lower rows first
    // keeps the rows above valid. Rows K,x,x,K,x,K remove 4..4, then 1..2.
    int row = int(FShown.size()) - 1;
    while (row >= 0) {
        if (keep[size_t(FShown.at(row))]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !keep[size_t(FShown.at(row))])
            --row;
        const int first = row + 1;
        beginRemoveRows(QModelIndex(), first, last);
        FShown.remove(first, last - first + 1);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        rebuildRowIndex();
}

void TRoomModel::appendNewRows(const QList<int> &stores)
{
    if (stores.isEmpty())
        return;
    const int first = int(FShown.size());
    // The stores must not be shown yet; they become the last rows.
    beginInsertRows(QModelIndex(), first, first + int(stores.size()) - 1);
    FShown.append(stores);
    for (int row = first; row < FShown.size(); ++row)
        FRowByStore[size_t(FShown.at(row))] = row;
    endInsertRows();
}

void TRoomModel::sortRows()
{
    const auto before = [this](int a, int b) { return lessThan(a, b); };
    // An order that is already right sends no layout signals.
    if (std::is_sorted(FShown.cbegin(), FShown.cend(), before))
        return;
    QList<int> sorted = FShown;
    sortStores(sorted);
    setRowOrder(std::move(sorted));
}

void TRoomModel::placeRows(const QList<int> &stores)
{
    // These rooms leave their rows; the others keep their order, and each
    // moving room is put where a binary search among them finds its place:
    // a refresh reads only the rooms it moves and the ones its searches
    // pass, not all of them (reading every room of a large hotel from all
    // over the store held the window up for milliseconds).
    std::vector<bool> moving(FRooms.size(), false);
    QList<int> placing;
    for (int store : stores) {
        // Hidden rooms and repeats are skipped.
        if (FRowByStore[size_t(store)] < 0 || moving[size_t(store)])
            continue;
        moving[size_t(store)] = true;
        placing.append(store);
    }
    if (placing.isEmpty())
        return;
    sortStores(placing);
    QList<int> staying = FShown;
    // staying keeps its relative order, which must already be sorted for the binary searches
    // below.
    staying.removeIf([&moving](int store) { return moving[size_t(store)]; });
    const auto before = [this](int a, int b) { return lessThan(a, b); };
    QList<int> order;
    order.reserve(FShown.size());
    auto from = staying.cbegin();
    for (int store : std::as_const(placing)) {
        // placing is sorted, so each search starts where the last one ended: staying [A, C, E]
        // with placing [B, D] places B after A, then searches from C and places D after C.
        const auto at = std::lower_bound(from, staying.cend(), store, before);
        order.append(from, at);
        order.append(store);
        from = at;
    }
    // The rooms after the last insertion point close the new order.
    order.append(from, staying.cend());
    setRowOrder(std::move(order));
}

void TRoomModel::setRowOrder(QList<int> sorted)
{
    // The same order sends no layout signals.
    if (sorted == FShown)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered as stores before FShown changes, so each can follow its
    // room.
    const QModelIndexList previous = persistentIndexList();
    QList<int> storesBefore;
    storesBefore.reserve(previous.size());
    for (const QModelIndex &index : previous)
        storesBefore.append(FShown.at(index.row()));
    // Only the rows between the first and the last that changed need their
    // index again.
    qsizetype first = 0;
    // Finds the first and last positions that differ: [1, 2, 3, 4] becoming [1, 3, 2, 4] gives
    // first 1 and last 2, and only those rows are renumbered.
    while (first < sorted.size() && sorted.at(first) == FShown.at(first))
        ++first;
    qsizetype last = sorted.size() - 1;
    while (last > first && sorted.at(last) == FShown.at(last))
        --last;
    FShown = std::move(sorted);
    for (qsizetype row = first; row <= last; ++row)
        FRowByStore[size_t(FShown.at(row))] = int(row);
    QModelIndexList after;
    after.reserve(previous.size());
    for (int store : storesBefore)
        after.append(index(FRowByStore[size_t(store)], 0));
    changePersistentIndexList(previous, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRoomModel::emitChanged(const QList<int> &stores)
{
    QList<int> rows;
    rows.reserve(stores.size());
    for (int store : stores) {
        // Hidden rooms are skipped.
        const int row = FRowByStore[size_t(store)];
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Adjacent rows share one signal: rows [3, 4, 5, 9] emit 3..5 and 9..9.
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) == rows.at(j) + 1)
            ++j;
        emit dataChanged(index(rows.at(i), 0), index(rows.at(j), 0));
        i = j + 1;
    }
}

void TRoomModel::Sort(int kind)
{
    // Any value is stored; a value other than SortByRoomNo sorts by state.
    FSortKind = kind;
    sortRows();
}

// ---- single-room changes on the user-interface thread ----

void TRoomModel::UpdateRoom(const TRoomRec &rec)
{
    TRoom *room = findRoom(rec.RoomNo);
    if (!room)
        return;
    // Recorded as a local change only when the update changed what is shown.
    if (room->UpdateFrom(rec))
        localChange(rec.RoomNo);
}

void TRoomModel::setRoomState(int roomNo, TRoomState state)
{
    TRoom *room = findRoom(roomNo);
    // Setting the current value changes and records nothing; the two setters below follow the same
    // rule.
    if (!room || room->FRoomState == state)
        return;
    room->FRoomState = state;
    localChange(roomNo);
}

void TRoomModel::setGuestCount(int roomNo, int count)
{
    TRoom *room = findRoom(roomNo);
    if (!room || room->FGuestCount == count)
        return;
    room->FGuestCount = count;
    localChange(roomNo);
}

void TRoomModel::setExistfailedCard(int roomNo, int count)
{
    TRoom *room = findRoom(roomNo);
    if (!room || room->FExistfailedCard == count)
        return;
    room->FExistfailedCard = count;
    localChange(roomNo);
}

void TRoomModel::localChange(int roomNo)
{
    // The set records each room once however often it changes.
    FLocalChanges.insert(roomNo);
    roomChanged(roomNo);
}

QList<int> TRoomModel::takeLocalChanges()
{
    // The rooms come out in the set's order, not sorted.
    const QList<int> rooms(FLocalChanges.cbegin(), FLocalChanges.cend());
    FLocalChanges.clear();
    return rooms;
}

// ---- device events (any thread in, user-interface thread applies) ----

template <typename F>
bool TRoomModel::postToOwnThread(F &&change)
{
    // On the model's thread it returns false and the caller goes on inline; otherwise a copy of
    // the change is queued to the model's thread and the caller returns.
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::forward<F>(change), Qt::QueuedConnection);
    return true;
}

void TRoomModel::setLockConnect(int roomNo, TNLockConnect state)
{
    if (postToOwnThread([this, roomNo, state] { setLockConnect(roomNo, state); }))
        return;
    TRoom *room = findRoom(roomNo);
    // Rooms without a network lock ignore the report.
    TNetworkLock *lock = room ? room->NetworkLock() : nullptr;
    if (!lock || lock->FNLockConnect == state)
        return;
    lock->FNLockConnect = state;
    roomChanged(roomNo);
}

void TRoomModel::setLockOpenMode(int roomNo, TNLockOpenDoorMode mode)
{
    if (postToOwnThread([this, roomNo, mode] { setLockOpenMode(roomNo, mode); }))
        return;
    TRoom *room = findRoom(roomNo);
    TNetworkLock *lock = room ? room->NetworkLock() : nullptr;
    // A long-open lock reports its door open (and the openings through it)
    // and stays long open: only a command ends that (setLockLongOpen).
    if (!lock || lock->FNLockOpenDoor == mode || lock->FNLockOpenDoor == TNLockOpenDoorMode::Always)
        return;
    lock->FNLockOpenDoor = mode;
    roomChanged(roomNo);
}

void TRoomModel::setLockLongOpen(int roomNo, bool longOpen)
{
    // Not posted to the model's thread: callers must already be on it.
    TRoom *room = findRoom(roomNo);
    TNetworkLock *lock = room ? room->NetworkLock() : nullptr;
    const TNLockOpenDoorMode mode = longOpen ? TNLockOpenDoorMode::Always : TNLockOpenDoorMode::NoShow;
    if (!lock || lock->FNLockOpenDoor == mode)
        return;
    lock->FNLockOpenDoor = mode;
    roomChanged(roomNo);
}

void TRoomModel::updateSwitch(int roomNo, const TSwitchUpdate &update)
{
    if (postToOwnThread([this, roomNo, update] { updateSwitch(roomNo, update); }))
        return;
    TRoomSwitch *roomSwitch = RoomSwitch(roomNo);
    if (!roomSwitch)
        return;
    // Only the fields the update carries are applied, in this order.
    if (update.CardNumber)
        roomSwitch->setCardNumber(*update.CardNumber);
    if (update.AlarmState)
        roomSwitch->setAlarmState(*update.AlarmState);
    if (update.Circuitry1)
        roomSwitch->setCircuitry1(*update.Circuitry1);
    if (update.Circuitry2)
        roomSwitch->setCircuitry2(*update.Circuitry2);
    if (update.MCState)
        roomSwitch->setMCState(*update.MCState);
    if (update.SwitchState)
        roomSwitch->setSwitchState(*update.SwitchState);
}

int TRoomModel::roomNoByLockMac(const QString &mac) const
{
    // Lock reports come by the thousand: a room is found by its code without
    // reading through every room.
    if (FLockMacsStale) {
        // The lookup is rebuilt under const through mutable members, in store order.
        FStoresByLockMac.clear();
        for (int store = 0; store < int(FRooms.size()); ++store)
            if (const TRoom &room = FRooms[size_t(store)]; room.TCPLock())
                FStoresByLockMac[room.Devices().Mac].append(store);
        FLockMacsStale = false;
    }
    const auto found = FStoresByLockMac.constFind(mac);
    if (found == FStoresByLockMac.constEnd())
        return 0;
    // A code two rooms share: the one shown highest in the grid, else the
    // first known.
    int best = found->constFirst();
    // Stores 4 on row 7 and 9 on row 2 give store 9; when all are hidden the lowest store, listed
    // first, wins.
    for (int store : *found) {
        const int row = FRowByStore[size_t(store)];
        const int bestRow = FRowByStore[size_t(best)];
        if (row >= 0 && (bestRow < 0 || row < bestRow))
            best = store;
    }
    return FRooms[size_t(best)].RoomNo();
}

// True for any known room, shown or hidden.
bool TRoomModel::hasRoom(int roomNo) const { return FStoreByNo.contains(roomNo); }

std::optional<TSwitchSnapshot> TRoomModel::roomSwitch(int roomNo) const
{
    const TRoomSwitch *roomSwitch = RoomSwitch(roomNo);
    if (!roomSwitch)
        return std::nullopt;
    // The snapshot copies the switch's current values out of it.
    TSwitchSnapshot snapshot;
    snapshot.RoomNo = roomNo;
    snapshot.Mac = roomSwitch->Mac();
    snapshot.SwitchState = roomSwitch->SwitchState();
    snapshot.CommandState = roomSwitch->CommandState();
    snapshot.CardNumber = roomSwitch->CardNumber();
    snapshot.MCState = roomSwitch->MCState();
    snapshot.AlarmState = roomSwitch->AlarmState();
    return snapshot;
}

std::optional<TSW_TimeInfo> TRoomModel::storedSwitch(const QString &mac) const
{
    return FSwitchStateItems->FindSwitch(mac);
}

TOnlineRound TRoomModel::onlineCheckTargets() const
{
    // Every room takes its turn, a lock or not; only the TCP locks are kept.
    TOnlineRound round;
    // Rooms counts every known room; a lock's turn is its room's arrival position, so rooms
    // without a TCP lock still take a turn.
    round.Rooms = qsizetype(FRooms.size());
    round.Locks.reserve(NetLockRoomCount());
    int turn = 0;
    for (const TRoom &room : FRooms) {
        if (room.TCPLock())
            round.Locks.append(TLockTarget{room.RoomNo(), turn, room.Devices().IpAddress, room.Devices().Mac});
        ++turn;
    }
    return round;
}
