/*
 * Handles multi-room task cards: maps task-card kinds to card types, lists the rooms an operator
 * can choose, and wraps the library's S70 calls in TTask. TaskCardService::Make validates a
 * request, reads the chip number, and records the issued-card row before the encoder writes. On a
 * failed write it revokes that row; after success it revokes the rows of any earlier card on the
 * chip. Read decodes a card back into rooms with catalogue names, and ResultText turns each status
 * into operator text.
 */
#include "cards/TaskCard.h"

#include "cards/CardEncoder.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/CardType.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomLookup.h"
#include "hotel/RoomPermission.h"
#include "hotel/ServiceRights.h"
#include "hotel/StayPeriod.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>

using namespace Db::Tables;

namespace {

// Kind index 0, 1, 2 maps to time, set-up and guest card types, in the language list's order.
constexpr std::array<int, 3> kKindTypes{ctTime, ctSetUp, ctGuest};

// Copies the six stored words into a TLockTime before converting, because the card records hold
// plain arrays.
QDateTime lockTime(const std::array<quint16, 6> &time)
{
    TLockTime words{};
    std::copy(time.begin(), time.end(), words.begin());
    return LockTimeToDateTime(words);
}

}

// Out-of-range kinds such as -1 or 3 give 0 instead of indexing past the array.
int TaskCardTypeOfKind(int kind) { return kind >= 0 && kind < int(kKindTypes.size()) ? kKindTypes[size_t(kind)] : 0; }

int TaskCardKindOfType(int type)
{
    const auto found = std::find(kKindTypes.begin(), kKindTypes.end(), type);
    // The reverse lookup gives the position, so ctGuest gives 2 and any unlisted type gives -1.
    return found == kKindTypes.end() ? -1 : int(found - kKindTypes.begin());
}

namespace TaskCardTexts {

QString text(const char *key)
{
    static const QHash<QString, QString> fallback{
        {QStringLiteral("NoRooms"), QStringLiteral("Please choose the rooms of the task card.")},
        {QStringLiteral("TooManyRooms"), QStringLiteral("A task card opens at most 224 rooms.")},
        {QStringLiteral("EmptyPeriod"), QStringLiteral("The end of the task card must be later than its start.")},
        {QStringLiteral("DatabaseFailed"),
         QStringLiteral("The task card could not be recorded, so it was not written: %s")},
        {QStringLiteral("RowKept"),
         QStringLiteral("The task card was not written, and its record could not be taken back (%s).")},
        {QStringLiteral("Rooms"), QStringLiteral("Rooms: ")},
    };
    // The built-in English text is only the fallback passed to SectionText; an unknown key passes
    // an empty fallback.
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

QList<TMoreRoomItems> TaskCardRoomChoices(const QSqlDatabase &db)
{
    QSqlQuery query =
        Sql::run(db,
                 QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %2").arg(R::room_str, R::room, R::floor, R::table));
    QList<TMoreRoomItems> rooms;
    while (query.next())
        rooms.append({query.value(0).toString(), Sql::toInt(query.value(1)), Sql::toInt(query.value(2))});
    return rooms;
}

// ---- TTask -----------------------------------------------------------------------

TTask::TTask(EncoderLibrary &library) : FLibrary(library) {}

int TTask::CreateMoreRoomCard(const TOneCardMoreRoom &card)
{
    // The library receives a copy, so the caller's record stays as it was.
    TOneCardMoreRoom copy = card;
    return FLibrary.MakeGuestS70Card(copy);
}

int TTask::ReadMoreRoomCard()
{
    TOneCardMoreRoom card;
    const int result = FLibrary.ReadS70Card(card);
    // On any result other than 1 the previously read fields are kept unchanged.
    if (result != 1)
        return result;
    FOneCardMoreRoom = card;
    FCardNumber = CardNumber::RomToHex(card.Rom);
    FCardType = card.FlagBit[0];
    FStartTime = lockTime(card.StartTime);
    FEndTime = lockTime(card.EndTime);
    return result;
}

int TTask::ReadOpenDoorRecord()
{
    TCardHeader header{};
    quint16 count = 0, claimed = 0;
    TS70StaffRecords records{};
    // List and cut flag are cleared first, so a failed read leaves no stale records.
    FOpenDoorRecord.clear();
    FRecordsCut = false;
    const int result = FLibrary.ReadS70StaffRecordCard(header, count, records, &claimed);
    if (result != 1)
        return result;
    FCardNumber = CardNumber::RomToHex(header);
    // When the library claims 120 records but fills 100, the 100 are listed and recordsCut()
    // becomes true.
    FRecordsCut = claimed > count;
    for (int i = 0; i < count; ++i) {
        // Each record is six words: year, month, day, hour, minute and door number.
        const quint16 *r = records.data() + i * 6;
        const QDateTime time(QDate(r[0], r[1], r[2]), QTime(r[3], r[4]));
        FOpenDoorRecord.append({time, qint16(r[5])});
    }
    return result;
}

// ---- TaskCardService ------------------------------------------------------------

TaskCardService::TaskCardService(const QSqlDatabase &db, EncoderLibrary &library, std::function<QDateTime()> clock)
    : FDb(db), FLibrary(library), FClock(std::move(clock))
{
}

TTaskCardResult TaskCardService::Make(const TTaskCardRequest &request)
{
    TTaskCardResult result;
    // A task card of a kind needs the right that makes cards of that kind.
    const std::optional<TService> maker = ServiceOfCardType(TaskCardTypeOfKind(request.kind));
    // A kind with no matching service can only be made by administrators.
    result.error = maker ? RequireServiceRight(FDb, *maker) : VelLang.GetValue(TextAdministratorsOnly);
    if (!result.error.isEmpty()) {
        result.status = TTaskCardStatus::NotPermitted;
        return result;
    }
    if (request.rooms.isEmpty()) {
        result.status = TTaskCardStatus::NoRooms;
        return result;
    }
    // The 224-slot room array makes this limit necessary; the loop filling card.Room relies on it.
    if (request.rooms.size() > TaskCardRooms) {
        result.status = TTaskCardStatus::TooManyRooms;
        return result;
    }
    // A card whose period is empty would open no door: not worth a card.
    if (!StayPeriod::endsAfterStart(request.start, request.end)) {
        result.status = TTaskCardStatus::EmptyPeriod;
        return result;
    }
    try {
        const std::vector<int> rooms(request.rooms.begin(), request.rooms.end());
        // A room outside the operator's limit gives NotPermitted with an empty error, which
        // ResultText answers with the generic room refusal.
        if (!CheckOperatorRoomLimit(FDb, rooms, true)) {
            result.status = TTaskCardStatus::NotPermitted;
            return result;
        }
    } catch (const DbError &e) {
        result.status = TTaskCardStatus::DatabaseFailed;
        result.error = e.message();
        return result;
    }

    // The card's number first, so that its row is known before it is written.
    TOneCardMoreRoom onEncoder;
    // Reading the chip first gives the ROM that both the card and its row need.
    result.code = FLibrary.ReadS70Card(onEncoder);
    if (result.code != 1) {
        result.status = TTaskCardStatus::EncoderFailed;
        return result;
    }
    TOneCardMoreRoom card;
    card.Rom = onEncoder.Rom;
    DateTimeToLockTime(card.StartTime, request.start);
    DateTimeToLockTime(card.EndTime, request.end);
    card.FlagBit[0] = quint16(TaskCardTypeOfKind(request.kind));
    // Slots past the chosen rooms keep the record's default; Read treats 0 as an empty slot.
    for (qsizetype i = 0; i < request.rooms.size(); ++i)
        card.Room[size_t(i)] = quint16(request.rooms[i]);
    result.rom = CardNumber::RomToHex(card.Rom);

    const QDateTime now = FClock();
    int lastOldRow = 0;
    TMakeCardRow row;
    row.Rom = result.rom;
    row.CardType = card.FlagBit[0];
    row.Explain = QStringLiteral("Task card, %1 rooms").arg(request.rooms.size());
    row.MakeUser = LockSystemInfo.MakeUser;
    row.StartTime = request.start;
    row.EndTime = request.end;

    // Each step a card write of the one lock order: the card's rows locked
    // (after their rooms) before they are counted, added to or revoked.
    TCardWriteJob job;
    job.record = [&](const QSqlDatabase &db) {
        CardStayLocks(db).lockCard(result.rom);
        MakeCardRecords records(db);
        // The last existing row id is taken before the new row is saved. It later separates the
        // earlier card's rows (up to it) from the new row (after it).
        lastOldRow = records.LastCardRowId(result.rom);
        records.SaveMakeCardRecord(row, now);
        return true;
    };
    job.encode = [&] { return TTask(FLibrary).CreateMoreRoomCard(card); };
    // Runs when the write fails, and revokes only the row just saved.
    job.takeBack = [&](const QSqlDatabase &db) {
        CardStayLocks(db).lockCard(result.rom);
        MakeCardRecords(db).RevokeCardRowsAfter(result.rom, lastOldRow, now);
    };
    // TakeCardWrite maps the write's failures onto the listed statuses and returns false when the
    // card was not written.
    if (!TakeCardWrite(result, WriteRecordedCard(FDb, LibraryCardEncoder(), job, now),
                       {TTaskCardStatus::DatabaseFailed, TTaskCardStatus::DatabaseFailed,
                        TTaskCardStatus::EncoderFailed}))
        return result;
    try {
        // The chip held an earlier task card: its rows go with it.
        RunCardStayWrite(FDb, [&] {
            CardStayLocks(FDb).lockCard(result.rom);
            // A failure here leaves the card written and the status as set by the write; only
            // error records that old rows remain.
            MakeCardRecords(FDb).RevokeCardRowsUpTo(result.rom, lastOldRow, now);
            return true;
        });
    } catch (const DbError &e) {
        result.error = e.message();
    }
    return result;
}

TTaskCardReading TaskCardService::Read()
{
    TTaskCardReading reading;
    TTask task(FLibrary);
    reading.code = task.ReadMoreRoomCard();
    if (reading.code != 1)
        return reading;
    // A card type outside the three kinds yields kind -1.
    reading.kind = TaskCardKindOfType(task.CardType());
    reading.rom = task.CardNumber();
    reading.start = task.StartTime();
    reading.end = task.EndTime();
    RoomLookup rooms(FDb);
    for (quint16 number : task.RoomNuber()) {
        // Zero slots are unused room positions and are not listed.
        if (number == 0)
            continue;
        TTaskCardRoom room;
        room.room = number;
        try {
            int building = 0;
            // The building is fetched because the lookup requires it, and is then discarded.
            rooms.GetRoomBuildingFloor(number, building, room.floor);
            room.name = rooms.GetRoomStr(number);
        } catch (const DbError &) {
            // Listed by its number alone, as a room the catalogue does not know.
        }
        reading.rooms.append(room);
    }
    return reading;
}

QString TaskCardService::ResultText(const TTaskCardResult &result)
{
    switch (result.status) {
    case TTaskCardStatus::Done: return EncoderResultText(1);
    case TTaskCardStatus::NoRooms: return TaskCardTexts::text("NoRooms");
    case TTaskCardStatus::TooManyRooms: return TaskCardTexts::text("TooManyRooms");
    case TTaskCardStatus::EmptyPeriod: return TaskCardTexts::text("EmptyPeriod");
    case TTaskCardStatus::NotPermitted:
        // An empty error means the room limit refused, not the card right.
        return result.error.isEmpty() ? VelLang.GetValue(RoomPermissionRefusalText(0)) : result.error;
    case TTaskCardStatus::EncoderFailed:
        // An error text here means the new row could not be revoked, so it is added below the
        // encoder's message.
        return result.error.isEmpty()
                   ? EncoderResultText(result.code)
                   : EncoderResultText(result.code) + u'\n' + VelFormat(TaskCardTexts::text("RowKept"), {result.error});
    case TTaskCardStatus::DatabaseFailed: return VelFormat(TaskCardTexts::text("DatabaseFailed"), {result.error});
    }
    return QString();
}
