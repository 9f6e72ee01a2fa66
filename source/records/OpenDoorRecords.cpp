/*
 * Moves door openings from the encoder's data card or from handheld records into the door-record
 * table, and later pairs each stored opening with the issued-card row that most likely made it.
 * Store skips records without a valid time and those already present, all inside one transaction.
 * Match loads the stored openings in ID order and fetches every issue of their card numbers in
 * chunks. It loads room names and key kinds once, then chooses one issue per record by its card
 * type and open time. Card numbers are compared upper-cased on both sides.
 */
#include "records/OpenDoorRecords.h"

#include "cards/EncoderLibrary.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace OpenDoorRecords {

using namespace Db::Tables;
using Sql::run;

namespace {

// The duplicate test covers all four stored fields. The time goes through the same SqlDate
// conversion as the insert, so a record stored earlier compares equal.
bool alreadyStored(const QSqlDatabase &db, const TDoorRecord &r)
{
    return Sql::scalar(db,
                       QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 = ? AND %4 = ? AND %5 = ?")
                           .arg(O::table, O::room, O::rom, O::opentime, O::cardtype),
                       {r.Room, r.Rom, SqlDate::toSql(r.OpenTime), r.CardType}, 0)
               .toInt()
           > 0;
}

// Takes the low byte of the first four words, the fourth word first, as two upper-case hex digits
// each: words 0x0A, 0x1B, 0x2C, 0x3D give "3D2C1B0A". The high bytes and the other five words are
// not used.
QString romText(const std::array<quint16, 9> &words)
{
    return QStringLiteral("%1%2%3%4")
        .arg(words[3] & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(words[2] & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(words[1] & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(words[0] & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

}

int Store(const QSqlDatabase &db, const QList<TDoorRecord> &records)
{
    // Every insert runs inside this transaction, and commit is reached only after the whole list
    // has been gone through.
    Sql::Transaction transaction(db);
    int stored = 0;
    for (const TDoorRecord &r : records) {
        // The check runs against the table inside the transaction. If one list holds two equal
        // records, the second finds the first one's insert and is skipped.
        if (!r.OpenTime.isValid() || alreadyStored(db, r))
            continue;
        run(db,
            QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                .arg(O::table, O::room, O::rom, O::opentime, O::cardtype),
            {r.Room, r.Rom, SqlDate::toSql(r.OpenTime), r.CardType});
        ++stored;
    }
    transaction.commit();
    return stored;
}

int ReadDataCard(QList<TDoorRecord> &records)
{
    TCardHeader header{};
    // On any result other than erSuccess, nothing is appended and that result is returned. The
    // header's content is not used further here.
    const int result = Encoder().ReadDataCard(header);
    if (result != erSuccess)
        return result;
    TDataCardDoorRecord one;
    // Records are read one at a time until the encoder reports anything but success. That end is
    // not treated as an error, and the header read's result is returned.
    while (Encoder().ReadOneOpenDoorRecord(one) == erSuccess) {
        TDoorRecord r;
        // Two room bytes, high byte first: {1, 44} gives 300.
        r.Room = one.Room[0] * 256 + one.Room[1];
        r.CardType = one.CardType;
        // A time card carries no card number, so it gets eight zeros, the value the table keeps
        // for it.
        r.Rom = r.CardType == 2 ? QStringLiteral("00000000") : romText(one.CardNumber);
        // The time bytes are year, month, day, hour and minute, with seconds set to zero.
        // Out-of-range values give an invalid QDateTime, which Store later skips.
        r.OpenTime = QDateTime(QDate(one.Time[0], one.Time[1], one.Time[2]), QTime(one.Time[3], one.Time[4], 0));
        records.append(r);
        // Reset so that every read starts from an empty record.
        one = {};
    }
    return result;
}

QList<TDoorRecord> FromHandheld(const QList<TRoomRecord> &records)
{
    QList<TDoorRecord> list;
    for (const TRoomRecord &r : records)
        list.append({r.RoomNumber, r.CardNumber, r.OpenTime, r.OpenKind});
    return list;
}

void DeleteAll(const QSqlDatabase &db) { run(db, QStringLiteral("DELETE FROM %1").arg(O::table)); }

namespace {

// One issued-card row, holding only the fields that matching needs.
struct Issue {
    int room = 0;
    int cardType = 0;
    QDateTime input, end;
    QString holder, makeUser, guestCode;
};

QHash<QString, QList<Issue>> issuesByRom(const QSqlDatabase &db, const QStringList &roms)
{
    QHash<QString, QList<Issue>> issues;
    // Numbers are queried 200 at a time, which keeps each IN list to 200 bound placeholders: 450
    // numbers make three queries, of 200, 200 and 50.
    constexpr qsizetype chunk = 200;
    for (qsizetype at = 0; at < roms.size(); at += chunk) {
        const QStringList part = roms.mid(at, chunk);
        QVariantList values;
        for (const QString &rom : part)
            values << rom;
        // One placeholder per number of this chunk; the numbers are bound.
        QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery q = run(db,
                          QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE UPPER(%1) IN (%10)")
                              .arg(M::rom, M::room, M::cardtype, M::inputtime, M::endtime, M::holder, M::makeuser,
                                   M::GuestCode, M::table)
                              .arg(marks.join(QLatin1Char(','))),
                          values);
        // Rows are grouped under the upper-cased number, matching the UPPER test in the query, so
        // numbers stored in lower case still meet the door records' upper-case ones.
        while (q.next())
            issues[q.value(0).toString().toUpper()].append(
                {q.value(1).toInt(), q.value(2).toInt(), SqlDate::fromSql(q.value(3)), SqlDate::fromSql(q.value(4)),
                 q.value(5).toString(), q.value(6).toString(), q.value(7).toString()});
    }
    return issues;
}

// The first column becomes an integer key and the second its text. A repeated key keeps the last
// row read.
QHash<int, QString> textsOf(const QSqlDatabase &db, const QString &sql)
{
    QHash<int, QString> texts;
    QSqlQuery q = run(db, sql);
    while (q.next())
        texts.insert(q.value(0).toInt(), q.value(1).toString());
    return texts;
}

bool validAt(const Issue &issue, const QDateTime &at)
{
    // Both ends are included. An issue with an invalid issue or end time never matches.
    return issue.input.isValid() && issue.end.isValid() && issue.input <= at && issue.end >= at;
}

// The latest (or earliest) valid issue that passes `fits`.
const Issue *pick(const QList<Issue> &issues, const QDateTime &at, bool latest,
                  const std::function<bool(const Issue &)> &fits)
{
    const Issue *best = nullptr;
    for (const Issue &issue : issues) {
        if (!validAt(issue, at) || !fits(issue))
            continue;
        // On a tie, the first issue met is kept, because only a strictly later (or earlier) issue
        // time replaces it.
        if (!best || (latest ? issue.input > best->input : issue.input < best->input))
            best = &issue;
    }
    return best;
}

bool isStaffType(int type) { return type == 3 || (type >= 5 && type <= 10); }

}

QList<TMatchedDoorRecord> Match(const QSqlDatabase &db, std::optional<QDate> from, std::optional<QDate> to,
                                const std::function<void(int, int)> &progress)
{
    // WHERE 1 = 1 lets each optional day filter be appended with AND.
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE 1 = 1")
                      .arg(O::ID, O::room, O::rom, O::cardtype, O::opentime, O::table);
    QVariantList values;
    if (from) {
        sql += QStringLiteral(" AND %1 >= ?").arg(O::opentime);
        values << SqlDate::toSql(from->startOfDay());
    }
    if (to) {
        sql += QStringLiteral(" AND %1 < ?").arg(O::opentime);
        // The upper bound is exclusive and set to the midnight after `to`, so the whole last day
        // counts: for day D, openings before midnight of D+1 are taken.
        values << SqlDate::toSql(to->addDays(1).startOfDay());
    }
    sql += QStringLiteral(" ORDER BY %1").arg(O::ID);
    QList<TMatchedDoorRecord> rows;
    QList<int> types;
    QSqlQuery q = run(db, sql, values);
    // Types go into a parallel list with the same index as rows, because TMatchedDoorRecord has no
    // type field.
    while (q.next()) {
        TMatchedDoorRecord row;
        row.ida = q.value(0).toInt();
        row.Room = q.value(1).toInt();
        row.Rom = q.value(2).toString().toUpper();
        row.OpenTime = SqlDate::fromSql(q.value(4));
        rows.append(row);
        types.append(q.value(3).toInt());
    }
    QStringList roms;
    for (const TMatchedDoorRecord &row : rows)
        roms.append(row.Rom);
    // Duplicates are removed so each number is bound only once.
    roms.removeDuplicates();
    const QHash<QString, QList<Issue>> issues = issuesByRom(db, roms);
    const QHash<int, QString> roomNames =
        textsOf(db, QStringLiteral("SELECT %1, %2 FROM %3")
                        .arg(Db::RoomInfo::room, Db::RoomInfo::room_str, Db::RoomInfo::table));
    const QHash<int, QString> keyKinds =
        textsOf(db, QStringLiteral("SELECT %1, %2 FROM %3")
                        .arg(Db::KeyKindTable::keyid, Db::KeyKindTable::keykind, Db::KeyKindTable::table));

    QList<TMatchedDoorRecord> listed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TMatchedDoorRecord &row = rows[i];
        const int type = types[i];
        const QList<Issue> candidates = issues.value(row.Rom);
        row.RoomStr = roomNames.value(row.Room);
        const Issue *issue = nullptr;
        if (type == 4) {
            // The latest issue of the number, whatever its kind; one whose
            // kind has no key kind leaves the record to the room's own issues.
            issue = pick(candidates, row.OpenTime, true, [](const Issue &) { return true; });
            if (issue && !keyKinds.contains(issue->cardType))
                issue = nullptr;
        } else if (isStaffType(type)) {
            // A staff card matches only an issue of its own type, and only when that type has a
            // key kind.
            issue = pick(candidates, row.OpenTime, true,
                         [&](const Issue &c) { return c.cardType == type && keyKinds.contains(c.cardType); });
        }
        if (issue) {
            row.KeyKind = keyKinds.value(issue->cardType);
        } else if (type == 2 || type == 4) {
            // The fallback takes the earliest valid issue of the same room and type. For a guest
            // card, the key kind is its own type's, even when no issue is found.
            issue = pick(candidates, row.OpenTime, false,
                         [&](const Issue &c) { return c.room == row.Room && c.cardType == type; });
            row.KeyKind = keyKinds.value(type);
        }
        if (issue) {
            row.IssueTime = issue->input;
            row.MakeUser = issue->makeUser;
            row.Holder = issue->holder;
            row.GuestCode = issue->guestCode;
        }
        // A staff card without its issue, and any card of another type
        // (data, set-up and the other programming cards), opened no door of
        // a holder: not listed.
        if (issue || type == 2 || type == 4)
            listed.append(row);
        // Progress counts every stored record, whether listed or not.
        if (progress)
            progress(int(i + 1), int(rows.size()));
    }
    return listed;
}

}
