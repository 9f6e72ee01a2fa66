#include "frontdesk/RoomModel.h"

#include <QThread>

#include <algorithm>

TRoomModel::TRoomModel(QObject *parent) : QAbstractListModel(parent) {}

TRoomModel::~TRoomModel() = default;

int TRoomModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FShown.size()); }

QVariant TRoomModel::data(const QModelIndex &index, int role) const
{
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

const TRoom &TRoomModel::roomAt(int row) const { return FRooms[size_t(FShown.at(row))]; }

int TRoomModel::rowOfRoom(int roomNo) const
{
    const auto store = FStoreByNo.constFind(roomNo);
    if (store == FStoreByNo.constEnd())
        return -1;
    return FRowByStore.value(*store, -1);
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

TRoom *TRoomModel::findRoom(int roomNo) { return const_cast<TRoom *>(std::as_const(*this).FindRoomByNo(roomNo)); }

int TRoomModel::NetLockRoomCount() const
{
    return int(std::count_if(FRooms.begin(), FRooms.end(), [](const TRoom &r) { return r.TCPLock() != nullptr; }));
}

TRoomSwitch *TRoomModel::RoomSwitch(int roomNo) const
{
    const auto it = FSwitches.find(roomNo);
    return it == FSwitches.end() ? nullptr : it->second.get();
}

void TRoomModel::roomChanged(int roomNo)
{
    const int row = rowOfRoom(roomNo);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0));
}

// ---- reload ----

void TRoomModel::applyRooms(const QList<TRoomRow> &rows)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (TRoom &room : FRooms)
        room.FRefreshed = false;
    if (FRooms.empty())
        FRooms.reserve(size_t(rows.size()));

    QList<int> changed;
    for (const TRoomRow &row : rows) {
        auto store = FStoreByNo.constFind(row.RoomNo);
        const bool isNew = store == FStoreByNo.constEnd();
        if (isNew) {
            FRooms.emplace_back(row.RoomNo);
            store = FStoreByNo.insert(row.RoomNo, int(FRooms.size()) - 1);
        }
        TRoom &room = FRooms[size_t(*store)];
        bool shownChanged = room.UpdateFrom(row);
        if (isNew || room.FDevices != row.Devices) {
            const TRoomDeviceColumns old = room.FDevices;
            room.FDevices = row.Devices;
            rebuildDevices(room, old, isNew);
            shownChanged = true;
        }
        room.FRefreshed = true;
        if (shownChanged && !isNew)
            changed.append(*store);
    }

    removeHiddenRows();
    QList<int> appear;
    for (int store = 0; store < int(FRooms.size()); ++store)
        if (FRooms[size_t(store)].FRefreshed && !FRowByStore.contains(store))
            appear.append(store);
    std::sort(appear.begin(), appear.end(), [this](int a, int b) { return lessThan(a, b); });
    appendNewRows(appear);
    sortRows();
    emitChanged(changed);
    if (FLockTargetsChanged) {
        FLockTargetsChanged = false;
        emit lockTargetsChanged();
    }
}

void TRoomModel::rebuildDevices(TRoom &room, const TRoomDeviceColumns &old, bool isNew)
{
    const TRoomDeviceColumns &now = room.FDevices;
    if (isNew || old.LockType != now.LockType || old.Mac != now.Mac || old.IpAddress != now.IpAddress) {
        const bool wasTcp = room.TCPLock() != nullptr;
        room.FLock = MakeRoomLock(now);
        FLockTargetsChanged = FLockTargetsChanged || wasTcp || room.TCPLock();
    }
    if (!isNew && old.SwitchMac == now.SwitchMac)
        return;

    FSwitches.erase(room.RoomNo());
    room.FSwitchVisible = FSwitchesEnabled && !now.SwitchMac.trimmed().isEmpty();
    if (!room.FSwitchVisible)
        return;
    auto roomSwitch = std::make_unique<TRoomSwitch>(room.RoomNo(), now.SwitchMac, &FSwitchStateItems);
    if (const auto stored = FSwitchStateItems.FindSwitch(now.SwitchMac)) {
        roomSwitch->RestoreFrom(*stored);
    } else {
        TSW_TimeInfo fresh;
        fresh.Mac = now.SwitchMac;
        fresh.BegTime = fresh.EndTime = QDateTime::currentDateTime();
        FSwitchStateItems.AddDevice(fresh);
    }
    connect(roomSwitch.get(), &TRoomSwitch::Changed, this, &TRoomModel::roomChanged);
    connect(roomSwitch.get(), &TRoomSwitch::CommandWanted, this, [this](const TSwitchCommand &command) {
        if (FNetwork)
            FNetwork->sendSwitchPower(command);
    });
    FSwitches[room.RoomNo()] = std::move(roomSwitch);
}

bool TRoomModel::lessThan(int storeA, int storeB) const
{
    const TRoom &a = FRooms[size_t(storeA)];
    const TRoom &b = FRooms[size_t(storeB)];
    if (FSortKind != SortByRoomNo && a.RoomState() != b.RoomState())
        return a.RoomState() > b.RoomState();
    return a.RoomNo() < b.RoomNo();
}

void TRoomModel::rebuildRowIndex()
{
    FRowByStore.clear();
    FRowByStore.reserve(FShown.size());
    for (int row = 0; row < FShown.size(); ++row)
        FRowByStore.insert(FShown.at(row), row);
}

void TRoomModel::removeHiddenRows()
{
    bool removed = false;
    int row = int(FShown.size()) - 1;
    while (row >= 0) {
        if (FRooms[size_t(FShown.at(row))].FRefreshed) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !FRooms[size_t(FShown.at(row))].FRefreshed)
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
    beginInsertRows(QModelIndex(), first, first + int(stores.size()) - 1);
    FShown.append(stores);
    endInsertRows();
    rebuildRowIndex();
}

void TRoomModel::sortRows()
{
    QList<int> sorted = FShown;
    std::sort(sorted.begin(), sorted.end(), [this](int a, int b) { return lessThan(a, b); });
    if (sorted == FShown)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> storesBefore;
    storesBefore.reserve(before.size());
    for (const QModelIndex &index : before)
        storesBefore.append(FShown.at(index.row()));
    FShown = sorted;
    rebuildRowIndex();
    QModelIndexList after;
    after.reserve(before.size());
    for (int store : storesBefore)
        after.append(index(FRowByStore.value(store), 0));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRoomModel::emitChanged(const QList<int> &stores)
{
    QList<int> rows;
    rows.reserve(stores.size());
    for (int store : stores) {
        const int row = FRowByStore.value(store, -1);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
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
    FSortKind = kind;
    sortRows();
}

// ---- single-room changes on the user-interface thread ----

void TRoomModel::UpdateRoom(const TRoomRec &rec)
{
    TRoom *room = findRoom(rec.RoomNo);
    if (!room)
        return;
    if (room->UpdateFrom(rec))
        roomChanged(rec.RoomNo);
}

void TRoomModel::setRoomState(int roomNo, TRoomState state)
{
    TRoom *room = findRoom(roomNo);
    if (!room || room->FRoomState == state)
        return;
    room->FRoomState = state;
    roomChanged(roomNo);
}

void TRoomModel::setGuestCount(int roomNo, int count)
{
    TRoom *room = findRoom(roomNo);
    if (!room || room->FGuestCount == count)
        return;
    room->FGuestCount = count;
    roomChanged(roomNo);
}

void TRoomModel::setExistfailedCard(int roomNo, int count)
{
    TRoom *room = findRoom(roomNo);
    if (!room || room->FExistfailedCard == count)
        return;
    room->FExistfailedCard = count;
    roomChanged(roomNo);
}

// ---- device events (any thread in, user-interface thread applies) ----

template <typename F> bool TRoomModel::postToOwnThread(F &&change)
{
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
    for (int store : FShown)
        if (const TTCPNetworkLock *lock = FRooms[size_t(store)].TCPLock(); lock && lock->MACAddress() == mac)
            return FRooms[size_t(store)].RoomNo();
    for (int store = 0; store < int(FRooms.size()); ++store)
        if (const TTCPNetworkLock *lock = FRooms[size_t(store)].TCPLock();
            lock && !FRowByStore.contains(store) && lock->MACAddress() == mac)
            return FRooms[size_t(store)].RoomNo();
    return 0;
}

bool TRoomModel::hasRoom(int roomNo) const { return FStoreByNo.contains(roomNo); }

std::optional<TSwitchSnapshot> TRoomModel::roomSwitch(int roomNo) const
{
    const TRoomSwitch *roomSwitch = RoomSwitch(roomNo);
    if (!roomSwitch)
        return std::nullopt;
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
    return FSwitchStateItems.FindSwitch(mac);
}

QList<TLockTarget> TRoomModel::onlineCheckTargets() const
{
    QList<TLockTarget> targets;
    for (const TRoom &room : FRooms)
        if (const TTCPNetworkLock *lock = room.TCPLock())
            targets.append(TLockTarget{room.RoomNo(), lock->IPAddress(), lock->MACAddress()});
    return targets;
}
