// The issued-card query on a large hotel: 2,000 rooms and 200,000 issued
// cards spread over 400 days (500 a day) in a temporary SQLite database made
// as the program makes it. Times the query of one day and of one week as the
// window runs it (statement, first rows in the model) and the whole list
// fetched, the median of the runs each; then the same without the index on
// the issue time, to show what it brings.
//
//   bench_recordqueries [--rooms N] [--cards N] [--runs N]

#include "BenchSupport.h"

#include "core/CardType.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "records/CardRecordQuery.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Days = 400;
constexpr double GoalFirstRowsMs = 100.0;
const QDate LastDay(2026, 6, 30);

void fill(const QSqlDatabase &db, const Bench::Args &size)
{
    LookupSupport::Transaction transaction(db);
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, room_str) "
                                "VALUES (?, 1, 1, 1, 0, 0, ?)"));
    for (int i = 0; i < size.rooms; ++i) {
        room.addBindValue(1000 + i);
        room.addBindValue(QString::number(1000 + i));
        room.exec();
    }
    QSqlQuery card(db);
    card.prepare(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                "holder, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, 'Guest', 'SYSTEM', ?)"));
    const QDateTime first = LastDay.addDays(-Days + 1).startOfDay();
    const qint64 step = qint64(Days) * 86400 / size.cards;
    for (int i = 0; i < size.cards; ++i) {
        const QDateTime issued = first.addSecs(step * i);
        card.addBindValue(QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper());
        card.addBindValue(i % 10 == 0 ? int(ctMaster) : int(ctGuest));
        card.addBindValue(1000 + i % size.rooms);
        card.addBindValue(SqlDate::toSql(issued));
        card.addBindValue(SqlDate::toSql(issued.addDays(2)));
        card.addBindValue(i < size.cards - size.rooms ? 1 : 0);
        card.addBindValue(SqlDate::toSql(issued));
        card.exec();
    }
    transaction.commit();
}

struct Figures {
    double firstRowsMs = 0;
    double wholeListMs = 0;
    int rows = 0;
};

Figures measure(const QSqlDatabase &db, int days, int runs)
{
    TCardRecordFilter filter;
    filter.from = LastDay.addDays(-days + 1 - Days / 2);
    filter.to = LastDay.addDays(-Days / 2);
    QList<double> first, whole;
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        TCardRecordModel model;
        first << Bench::timeMs([&] {
            model.setFilter(db, filter);
            model.index(0, 0).data();
        });
        whole << first.last() + Bench::timeMs([&] {
            while (model.canFetchMore())
                model.fetchMore();
        });
        figures.rows = model.rowCount();
    }
    figures.firstRowsMs = Bench::median(first);
    figures.wholeListMs = Bench::median(whole);
    return figures;
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-28s first rows %8.2f ms   whole list %8.2f ms   (%d rows)\n", what, f.firstRowsMs, f.wholeListMs,
                f.rows);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::Args size = Bench::parseArgs({2000, 0, 200000, 20}, Bench::Rooms | Bench::Cards | Bench::Runs,
                                              QStringLiteral("The issued-card query by issue days on a large hotel."));
    QTemporaryDir home;
    qputenv("TESSARYN_HOME", home.path().toUtf8());
    DbSettings settings;
    settings.dbPath = home.filePath(QStringLiteral("DB/lock.db"));
    const DbCreateResult created = CreateLockDatabase(settings);
    QString error;
    QSqlDatabase db = created.ok() ? DbConnection::open(settings, QStringLiteral("bench"), &error) : QSqlDatabase();
    if (!db.isOpen()) {
        std::fprintf(stderr, "database: %s%s\n", qPrintable(created.message), qPrintable(error));
        return 1;
    }
    try {
        const double fillMs = Bench::timeMs([&] { fill(db, size); });
        std::printf("%d rooms, %d issued cards over %d days (filled in %.1f s), %d runs each\n\n", size.rooms,
                    size.cards, Days, fillMs / 1000, size.runs);
        std::printf("With the index on the issue time:\n");
        const Figures day = measure(db, 1, size.runs);
        const Figures week = measure(db, 7, size.runs);
        print("one day", day);
        print("one week", week);
        LookupSupport::run(db, QStringLiteral("DROP INDEX ix_makecardrecord_inputtime"));
        std::printf("Without it:\n");
        print("one day", measure(db, 1, qMax(1, size.runs / 4)));
        print("one week", measure(db, 7, qMax(1, size.runs / 4)));
        std::printf("\n");
        Bench::printGoal(QStringLiteral("issued-card query of one week, first rows shown"),
                         QStringLiteral("< %1 ms").arg(GoalFirstRowsMs),
                         QStringLiteral("%1 ms").arg(week.firstRowsMs, 0, 'f', 2), week.firstRowsMs < GoalFirstRowsMs);
    } catch (const LookupSupport::DbError &e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
