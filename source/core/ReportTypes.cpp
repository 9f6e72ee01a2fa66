#include "core/ReportTypes.h"

#include "core/SqlDate.h"
#include "core/SqlRowReader.h"

#include <QAbstractItemModel>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

QString TPrintField::field(int number) const
{
    const QString *const fields[] = {&Field1,  &Field2,  &Field3,  &Field4,  &Field5,  &Field6,  &Field7,
                                     &Field8,  &Field9,  &Field10, &Field11, &Field12, &Field13, &Field14,
                                     &Field15, &Field16, &Field17, &Field18, &Field19, &Field20};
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
        if (const int size = query.size(); size > 0)
            rows.FValues.reserve(qsizetype(size) * fields.size());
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

TReportRows TReportRows::fromReader(SqlRowReader &reader)
{
    const int columns = reader.columnCount();
    QStringList fields;
    for (int i = 0; i < columns; ++i)
        fields.append(reader.columnName(i));
    TReportRows rows(fields, {});
    if (reader.knownRowCount() > 0)
        rows.FValues.reserve(qsizetype(reader.knownRowCount()) * columns);
    while (reader.next()) {
        // Grown by half again at a time: QList's own growth on append moved
        // the whole list more often than that.
        if (rows.FValues.capacity() < rows.FValues.size() + columns)
            rows.FValues.reserve(std::max<qsizetype>(rows.FValues.size() + rows.FValues.size() / 2, 1024) + columns);
        for (int i = 0; i < columns; ++i) {
            if (reader.storage(i) == SqlRowReader::Storage::Text) {
                const QByteArrayView text = reader.utf8(i);
                rows.FValues.append(QVariant::fromValue(TextAt{rows.FTexts.size(), text.size()}));
                if (rows.FTexts.capacity() < rows.FTexts.size() + text.size())
                    rows.FTexts.reserve(2 * (rows.FTexts.size() + text.size()));
                rows.FTexts.append(text.data(), text.size());
            } else {
                rows.FValues.append(reader.value(i));
            }
        }
        ++rows.FRowCount;
    }
    return rows;
}

TReportRows TReportRows::fromModel(QAbstractItemModel &model)
{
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

QVariant TReportRows::cellValue(const QVariant &cell) const
{
    if (cell.metaType() != QMetaType::fromType<TextAt>())
        return cell;
    const auto *text = static_cast<const TextAt *>(cell.constData());
    // As the reader gives the text: an empty one is an empty string, not a null one.
    if (text->bytes == 0)
        return QString(QLatin1StringView(""));
    return QString::fromUtf8(FTexts.constData() + text->at, text->bytes);
}

int TReportRows::column(const QString &field) const
{
    for (int i = 0; i < FFields.size(); ++i)
        if (FFields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportRows::value(int row, const QString &field) const
{
    const int c = column(field);
    if (c < 0 || row < 0 || row >= FRowCount)
        return {};
    return cellValue(FValues.at(qsizetype(row) * FFields.size() + c));
}

QString TReportRows::text(int row, const QString &field) const { return ReportText(value(row, field)); }

void TReportRows::stableSortByNumber(const QString &field)
{
    const int c = column(field);
    if (c < 0)
        return;
    const qsizetype columns = FFields.size();
    // Each row's number read once, not at every comparison.
    std::vector<std::pair<qlonglong, qsizetype>> order;
    order.reserve(size_t(FRowCount));
    for (qsizetype i = 0; i < FRowCount; ++i)
        order.emplace_back(cellValue(FValues.at(i * columns + c)).toLongLong(), i);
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
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: return SqlDate::toText(value.toDateTime());
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}
