/*
 * Declares the lock database's tables, columns, indexes and foreign keys as data, and answers
 * lookups over that declaration. One builder per table assembles a TableDef from typed ColumnDef
 * helpers, and columns, indexes and tables can be tagged with the version that added them.
 * buildSchema gathers the tables and foreign keys at CurrentVersion, and LockSchema builds that
 * once into a function-local static. SchemaDef::asOf derives an older version's declaration by
 * dropping later items and restoring earlier widths. Small helpers turn versions into four-digit
 * text and back, and reduce index key expressions to a form in which catalogue text and declared
 * keys can be compared.
 */
#include "core/DbSchema.h"

#include <QRegularExpression>

namespace Db {

using namespace Qt::Literals::StringLiterals;

// Pads to four digits: 7 becomes "0007" and 12 becomes "0012". Values above 9999 simply come out
// longer.
QString versionText(int version) { return QStringLiteral("%1").arg(version, 4, 10, QLatin1Char('0')); }

// Accepts exactly four digits after trimming and returns -1 for anything else. For example, " 0012
// " gives 12, while "12" and "00012" both give -1.
int versionFromText(const QString &text)
{
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    const QString trimmed = text.trimmed();
    if (!fourDigits.match(trimmed).hasMatch())
        return -1;
    return trimmed.toInt();
}

QString fieldName(Name column)
{
    QString name = column;
    // Strips one pair of surrounding double quotes: "\"Limit\"" becomes "Limit". A lone quote
    // character, of size 1, is left as it is.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

QStringList IndexDef::keys() const
{
    QStringList result;
    for (Name column : columns) {
        // With an end length, only the first column becomes the upper-cased end key; the rest
        // follow upperCase. For a length of 8 on rom, the first key is "UPPER(SUBSTR(rom,
        // LENGTH(rom) - 7))".
        if (endLength > 0 && result.isEmpty())
            result << upperEndKey(column, endLength);
        else
            result << (upperCase ? QStringLiteral("UPPER(%1)").arg(column) : QString(column));
    }
    return result;
}

QString upperEndKey(const QString &column, int length)
{
    // SUBSTR from LENGTH - n + 1 means the same in SQLite and PostgreSQL.
    return QStringLiteral("UPPER(SUBSTR(%1, LENGTH(%1) - %2))").arg(column).arg(length - 1);
}

QString normalisedIndexKey(const QString &key)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression casts(QStringLiteral("::[a-z_]+(\\(\\d+\\))?"));
    static const QRegularExpression wrappedName(QStringLiteral("(^|[^a-z0-9_])\\(([a-z0-9_\"]+)\\)"));
    // Lower-cases first, so the patterns only need lower-case classes. Whitespace goes before
    // casts, so a cast such as "::character varying(20)" becomes one word that the cast pattern
    // removes.
    QString k = key.toLower();
    k.remove(spaces);
    k.remove(casts);
    // Repeats until nothing changes, unwrapping parentheses around a bare name but not a function
    // call's. For example, "((rom))" becomes "(rom)" and then "rom", and "upper((rom)::text)"
    // becomes "upper(rom)".
    for (QString before; before != k;) {
        before = k;
        k.replace(wrappedName, QStringLiteral("\\1\\2"));
    }
    return k;
}

// One order serves both the Groups columns and the Supervisor seed row. GroupInfo, Groups, Staffer
// and OpenDoorRecord are qualified because Db holds namespaces of those same names.
QList<Name> groupRightColumns()
{
    using namespace Groups;
    // clang-format off
    return {systeminfo, SysPasCard, DataConn, DataBaseBack, DataBaseResume, roomtype, BuildingInfo, roominfo,
            CommondoorSetting, DefaultCommonDoors, Groups::GroupInfo, DeviceInit, operatormanage, Groups::Groups,
            Department, Groups::Staffer, timecard, ClientCard, checkoutcard, datacard, overridecard, ReadControlData,
            Waitmakecard, SearchGuest, SearchRoom, Groups::OpenDoorRecord, checkin, Groupcheckin, ModifyGuestCard,
            checkout, VerifyCard, Search_MC, mastercard, districtcard, buildingcard, floorcard, longopencard,
            ModifyCard, StatisticsCenter, NetworkLockParameterset, emergentcard, PacketSetting, FloorSetting,
            PacketCard, DataExport, FailSafeCard, RecordInCard};
    // clang-format on
}

// Compares field names without quotes and ignoring case, so "LIMIT" finds a column declared as
// "\"Limit\"". The first match wins, and the pointer points into columns.
const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef &c : columns)
        if (fieldName(c.name).compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Returns the first Counter column, or null for tables keyed by a plain int, such as building.
const ColumnDef *TableDef::identityColumn() const
{
    for (const ColumnDef &c : columns)
        if (c.identity)
            return &c;
    return nullptr;
}

const TableDef *SchemaDef::table(const QString &name) const
{
    for (const TableDef &t : tables)
        if (QString(t.name).compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Returns the keys owned by that table, in declaration order and ignoring case.
QList<ForeignKeyDef> SchemaDef::foreignKeysOf(const QString &tableName) const
{
    QList<ForeignKeyDef> keys;
    for (const ForeignKeyDef &k : foreignKeys)
        if (QString(k.table).compare(tableName, Qt::CaseInsensitive) == 0)
            keys << k;
    return keys;
}

SchemaDef SchemaDef::asOf(int older) const
{
    SchemaDef result;
    result.version = older;
    // A table, column or index whose since is above older is left out. A column widened after
    // older takes back widthBefore: with widenedIn 4 and widthBefore 20, asOf(3) gives width 20,
    // while asOf(4) keeps the declared width.
    for (const TableDef &t : tables) {
        if (t.since > older)
            continue;
        TableDef copy = t;
        copy.columns.clear();
        for (ColumnDef c : t.columns) {
            if (c.since > older)
                continue;
            if (c.widenedIn > older)
                c.width = c.widthBefore;
            copy.columns << c;
        }
        copy.indexes.clear();
        for (const IndexDef &i : t.indexes)
            if (i.since <= older)
                copy.indexes << i;
        result.tables << copy;
    }
    // A foreign key survives only when both of its tables do.
    for (const ForeignKeyDef &k : foreignKeys)
        if (k.since <= older && result.table(k.table) && result.table(k.refTable))
            result.foreignKeys << k;
    return result;
}

namespace {

// Width matters only to VarChar; the other helpers leave it at 0.
ColumnDef typed(Name name, ColumnType type, int width = 0)
{
    ColumnDef c;
    c.name = name;
    c.type = type;
    c.width = width;
    return c;
}

ColumnDef Int(Name n) { return typed(n, ColumnType::Int); }
ColumnDef TinyInt(Name n) { return typed(n, ColumnType::TinyInt); }
ColumnDef Bit(Name n) { return typed(n, ColumnType::Bit); }
ColumnDef Money(Name n) { return typed(n, ColumnType::Money); }
ColumnDef DateTime(Name n) { return typed(n, ColumnType::DateTime); }
ColumnDef VarChar(Name n, int width) { return typed(n, ColumnType::VarChar, width); }
ColumnDef Blob(Name n) { return typed(n, ColumnType::Blob); }

// "int identity PRIMARY KEY": the engine numbers the rows.
ColumnDef Counter(Name n)
{
    // Key and not-null come from the chain. The identity flag is what identityColumn finds.
    ColumnDef c = Int(n).key().notNullable();
    c.identity = true;
    return c;
}

// "bit not null default 0": one right of a permission group.
ColumnDef Right(Name n) { return Bit(n).notNullable().defaults("0"_L1); }

// Written into the table definitions verbatim. kEmpty carries its own SQL quotes, so it is a
// string literal, while the number defaults stay bare.
const Name kZero = "0"_L1;
const Name kOne = "1"_L1;
const Name kEmpty = "'empty'"_L1;
const Name kPort = "2008"_L1;

// The version whose upgrade step added the indexes behind the issued-card and
// stay lookups (a card's rows by number, a room's valid cards, open stays).
constexpr int kLookupIndexesAdded = 6;
// The version whose upgrade step added the indexes behind the device lookups
// (a network lock or switch by its code) and the room-state counts.
constexpr int kDeviceIndexesAdded = 7;
// The version whose upgrade step gave waiting card operations the card's own
// number beside the one the lock knows.
constexpr int kWaitingCardRomAdded = 8;
// The version whose upgrade step indexed the ends of issued cards' numbers,
// which the lock reports look cards up by.
constexpr int kCardEndIndexAdded = 9;
// The version whose upgrade step added the indexes behind the record
// queries and the clearing of old records (issue and check-in days).
constexpr int kRecordDateIndexesAdded = 10;
// The version whose upgrade step added the indexes behind the door-record
// search and duplicate check (a room's day, every room's day, one second)
// and the statistics (guest cards by check-in and by holder, rooms by type).
constexpr int kDoorRecordIndexesAdded = 11;
// The version whose upgrade step indexed guest cards by holder in card-type
// order, so the regular-guest ranking reads the index alone instead of
// every issued card.
constexpr int kGuestRankingIndexAdded = 12;

// Keyed by a plain int rather than a Counter, so its ids are the ones inserted, such as the seeded
// 1–3.
TableDef buildingTable()
{
    using namespace Building;
    return {table,
            {Int(building_id).key().notNullable(), VarChar(building_name, 100), VarChar(building_desc, 100)},
            {{"buildingindex"_L1, building_id}}};
}

TableDef floorTable()
{
    using namespace Floor;
    return {table,
            {Int(floor_id).key().notNullable(), VarChar(floor_name, 100), VarChar(floor_desc, 100)},
            {{"floorindex"_L1, floor_id}},
            1};
}

TableDef cardTypeTable()
{
    using namespace CardType;
    // Indexed by title rather than by its key.
    return {table, {Int(ID).key().notNullable(), VarChar(c_title, 100).notNullable()}, {{"cardtypeindex"_L1, c_title}}};
}

TableDef commonDoorTable()
{
    using namespace CommonDoor;
    // The MAC index is tagged with kDeviceIndexesAdded, so asOf of an earlier version leaves it
    // out.
    return {table,
            {Counter(ID), VarChar(cd_title, 30), VarChar(cd_describe, 50), Bit(enabled).notNullable().defaults(kZero),
             VarChar(cd_note, 50), VarChar(ipaddress, 20), VarChar(SubnetMask, 20), VarChar(Gateway, 20),
             Int(port).defaults(kPort), VarChar(mac, 20), Int(doordelaytime), TinyInt(datasavemode),
             Int(hostilitybrushcard), Int(locktype).defaults(kZero), Int(Longopendoor).defaults(kZero),
             Int(Flag).defaults(kZero)},
            {IndexDef::upperLookup("ix_commondoor_mac"_L1, mac).addedIn(kDeviceIndexesAdded)}};
}

TableDef groupCheckinRecTable()
{
    using namespace GroupCheckinRec;
    return {table,
            {Counter(ID), Int(rec_id).notNullable(), Int(group_id).notNullable().defaults(kZero),
             Int(room).notNullable(), Int(in_num), Money(deposit), Money(room_rate), Money(other_fee),
             DateTime(in_time), DateTime(out_time), VarChar(contact, 50), VarChar(address, 255), VarChar(fax, 50),
             VarChar(post_code, 20), DateTime(add_dt), VarChar(add_user, 50),
             Int(booking).notNullable().defaults(kZero), TinyInt(enoverride).notNullable().defaults(kZero),
             DateTime(leavetime)},
            {{"group_checkin_index"_L1, ID}}};
}

TableDef groupInfoTable()
{
    using namespace GroupInfo;
    return {table,
            {Counter(group_id), VarChar(group_name, 255), VarChar(country, 50), VarChar(phone, 50),
             VarChar(contact, 50), VarChar(address, 255), VarChar(fax, 50), VarChar(post_code, 20), DateTime(add_dt),
             VarChar(add_user, 50)},
            {{"group_info_index"_L1, group_id}}};
}

TableDef packetRoomsTable()
{
    using namespace PacketRooms;
    return {table,
            {Counter(ID), Int(packet_info_id).notNullable().defaults(kZero), Int(room).notNullable(),
             VarChar(remarks, 255)},
            {{"Packet_Rooms_index"_L1, ID}},
            1};
}

TableDef packetInfoTable()
{
    using namespace PacketInfo;
    return {table,
            {Counter(packet_info_id), Int(packet_id).notNullable().defaults(kZero), VarChar(packet_name, 255),
             VarChar(remarks, 255), Int(PacketType).defaults(kZero).addedIn(3),
             Bit(Deadbold).defaults(kZero).addedIn(3), Bit(AutoCommonDoor).defaults(kZero).addedIn(3),
             Bit(Overridable).defaults(kZero).addedIn(3), Bit(PassageMode).defaults(kZero).addedIn(3),
             VarChar(CommonDoors, 20).addedIn(3), VarChar(LiftAccess, 30).addedIn(3), DateTime(StartTime).addedIn(3),
             DateTime(StopTime).addedIn(3), VarChar(Holder, 50).addedIn(3), DateTime(TimeStart).addedIn(3),
             DateTime(TimeStop).addedIn(3)},
            {{"packet_id_index"_L1, packet_id}},
            1};
}

TableDef groupsTable()
{
    using namespace Groups;
    TableDef t{table, {Counter(ID), VarChar(groupname, 20).notNullable(), VarChar(explain, 200)}};
    // Every right is not-null with default 0. Five were added in version 1, and RecordInCard is
    // replaced outright by a nullable bit added in version 3.
    for (Name right : groupRightColumns()) {
        ColumnDef c = Right(right);
        if (right == PacketSetting || right == FloorSetting || right == PacketCard || right == DataExport
            || right == FailSafeCard)
            c.since = 1;
        if (right == RecordInCard)
            c = Bit(right).defaults(kZero).addedIn(3);
        t.columns << c;
    }
    return t;
}

TableDef guestInRecordTable()
{
    using namespace GuestInRecord;
    // The room and card-number lookups come in version 6, and the check-in time index in version
    // 10.
    return {table,
            {Counter(ID), VarChar(guestname, 100).defaults(kEmpty).widened(4, 20),
             VarChar(guestid, 100).defaults(kEmpty).widened(4, 20), Int(room).notNullable(),
             VarChar(rom, 8).notNullable(), DateTime(guestintime).notNullable(), DateTime(guestleaveTime).notNullable(),
             DateTime(leavetime), TinyInt(enoverride).notNullable().defaults(kZero),
             VarChar(inputuser, 100).widened(4, 20), DateTime(inputtime).notNullable(),
             Int(group_id).notNullable().defaults(kZero), Int(guest_sn).defaults(kOne), VarChar(door_id, 20),
             VarChar(room_str, 20)},
            {IndexDef::lookup("ix_guestinrecord_rom"_L1, {rom, enoverride}).addedIn(kLookupIndexesAdded),
             IndexDef::lookup("ix_guestinrecord_room"_L1, {room, enoverride}).addedIn(kLookupIndexesAdded),
             IndexDef::lookup("ix_guestinrecord_guestintime"_L1, {guestintime}).addedIn(kRecordDateIndexesAdded)}};
}

TableDef keyKindTableTable()
{
    using namespace KeyKindTable;
    return {table, {TinyInt(keyid), VarChar(keykind, 50).notNullable()}};
}

TableDef makeCardRecordTable()
{
    using namespace MakeCardRecord;
    // clang-format off
    return {table,
            {Counter(ID), Int(room), VarChar(rom, 20).notNullable(), Int(building), Int(floor), Int(district),
             Int(cardtype).notNullable(), VarChar(makeuser, 20).notNullable().defaults(kEmpty), DateTime(starttime),
             DateTime(endtime), TinyInt(enoverride).notNullable().defaults(kZero),
             VarChar(holder, 100).defaults(kEmpty).widened(4, 20), VarChar(explain, 50),
             DateTime(inputtime).notNullable(), TinyInt(cardstatus).notNullable().defaults(kZero),
             VarChar(door_id, 20), VarChar(room_str, 20), VarChar(guestcourse, 40), DateTime(timebegintable),
             DateTime(timeendtable), VarChar(CommonDoors, 20), VarChar(GuestCode, 100).widened(4, 20),
             Bit(Deadboltoverride), Bit(override), Bit(Passagemode), Blob(Picture)},
            {IndexDef::lookup("ix_makecardrecord_rom"_L1, {rom, cardstatus}).addedIn(kLookupIndexesAdded),
             IndexDef::lookup("ix_makecardrecord_room"_L1, {room, cardstatus, cardtype}).addedIn(kLookupIndexesAdded),
             IndexDef::lookup("ix_makecardrecord_type"_L1, {cardtype, cardstatus, endtime}).addedIn(kLookupIndexesAdded),
             IndexDef::endLookup("ix_makecardrecord_romend"_L1, rom, kIndexedCardEnd, {cardstatus})
                 .addedIn(kCardEndIndexAdded),
             IndexDef::lookup("ix_makecardrecord_inputtime"_L1, {inputtime}).addedIn(kRecordDateIndexesAdded),
             IndexDef::lookup("ix_makecardrecord_start"_L1, {cardtype, starttime}).addedIn(kDoorRecordIndexesAdded),
             IndexDef::lookup("ix_makecardrecord_holder"_L1, {holder, cardtype}).addedIn(kDoorRecordIndexesAdded),
             IndexDef::lookup("ix_makecardrecord_typeholder"_L1, {cardtype, holder}).addedIn(kGuestRankingIndexAdded)}};
    // clang-format on
}

TableDef waitMakeCardTable()
{
    using namespace WaitMakeCard;
    // cardrom exists only from version 8 on.
    return {table,
            {Counter(ID), Int(room), VarChar(rom, 20).notNullable(), Int(cardtype).notNullable(), DateTime(starttime),
             DateTime(endtime), TinyInt(cardstatus).notNullable().defaults(kZero), Bit(Deadboltoverride),
             VarChar(ipaddress, 20), VarChar(mac, 20), VarChar(cardrom, 8).addedIn(kWaitingCardRomAdded)}};
}

TableDef openDoorRecordTable()
{
    using namespace OpenDoorRecord;
    return {table,
            {Counter(ID), Int(room).notNullable(), VarChar(rom, 8), Int(cardtype).notNullable(),
             DateTime(opentime).notNullable(), VarChar(door_id, 20), VarChar(room_str, 20)}};
}

TableDef qv52RecordTable()
{
    using namespace Qv52Record;
    return {table,
            {Counter(ID), Int(room).notNullable(), VarChar(rom, 8), Int(Qv52ID),
             DateTime(BrushCardDate).notNullable()}};
}

TableDef operatorTable()
{
    using namespace Operator;
    // pass holds a password hash since version 0005 (Argon2id strings are
    // about 100 characters).
    return {table,
            {VarChar(ID, 20).key().notNullable(), VarChar(pass, 255).notNullable().widened(5, 50), Int(branch),
             VarChar(staffer, 20), Int(groupid).notNullable(), DateTime(thetime), Bit(MustHaveCard).defaults(kZero),
             Blob(photo)}};
}

TableDef roomInfoTable()
{
    using namespace RoomInfo;
    // clang-format off
    return {table,
            {Counter(ID), Int(room).notNullable().defaults(kOne), Int(building).defaults(kOne),
             Int(floor).defaults(kOne), Int(district).defaults(kOne), Int(roomtype).defaults(kOne),
             TinyInt(roomstate).defaults(kZero), Int(common_door).defaults(kOne), Int(guest_sn).defaults(kOne),
             Int(guest_count).defaults(kOne), Int(room_id), VarChar(door_id, 20), VarChar(room_str, 20),
             VarChar(ipadder, 20), VarChar(SubnetMask, 20), VarChar(Gateway, 20), Int(port).defaults(kPort),
             VarChar(mac, 20), Int(doordelaytime), TinyInt(datasavemode), Int(hostilitybrushcard),
             Int(locktype).defaults(kZero), Int(Longopendoor).defaults(kZero), Int(Flag).defaults(kZero),
             VarChar(switchmac, 20)},
            {{"roomInfoindex"_L1, room},
             IndexDef::lookup("ix_roominfo_roomstate"_L1, {roomstate}).addedIn(kDeviceIndexesAdded),
             IndexDef::upperLookup("ix_roominfo_mac"_L1, mac).addedIn(kDeviceIndexesAdded),
             IndexDef::upperLookup("ix_roominfo_switchmac"_L1, switchmac).addedIn(kDeviceIndexesAdded),
             IndexDef::lookup("ix_roominfo_roomtype"_L1, {roomtype}).addedIn(kDoorRecordIndexesAdded)}};
    // clang-format on
}

TableDef brushCardLogTable()
{
    using namespace BrushCardLog;
    // Both door-record indexes arrive in version 11. One is by room and time, the other by time
    // alone.
    return {table,
            {Counter(ID), DateTime(brushcardtime), Int(Room), VarChar(cardno, 40), VarChar(mac, 20), Int(dooradder),
             VarChar(eventtype, 100), VarChar(cardtype, 20), VarChar(holder, 80)},
            {IndexDef::lookup("ix_brushcardlog_room"_L1, {Room, brushcardtime}).addedIn(kDoorRecordIndexesAdded),
             IndexDef::lookup("ix_brushcardlog_time"_L1, {brushcardtime}).addedIn(kDoorRecordIndexesAdded)}};
}

TableDef roomStateTypeTable()
{
    using namespace RoomStateType;
    // A tiny-int key with no Counter, so the seed's ids 0–6 are stored as given. lockType and
    // dataSaveMode follow the same pattern.
    return {table, {TinyInt(ID).key().notNullable(), VarChar(state_title, 20)}};
}

TableDef lockTypeTable()
{
    using namespace LockType;
    return {table, {TinyInt(ID).key().notNullable(), VarChar(Type_title, 20)}};
}

TableDef dataSaveModeTable()
{
    using namespace DataSaveMode;
    return {table, {TinyInt(ID).key().notNullable(), VarChar(Mode_title, 100)}};
}

TableDef roomTypeTable()
{
    using namespace RoomType;
    // A Counter even though the seed writes ids 1–4, which is why SeedNewDatabase moves counters
    // afterwards.
    return {table,
            {Counter(ID), VarChar(title, 30), Int(guest_count), Money(price), Bit(Limit).defaults(kOne),
             Int(cardqty).defaults(kOne), VarChar(logogram, 30)}};
}

TableDef deptTable()
{
    using namespace Dept;
    return {table, {Counter(ID), VarChar(description, 50)}};
}

TableDef stafferTable()
{
    using namespace Staffer;
    return {table,
            {Counter(ID), VarChar(staffername, 50), TinyInt(sex), DateTime(InputDateTime), Int(deptid),
             VarChar(duty, 18), VarChar(papernumber, 36), VarChar(phone, 18), VarChar(address, 100),
             VarChar(cardnumber, 24), VarChar(email, 50), VarChar(remark, 200), Blob(photo)}};
}

TableDef stafferRoomTable()
{
    using namespace StafferRoom;
    return {table,
            {Counter(ID), Int(stafferid), VarChar(staffername, 50), VarChar(cardnumber, 24), DateTime(begdatetime),
             DateTime(enddatetime), Bit(ReverseLock), Int(room)}};
}

TableDef operatorRoomLimitTable()
{
    using namespace OperatorRoomLimit;
    return {table, {Counter(ID), Int(GroupID), Bit(Limit), Int(room)}};
}

TableDef networkSwitchOperatorTable()
{
    using namespace NetworkSwitchOperator;
    return {table,
            {Counter(ID), Int(Room), VarChar(Rom, 20), DateTime(OperatorTime), VarChar(Holder, 80),
             VarChar(OperatorMode, 80)}};
}

TableDef systemInfosTable()
{
    using namespace SystemInfos;
    // The Counter numbers the flag row that MarkNewDatabase inserts without an ID.
    return {table, {Counter(ID), VarChar(varName, 50), VarChar(varValue, 100), VarChar(remarks, 200)}, {}, 1};
}

TableDef multiUserUpdatedTable()
{
    using namespace MultiUserUpdated;
    return {table,
            {Counter(ID), VarChar(UpdateFlag, 100), VarChar(UpdateMachine, 100), VarChar(UpdateMemo, 200)},
            {},
            3};
}

SchemaDef buildSchema()
{
    SchemaDef s;
    s.version = CurrentVersion;
    // This order is the order in which CreateSchema creates the tables; foreign keys are added
    // only after all of them.
    s.tables = {buildingTable(),
                floorTable(),
                cardTypeTable(),
                commonDoorTable(),
                groupCheckinRecTable(),
                groupInfoTable(),
                packetRoomsTable(),
                packetInfoTable(),
                groupsTable(),
                guestInRecordTable(),
                keyKindTableTable(),
                makeCardRecordTable(),
                waitMakeCardTable(),
                openDoorRecordTable(),
                qv52RecordTable(),
                operatorTable(),
                roomInfoTable(),
                brushCardLogTable(),
                roomStateTypeTable(),
                lockTypeTable(),
                dataSaveModeTable(),
                roomTypeTable(),
                deptTable(),
                stafferTable(),
                stafferRoomTable(),
                operatorRoomLimitTable(),
                networkSwitchOperatorTable(),
                systemInfosTable(),
                multiUserUpdatedTable()};
    s.foreignKeys = {
        {"PK_operator_groups"_L1, Operator::table, Operator::groupid, Groups::table, Groups::ID},
        {"PK_roominfo_roomstatetype"_L1, RoomInfo::table, RoomInfo::roomstate, RoomStateType::table, RoomStateType::ID},
        {"PK_roominfo_roomtype"_L1, RoomInfo::table, RoomInfo::roomtype, RoomType::table, RoomType::ID},
        {"PK_roominfo_building"_L1, RoomInfo::table, RoomInfo::building, Building::table, Building::building_id},
        {"FK_roominfo_floor"_L1, RoomInfo::table, RoomInfo::floor, Floor::table, Floor::floor_id, 1},
        {"PK_makecardrecord_cardtype"_L1, MakeCardRecord::table, MakeCardRecord::cardtype, CardType::table,
         CardType::ID},
    };
    return s;
}

}

const SchemaDef &LockSchema()
{
    // Built on the first call, an initialization C++ makes thread-safe. The returned reference
    // stays valid for the rest of the program.
    static const SchemaDef schema = buildSchema();
    return schema;
}

}
