// Export of the issued-card list to .xlsx on a large hotel: --cards issued
// cards (default 100,000) in a temporary SQLite database made as the program
// makes it, every one in the list of all card types over all days. Times
// the export as the window does it (the list's model, every one of its 16
// columns through ListExport) against libxlsxwriter writing the same rows
// of the same statement directly from a forward-only query, after one
// untimed run of each, by turns with the first side alternating; prints the
// medians of --runs runs each.
//
//   bench_export [--rooms N] [--cards N] [--runs N]

#include "BenchSupport.h"

#include "hotel/CardType.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/ListExport.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "records/CardRecordQuery.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

constexpr int Days = 400;
constexpr double GoalRatio = 1.1;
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
                                "holder, makeuser, inputtime, explain, GuestCode) "
                                "VALUES (?, ?, ?, ?, ?, ?, 'Guest', 'SYSTEM', ?, 'front desk', ?)"));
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
        card.addBindValue(QStringLiteral("G%1").arg(i));
        card.exec();
    }
    transaction.commit();
}

TCardRecordFilter everyCard()
{
    TCardRecordFilter filter;
    filter.from = LastDay.addDays(-Days);
    filter.to = LastDay;
    return filter;
}

// The data rows of a workbook's first sheet, from the range it declares
// (read through unzip); -1 when it cannot be read.
int sheetRows(const QString &file)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return -1;
    static const QRegularExpression dimension(QStringLiteral("<dimension ref=\"A1(?::[A-Z]+(\\d+))?\"/>"));
    const QRegularExpressionMatch match = dimension.match(QString::fromUtf8(unzip.readAllStandardOutput()));
    if (!match.hasMatch())
        return -1;
    return match.captured(1).isEmpty() ? 0 : match.captured(1).toInt() - 1;
}

// As the window exports its list: the model of the filter, every column.
// The model streams its statement, so the rows written are counted in the
// workbook afterwards, outside the timing.
void exportModel(const QSqlDatabase &db, const QString &file)
{
    TCardRecordModel model;
    model.setFilter(db, everyCard());
    QList<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(c);
    QString error;
    if (!ListExport::WriteModelXlsx(&model, columns, file, QStringLiteral("Issued cards"), &error)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(error));
        std::exit(1);
    }
}

// The same statement's rows written straight to the workbook: numbers as
// numbers, everything else as its text, nulls left empty.
int exportDirect(const QSqlDatabase &db, const QString &file)
{
    const TBoundSql bound = CardRecordQuery::Statement(everyCard());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(bound.sql);
    for (const QVariant &value : bound.values)
        query.addBindValue(value);
    if (!query.exec()) {
        std::fprintf(stderr, "direct query failed\n");
        std::exit(1);
    }
    lxw_workbook *workbook = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    const QSqlRecord fields = query.record();
    for (int c = 0; c < fields.count(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), fields.fieldName(c).toUtf8().constData(), nullptr);
    int rows = 0;
    while (query.next()) {
        ++rows;
        for (int c = 0; c < fields.count(); ++c) {
            const QVariant value = query.value(c);
            if (value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                worksheet_write_number(sheet, lxw_row_t(rows), lxw_col_t(c), value.toDouble(), nullptr);
                break;
            default:
                if (const QString text = value.toString(); !text.isEmpty())
                    worksheet_write_string(sheet, lxw_row_t(rows), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
        }
    }
    workbook_close(workbook);
    return rows;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::Args size = Bench::parseArgs({2000, 0, 100000, 3}, Bench::Rooms | Bench::Cards | Bench::Runs,
                                              QStringLiteral("Export of the issued-card list to .xlsx."));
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
        fill(db, size);
    } catch (const LookupSupport::DbError &e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.message()));
        return 1;
    }
    const QString modelFile = home.filePath(QStringLiteral("model.xlsx"));
    const QString directFile = home.filePath(QStringLiteral("direct.xlsx"));
    QList<double> viaModel, direct;
    int modelRows = 0, directRows = 0;
    const auto timeModel = [&] { viaModel << Bench::timeMs([&] { exportModel(db, modelFile); }); };
    const auto timeDirect = [&] { direct << Bench::timeMs([&] { directRows = exportDirect(db, directFile); }); };
    // One untimed run of each first: the first writer in a process pays for
    // growing the heap and reading the database into the page cache.
    timeModel();
    timeDirect();
    viaModel.clear();
    direct.clear();
    // Which side goes first alternates: a writer that follows the other runs
    // on the heap the other one just freed.
    for (int run = 0; run < size.runs; ++run) {
        if (run % 2 == 0) {
            timeModel();
            timeDirect();
        } else {
            timeDirect();
            timeModel();
        }
    }
    modelRows = sheetRows(modelFile);
    if (modelRows != directRows || modelRows != size.cards) {
        std::fprintf(stderr, "rows differ: model %d, direct %d, cards %d\n", modelRows, directRows, size.cards);
        return 1;
    }
    const double model = Bench::median(viaModel);
    const double straight = Bench::median(direct);
    std::printf("%d issued cards x 16 columns to .xlsx, median of %d runs each, by turns\n", size.cards, size.runs);
    std::printf("  the program (list model, ListExport) %9.1f ms   %lld bytes\n", model,
                qlonglong(QFileInfo(modelFile).size()));
    std::printf("  libxlsxwriter from the query directly %8.1f ms   %lld bytes\n", straight,
                qlonglong(QFileInfo(directFile).size()));
    const double ratio = model / straight;
    Bench::printGoal(QStringLiteral("export of %1 rows vs libxlsxwriter directly").arg(size.cards),
                     QStringLiteral("<= %1x").arg(GoalRatio), QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
                     ratio <= GoalRatio);
    return 0;
}
