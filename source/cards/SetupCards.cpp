/*
 * Builds everything set-up work needs: two settings bytes read from the [SystemInfo] section, the
 * filtered room list for the set-up dialog, the guest-room and common-door tables sent to the
 * handheld programmer, and the set-up card itself. MakeSetupCard checks the operator's right
 * first, then prepares the card on the encoder. It tells network devices to forget a reused card,
 * and only then writes the card, its record row and, where lifts are used, a lift block as one
 * job. The same alarm and motor bytes fill both the handheld tables and FlagBit 1 and 2 of each
 * card.
 */
#include "cards/SetupCards.h"

#include "hotel/CardTakeBack.h"
#include "hotel/RoomLookup.h"
#include "hotel/Occupancy.h"
#include "hotel/ServiceRights.h"
#include "cards/CardClearing.h"
#include "cards/CardEncoder.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/LockTime.h"
#include "core/LockSystemInfo.h"
#include "core/DbSchema.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/SqlStatements.h"
#include "core/ProgramFolder.h"

#include <QSqlQuery>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("SystemInfo");
}

namespace SetupCardBytes {

quint8 AlarmByte(const IniFile &ini)
{
    quint8 alarm = 0;
    const int sound = ini.readInteger(kSection, QStringLiteral("DoorAlarmSound"), 0x88);
    // Only these four sound values are kept; any other value, the default 0x88 included, leaves
    // the sound bits at 0.
    if (sound == 0 || sound == 0x10 || sound == 0x20 || sound == 0x30)
        alarm = quint8(sound);
    if (ini.readInteger(kSection, QStringLiteral("enOpeningMusic"), 0) == 1)
        alarm |= 0x40;
    const int unit = ini.readInteger(kSection, QStringLiteral("OpenRecordUnit"), 0);
    // Values outside the listed ones are dropped rather than masked, so a unit of 5 adds nothing.
    if (unit == 0 || unit == 4 || unit == 8)
        alarm |= quint8(unit);
    const int counts = ini.readInteger(kSection, QStringLiteral("OpenRecordCounts"), 0);
    if (counts >= 0 && counts <= 3)
        alarm |= quint8(counts);
    if (ini.readInteger(kSection, QStringLiteral("LockEepType"), 2) == 8)
        alarm |= 0x80;
    // Worked example: sound 0x10, opening music 1, unit 4, counts 2 and LockEepType 8 give
    // 0x10|0x40|0x04|0x02|0x80 = 0xD6; all defaults give 0.
    return alarm;
}

quint8 MotorByte(const IniFile &ini)
{
    // Only the low six bits of the interval survive, and bit 0x40 is always set; an interval of
    // 130 (0x82) yields 0x42.
    return quint8((ini.readInteger(kSection, QStringLiteral("MotorInterval"), 0) & 0x3F) | 0x40);
}

// Each call builds a fresh IniFile from the program folder's path, so an edited settings file
// takes effect on the next call.
quint8 AlarmByte() { return AlarmByte(IniFile(ProgramFolder::iniPath())); }
quint8 MotorByte() { return MotorByte(IniFile(ProgramFolder::iniPath())); }

}

// SQL filters rooms by type, building and floor; the empty/occupied state is filtered afterwards
// in code, since Occupied comes from the computed guest count.
QList<TSetupRoom> SetupRooms(const QSqlDatabase &db, const TSetupRoomFilter &filter)
{
    // Occupied: the room has an open stay.
    QString sql =
        QStringLiteral(
            "SELECT I.room, I.room_str, I.building, I.floor, I.district, B.building_name, F.floor_name, T.title, ")
        + Occupancy::openStayCountSql(QStringLiteral("I.room"))
        + QStringLiteral(" AS guests,"
                         " T.price, I.locktype, I.ipadder, I.mac"
                         " FROM roominfo I"
                         " JOIN roomtype T ON I.roomtype = T.ID"
                         " JOIN building B ON I.building = B.building_id"
                         " JOIN floor F ON I.floor = F.floor_id WHERE 1 = 1");
    // Each filter adds a fixed condition; only its value is bound.
    QVariantList values;
    // The condition text and its bound value are appended together, so the placeholders and the
    // values list stay in the same order.
    const auto narrow = [&](const QString &value, const char *condition) {
        if (value.isEmpty())
            return;
        sql += QLatin1String(condition);
        values << value;
    };
    narrow(filter.roomType, " AND T.title = ?");
    narrow(filter.building, " AND B.building_name = ?");
    narrow(filter.floor, " AND F.floor_name = ?");
    sql += QLatin1String(" ORDER BY I.building, I.floor, I.room");
    QSqlQuery query = Sql::run(db, sql, values);
    QList<TSetupRoom> rooms;
    while (query.next()) {
        // The initializer follows the SELECT column order field by field; a room counts as
        // occupied when its open-stay count (column 8) is above 0.
        TSetupRoom room{query.value(0).toInt(),    query.value(1).toString(), query.value(2).toInt(),
                        query.value(3).toInt(),    query.value(4).toInt(),    query.value(5).toString(),
                        query.value(6).toString(), query.value(7).toString(), query.value(8).toInt() > 0,
                        query.value(9).toString(), query.value(10).toInt(),   query.value(11).toString(),
                        query.value(12).toString()};
        // AllRooms matches neither test, so every row is kept.
        if ((filter.state == TSetupRoomFilter::EmptyRooms && room.Occupied)
            || (filter.state == TSetupRoomFilter::OccupiedRooms && !room.Occupied))
            continue;
        rooms.append(room);
    }
    return rooms;
}

namespace HandheldRoomTables {

// One table entry per room; the third field, which CommonDoors fills with the door number, stays 0
// for guest rooms.
TRoomList GuestRooms(const QList<TSetupRoom> &rooms, quint8 alarm, quint8 motor)
{
    TRoomList list;
    for (const TSetupRoom &room : rooms)
        list.append({room.Building, room.Floor, 0, motor, room.Room, alarm, room.District});
    return list;
}

// One entry for each door from 1 to TTavik::CommonDoorsMax, with building, floor and room all 0.
TRoomList CommonDoors(quint8 alarm, quint8 motor)
{
    TRoomList list;
    for (int door = 1; door <= TTavik::CommonDoorsMax; ++door)
        list.append({0, 0, door, motor, 0, alarm, 0});
    return list;
}

// The data-extension flag only chooses between the on and off switch; the door list is the same
// either way.
TOutcome SendCommon(TTavik &device, bool dataExtension)
{
    TOutcome outcome;
    outcome.ok =
        device.SetRoomNumber(dataExtension ? TEnableRoom::ebOn : TEnableRoom::enOff, TRoomType::CommRoom,
                             CommonDoors(SetupCardBytes::AlarmByte(), SetupCardBytes::MotorByte()), outcome.state);
    return outcome;
}

TOutcome SendGuestAndCommon(TTavik &device, const QList<TSetupRoom> &rooms, bool dataExtension)
{
    TOutcome outcome;
    // The operator was told that the device takes the first rooms only.
    const QList<TSetupRoom> sent = rooms.first(std::min<qsizetype>(rooms.size(), TTavik::GuestRoomsMax));
    // An empty selection skips the guest table and goes straight to the common doors. A failed
    // guest send returns with ok false, the device state, and roomsSent 0.
    if (!sent.isEmpty()
        && !device.SetRoomNumber(TEnableRoom::ebOn, TRoomType::GuestRoom,
                                 GuestRooms(sent, SetupCardBytes::AlarmByte(), SetupCardBytes::MotorByte()),
                                 outcome.state))
        return outcome;
    const TOutcome common = SendCommon(device, dataExtension);
    outcome.ok = common.ok;
    outcome.state = common.state;
    // roomsSent is set only after the guest table went through; with 300 rooms chosen and a limit
    // of 256 it would report 256.
    outcome.roomsSent = int(sent.size());
    return outcome;
}

}

// Order matters: right check, card preparation, deletes for a reused card, and only then the
// write. Any earlier stop returns with code 0 or the preparation's code.
TSetupCardResult MakeSetupCard(const QSqlDatabase &db, ICardEncoder &encoder, TCommandFollower &network,
                               const TSetupCardRequest &request, const TCardReusePrompts &prompts, const QDateTime &now)
{
    TSetupCardResult result;
    result.error = RequireServiceRight(db, TService::SetupCards);
    if (!result.error.isEmpty())
        return result;
    // The card on the encoder is read and made ready as every card maker
    // does: a card still registered is taken back whole (stays closed, rows
    // revoked), asked or, with EncodeDirectly 1, unasked.
    TLock_Make card;
    try {
        const TCardReady ready = ReadCardForWriting(db, encoder, card, prompts, now);
        // A refusal or a failed clearing was shown by the preparation.
        result.code = ready.prepared ? ready.code : 0;
        // The devices that knew the card taken back forget it, so it no
        // longer opens the old guest's doors once it is a set-up card.
        if (LockSystemInfo.NetWorkLock != 0 && !ready.reach.isEmpty()) {
            // A failed delete only sets a warning; the new card is still made.
            result.oldCardDeletes = ready.reach;
            if (!SendTakeBackDeletes(network, ready.reach))
                result.warning = VelText("MakeInstallCard_Form", "OldCardNotDeleted");
        }
    } catch (const DbError &e) {
        // A database failure during preparation leaves code at 0, so nothing is written.
        result.error = e.message();
        return result;
    }
    // Only an encoder result of 1 from the preparation lets the write go ahead.
    if (result.code != 1)
        return result;

    TLock_Make written;
    written.Rom = card.Rom;
    written.Pass = card.Pass;
    written.StartTime = DateTimeToLockTime(request.start);
    written.EndTime = DateTimeToLockTime(request.end);
    // enOverride is the inverse of applyLoss, while the record's rOverride below matches applyLoss
    // directly.
    written.enOverride = request.applyLoss ? 0 : 1;
    written.FlagBit[1] = SetupCardBytes::AlarmByte();
    written.FlagBit[2] = SetupCardBytes::MotorByte();
    int rowRoom = 0;
    QString explain;
    if (request.room) {
        written.Room[0] = quint16(request.room->Room);
        written.Building = qint16(request.room->Building);
        written.Floor[0] = quint16(request.room->Floor);
        written.District[0] = quint16(request.room->District);
        rowRoom = request.room->Room;
        // Room[0] is converted in place to the room's ID for the card only; the row resets it to
        // the number.
        if (LockSystemInfo.UseRoomID)
            RoomLookup(db).RoomNumbersToIDs(std::span<quint16>(written.Room.data(), 1));
    } else {
        // A common-door card carries the door ID in Room[8] and leaves Room[0] at 0, so its row
        // names room 0 with the door in the explain text.
        written.Room[8] = quint16(request.commonDoor);
        explain = QString::number(request.commonDoor);
    }

    // The row: the room number (never the ID), the card's own kind.
    TLock_Make row = written;
    // The row is a copy of the written card with its own kind 11 and the plain room number, so IDs
    // never reach the record.
    row.FlagBit[0] = 11;
    row.Room[0] = quint16(rowRoom);
    row.rOverride = request.applyLoss ? 1 : 0;
    row.rPasswordmode = 0;
    row.rDeadboltoverride = 0;

    TCardWriteJob job;
    job.maker = TCardMaker::MakeInstallCard;
    job.card = written;
    // The record step captures row, rowRoom and explain by reference; it always reports success,
    // and database errors surface through the write result's status.
    job.record = [&](const QSqlDatabase &rowDb) {
        RecordMadeCard(rowDb, row, rowRoom, request.holder, explain, now);
        return true;
    };
    // A room's card carries the lift block where lifts are in use; a common
    // door's card none.
    if (request.room && LockSystemInfo.Lift == 1)
        job.extras = [&] {
            // The lift block's encoder result goes into liftCode, which ok() and shownCode() check
            // alongside the card's code.
            result.liftCode = encoder.writeCommonData(
                SetupLiftBlock(request.room->Room, request.room->Building, request.room->Floor, written));
            return QStringList();
        };
    const TCardWriteResult done = WriteRecordedCard(db, encoder, job, now);
    result.code = done.code;
    // Only a failed record or a refusal carries an error text; other failures are reported by code
    // alone.
    if (done.status == TCardWriteResult::RecordFailed || done.status == TCardWriteResult::Refused)
        result.error = done.error;
    return result;
}

// Word 0 holds the room number until the writer replaces it with the sector; floor fills words 2
// and 3, and building fills words 4 and 32.
TCardBlock SetupLiftBlock(int room, int building, int floor, const TLock_Make &card)
{
    constexpr quint16 LiftMark = 119;
    constexpr quint16 SetupCardKind = 11;
    constexpr quint16 SetupLiftLayout = 4;
    TCardBlock block{};
    block[0] = quint16(room);   // the sector takes its place when written
    block[1] = LiftMark;
    block[2] = quint16(floor);
    block[3] = quint16(floor);
    block[4] = quint16(building);
    // Five words of each lock time are copied: start into words 16–20, end into words 21–25.
    std::copy_n(card.StartTime.begin(), 5, block.begin() + 16);
    std::copy_n(card.EndTime.begin(), 5, block.begin() + 21);
    block[26] = SetupCardKind;
    block[32] = quint16(building);
    block[37] = SetupLiftLayout;
    return block;
}

// A room has a settable clock only when network locks are on and its LockType is not 0, which
// marks an offline lock.
bool HasLockClock(const TSetupRoom &room) { return LockSystemInfo.NetWorkLock != 0 && room.LockType != 0; }

// The command takes a device list; here it always has exactly one entry, built from the room's
// lock fields.
TTCPIPLockInfos LockClockDevices(const TSetupRoom &room)
{
    TNetworkLockInfo lock;
    lock.DeviceType = room.LockType;
    lock.IpAdder = room.IpAdder;
    lock.Mac = room.Mac;
    lock.Room = room.Room;
    return {lock};
}
