/*
 * Decodes the door records an S70 staff card holds and keeps them in the open-door table. Read()
 * asks the encoder for the card's header and data area, turns the header's first four words into
 * the card number, decodes the records and passes each one to storeOnce(), which finds its row or
 * inserts it. Search() builds one filtered statement and reads all of its rows before filling in
 * kinds and missing holders with further lookups, cached per card. Delete() removes the listed
 * rows in one transaction.
 */
#include "records/S70Records.h"

#include "cards/Lock.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/RoomLookup.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"

#include <QSqlQuery>
#include <QStringList>

#include <QHash>

#include <memory>
#include <span>

using namespace Db::Tables;

using Sql::run;

namespace {

// DecodeS70StaffRecords reads RecordBlocks * BlockWords = 1920 words from the start of the data. A
// record takes words 0 to 6 or words 7 to 13 of a block, so word 14 belongs to no record but still
// counts in the check sum.
constexpr int RecordBlocks = 120;
constexpr int BlockWords = 16;
constexpr int RecordWords = 7;

// The low 8 bits of the sum of words 0 to 14 against word 15, read as a
// signed word: a word 15 outside 0..255 never matches.
bool blockChecks(const quint16 *block)
{
    // The words are summed as signed 16-bit values in an int, and the mask keeps the low byte of
    // that sum. For example, words summing to 300 need word 15 to be 44, and a sum of -1 needs
    // 255.
    int sum = 0;
    for (int i = 0; i < 15; ++i)
        sum += qint16(block[i]);
    return (sum & 0xFF) == qint16(block[15]);
}

std::optional<TS70DoorRecord> recordAt(const quint16 *words)
{
    const auto part = [&](int i) { return int(qint16(words[i])); };
    // Example: the words 24, 3, 15, 9, 30, 1, 2 give 2024-03-15 09:30 at room 1 * 256 + 2 = 258.
    // An empty slot of zeros has month 0, which is no valid date, so it yields nothing.
    const QDate date(2000 + part(0), part(1), part(2));
    const QTime time(part(3), part(4));
    // The year word is range-checked on its own because a negative word still makes a valid date:
    // for example, -5 gives the year 1995.
    if (part(0) < 0 || part(0) > 99 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return TS70DoorRecord{part(5) * 256 + part(6), QDateTime(date, time)};
}

}

QList<TS70DoorRecord> DecodeS70StaffRecords(const TS70CardData &data)
{
    QList<TS70DoorRecord> records;
    // Records come out in card order: block by block, and within a block the first record before
    // the second.
    for (int b = 0; b < RecordBlocks; ++b) {
        const quint16 *block = data.data() + b * BlockWords;
        if (!blockChecks(block)) {
            // A failed check drops both records of the block and is only logged; the remaining
            // blocks are still decoded.
            DebugLog.SaveLog(QStringLiteral("CHECK ERROR!!!"));
            continue;
        }
        for (const quint16 *record : {block, block + RecordWords})
            if (const std::optional<TS70DoorRecord> r = recordAt(record))
                records << *r;
    }
    return records;
}

S70RecordService::S70RecordService(const QSqlDatabase &db, EncoderLibrary &library) : FDb(db), FLibrary(library) {}

// A type of 0 or below gives an empty name.
QString S70RecordService::KindName(int cardType, const QString &rom)
{
    if (cardType == ctDistrict)
        return CardLookup(FDb).GetPacketTypeName(rom, 0, true);
    return cardType > 0 ? GetCardTypeTitle(cardType, FDb) : QString();
}

// When several staff members share the number, the one with the lowest ID wins; no match gives the
// empty default.
QString S70RecordService::staffName(const QString &rom)
{
    // Numbers saved by hand before they were normalised may differ in case
    // or padding; the staff window stores them trimmed and upper-case.
    return Sql::scalar(FDb,
                       QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(TRIM(%3)) = ? ORDER BY %4 LIMIT 1")
                           .arg(S::staffername, S::table, S::cardnumber, S::ID),
                       {CardNumber::normalized(rom)}, QString())
        .toString();
}

QString S70RecordService::HolderName(const QString &rom)
{
    const QString issued = CardLookup(FDb).GetCardHolder(rom);
    if (issued != CardLookup::UnauthorizedHolder())
        return issued;
    const QString staff = staffName(rom);
    return staff.isEmpty() ? issued : staff;
}

TS70Reading S70RecordService::Read()
{
    TS70Reading reading;
    TCardHeader header{};
    // The area is zero-filled first, so any words the encoder does not fill decode as empty slots
    // and are skipped.
    auto data = std::make_unique<TS70CardData>();
    data->fill(0);
    reading.code = FLibrary.ReadS70StaffCardData(header, *data);
    // Any result other than 1 returns the code alone: no card number and no rows, and nothing is
    // stored.
    if (reading.code != 1)
        return reading;
    reading.rom = CardNumber::RomToHex(std::span<const quint16>(header.data(), 4));
    CardLookup cards(FDb);
    reading.cardType = cards.GetCardType(reading.rom);
    // The kind and the holder depend only on the card, so they are looked up once and copied into
    // every row.
    const QString kind = KindName(reading.cardType, reading.rom);
    const QString holder = HolderName(reading.rom);
    RoomLookup rooms(FDb);
    for (const TS70DoorRecord &record : DecodeS70StaffRecords(*data)) {
        TS70RecordRow row;
        row.room = record.room;
        row.roomName = rooms.GetRoomStrById(record.room);
        row.cardType = reading.cardType;
        row.kind = kind;
        row.rom = reading.rom;
        row.holder = holder;
        row.time = record.time;
        // The row carries its stored ID, so the list just read can be cleared.
        const TStored stored = storeOnce(record, reading.rom, reading.cardType, row.roomName);
        row.id = stored.id;
        // A record already stored, whether by an earlier read or as a repeat on this card, finds
        // its row and is not counted, so stored can be less than rows.size().
        if (stored.isNew)
            ++reading.stored;
        reading.rows << row;
    }
    return reading;
}

S70RecordService::TStored S70RecordService::storeOnce(const TS70DoorRecord &record, const QString &rom, int cardType,
                                                      const QString &roomName)
{
    // The time is converted once, and that same value serves both the lookup and the insert, so a
    // record read again matches its stored row.
    const QVariantList key{rom, record.room, SqlDate::toSql(record.time)};
    const auto storedId = [&] {
        return Sql::toInt(Sql::scalar(FDb,
                                      QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 = ? AND %4 = ? AND %5 = ?")
                                          .arg(O::ID, O::table, O::rom, O::room, O::opentime),
                                      key, 0));
    };
    // MIN over no rows is NULL, which becomes the default 0 and means not stored; when several
    // rows match, the lowest ID is used.
    if (const int known = storedId())
        return {known, false};
    run(FDb,
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
            .arg(O::table, O::cardtype, O::rom, O::room, O::room_str, O::opentime),
        {cardType, rom, record.room, roomName, key.at(2)});
    // The new ID comes from running the same lookup again, which now finds the inserted row.
    return {storedId(), true};
}

QList<TS70RecordRow> S70RecordService::Search(const TS70Search &search)
{
    // The holder is that of the card's latest issue, when it has one.
    QString sql = QStringLiteral("SELECT A.%1, A.%2, A.%3, A.%4, A.%5, A.%6, B.%7 FROM %8 A LEFT JOIN %9 B ON B.%10 = "
                                 "(SELECT MAX(C.%10) FROM %9 C WHERE C.%11 = A.%4) WHERE 1 = 1")
                      .arg(O::ID, O::room, O::room_str, O::rom, O::cardtype, O::opentime, M::holder, O::table, M::table)
                      .arg(M::ID, M::rom);
    // WHERE 1 = 1 lets each filter below append " AND ..." without checking whether another filter
    // came first. Values are appended in the same order as their placeholders.
    QVariantList values;
    if (search.from) {
        sql += QStringLiteral(" AND A.%1 >= ?").arg(O::opentime);
        values << SqlDate::toSql(search.from->startOfDay());
    }
    if (search.to) {
        sql += QStringLiteral(" AND A.%1 < ?").arg(O::opentime);
        // Days are whole: a to of 2024-03-15 becomes < 2024-03-16 00:00, so a record at 23:59 on
        // that day is still found.
        values << SqlDate::toSql(search.to->addDays(1).startOfDay());
    }
    if (search.byHolder) {
        // One search matches either the record's card number, in its stored upper-case form, or
        // the holder of the card's latest issue.
        sql += QStringLiteral(" AND (A.%1 = ? OR B.%2 = ?)").arg(O::rom, M::holder);
        values << search.cardNumber.trimmed().toUpper()
               << Sql::checkTypedFilter(search.holder.trimmed(), M::table, M::holder);
    }
    // Ordering by ID after time keeps records from the same minute in a fixed order.
    sql += QStringLiteral(" ORDER BY A.%1, A.%2").arg(O::opentime, O::ID);
    QSqlQuery q = run(FDb, sql, values);
    QList<TS70RecordRow> rows;
    while (q.next()) {
        TS70RecordRow row;
        row.id = Sql::toInt(q.value(0));
        row.room = Sql::toInt(q.value(1));
        row.roomName = q.value(2).toString();
        row.rom = q.value(3).toString().trimmed();
        row.cardType = Sql::toInt(q.value(4));
        row.time = SqlDate::fromSql(q.value(5));
        row.holder = q.value(6).toString();
        rows << row;
    }
    // Kinds are looked up once the result is read: PostgreSQL runs one
    // statement at a time on a connection.
    QHash<QString, QString> kinds;
    for (TS70RecordRow &row : rows) {
        // The cache key joins the type and the card number, for example 3/1A2B3C4D, because the
        // kind depends on both.
        const QString key = QString::number(row.cardType) + u'/' + row.rom;
        if (!kinds.contains(key))
            kinds.insert(key, KindName(row.cardType, row.rom));
        row.kind = kinds.value(key);
    }
    // A card never issued through the card windows may still be a staff
    // member's saved card number.
    QHash<QString, QString> staff;
    for (TS70RecordRow &row : rows) {
        if (!row.holder.isEmpty())
            continue;
        // Empty names are cached too, so each card number is looked up only once, including a card
        // that has no issue and therefore a null joined holder.
        if (!staff.contains(row.rom))
            staff.insert(row.rom, staffName(row.rom));
        row.holder = staff.value(row.rom);
    }
    return rows;
}

int S70RecordService::Delete(const QList<int> &ids)
{
    int deleted = 0;
    // All deletes share one transaction, and a DbError from any statement means commit() is never
    // reached. An ID with no row adds 0, so a repeated ID counts only once.
    Sql::Transaction transaction(FDb);
    for (int id : ids)
        deleted += run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(O::table, O::ID), {id}).numRowsAffected();
    transaction.commit();
    return deleted;
}
