/*
 * Turns lock and power-switch reports into changes to the rooms, queued door events and power
 * commands. handle sends each report by kind. A lock report finds its device code first in the
 * rooms, then in the database, which also knows common doors. It then sets the room's open mode
 * and queues a door event. A switch report finds its room only in the database and takes one of
 * three paths: a room the rooms do not hold, a room under automatic control, or a room under the
 * operator's control. Door events wait in FDoorEvents for takeDoorEvents; describe fills them in
 * later on another connection. Unknown device codes are counted, and each distinct one is logged
 * once.
 */
#include "network/DeviceReportHandler.h"

#include "cards/Lock.h"
#include "hotel/CardLookup.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "hotel/SwitchOperatorLog.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"

namespace {

// Compared with report.EventCode. A card opening sets the Card open mode and marks the event for a
// card-type lookup. A key opening sets the Key mode and keeps the card number out of the event.
constexpr char CardOpening = '2';
constexpr char KeyOpening = '5';
// The only door states that give an open mode; any other value leaves the room's mode as it is.
constexpr int DoorOpen = 3;
constexpr int DoorClosed = 1;

// The switch report states.
constexpr quint8 Disconnected = 1;
// In automatic control only WithCard with a valid card powers a room. A room the rooms do not hold
// reacts to WithCard alone.
constexpr quint8 NoCard = 2;
constexpr quint8 WithCard = 3;

// The mode of an automatic power-on, as the power-switch log keeps it.
const QString AutomaticOn = QStringLiteral("自动开电");

// Returns nullopt for any state but DoorOpen or DoorClosed, so callers set no mode from it.
std::optional<TNLockOpenDoorMode> doorMode(int doorState)
{
    if (doorState == DoorOpen)
        return TNLockOpenDoorMode::omOpen;
    if (doorState == DoorClosed)
        return TNLockOpenDoorMode::omClose;
    return std::nullopt;
}

// Both texts mean the lock read no card. Such an event gets no card number, so describe looks up
// no holder for it.
bool noCard(const QString &card) { return card == QLatin1String("FFFFFFFF") || card == QLatin1String("00000000"); }

}

// rooms and sink are held by reference and must outlive the handler. switchCommandPending may be
// empty; requestPower then never holds a command back.
TDeviceReportHandler::TDeviceReportHandler(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &sink,
                                           const QSqlDatabase &db,
                                           std::function<bool(const QString &mac)> switchCommandPending)
    : FRooms(rooms), FSink(sink), FDb(db), FSwitchCommandPending(std::move(switchCommandPending))
{
}

void TDeviceReportHandler::handle(const TDeviceDatagram &report)
{
    // A DbError from any lookup below ends this report where it failed. Steps already taken for
    // it, such as a power request, stay done.
    try {
        switch (report.kind) {
        case TDeviceDatagram::Lock:
            if (report.lock.subKind == TLockDatagram::DoorStatus)
                doorStatus(report.lock);
            else
                lockEvent(report.lock);
            break;
        case TDeviceDatagram::Switch: switchReport(report.power); break;
        // Rejected reports change nothing and queue nothing.
        case TDeviceDatagram::Rejected: break;
        }
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Device report not handled: ") + e.message());
    }
}

void TDeviceReportHandler::doorStatus(const TLockDatagram &report)
{
    // The rooms know their TCP locks by the code as stored; the database
    // also by any other spelling, and the common doors.
    int room = FRooms.roomNoByLockMac(report.MACAddress);
    // 0 means the rooms do not hold this code.
    if (room == 0) {
        const TLockPlace place = NetworkLockLists(FDb).GetRoomByLockMac(report.MACAddress);
        if (!place.found())
            unknownDevice("lock", report.MACAddress);
        // A common door's status shows nowhere.
        if (place.kind != TLockPlace::Room)
            return;
        room = place.id;
    }
    // Only open and closed states change the mode.
    if (const std::optional<TNLockOpenDoorMode> mode = doorMode(report.DoorState))
        FRooms.setLockOpenMode(room, *mode);
}

void TDeviceReportHandler::lockEvent(const TLockDatagram &report)
{
    // The rooms know their TCP locks; the database also the common doors.
    TLockPlace place{TLockPlace::Room, FRooms.roomNoByLockMac(report.MACAddress)};
    if (place.id == 0)
        place = NetworkLockLists(FDb).GetRoomByLockMac(report.MACAddress);
    if (!place.found()) {
        unknownDevice("lock", report.MACAddress);
        return;
    }
    // Only a room's lock gets an open mode; a common door's event is still queued.
    if (place.kind == TLockPlace::Room) {
        std::optional<TNLockOpenDoorMode> mode = doorMode(report.DoorState);
        // The event code wins over the door state: a card or key opening sets Card or Key whatever
        // DoorState says.
        if (report.EventCode == CardOpening)
            mode = TNLockOpenDoorMode::Card;
        else if (report.EventCode == KeyOpening)
            mode = TNLockOpenDoorMode::Key;
        if (mode)
            FRooms.setLockOpenMode(place.id, *mode);
    }
    // Queued with show left true, so it reaches the event list once recorded.
    FDoorEvents.append(doorEvent(report, place));
}

TDoorEventEntry TDeviceReportHandler::doorEvent(const TLockDatagram &report, const TLockPlace &place)
{
    // show keeps its default (true); recordOnly clears it afterwards.
    TDoorEventEntry entry;
    TNetworkLockRecords &event = entry.event;
    event.MACAddress = report.MACAddress;
    event.BrushCardTime = report.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Goes through unsigned char so a code above 127 stays positive: a byte 0xA0 gives 160, not
    // -96.
    event.EventType = VelLang.CardEvtMsg(qint16(static_cast<unsigned char>(report.EventCode)));
    // Exactly one of RoomNumber and CommonDoor is set. describe looks up a building and floor only
    // when CommonDoor is 0.
    if (place.kind == TLockPlace::Room)
        event.RoomNumber = place.id;
    else
        event.CommonDoor = place.id;
    // A key opening never carries a card number, even when the lock sent one. cardOpening is set
    // only for a card opening.
    if (!noCard(report.CardNumber) && report.EventCode != KeyOpening) {
        event.CardNumber = report.CardNumber;
        entry.cardOpening = report.EventCode == CardOpening;
    }
    return entry;
}

// Each lookup's result is cached for the rest of this call only. Nothing carries over to the next
// batch.
void TDeviceReportHandler::describe(const QSqlDatabase &db, QList<TDoorEventEntry> &entries)
{
    // What one batch looked up holds for the rest of it: a flood of a few
    // rooms' and cards' events costs a few queries, not four per event.
    struct Place {
        QString building, floor;
    };
    struct Card {
        QString holder, type;
    };
    // Room number to building name and floor text.
    QHash<int, Place> places;
    QHash<QString, Card> cards;
    // A hotel has a few buildings and card types: each is read once a batch.
    QHash<int, QString> buildings, cardTypes;
    RoomLookup roomLookup(db);
    CardLookup cardLookup(db);
    for (TDoorEventEntry &entry : entries) {
        TNetworkLockRecords &event = entry.event;
        // The try is per entry: a failed lookup leaves that entry with the fields set before it,
        // and the loop goes on with the next entry.
        try {
            // Common-door events and events with room 0 get no building or floor.
            if (event.CommonDoor == 0 && event.RoomNumber != 0) {
                auto place = places.constFind(event.RoomNumber);
                if (place == places.cend()) {
                    int building = 0;
                    int floor = 0;
                    roomLookup.GetRoomBuildingFloor(event.RoomNumber, building, floor);
                    auto name = buildings.constFind(building);
                    if (name == buildings.cend())
                        name = buildings.insert(building, roomLookup.GetBuildingName(building));
                    // The floor is stored as decimal text, such as "3".
                    place = places.insert(event.RoomNumber, {*name, QString::number(floor)});
                }
                event.Building = place->building;
                event.Floor = place->floor;
            }
            if (!event.CardNumber.isEmpty()) {
                // The suffix keeps a card-opening result apart from any other event's result for
                // the same card. "1A2B3C4D+" also holds the card type; "1A2B3C4D-" holds the
                // holder alone.
                const QString key = event.CardNumber + QLatin1Char(entry.cardOpening ? '+' : '-');
                auto card = cards.constFind(key);
                if (card == cards.cend()) {
                    // The holder is always looked up. The type stays empty unless this is a card
                    // opening whose card is found.
                    Card facts{cardLookup.GetCardHolder(event.CardNumber), {}};
                    if (entry.cardOpening) {
                        const TCardSearchResult found = cardLookup.LookupReportedCard(event.CardNumber);
                        if (found.status == TCardSearchResult::Found) {
                            const int type = found.card.CardType;
                            auto title = cardTypes.constFind(type);
                            if (title == cardTypes.cend())
                                title = cardTypes.insert(type, GetCardTypeTitle(type, db));
                            facts.type = *title;
                        }
                    }
                    card = cards.insert(key, facts);
                }
                event.CardHolder = card->holder;
                event.CardType = card->type;
            }
        } catch (const DbError &e) {
            // Recorded and shown as the lock reported it.
            DebugLog.SaveError(QStringLiteral("Door event of %1 not described: %2").arg(event.MACAddress, e.message()));
        }
    }
}

void TDeviceReportHandler::recordOnly(const TLockDatagram &report)
{
    // Door-status reports are never recorded here.
    if (report.subKind != TLockDatagram::Event)
        return;
    try {
        // Not-found results are cached too, so an unknown device's flood also costs one lookup
        // until forgetLookups.
        auto place = FPlaces.find(report.MACAddress);
        if (place == FPlaces.end()) {
            TLockPlace found{TLockPlace::Room, FRooms.roomNoByLockMac(report.MACAddress)};
            if (found.id == 0)
                found = NetworkLockLists(FDb).GetRoomByLockMac(report.MACAddress);
            place = FPlaces.insert(report.MACAddress, found);
        }
        // A cached unknown place still counts each report in unknownDevice.
        if (!place->found()) {
            unknownDevice("lock", report.MACAddress);
            return;
        }
        TDoorEventEntry entry = doorEvent(report, *place);
        // Written to brushcardlog but never shown. No room's open mode is touched on this path.
        entry.show = false;
        FDoorEvents.append(entry);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Device report not recorded: ") + e.message());
    }
}

// After this, each device's next recordOnly looks its place up again.
void TDeviceReportHandler::forgetLookups() { FPlaces.clear(); }

void TDeviceReportHandler::switchReport(const TNetworkSwitchRecords &report)
{
    // 0 means no room has this switch code.
    const int room = NetworkLockLists(FDb).GetRoomBySwitchMac(report.MacAddress);
    if (room == 0) {
        unknownDevice("power switch", report.MacAddress);
        return;
    }
    // The room number is known to the database but not to the rooms.
    if (!FRooms.hasRoom(room)) {
        switchOffGrid(room, report);
        return;
    }
    const std::optional<TSwitchSnapshot> current = FRooms.roomSwitch(room);
    // With no snapshot of the room's switch, the report is dropped.
    if (!current)
        return;
    // Any command state other than csAutoOperator counts as the operator's control.
    if (current->CommandState == csAutoOperator)
        automaticSwitch(room, *current, report);
    else
        manualSwitch(room, *current, report);
}

// A room no reload has brought: only a card in the switch decides.
void TDeviceReportHandler::switchOffGrid(int room, const TNetworkSwitchRecords &report)
{
    // Any state but WithCard does nothing here.
    if (report.SwitchState != WithCard)
        return;
    const bool valid = validCard(report.MacAddress, report.CardNumber);
    // Circuitry1 1 is read as powered and 0 as unpowered. A command is asked for only when power
    // disagrees with the card, and other Circuitry1 values ask for none.
    if (valid && report.Circuitry1 == 0)
        requestPower(room, report.MacAddress, true);
    else if (!valid && report.Circuitry1 == 1)
        requestPower(room, report.MacAddress, false);
}

void TDeviceReportHandler::automaticSwitch(int room, const TSwitchSnapshot &current,
                                           const TNetworkSwitchRecords &report)
{
    TSwitchUpdate update;
    switch (report.SwitchState) {
    case Disconnected:
        update.SwitchState = ssDisconnect;
        update.CardNumber = QString();
        break;
    case NoCard:
        // The switch holds no card, so a powered circuit is turned off.
        if (report.Circuitry1 == 1)
            requestPower(room, report.MacAddress, false);
        update.SwitchState = ssOFF;
        update.CardNumber = QString();
        break;
    case WithCard:
        // One database lookup per WithCard report.
        if (validCard(report.MacAddress, report.CardNumber)) {
            if (report.Circuitry1 == 0)
                requestPower(room, report.MacAddress, true);
            // Compared with the snapshot taken before this update. Only the change to ON adds a
            // switch-log row, so repeated reports for one card add a single row.
            if (current.SwitchState != ssON) {
                update.SwitchState = ssON;
                AddSwitchOperatorRecord(FDb, AutomaticOn, room, CardLookup(FDb).GetCardHolder(report.CardNumber),
                                        report.CardNumber);
            }
            // MC and alarm states are taken only from a report with a valid card.
            update.MCState = report.MCState;
            update.AlarmState = report.AlarmState;
            update.CardNumber = report.CardNumber;
        } else {
            if (report.Circuitry1 == 1)
                requestPower(room, report.MacAddress, false);
            update.SwitchState = ssOFF;
            update.CardNumber = QString();
        }
        break;
    // An unknown switch state leaves the room unchanged.
    default: return;
    }
    FRooms.updateSwitch(room, update);
}

// Under the operator's control the switch is held to the operator's last
// command; a report that disagrees turns it back.
void TDeviceReportHandler::manualSwitch(int room, const TSwitchSnapshot &current, const TNetworkSwitchRecords &report)
{
    TSwitchUpdate update;
    if (report.SwitchState == Disconnected) {
        // Only the state changes; no command is asked for.
        update.SwitchState = ssDisconnect;
    } else if (report.SwitchState == NoCard || report.SwitchState == WithCard) {
        // The operator's last command, looked up by the room's switch code. With none stored,
        // nothing changes.
        const std::optional<TSW_TimeInfo> stored = FRooms.storedSwitch(current.Mac);
        if (!stored)
            return;
        // Circuitry1 1 gives ssON, 0 gives ssOFF and any other value ssDisconnect. For example, 2
        // gives ssDisconnect.
        const TSwitchState wanted = report.Circuitry1 == 1 ? ssON : report.Circuitry1 == 0 ? ssOFF : ssDisconnect;
        // The operator wanted it off but the circuit is on, so it is turned off again.
        if (stored->SwitchState == ssOFF && report.Circuitry1 == 1) {
            requestPower(room, report.MacAddress, false);
            update.SwitchState = ssOFF;
        } else if (stored->SwitchState == ssON && report.Circuitry1 == 0) {
            requestPower(room, report.MacAddress, true);
            update.SwitchState = ssON;
        } else if (stored->SwitchState != ssOFF && stored->SwitchState != ssON && wanted != current.SwitchState) {
            update.SwitchState = wanted;
        } else {
            // The report agrees with the stored command, so nothing changes.
            return;
        }
    } else {
        return;
    }
    FRooms.updateSwitch(room, update);
}

void TDeviceReportHandler::requestPower(int room, const QString &mac, bool on)
{
    // A command for this switch is on its way: the next report after it
    // shows whether another is needed.
    if (FSwitchCommandPending && FSwitchCommandPending(mac))
        return;
    // on is sent as 1 and off as 0.
    FSink.switchEvent(TWMSwitch{room, mac, on ? 1 : 0, 0});
}

bool TDeviceReportHandler::validCard(const QString &switchMac, const QString &card)
{
    // A new CardLookup on the handler's connection for each check.
    return CardLookup(FDb).IsCardValidForSwitch(switchMac, card);
}

void TDeviceReportHandler::unknownDevice(const char *kind, const QString &mac)
{
    // Counted every time. Once 256 distinct codes have been logged, new ones are only counted.
    ++FUnknownDevices;
    // Each unknown device once; a device sending a flood is only counted.
    if (FLoggedUnknown.size() >= 256 || FLoggedUnknown.contains(mac))
        return;
    FLoggedUnknown.insert(mac);
    DebugLog.SaveError(QStringLiteral("Report of an unknown %1 %2 dropped").arg(QLatin1String(kind), mac));
}
