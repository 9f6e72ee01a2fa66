/*
 * Holds the rows of a report in one of three stores and answers lookups and a stable numeric sort
 * over whichever is in use. A PostgreSQL result taken from SqlRowReader is kept whole and read
 * through an optional row order. Other rows from SqlRowReader are packed into a byte buffer with
 * one start offset per row. Rows from lists, queries and models sit in one flat QVariant list of
 * row times field. value() tries FResult, then FRowAt, then FValues, and ReportText turns a value
 * into printed text.
 */
#include "core/ReportTypes.h"

#include "core/SqlDate.h"
#include "core/SqlRowReader.h"

#include <QAbstractItemModel>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>
#include <cstring>
#include <vector>

QString TPrintField::field(int number) const
{
    const QString *const fields[] = {&Field1,  &Field2,  &Field3,  &Field4,  &Field5,  &Field6,  &Field7,
                                     &Field8,  &Field9,  &Field10, &Field11, &Field12, &Field13, &Field14,
                                     &Field15, &Field16, &Field17, &Field18, &Field19, &Field20};
    // Numbers outside 1 to 20 give an empty string: field(3) returns Field3, field(0) and
    // field(21) an empty one.
    return number >= 1 && number <= 20 ? *fields[number - 1] : QString();
}

TReportRows::TReportRows(const QStringList &fields, const QList<QVariantList> &rows) : FFields(fields)
{
    FValues.reserve(rows.size() * fields.size());
    for (const QVariantList &row : rows)
        appendRow(row);
}

void TReportRows::appendRow(const QVariantList &row)
{
    const qsizetype columns = FFields.size();
    for (qsizetype c = 0; c < columns; ++c)
        FValues.append(row.value(c));
    ++FRowCount;
}

TReportRows TReportRows::fromQuery(QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    TReportRows rows(fields, {});
    if (query.isActive() && query.isSelect()) {
        // size() is -1 where the driver cannot tell, so only a known positive count reserves room.
        if (const int size = query.size(); size > 0)
            rows.FValues.reserve(qsizetype(size) * fields.size());
        // A query not yet on a row is moved to its first one; a query already on a row is read
        // from that row on.
        if (!query.isValid())
            query.next();
        for (; query.isValid(); query.next()) {
            for (int i = 0; i < fields.size(); ++i)
                rows.FValues.append(query.value(i));
            ++rows.FRowCount;
        }
    }
    return rows;
}

namespace {

// How a cell of a list read with SQLite's own interface is kept in FCells:
// its kind in one byte, then an Integer's 8 bytes, a Text's length in 4
// bytes and its UTF-8 bytes, or an Other's place in FOthers in 4 bytes.
enum class CellKind : char { Null, Integer, Text, Other };

template <typename T>
void putNumber(std::vector<char> &cells, T value)
{
    // The value's bytes go in host byte order at any offset; numberAt copies them back with
    // memcpy, so no aligned read is needed.
    const auto *bytes = reinterpret_cast<const char *>(&value);
    cells.insert(cells.end(), bytes, bytes + sizeof value);
}

template <typename T>
T numberAt(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Where the cell after the one at `at` starts.
const char *nextCell(const char *at)
{
    switch (CellKind(*at)) {
    case CellKind::Null: return at + 1;
    case CellKind::Integer: return at + 1 + sizeof(qint64);
    // A text cell spans its kind byte, the 4-byte length and that many bytes: "abc" takes 1 + 4 +
    // 3 = 8 bytes.
    case CellKind::Text: return at + 1 + sizeof(qint32) + numberAt<qint32>(at + 1);
    case CellKind::Other: return at + 1 + sizeof(qint32);
    }
    return at + 1;
}

}

TReportRows TReportRows::fromReader(SqlRowReader &reader)
{
    const int columns = reader.columnCount();
    QStringList fields;
    for (int i = 0; i < columns; ++i)
        fields.append(reader.columnName(i));
    TReportRows rows(fields, {});
    // The PostgreSQL result is kept whole and no cell is copied; the row count comes from the
    // result itself.
    if (std::shared_ptr<const pg_result> result = reader.takePostgresResult()) {
        rows.FRowCount = SqlRowReader::postgresRowCount(result.get());
        rows.FResult = std::move(result);
        return rows;
    }
    std::vector<char> &cells = rows.FCells;
    while (reader.next()) {
        // Each row's start offset in the buffer, so cellAt steps only across the cells of one row.
        rows.FRowAt.push_back(qsizetype(cells.size()));
        for (int i = 0; i < columns; ++i) {
            switch (reader.storage(i)) {
            case SqlRowReader::Storage::Null:
                // As the reader gives it: Qt's null of the column's type.
                if (reader.readsSqliteDirectly()) {
                    cells.push_back(char(CellKind::Null));
                    continue;
                }
                // When the reader does not read SQLite directly, nulls and integers go to FOthers
                // as the QVariant the reader gives.
                break;
            case SqlRowReader::Storage::Integer:
                if (reader.readsSqliteDirectly()) {
                    cells.push_back(char(CellKind::Integer));
                    putNumber(cells, qint64(reader.value(i).toLongLong()));
                    continue;
                }
                break;
            case SqlRowReader::Storage::Text: {
                // Text is always packed as its UTF-8 bytes, whichever way the reader reads.
                const QByteArrayView text = reader.utf8(i);
                cells.push_back(char(CellKind::Text));
                putNumber(cells, qint32(text.size()));
                cells.insert(cells.end(), text.begin(), text.end());
                continue;
            }
            case SqlRowReader::Storage::Real:
            // Reals and other kinds keep the reader's QVariant in FOthers; the cell holds only its
            // index there.
            case SqlRowReader::Storage::Other: break;
            }
            cells.push_back(char(CellKind::Other));
            putNumber(cells, qint32(rows.FOthers.size()));
            rows.FOthers.append(reader.value(i));
        }
        ++rows.FRowCount;
    }
    return rows;
}

QVariant TReportRows::cellAt(qsizetype row, int column) const
{
    // The cost grows with the column number, as each earlier cell of the row is stepped over; row
    // must be one of FRowAt, which value() checks before calling.
    const char *at = FCells.data() + FRowAt[size_t(row)];
    for (int c = 0; c < column; ++c)
        at = nextCell(at);
    switch (CellKind(*at)) {
    case CellKind::Null: return QVariant();
    case CellKind::Integer: return qlonglong(numberAt<qint64>(at + 1));
    case CellKind::Text: {
        // As the reader gives the text: an empty one is an empty string, not a null one.
        const qint32 bytes = numberAt<qint32>(at + 1);
        if (bytes == 0)
            return QString(QLatin1StringView(""));
        return QString::fromUtf8(at + 1 + sizeof(qint32), bytes);
    }
    case CellKind::Other: return FOthers.at(numberAt<qint32>(at + 1));
    }
    return QVariant();
}

TReportRows TReportRows::fromModel(QAbstractItemModel &model)
{
    // All rows are fetched first, since a model that fetches in batches counts in rowCount only
    // what it has loaded.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QStringList fields;
    const auto *sqlModel = qobject_cast<const QSqlQueryModel *>(&model);
    for (int c = 0; c < model.columnCount(); ++c)
        fields.append(sqlModel ? sqlModel->record().fieldName(c)
                               : model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QList<QVariantList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < fields.size(); ++c)
            row.append(model.data(model.index(r, c), Qt::DisplayRole));
        rows.append(row);
    }
    return TReportRows(fields, rows);
}

int TReportRows::column(const QString &field) const
{
    // Case-insensitive, and the first match wins: with fields "Room" and "room", "ROOM" finds
    // column 0.
    for (int i = 0; i < FFields.size(); ++i)
        if (FFields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportRows::value(int row, const QString &field) const
{
    const int c = column(field);
    // An unknown field or a row out of range gives an invalid QVariant.
    if (c < 0 || row < 0 || row >= FRowCount)
        return {};
    if (FResult)
        return SqlRowReader::postgresValue(FResult.get(), FOrder.empty() ? row : FOrder[size_t(row)], c);
    if (!FRowAt.empty())
        return cellAt(row, c);
    return FValues.at(qsizetype(row) * FFields.size() + c);
}

QString TReportRows::text(int row, const QString &field) const { return ReportText(value(row, field)); }

void TReportRows::stableSortByNumber(const QString &field)
{
    const int c = column(field);
    if (c < 0)
        return;
    if (FResult) {
        // Only the order changes; the result's rows stay where they are.
        std::vector<std::pair<qlonglong, int>> order;
        order.reserve(size_t(FRowCount));
        for (int i = 0; i < FRowCount; ++i) {
            const int row = FOrder.empty() ? i : FOrder[size_t(i)];
            // Keys are read through the current order, so a second sort keeps the first sort's
            // order among equal keys.
            order.emplace_back(SqlRowReader::postgresValue(FResult.get(), row, c).toLongLong(), row);
        }
        // Values that are not numbers become 0 through toLongLong, so they sort before positive
        // numbers and keep their order among themselves.
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        FOrder.resize(size_t(FRowCount));
        for (int i = 0; i < FRowCount; ++i)
            FOrder[size_t(i)] = order[size_t(i)].second;
        return;
    }
    if (!FRowAt.empty()) {
        std::vector<std::pair<qlonglong, qsizetype>> order;
        order.reserve(FRowAt.size());
        for (qsizetype i = 0; i < FRowCount; ++i)
            order.emplace_back(cellAt(i, c).toLongLong(), FRowAt[size_t(i)]);
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // Only the row offsets are reordered; the packed bytes stay where they are.
        for (qsizetype i = 0; i < FRowCount; ++i)
            FRowAt[size_t(i)] = order[size_t(i)].second;
        return;
    }
    const qsizetype columns = FFields.size();
    // Each row's number read once, not at every comparison.
    std::vector<std::pair<qlonglong, qsizetype>> order;
    order.reserve(size_t(FRowCount));
    for (qsizetype i = 0; i < FRowCount; ++i)
        order.emplace_back(FValues.at(i * columns + c).toLongLong(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // The rows moved into place along the permutation's cycles, with no
    // second copy of the list.
    QVariant *values = FValues.data();
    std::vector<bool> placed(size_t(FRowCount), false);
    for (qsizetype start = 0; start < FRowCount; ++start) {
        if (placed[size_t(start)])
            continue;
        // Row `start` receives row order[start], which receives its own
        // source, and so on until the cycle comes back to start.
        qsizetype target = start;
        // With sources [2, 0, 1], row 0 swaps with row 2, then row 2 swaps with row 1, and source
        // 0 closes the cycle; rows 0, 1 and 2 then hold the old rows 2, 0 and 1.
        for (qsizetype source = order[size_t(target)].second; source != start; source = order[size_t(target)].second) {
            std::swap_ranges(values + target * columns, values + (target + 1) * columns, values + source * columns);
            placed[size_t(target)] = true;
            target = source;
        }
        placed[size_t(target)] = true;
    }
}

QString ReportText(const QVariant &value)
{
    // A null of any type prints as an empty string.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    // Date-times take SqlDate's text form and dates the yyyy-MM-dd form; every other type uses
    // QVariant's own text.
    case QMetaType::QDateTime: return SqlDate::toText(value.toDateTime());
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}
