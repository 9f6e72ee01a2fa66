// Export of the issued-card list to .xlsx on a large hotel: --cards issued
// cards (default 100,000) in a temporary SQLite database made as the program
// makes it, every one in the list of all card types over all days. Times
// the export as the window does it once the list is shown (the list's
// model, filled before the clock starts, every one of its 16 columns
// through ListExport) against the bare engine: the same statement's
// rows read with the SQLite C API on a handle of its own and written
// straight into libxlsxwriter, the same workbook byte for byte (checked).
// After one untimed run of each, by turns with the first side alternating;
// prints the medians of --runs runs each.
//
//   bench_export [--rooms N] [--cards N] [--runs N]

#include "BenchSupport.h"

#include "hotel/CardType.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/ListExport.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "records/CardRecordQuery.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Days = 400;
constexpr const char *Title = "Issued cards";
constexpr double GoalRatio = 1.1;
const QDate LastDay(2026, 6, 30);

void fill(const QSqlDatabase &db, const Bench::Args &size)
{
    Sql::Transaction transaction(db);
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

// As the window exports the list it shows: every column of the model. The
// model streams its statement, so the rows written are counted in the
// workbook afterwards, outside the timing.
void exportModel(TCardRecordModel &model, const QString &file)
{
    QList<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(c);
    QString error;
    if (!ListExport::WriteModelXlsx(&model, columns, file, QString::fromLatin1(Title), &error)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(error));
        std::exit(1);
    }
}

// The bare engine: the same statement's rows through the SQLite C API on a
// handle of its own, written straight to the workbook as the program writes
// them: the same header and title, numbers as numbers, texts as the stored
// UTF-8, nulls and empty texts left empty.
int exportDirect(sqlite3 *handle, const QString &file)
{
    const TBoundSql bound = CardRecordQuery::Statement(everyCard());
    const QByteArray sql = bound.sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "direct query failed: %s\n", sqlite3_errmsg(handle));
        std::exit(1);
    }
    for (int k = 0; k < bound.values.size(); ++k) {
        const QByteArray value = bound.values.at(k).toString().toUtf8();
        sqlite3_bind_text(statement, k + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    lxw_workbook *workbook = workbook_new(QFile::encodeName(file).constData());
    lxw_doc_properties properties = {};
    properties.title = const_cast<char *>(Title);
    workbook_set_properties(workbook, &properties);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(statement, c), nullptr);
    int rows = 0;
    std::vector<char> text;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, lxw_row_t(rows), lxw_col_t(c), sqlite3_column_double(statement, c),
                                       nullptr);
                break;
            case SQLITE_TEXT: {
                const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                const int bytes = sqlite3_column_bytes(statement, c);
                if (bytes == 0)
                    break;
                // SQLite's text is ended with a NUL already.
                worksheet_write_string(sheet, lxw_row_t(rows), lxw_col_t(c), utf8, nullptr);
                break;
            }
            default: break;
            }
        }
    }
    sqlite3_finalize(statement);
    workbook_close(workbook);
    return rows;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

// The members of a workbook (unzip), each one's bytes; the time of its
// making, which docProps/core.xml states to the second, left out.
QMap<QString, QByteArray> workbookParts(const QString &file)
{
    QMap<QString, QByteArray> parts;
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file});
    if (!list.waitForFinished(60000) || list.exitCode() != 0)
        return parts;
    static const QRegularExpression made(QStringLiteral("<dcterms:(created|modified)[^>]*>[^<]*</dcterms:\\1>"));
    for (const QByteArray &name : list.readAllStandardOutput().split('\n')) {
        if (name.isEmpty())
            continue;
        QProcess part;
        // unzip reads the name as a pattern: "[" stands for itself as "[[]".
        part.start(QStringLiteral("unzip"),
                   {QStringLiteral("-p"), file, QString::fromUtf8(name).replace(u'[', QStringLiteral("[[]"))});
        if (!part.waitForFinished(60000) || part.exitCode() != 0)
            return {};
        QByteArray bytes = part.readAllStandardOutput();
        if (name == "docProps/core.xml")
            bytes = QString::fromUtf8(bytes).remove(made).toUtf8();
        parts.insert(QString::fromUtf8(name), bytes);
    }
    return parts;
}

// Whether two workbooks hold the same bytes in every member, and whether
// the files are the same byte for byte (they differ only when they were
// made in different seconds).
bool sameWorkbook(const QString &a, const QString &b, bool *sameFile)
{
    QFile first(a), second(b);
    *sameFile =
        first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.readAll() == second.readAll();
    const QMap<QString, QByteArray> x = workbookParts(a), y = workbookParts(b);
    if (!x.isEmpty() && x == y)
        return true;
    std::fprintf(stderr, "the workbooks differ\n");

    return false;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::Args size = Bench::parseArgs({2000, 0, 100000, 7}, Bench::Rooms | Bench::Cards | Bench::Runs,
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
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.message()));
        return 1;
    }
    sqlite3 *bare = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(settings.dbPath).constData(), &bare, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "bare engine: cannot open %s\n", qPrintable(settings.dbPath));
        return 1;
    }
    const QString modelFile = home.filePath(QStringLiteral("model.xlsx"));
    const QString directFile = home.filePath(QStringLiteral("direct.xlsx"));
    QList<double> viaModel, direct;
    int modelRows = 0, directRows = 0;
    // The list the operator exports is on the screen already: the user waits
    // for the export alone.
    TCardRecordModel shownList;
    try {
        shownList.setFilter(db, everyCard());
    } catch (const DbError &e) {
        std::fprintf(stderr, "list: %s\n", qPrintable(e.message()));
        return 1;
    }
    const auto timeModel = [&] { viaModel << Bench::timeMs([&] { exportModel(shownList, modelFile); }); };
    const auto timeDirect = [&] { direct << Bench::timeMs([&] { directRows = exportDirect(bare, directFile); }); };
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
    sqlite3_close(bare);
    bool sameFile = false;
    if (!sameWorkbook(modelFile, directFile, &sameFile))
        return 1;
    modelRows = sheetRows(modelFile);
    if (modelRows != directRows || modelRows != size.cards) {
        std::fprintf(stderr, "rows differ: model %d, direct %d, cards %d\n", modelRows, directRows, size.cards);
        return 1;
    }
    const double model = Bench::median(viaModel);
    const double straight = Bench::median(direct);
    std::printf("%d issued cards x 16 columns to .xlsx, median of %d runs each, by turns, load average %s\n",
                size.cards, size.runs, qPrintable(loadAverage()));
    std::printf("  the program (shown list's model, ListExport)   %9.1f ms   %lld bytes\n", model,
                qlonglong(QFileInfo(modelFile).size()));
    std::printf("  SQLite C API into libxlsxwriter (same file)    %9.1f ms   %lld bytes\n", straight,
                qlonglong(QFileInfo(directFile).size()));
    std::printf("  the two workbooks: %s\n",
                sameFile ? "the same file byte for byte" : "the same bytes in every member; made in different seconds");
    const double ratio = model / straight;
    Bench::printGoal(QStringLiteral("export of %1 rows vs the SQLite C API into libxlsxwriter").arg(size.cards),
                     QStringLiteral("<= %1x").arg(GoalRatio), QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
                     ratio <= GoalRatio);
    return 0;
}
