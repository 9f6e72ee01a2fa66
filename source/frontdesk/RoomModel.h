#pragma once

#include "hotel/RoomDeviceSeams.h"
#include "frontdesk/Room.h"
#include "frontdesk/RoomStore.h"
#include "frontdesk/RoomSwitch.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

struct TRoomLoad;
struct TShownChange;

// The rooms behind the room grid. It knows every room any reload brought
// (rooms are never dropped while it lives, so a room keeps its lock and
// switch state when a filter hides it for a while) and shows, as its rows,
// the rooms of the last reload in the chosen sort order.
//
// Only the user-interface thread changes it. The network side reaches it
// through IRoomDeviceEvents, whose setters may be called from any thread.
class TRoomModel : public QAbstractListModel, public IRoomDeviceEvents, private ISwitchOwner {
    Q_OBJECT
public:
    enum Roles {
        RoomNoRole = Qt::UserRole + 1,
        RoomStateRole,
        GuestCountRole,
        ExpiryCountRole,
        ExistfailedCardRole,
        RoomTypeRole,
        BuildingRole,
        FloorRole,
        ColorIndexRole,   // TRoomStateColorIndex of the cell
    };

    // Sort kinds (the layout setting RoomCompositor).
    static constexpr int SortByRoomNo = kSortByRoomNo;
    static constexpr int SortByState = kSortByState;

    explicit TRoomModel(QObject *parent = nullptr);
    ~TRoomModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Network power switches are shown (the setting NetWorkSwitch = 1). Takes
    // effect at the next reload.
    void setSwitchesEnabled(bool enabled) { FSwitchesEnabled = enabled; }
    bool switchesEnabled() const { return FSwitchesEnabled; }
    // Where switch commands go; null while the network side is off. Not owned.
    void setNetwork(IRoomNetwork *network) { FNetwork = network; }

    // One reload: rooms already known are updated in place, new ones added,
    // rooms missing from rows are hidden; a room whose lock or switch columns
    // changed gets new lock and switch objects. The rows are then sorted;
    // selections and other persistent indexes follow their rooms.
    void applyRooms(const QList<TRoomRow> &rows);
    // A room loader's answer (TRoomLoader): a whole one as applyRooms (the
    // first one into an empty model takes over the rooms the loader made,
    // see TRoomLoad::Rooms), else as its difference to the last one. Ends
    // equal to applyRooms with the whole reload. A failed answer changes
    // nothing.
    void applyRoomLoad(const TRoomLoad &load);
    // Sorts the shown rooms: SortByRoomNo, or any other value by state (the
    // highest state first), room number within a state.
    void Sort(int kind);
    int sortKind() const { return FSortKind; }

    // Refreshes one room's shown columns (after a dialog changed it).
    void UpdateRoom(const TRoomRec &rec);
    void setRoomState(int roomNo, TRoomState state);
    void setGuestCount(int roomNo, int count);
    void setExistfailedCard(int roomNo, int count);
    // The rooms the four setters above changed since the last call: a reload
    // that gives only differences must send these rooms whatever it read.
    QList<int> takeLocalChanges();

    // The room shown in a row. row must be in 0..rowCount()-1.
    const TRoom &roomAt(int row) const;
    // The row that shows a room, or -1.
    int rowOfRoom(int roomNo) const;
    QModelIndex indexOfRoom(int roomNo) const;
    // Any room known, shown or not, or null.
    const TRoom *FindRoomByNo(int roomNo) const;
    // Number of rooms known; RefreshedCount() of rooms shown.
    int RoomCount() const { return int(FRooms.size()); }
    int RefreshedCount() const { return FShown.size(); }
    // Rooms with a TCP network lock.
    int NetLockRoomCount() const;
    // Every room known whose TCP network lock is online, shown or hidden by
    // the room tree, by room number.
    QList<int> OnlineTCPLockRooms() const;
    // Every room known that shows card operations waiting for its lock.
    QList<int> WaitingMarkRooms() const;

    TRoomSwitch *RoomSwitch(int roomNo) const;
    TSwitchStateItems &SwitchStateItems() { return *FSwitchStateItems; }
    const TSwitchStateItems &SwitchStateItems() const { return *FSwitchStateItems; }
    // The switch list to keep the switches' timings in, when it must outlive
    // this model (the program's, kept across main windows); before the
    // first reload. By default the model keeps a list of its own.
    void setSwitchList(std::shared_ptr<TSwitchStateItems> list);

    // A door command's outcome on the room's network lock: long open (the
    // always-open mark, which the lock's reports leave alone) or not (no
    // mark). On the user-interface thread.
    void setLockLongOpen(int roomNo, bool longOpen);

    // IRoomDeviceEvents
    void setLockConnect(int roomNo, TNLockConnect state) override;
    // A lock's report; a long-open lock keeps its mark.
    void setLockOpenMode(int roomNo, TNLockOpenDoorMode mode) override;
    void updateSwitch(int roomNo, const TSwitchUpdate &update) override;
    int roomNoByLockMac(const QString &mac) const override;
    bool hasRoom(int roomNo) const override;
    std::optional<TSwitchSnapshot> roomSwitch(int roomNo) const override;
    std::optional<TSW_TimeInfo> storedSwitch(const QString &mac) const override;
    TOnlineRound onlineCheckTargets() const override;

signals:
    // A reload added, changed or removed a TCP network lock: the online
    // check should take onlineCheckTargets() afresh.
    void lockTargetsChanged();

private:
    // ISwitchOwner
    void switchChanged(int roomNo) override { roomChanged(roomNo); }
    void switchCommandWanted(const TSwitchCommand &command) override;

    TRoom *findRoom(int roomNo);
    void roomChanged(int roomNo);
    void localChange(int roomNo);
    // A reload given as its difference to the last one: the rows of the
    // rooms that changed (updated or added as applyRooms does, and rooms this
    // model changed itself, see takeLocalChanges) and, when the set of shown
    // rooms changed, the rooms that came and went. Rooms not named keep their
    // row and contents.
    void applyRoomChanges(const QList<TRoomRow> &changed, const std::optional<TShownChange> &shown);
    // Hides the rows of these rooms (by number).
    void hideRooms(const QList<int> &roomNos);
    // Shows these known rooms (by number) below the rows kept, in sort
    // order among themselves. Returns the added ones.
    QList<int> showRooms(const QList<int> &roomNos);
    // Stores one row (a new room, or an update in place); its index in
    // FRooms. changed: the shown columns of a known room changed.
    int storeRow(const TRoomRow &row, const QDateTime &now, bool *changed);
    QList<int> storeRows(const QList<TRoomRow> &rows, QList<int> *changed);
    // The changed rows' signals, and lockTargetsChanged when a lock changed.
    void announceChanges(const QList<int> &changed);
    // Shows exactly the rooms of these stores: hides the others and adds
    // the new ones (in sort order among themselves) below the rows kept.
    // Returns the added ones.
    QList<int> showStores(const QList<int> &stores);
    // New lock and switch objects for the device columns that changed.
    // firstSeen: the times of a switch seen for the first time.
    void rebuildDevices(int store, const TRoomDeviceColumns &old, bool isNew, const QDateTime &firstSeen);
    // A new power switch for the room's switch column (none when it is blank
    // or switches are off).
    void rebuildSwitch(int store, const QDateTime &firstSeen);
    // Takes over a whole reload's rooms, made on the loader's thread; only
    // while this model knows no room.
    void takeRoomSet(TRoomSet &&set);
    void rebuildRowIndex();
    bool lessThan(int storeA, int storeB) const;
    // Puts these stores in sort order (as lessThan).
    void sortStores(QList<int> &stores) const;
    void removeHiddenRows(const std::vector<bool> &keep);
    void appendNewRows(const QList<int> &stores);
    void sortRows();
    // Moves the rows of these rooms to where the sort order puts them; the
    // other rows must be in order already. Rooms not shown are left out.
    void placeRows(const QList<int> &stores);
    // Shows the rows in this order (the same rooms), keeping persistent indexes.
    void setRowOrder(QList<int> sorted);
    void emitChanged(const QList<int> &stores);
    // Runs a change on the user-interface thread: at once when already on it.
    template <typename F>
    bool postToOwnThread(F &&change);

    TRoomStore FRooms;              // every room known, in arrival order
    QHash<int, int> FStoreByNo;     // room number -> index in FRooms
    QList<int> FShown;              // FRooms indexes of the rows, in row order
    std::vector<int> FRowByStore;   // FRooms index -> row, -1 when not shown
    // TCP lock code -> FRooms indexes of the rooms with it (one, unless the
    // data is wrong); made when first asked after a lock changed.
    mutable QHash<QString, QList<int>> FStoresByLockMac;
    mutable bool FLockMacsStale = true;
    QSet<int> FLocalChanges;   // room numbers, see takeLocalChanges()
    // FRooms index -> the room's power switch, or null; may be shorter than FRooms.
    std::vector<std::unique_ptr<TRoomSwitch>> FSwitchByStore;
    std::shared_ptr<TSwitchStateItems> FSwitchStateItems = std::make_shared<TSwitchStateItems>();
    IRoomNetwork *FNetwork = nullptr;
    bool FSwitchesEnabled = false;
    bool FLockTargetsChanged = false;
    int FSortKind = SortByRoomNo;
};
