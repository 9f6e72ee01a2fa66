#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// The database schema as data: every table, column, width, default, index
// and foreign key, declared once and rendered for each dialect by
// SqlDialect. Older versions of the schema are derived from the same
// declaration (asOf), which the upgrade steps use.
//
// The constants below are the only table and column names SQL text may hold.
// SQL is case-insensitive for them in both engines (PostgreSQL folds them to
// lower case); the one reserved word, `Limit`, is quoted in its constant.
namespace Db {

using Name = QLatin1String;

// The schema version this program creates and upgrades to ("0013").
inline constexpr int CurrentVersion = 13;
// "0005" for 5: versions are stored as four digits in systemInfos.
QString versionText(int version);
// -1 when the text is not four digits.
int versionFromText(const QString &text);

// The name a QSqlRecord reports for a column constant (without quotes).
QString fieldName(Name column);

namespace Building {
inline constexpr Name table{"building"};
inline constexpr Name building_id{"building_id"};
inline constexpr Name building_name{"building_name"};
inline constexpr Name building_desc{"building_desc"};
}

namespace Floor {
inline constexpr Name table{"floor"};
inline constexpr Name floor_id{"floor_id"};
inline constexpr Name floor_name{"floor_name"};
inline constexpr Name floor_desc{"floor_desc"};
// The ground floor: floor number 127, whose name is always "G". A floor
// card carries it as code 127, and the scope text of a card made for it
// may name it "G".
inline constexpr int GroundFloor = 127;
inline constexpr QLatin1String GroundFloorName{"G"};
}

namespace CardType {
inline constexpr Name table{"cardtype"};
inline constexpr Name ID{"ID"};
inline constexpr Name c_title{"c_title"};
}

namespace CommonDoor {
inline constexpr Name table{"commondoor"};
inline constexpr Name ID{"ID"};
inline constexpr Name cd_title{"cd_title"};
inline constexpr Name cd_describe{"cd_describe"};
inline constexpr Name enabled{"enabled"};
inline constexpr Name cd_note{"cd_note"};
inline constexpr Name ipaddress{"ipaddress"};
inline constexpr Name SubnetMask{"SubnetMask"};
inline constexpr Name Gateway{"Gateway"};
inline constexpr Name port{"port"};
inline constexpr Name mac{"mac"};
inline constexpr Name doordelaytime{"doordelaytime"};
inline constexpr Name datasavemode{"datasavemode"};
inline constexpr Name hostilitybrushcard{"hostilitybrushcard"};
inline constexpr Name locktype{"locktype"};
inline constexpr Name Longopendoor{"Longopendoor"};
inline constexpr Name Flag{"Flag"};
}

namespace GroupCheckinRec {
inline constexpr Name table{"group_checkin_rec"};
inline constexpr Name ID{"ID"};
inline constexpr Name rec_id{"rec_id"};
inline constexpr Name group_id{"group_id"};
inline constexpr Name room{"room"};
inline constexpr Name in_num{"in_num"};
inline constexpr Name deposit{"deposit"};
inline constexpr Name room_rate{"room_rate"};
inline constexpr Name other_fee{"other_fee"};
inline constexpr Name in_time{"in_time"};
inline constexpr Name out_time{"out_time"};
inline constexpr Name contact{"contact"};
inline constexpr Name address{"address"};
inline constexpr Name fax{"fax"};
inline constexpr Name post_code{"post_code"};
inline constexpr Name add_dt{"add_dt"};
inline constexpr Name add_user{"add_user"};
inline constexpr Name booking{"booking"};
inline constexpr Name enoverride{"enoverride"};
inline constexpr Name leavetime{"leavetime"};
}

namespace GroupInfo {
inline constexpr Name table{"group_info"};
inline constexpr Name group_id{"group_id"};
inline constexpr Name group_name{"group_name"};
inline constexpr Name country{"country"};
inline constexpr Name phone{"phone"};
inline constexpr Name contact{"contact"};
inline constexpr Name address{"address"};
inline constexpr Name fax{"fax"};
inline constexpr Name post_code{"post_code"};
inline constexpr Name add_dt{"add_dt"};
inline constexpr Name add_user{"add_user"};
}

namespace PacketRooms {
inline constexpr Name table{"Packet_Rooms"};
inline constexpr Name ID{"ID"};
inline constexpr Name packet_info_id{"packet_info_id"};
inline constexpr Name room{"room"};
inline constexpr Name remarks{"remarks"};
}

namespace PacketInfo {
inline constexpr Name table{"Packet_Info"};
inline constexpr Name packet_info_id{"packet_info_id"};
inline constexpr Name packet_id{"packet_id"};
inline constexpr Name packet_name{"packet_name"};
inline constexpr Name remarks{"remarks"};
inline constexpr Name PacketType{"PacketType"};
inline constexpr Name Deadbold{"Deadbold"};
inline constexpr Name AutoCommonDoor{"AutoCommonDoor"};
inline constexpr Name Overridable{"Overridable"};
inline constexpr Name PassageMode{"PassageMode"};
inline constexpr Name CommonDoors{"CommonDoors"};
inline constexpr Name LiftAccess{"LiftAccess"};
inline constexpr Name StartTime{"StartTime"};
inline constexpr Name StopTime{"StopTime"};
inline constexpr Name Holder{"Holder"};
inline constexpr Name TimeStart{"TimeStart"};
inline constexpr Name TimeStop{"TimeStop"};
}

namespace Groups {
inline constexpr Name table{"groups"};
inline constexpr Name ID{"ID"};
inline constexpr Name groupname{"groupname"};
inline constexpr Name explain{"explain"};
inline constexpr Name systeminfo{"systeminfo"};
inline constexpr Name SysPasCard{"SysPasCard"};
inline constexpr Name DataConn{"DataConn"};
inline constexpr Name DataBaseBack{"DataBaseBack"};
inline constexpr Name DataBaseResume{"DataBaseResume"};
inline constexpr Name roomtype{"roomtype"};
inline constexpr Name BuildingInfo{"BuildingInfo"};
inline constexpr Name roominfo{"roominfo"};
inline constexpr Name CommondoorSetting{"CommondoorSetting"};
inline constexpr Name DefaultCommonDoors{"DefaultCommonDoors"};
inline constexpr Name GroupInfo{"GroupInfo"};
inline constexpr Name DeviceInit{"DeviceInit"};
inline constexpr Name operatormanage{"operatormanage"};
inline constexpr Name Groups{"Groups"};
inline constexpr Name Department{"Department"};
inline constexpr Name Staffer{"Staffer"};
inline constexpr Name timecard{"timecard"};
inline constexpr Name ClientCard{"ClientCard"};
inline constexpr Name checkoutcard{"checkoutcard"};
inline constexpr Name datacard{"datacard"};
inline constexpr Name overridecard{"overridecard"};
inline constexpr Name ReadControlData{"ReadControlData"};
inline constexpr Name Waitmakecard{"Waitmakecard"};
inline constexpr Name SearchGuest{"SearchGuest"};
inline constexpr Name SearchRoom{"SearchRoom"};
inline constexpr Name OpenDoorRecord{"OpenDoorRecord"};
inline constexpr Name checkin{"checkin"};
inline constexpr Name Groupcheckin{"Groupcheckin"};
inline constexpr Name ModifyGuestCard{"ModifyGuestCard"};
inline constexpr Name checkout{"checkout"};
inline constexpr Name VerifyCard{"VerifyCard"};
inline constexpr Name Search_MC{"Search_MC"};
inline constexpr Name mastercard{"mastercard"};
inline constexpr Name districtcard{"districtcard"};
inline constexpr Name buildingcard{"buildingcard"};
inline constexpr Name floorcard{"floorcard"};
inline constexpr Name longopencard{"longopencard"};
inline constexpr Name ModifyCard{"ModifyCard"};
inline constexpr Name StatisticsCenter{"StatisticsCenter"};
inline constexpr Name NetworkLockParameterset{"NetworkLockParameterset"};
inline constexpr Name emergentcard{"emergentcard"};
inline constexpr Name PacketSetting{"PacketSetting"};
inline constexpr Name FloorSetting{"FloorSetting"};
inline constexpr Name PacketCard{"PacketCard"};
inline constexpr Name DataExport{"DataExport"};
inline constexpr Name FailSafeCard{"FailSafeCard"};
inline constexpr Name RecordInCard{"RecordInCard"};
}

namespace GuestInRecord {
inline constexpr Name table{"guestinrecord"};
inline constexpr Name ID{"ID"};
inline constexpr Name guestname{"guestname"};
inline constexpr Name guestid{"guestid"};
inline constexpr Name room{"room"};
inline constexpr Name rom{"rom"};
inline constexpr Name guestintime{"guestintime"};
inline constexpr Name guestleaveTime{"guestleaveTime"};
inline constexpr Name leavetime{"leavetime"};
inline constexpr Name enoverride{"enoverride"};
inline constexpr Name inputuser{"inputuser"};
inline constexpr Name inputtime{"inputtime"};
inline constexpr Name group_id{"group_id"};
inline constexpr Name guest_sn{"guest_sn"};
inline constexpr Name door_id{"door_id"};
inline constexpr Name room_str{"room_str"};
}

namespace KeyKindTable {
inline constexpr Name table{"keykindtable"};
inline constexpr Name keyid{"keyid"};
inline constexpr Name keykind{"keykind"};
}

namespace MakeCardRecord {
inline constexpr Name table{"makecardrecord"};
inline constexpr Name ID{"ID"};
inline constexpr Name room{"room"};
inline constexpr Name rom{"rom"};
inline constexpr Name building{"building"};
inline constexpr Name floor{"floor"};
inline constexpr Name district{"district"};
inline constexpr Name cardtype{"cardtype"};
inline constexpr Name makeuser{"makeuser"};
inline constexpr Name starttime{"starttime"};
inline constexpr Name endtime{"endtime"};
inline constexpr Name enoverride{"enoverride"};
inline constexpr Name holder{"holder"};
inline constexpr Name explain{"explain"};
inline constexpr Name inputtime{"inputtime"};
inline constexpr Name cardstatus{"cardstatus"};
inline constexpr Name door_id{"door_id"};
inline constexpr Name room_str{"room_str"};
inline constexpr Name guestcourse{"guestcourse"};
inline constexpr Name timebegintable{"timebegintable"};
inline constexpr Name timeendtable{"timeendtable"};
inline constexpr Name CommonDoors{"CommonDoors"};
inline constexpr Name GuestCode{"GuestCode"};
inline constexpr Name Deadboltoverride{"Deadboltoverride"};
inline constexpr Name override{"override"};
inline constexpr Name Passagemode{"Passagemode"};
inline constexpr Name Picture{"Picture"};
}

namespace WaitMakeCard {
inline constexpr Name table{"waitmakecard"};
inline constexpr Name ID{"ID"};
inline constexpr Name room{"room"};
inline constexpr Name rom{"rom"};
inline constexpr Name cardtype{"cardtype"};
inline constexpr Name starttime{"starttime"};
inline constexpr Name endtime{"endtime"};
inline constexpr Name cardstatus{"cardstatus"};
inline constexpr Name Deadboltoverride{"Deadboltoverride"};
inline constexpr Name ipaddress{"ipaddress"};
inline constexpr Name mac{"mac"};
// The card's own number (8 hexadecimal digits); rom is the number the lock knows.
inline constexpr Name cardrom{"cardrom"};
}

namespace OpenDoorRecord {
inline constexpr Name table{"opendoorrecord"};
inline constexpr Name ID{"ID"};
inline constexpr Name room{"room"};
inline constexpr Name rom{"rom"};
inline constexpr Name cardtype{"cardtype"};
inline constexpr Name opentime{"opentime"};
inline constexpr Name door_id{"door_id"};
inline constexpr Name room_str{"room_str"};
}

namespace Qv52Record {
inline constexpr Name table{"Qv52record"};
inline constexpr Name ID{"ID"};
inline constexpr Name room{"room"};
inline constexpr Name rom{"rom"};
inline constexpr Name Qv52ID{"Qv52ID"};
inline constexpr Name BrushCardDate{"BrushCardDate"};
}

namespace Operator {
inline constexpr Name table{"operator"};
inline constexpr Name ID{"ID"};
inline constexpr Name pass{"pass"};
inline constexpr Name branch{"branch"};
inline constexpr Name staffer{"staffer"};
inline constexpr Name groupid{"groupid"};
inline constexpr Name thetime{"thetime"};
inline constexpr Name MustHaveCard{"MustHaveCard"};
inline constexpr Name photo{"photo"};
}

namespace RoomInfo {
inline constexpr Name table{"roominfo"};
inline constexpr Name ID{"ID"};
inline constexpr Name room{"room"};
inline constexpr Name building{"building"};
inline constexpr Name floor{"floor"};
inline constexpr Name district{"district"};
inline constexpr Name roomtype{"roomtype"};
inline constexpr Name roomstate{"roomstate"};
inline constexpr Name common_door{"common_door"};
inline constexpr Name guest_sn{"guest_sn"};
inline constexpr Name guest_count{"guest_count"};
inline constexpr Name room_id{"room_id"};
inline constexpr Name door_id{"door_id"};
inline constexpr Name room_str{"room_str"};
inline constexpr Name ipadder{"ipadder"};
inline constexpr Name SubnetMask{"SubnetMask"};
inline constexpr Name Gateway{"Gateway"};
inline constexpr Name port{"port"};
inline constexpr Name mac{"mac"};
inline constexpr Name doordelaytime{"doordelaytime"};
inline constexpr Name datasavemode{"datasavemode"};
inline constexpr Name hostilitybrushcard{"hostilitybrushcard"};
inline constexpr Name locktype{"locktype"};
inline constexpr Name Longopendoor{"Longopendoor"};
inline constexpr Name Flag{"Flag"};
inline constexpr Name switchmac{"switchmac"};
}

namespace BrushCardLog {
inline constexpr Name table{"brushcardlog"};
inline constexpr Name ID{"ID"};
inline constexpr Name brushcardtime{"brushcardtime"};
inline constexpr Name Room{"Room"};
inline constexpr Name cardno{"cardno"};
inline constexpr Name mac{"mac"};
inline constexpr Name dooradder{"dooradder"};
inline constexpr Name eventtype{"eventtype"};
inline constexpr Name cardtype{"cardtype"};
inline constexpr Name holder{"holder"};
}

namespace RoomStateType {
inline constexpr Name table{"roomstatetype"};
inline constexpr Name ID{"ID"};
inline constexpr Name state_title{"state_title"};
}

namespace LockType {
inline constexpr Name table{"locktype"};
inline constexpr Name ID{"ID"};
inline constexpr Name Type_title{"Type_title"};
}

namespace DataSaveMode {
inline constexpr Name table{"DataSaveMode"};
inline constexpr Name ID{"ID"};
inline constexpr Name Mode_title{"Mode_title"};
}

namespace RoomType {
inline constexpr Name table{"roomtype"};
inline constexpr Name ID{"ID"};
inline constexpr Name title{"title"};
inline constexpr Name guest_count{"guest_count"};
inline constexpr Name price{"price"};
// A reserved word: the constant is quoted for SQL; use fieldName() for QSqlRecord.
inline constexpr Name Limit{"\"Limit\""};
inline constexpr Name cardqty{"cardqty"};
inline constexpr Name logogram{"logogram"};
}

namespace Dept {
inline constexpr Name table{"dept"};
inline constexpr Name ID{"ID"};
inline constexpr Name description{"description"};
}

namespace Staffer {
inline constexpr Name table{"staffer"};
inline constexpr Name ID{"ID"};
inline constexpr Name staffername{"staffername"};
inline constexpr Name sex{"sex"};
inline constexpr Name InputDateTime{"InputDateTime"};
inline constexpr Name deptid{"deptid"};
inline constexpr Name duty{"duty"};
inline constexpr Name papernumber{"papernumber"};
inline constexpr Name phone{"phone"};
inline constexpr Name address{"address"};
inline constexpr Name cardnumber{"cardnumber"};
inline constexpr Name email{"email"};
inline constexpr Name remark{"remark"};
inline constexpr Name photo{"photo"};
}

namespace StafferRoom {
inline constexpr Name table{"stafferroom"};
inline constexpr Name ID{"ID"};
inline constexpr Name stafferid{"stafferid"};
inline constexpr Name staffername{"staffername"};
inline constexpr Name cardnumber{"cardnumber"};
inline constexpr Name begdatetime{"begdatetime"};
inline constexpr Name enddatetime{"enddatetime"};
inline constexpr Name ReverseLock{"ReverseLock"};
inline constexpr Name room{"room"};
}

namespace OperatorRoomLimit {
inline constexpr Name table{"OperatorRoomLimit"};
inline constexpr Name ID{"ID"};
inline constexpr Name GroupID{"GroupID"};
// A reserved word: the constant is quoted for SQL; use fieldName() for QSqlRecord.
inline constexpr Name Limit{"\"Limit\""};
inline constexpr Name room{"room"};
}

namespace NetworkSwitchOperator {
inline constexpr Name table{"NetworkSwitchOperator"};
inline constexpr Name ID{"ID"};
inline constexpr Name Room{"Room"};
inline constexpr Name Rom{"Rom"};
inline constexpr Name OperatorTime{"OperatorTime"};
inline constexpr Name Holder{"Holder"};
inline constexpr Name OperatorMode{"OperatorMode"};
}

namespace SystemInfos {
inline constexpr Name table{"systemInfos"};
inline constexpr Name ID{"ID"};
inline constexpr Name varName{"varName"};
inline constexpr Name varValue{"varValue"};
inline constexpr Name remarks{"remarks"};
// varName of the row that marks a database whose seeded room types have not
// been given their titles yet: it stays with the database until the first
// logon on it gives them (from this version on).
inline constexpr QLatin1String NewDatabaseFlag{"NewDatabaseFlag"};
inline constexpr int NewDatabaseFlagSince = 13;
}

namespace MultiUserUpdated {
inline constexpr Name table{"MultiUserUpdated"};
inline constexpr Name ID{"ID"};
inline constexpr Name UpdateFlag{"UpdateFlag"};
inline constexpr Name UpdateMachine{"UpdateMachine"};
inline constexpr Name UpdateMemo{"UpdateMemo"};
}

// One short name per table for the code that writes SQL, the same in every
// file: `using namespace Db::Tables;` then `R::room`, `M::cardtype`.
namespace Tables {
namespace B = Building;
namespace BL = BrushCardLog;
namespace C = CardType;
namespace CD = CommonDoor;
namespace D = Dept;
namespace DS = DataSaveMode;
namespace F = Floor;
namespace G = GuestInRecord;
namespace GC = GroupCheckinRec;
namespace GI = GroupInfo;
namespace GP = Groups;
namespace KK = KeyKindTable;
namespace L = OperatorRoomLimit;
namespace LT = LockType;
namespace M = MakeCardRecord;
namespace MU = MultiUserUpdated;
namespace N = NetworkSwitchOperator;
namespace O = OpenDoorRecord;
namespace OP = Operator;
namespace PI = PacketInfo;
namespace PR = PacketRooms;
namespace QV = Qv52Record;
namespace R = RoomInfo;
namespace RS = RoomStateType;
namespace S = Staffer;
namespace SI = SystemInfos;
namespace SR = StafferRoom;
namespace T = RoomType;
namespace W = WaitMakeCard;
}

// The right columns of `groups`, in declaration order (RecordInCard last).
QList<Name> groupRightColumns();

// ---- The declaration ----

enum class ColumnType { Int, TinyInt, Bit, Money, DateTime, VarChar, Blob };

struct ColumnDef {
    Name name;
    ColumnType type = ColumnType::Int;
    int width = 0;   // VarChar: the current width
    bool notNull = false;
    Name defaultSql;   // SQL literal of the default; empty for none
    bool primaryKey = false;
    bool identity = false;   // a counter key, numbered by the engine
    int since = 0;           // version whose upgrade step added the column
    int widenedIn = 0;       // version whose step widened it (0: never)
    int widthBefore = 0;     // VarChar width before that step

    // Builders used by the declaration.
    ColumnDef notNullable() const
    {
        ColumnDef c = *this;
        c.notNull = true;
        return c;
    }
    ColumnDef defaults(Name sql) const
    {
        ColumnDef c = *this;
        c.defaultSql = sql;
        return c;
    }
    ColumnDef key() const
    {
        ColumnDef c = *this;
        c.primaryKey = true;
        return c;
    }
    ColumnDef addedIn(int version) const
    {
        ColumnDef c = *this;
        c.since = version;
        return c;
    }
    ColumnDef widened(int version, int oldWidth) const
    {
        ColumnDef c = *this;
        c.widenedIn = version;
        c.widthBefore = oldWidth;
        return c;
    }
};

// An index over one or more columns, in key order: unique (the catalogue's
// keys), or a plain lookup index that only makes queries fast. An upper-case
// index keys every column as UPPER(column), so that a lookup written
// "UPPER(column) = ?" (device codes stored in any case) uses it.
struct IndexDef {
    IndexDef() = default;
    // A unique index of one column.
    IndexDef(Name indexName, Name column) : name(indexName), columns{column} {}

    Name name;
    QList<Name> columns;
    bool unique = true;
    bool upperCase = false;   // keys are UPPER(column)
    int endLength = 0;        // first key: the upper-cased last endLength characters (Db::upperEndKey)
    int since = 0;            // version whose upgrade step created the index

    // The keys as CREATE INDEX lists them: "room" or "UPPER(mac)".
    QStringList keys() const;

    // Builders used by the declaration.
    static IndexDef lookup(Name indexName, QList<Name> indexColumns)
    {
        IndexDef i;
        i.name = indexName;
        i.columns = std::move(indexColumns);
        i.unique = false;
        return i;
    }
    static IndexDef upperLookup(Name indexName, Name column)
    {
        IndexDef i = lookup(indexName, {column});
        i.upperCase = true;
        return i;
    }
    // An index on the end of a text column (then the other columns), for
    // the lookups that know only how a value ends.
    static IndexDef endLookup(Name indexName, Name column, int length, QList<Name> moreColumns)
    {
        IndexDef i = lookup(indexName, QList<Name>{column} + moreColumns);
        i.endLength = length;
        return i;
    }
    IndexDef addedIn(int version) const
    {
        IndexDef i = *this;
        i.since = version;
        return i;
    }
};

// An index key as both engines' catalogues are compared: lower case, without
// spaces, type casts or the parentheses an engine puts around a column
// ("upper((mac)::text)" and "UPPER(mac)" both give "upper(mac)").
QString normalisedIndexKey(const QString &key);

// The upper-cased last `length` characters of `column` (which may carry a
// table alias), written as the index on it is declared, so that both
// engines use that index for a query comparing this expression.
QString upperEndKey(const QString &column, int length);

// How many trailing characters of an issued card's number the door-event
// lookups know (a lock reports the number with its own first byte).
inline constexpr int kIndexedCardEnd = 6;

struct ForeignKeyDef {
    Name name;
    Name table;
    Name column;
    Name refTable;
    Name refColumn;
    int since = 0;
};

struct TableDef {
    TableDef() = default;
    TableDef(Name tableName, QList<ColumnDef> tableColumns, QList<IndexDef> tableIndexes = {}, int addedIn = 0)
        : name(tableName), columns(std::move(tableColumns)), indexes(std::move(tableIndexes)), since(addedIn)
    {
    }

    Name name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;
    int since = 0;   // version whose upgrade step created the table

    const ColumnDef *column(const QString &name) const;
    const ColumnDef *identityColumn() const;
};

struct SchemaDef {
    int version = CurrentVersion;
    QList<TableDef> tables;   // in creation order
    QList<ForeignKeyDef> foreignKeys;

    const TableDef *table(const QString &name) const;
    QList<ForeignKeyDef> foreignKeysOf(const QString &table) const;
    // The schema as it stood at an older version: tables, columns and
    // indexes added later left out, widths as they were.
    SchemaDef asOf(int version) const;
};

// The current schema: 29 tables, their unique and lookup indexes and 6
// foreign keys.
const SchemaDef &LockSchema();

}
