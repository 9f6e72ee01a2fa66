/*
 * Converts card records read from or written to the encoder into database rows and display
 * records. MakeCardRowFromLockMake builds the issued-card row from the card's flag, room, time and
 * common-door words, and the three record savers hand such rows to MakeCardRecords.
 * LockMakeToGuestInfo goes the other way, filling the display record from the card and looking up
 * holder, names and issue time. CardScopeOf merges a registered row's scope with the card's own
 * words.
 */
#include "cards/CardRecords.h"

#include "cards/LockTime.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/RoomLookup.h"
#include "core/DbSchema.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <algorithm>

using namespace Db::Tables;

namespace {

// The card's four common-door mask words as eight hexadecimal digits.
QString maskText(const TLock_Make &card)
{
    // The zeroed words are overwritten by the CommonDoorWords words of Room that start at
    // FirstCommonDoorWord.
    TCommonDoorMask words{};
    std::copy_n(card.Room.begin() + FirstCommonDoorWord, CommonDoorWords, words.begin());
    return CommonDoorMask::toText(words);
}

// The daily window "%d:%d:00" of two TimeWindow words; invalid when they are no time.
QTime windowTime(quint16 hour, quint16 minute) { return QTime(hour, minute); }

// The types whose rows and display records carry the TimeWindow words.
bool hasDailyWindow(int type) { return type == ctFloor || type == ctDistrict || type == ctBuilding; }

}

QString CommonDoorText(const TLock_Make &card)
{
    // A set-up card names one door by its ID in the first door word.
    if (card.FlagBit[0] == ctSetUp)
        return CommonDoorMask::toText(CommonDoorMask::fromDoorIds({card.Room[FirstCommonDoorWord]}));
    return maskText(card);
}

TMakeCardRow MakeCardRowFromLockMake(const TLock_Make &card, int room, const QString &holder, const QString &explain)
{
    const int type = card.FlagBit[0];
    TMakeCardRow row;
    row.Rom = CardNumber::RomToHex(card.Rom);
    row.CardType = type;
    row.EnOverride = card.enOverride;
    row.Holder = holder;
    row.Explain = explain;
    row.MakeUser = LockSystemInfo.MakeUser;
    row.Deadboltoverride = card.rDeadboltoverride != 0;
    row.Override = card.rOverride != 0;
    row.Passagemode = card.rPasswordmode != 0;
    row.GuestCode = card.GuestCode.value();
    row.CommonDoors = CommonDoorText(card);
    row.GuestCourse = card.GuestCourse.value();
    if (type == ctGuest)
        row.Picture = card.Picture.value();
    // The room argument is stored only for these three types and only when positive; other rows
    // keep the row's default room.
    if ((type == ctGuest || type == ctFailSafe || type == ctSetUp) && room > 0)
        row.Room = room;
    // Room word 0 is read by type: the building of a building card, the floor of a floor card (its
    // building is in Building), the district of a district card.
    if (type == ctBuilding)
        row.Building = card.Room[0];
    if (type == ctFloor) {
        row.Building = card.Building;
        row.Floor = card.Room[0];
    }
    if (type == ctDistrict)
        row.District = card.Room[0];
    // A loss card records ltCloseOpenCard as its district only when its first District word holds
    // that value.
    if (type == ctLoss && card.District[0] == ltCloseOpenCard)
        row.District = ltCloseOpenCard;
    if (hasDailyWindow(type)) {
        row.TimeBegin = windowTime(card.TimeWindow[0], card.TimeWindow[1]);
        row.TimeEnd = windowTime(card.TimeWindow[2], card.TimeWindow[3]);
    }
    // Type 1 gets neither start nor end, and time cards get no end, so those fields keep the row's
    // defaults.
    if (type != 1)
        row.StartTime = LockTimeToDateTime(card.StartTime);
    if (type != 1 && type != ctTime)
        row.EndTime = LockTimeToDateTime(card.EndTime);
    return row;
}

void SaveMakeCardRecord(const QSqlDatabase &db, const TLock_Make &card, int room, const QString &holder,
                        const QString &explain, const QDateTime &now)
{
    MakeCardRecords(db).SaveMakeCardRecord(MakeCardRowFromLockMake(card, room, holder, explain), now);
}

void RecordMadeCard(const QSqlDatabase &db, const TLock_Make &card, int room, const QString &holder,
                    const QString &explain, const QDateTime &now)
{
    MakeCardRecords(db).RecordCard(MakeCardRowFromLockMake(card, room, holder, explain), now);
}

void SavePacketCardRecords(const QSqlDatabase &db, const TLock_Make &card, const QString &holder, int packetId,
                           const QDateTime &now)
{
    // Room 0 and an empty explain: the packet's rooms are passed separately below.
    TMakeCardRow row = MakeCardRowFromLockMake(card, 0, holder, QString());
    // The packet's rows carry the card's four common-door bytes as they are.
    row.CommonDoors = maskText(card);
    row.EnOverride = card.enOverride;
    // Start and end are converted for every type here, unlike in MakeCardRowFromLockMake, which
    // skips them for some types.
    row.StartTime = LockTimeToDateTime(card.StartTime);
    row.EndTime = LockTimeToDateTime(card.EndTime);
    QList<int> rooms;
    // Room words below RoomsPerCard and from PacketRoomsFrom on are the packet's rooms; the words
    // in between and every zero word are skipped, and repeats are kept.
    for (size_t i = 0; i < card.Room.size(); ++i)
        if ((i < RoomsPerCard || i >= PacketRoomsFrom) && card.Room[i] != 0)
            rooms << card.Room[i];
    MakeCardRecords(db).SavePacketCardRecords(row, rooms, packetId, now);
}

void RevokeCardByRom(const QSqlDatabase &db, std::span<const quint16> rom, const QDateTime &now)
{
    MakeCardRecords(db).RevokeCard(CardNumber::RomToHex(rom), now);
}

TGuestInfo LockMakeToGuestInfo(const QSqlDatabase &db, const TLock_Make &card, bool roomExtension)
{
    CardLookup cards(db);
    RoomLookup rooms(db);
    TGuestInfo info;
    const int type = card.FlagBit[0];
    info.Rom = CardNumber::RomToHex(card.Rom);
    info.CardHolder = cards.GetCardHolder(info.Rom);
    info.CardType = type;
    // Types outside 1 to ctCheckOut return with only number, holder and type filled.
    if (type < 1 || type > ctCheckOut)
        return info;

    info.StartTime =
        type == ctTime ? LockTimeToDateTimeWithSeconds(card.StartTime) : LockTimeToDateTime(card.StartTime);
    // Only types from ctEmergency upward get an end; time cards alone read their start with
    // seconds.
    if (type >= ctEmergency)
        info.EndTime = LockTimeToDateTime(card.EndTime);

    if (type == ctGuest || type == ctDistrict || type == ctFailSafe || type == ctSetUp) {
        int building = 0, floor = 0;
        // Building and floor come from the first room; the room name covers every room word.
        rooms.GetRoomBuildingFloor(card.Room[0], building, floor);
        info.RoomNo = card.Room[0];
        info.RoomName = cards.RoomListToNames(card.Room, roomExtension);
        info.Floor = floor;
        info.Building = building;
        info.xFloor[0] = floor;
        info.xBuilding.BuildingID[0] = building;
        info.xBuilding.BuildingName[0] = rooms.GetBuildingName(building);
    }
    if (hasDailyWindow(type)) {
        info.timebegtable = windowTime(card.TimeWindow[0], card.TimeWindow[1]);
        info.timeendtable = windowTime(card.TimeWindow[2], card.TimeWindow[3]);
    }
    if (type == ctDistrict)
        for (size_t i = 0; i < info.AreaNumber.size(); ++i)
            info.AreaNumber[i] = card.District[i];
    if (type == ctFloor) {
        QString floors;
        for (size_t i = 0; i < 4; ++i) {
            info.xFloor[i] = card.Floor[i];
            // Codes below 1 are empty slots and are left out; chop(1) then removes only the last
            // comma.
            if (card.Floor[i] >= 1)
                floors += RoomLookup::floorItem(FloorOfCardCode(card.Floor[i])) + QStringLiteral(" ,");
        }
        floors.chop(1);
        info.Explain = floors;
        info.Building = card.Building;
        info.xBuilding.BuildingID[0] = card.Building;
        info.xBuilding.BuildingName[0] = rooms.GetBuildingName(card.Building);
    }
    if (type == ctBuilding) {
        QStringList names;
        for (size_t i = 0; i < 4; ++i) {
            // A building card's building IDs sit in its Floor words; an ID of 0 is named "0" and
            // left out of the explain text.
            const int building = card.Floor[i];
            info.xBuilding.BuildingID[i] = building;
            info.xBuilding.BuildingName[i] = building == 0 ? QStringLiteral("0") : rooms.GetBuildingName(building);
            if (building != 0)
                names << info.xBuilding.BuildingName[i];
        }
        info.Explain = names.join(u',');
    }
    // The issue time is that of the number's earliest row (lowest ID) with status 0; with no such
    // row, the default empty QVariant goes to SqlDate::fromSql.
    const QVariant issued =
        Sql::scalar(db,
                    QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = 0 ORDER BY %5 LIMIT 1")
                        .arg(Db::MakeCardRecord::inputtime, Db::MakeCardRecord::table, Db::MakeCardRecord::rom,
                             Db::MakeCardRecord::cardstatus, Db::MakeCardRecord::ID),
                    {info.Rom}, QVariant());
    info.InputDateTime = SqlDate::fromSql(issued);
    return info;
}

TCardScope CardScopeOf(const TGuestInfo &row, const TLock_Make &card)
{
    TCardScope scope = CardScopeOfRow(row);
    // The card's own words are used only when the row names no number at all: District words for a
    // district card, Floor words for any other type.
    const bool rowNamesNone = std::all_of(scope.numbers.begin(), scope.numbers.end(), [](quint16 n) { return n == 0; });
    if (rowNamesNone) {
        const quint16 *words = row.CardType == ctDistrict ? card.District.data() : card.Floor.data();
        std::copy_n(words, scope.numbers.size(), scope.numbers.begin());
    }
    // A building of 0 in the row is replaced by the card's Building word.
    if (scope.building == 0)
        scope.building = card.Building;
    return scope;
}

QStringList StafferNames(const QSqlDatabase &db)
{
    QStringList names;
    QSqlQuery q = Sql::run(db, QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(S::staffername, S::table));
    while (q.next())
        names << q.value(0).toString();
    return names;
}
