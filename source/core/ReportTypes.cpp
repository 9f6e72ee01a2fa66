#include "core/ReportTypes.h"

#include "core/SqlDate.h"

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

TReportRows::TReportRows(const QStringList &fields, const QList<QVariantList> &rows)
    : FFields(fields), FRows(rows)
{
}

TReportRows TReportRows::fromQuery(QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    QList<QVariantList> rows;
    if (query.isActive() && query.isSelect()) {
        if (!query.isValid())
            query.next();
        for (; query.isValid(); query.next()) {
            QVariantList row;
            for (int i = 0; i < fields.size(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
    }
    return TReportRows(fields, rows);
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
    if (c < 0 || row < 0 || row >= FRows.size())
        return {};
    return FRows.at(row).value(c);
}

QString TReportRows::text(int row, const QString &field) const { return ReportText(value(row, field)); }

void TReportRows::stableSortByNumber(const QString &field)
{
    const int c = column(field);
    if (c < 0)
        return;
    // Each row's number read once, not at every comparison.
    std::vector<std::pair<qlonglong, qsizetype>> order;
    order.reserve(size_t(FRows.size()));
    for (qsizetype i = 0; i < FRows.size(); ++i)
        order.emplace_back(FRows.at(i).value(c).toLongLong(), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QVariantList> sorted;
    sorted.reserve(FRows.size());
    for (const auto &entry : order)
        sorted.append(std::move(FRows[entry.second]));
    FRows = std::move(sorted);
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
