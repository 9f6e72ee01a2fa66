#include "records/RecordQueryModel.h"

#include "core/LookupSupport.h"
#include "core/SqlDate.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

void TRecordQueryModel::runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    LookupSupport::refuseNulCharacters(values);
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        const QString error = query.lastError().text();
        clearRows();
        throw LookupSupport::DbError(error);
    }
    setQuery(std::move(query));
}

std::optional<qint64> RoomNumberFilter(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toLongLong();
}

void TRecordQueryModel::runQuery(const QSqlDatabase &db, const TBoundSql &bound)
{
    if (bound.matchesNothing)
        clearRows();
    else
        runQuery(db, bound.sql, bound.values);
}

void TRecordQueryModel::clearRows()
{
    QSqlQueryModel::clear();
    FColumns.clear();
}

int TRecordQueryModel::column(const QString &name) const
{
    // Asked for every cell of a computed column: each name is looked up
    // once per query.
    if (const auto known = FColumns.constFind(name); known != FColumns.constEnd())
        return *known;
    const QSqlRecord fields = record();
    int found = -1;
    for (int i = 0; i < fields.count() && found < 0; ++i)
        if (fields.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    FColumns.insert(name, found);
    return found;
}

QVariant TRecordQueryModel::value(int row, const QString &name) const
{
    const int c = column(name);
    // One value of the row, not a copy of the whole row as record(row) makes.
    return c < 0 ? QVariant() : QSqlQueryModel::data(index(row, c), Qt::EditRole);
}

void TRecordQueryModel::queryChange()
{
    FColumns.clear();
    QSqlQueryModel::queryChange();
}

QVariant TRecordQueryModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSqlQueryModel::data(index, role);
    if (role == Qt::DisplayRole && value.typeId() == QMetaType::QDateTime)
        return SqlDate::toText(value.toDateTime());
    return value;
}

QVariant TRecordQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size()
        && !FTitles.at(section).isEmpty())
        return FTitles.at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

bool TRecordQueryModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || (role != Qt::EditRole && role != Qt::DisplayRole))
        return QSqlQueryModel::setHeaderData(section, orientation, value, role);
    if (FTitles.size() <= section)
        FTitles.resize(section + 1);
    FTitles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
