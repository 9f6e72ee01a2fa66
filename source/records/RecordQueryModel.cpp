/*
 * A query model that runs a bound statement, shows its rows with date-times as text, and can run
 * the same statement again to stream every row for an export. runQuery remembers the connection,
 * statement and values after setQuery. queryChange forgets them, so openRows only reruns the
 * statement the shown rows came from. Model rows and streamed rows both reach shownValue through
 * TRowValues, so cell() gives what the screen shows.
 */
#include "records/RecordQueryModel.h"

#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/SqlRowReader.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// On a prepare or exec failure the old rows are dropped before DbError is thrown, so the view
// never keeps rows of an earlier statement under a failed one.
void TRecordQueryModel::runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    Sql::refuseNulCharacters(values);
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
        throw DbError(error);
    }
    setQuery(std::move(query));
    // After setQuery, whose queryChange() forgets the previous statement.
    FDb = db;
    FSql = sql;
    FValues = values;
}

// Accepts one to ten digits after trimming. " 0101 " gives 101, while "12a", an empty text or
// eleven digits give nullopt. Ten digits always fit a qint64.
std::optional<qint64> RoomNumberFilter(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toLongLong();
}

// A statement known to match nothing empties the model without touching the database.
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

// Unknown names are cached as -1 too, so they are not searched again. The match ignores case, and
// the first matching field wins. The cache lasts until the next queryChange or clearRows.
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

// The EditRole value is the raw one, not shownValue's text.
QVariant TRecordQueryModel::value(int row, const QString &name) const
{
    const int c = column(name);
    // One value of the row, not a copy of the whole row as record(row) makes.
    return c < 0 ? QVariant() : QSqlQueryModel::data(index(row, c), Qt::EditRole);
}

void TRecordQueryModel::queryChange()
{
    FColumns.clear();
    FDb = QSqlDatabase();
    FSql.clear();
    FValues.clear();
    QSqlQueryModel::queryChange();
}

namespace {

// A row of the list's own rows.
class TModelRow final : public TRecordQueryModel::TRowValues {
public:
    // Calls QSqlQueryModel::data by its qualified name, which skips TRecordQueryModel's override
    // and reads the raw EditRole value.
    TModelRow(const QSqlQueryModel &model, int row) : FModel(model), FRow(row) {}
    QVariant value(int column) const override
    {
        return column < 0 ? QVariant() : FModel.QSqlQueryModel::data(FModel.index(FRow, column), Qt::EditRole);
    }

private:
    const QSqlQueryModel &FModel;
    int FRow;
};

}

// The list's statement run again, its rows read once from first to last
// with the engine's own interface (SqlRowReader): the reader holds its rows
// apart from the connection, so a shown value may look something up on it
// meanwhile.
class TRecordQueryModel::TStreamedRows final : public ListExport::RowCursor, public TRecordQueryModel::TRowValues {
public:
    TStreamedRows(const TRecordQueryModel &model, std::unique_ptr<SqlRowReader> reader)
        : FModel(model), FReader(std::move(reader))
    {
    }

    bool next() override
    {
        try {
            return FReader->next();
        } catch (const DbError &e) {
            // A result cut short reads like its end: tell them apart.
            FError = e.message();
            return false;
        }
    }
    QVariant cell(int column) override { return FModel.shownValue(*this, column); }
    // Answers false for a computed column and for storage kind Other. Integers and reals both
    // become Number, and text is passed as UTF-8.
    bool storedCell(int column, StoredCell &cell) override
    {
        if (FModel.computesColumn(column))
            return false;
        switch (FReader->storage(column)) {
        case SqlRowReader::Storage::Null: cell.kind = StoredCell::Empty; return true;
        case SqlRowReader::Storage::Integer:
        case SqlRowReader::Storage::Real:
            cell.kind = StoredCell::Number;
            cell.number = FReader->number(column);
            return true;
        case SqlRowReader::Storage::Text:
            cell.kind = StoredCell::Text;
            cell.text = FReader->utf8(column);
            return true;
        case SqlRowReader::Storage::Other: return false;
        }
        return false;
    }
    QString error() const override { return FError; }
    QVariant value(int column) const override { return column < 0 ? QVariant() : FReader->value(column); }

private:
    const TRecordQueryModel &FModel;
    std::unique_ptr<SqlRowReader> FReader;
    QString FError;
};

// Returns null without setting error when there is nothing to stream, and with error set when the
// reader fails to start. The rows are read anew, so they may differ from those shown.
std::unique_ptr<ListExport::RowCursor> TRecordQueryModel::openRows(QString *error) const
{
    // Nothing to stream for rows set without runQuery() or since cleared.
    if (FSql.isEmpty() || record().isEmpty())
        return nullptr;
    try {
        return std::make_unique<TStreamedRows>(*this, std::make_unique<SqlRowReader>(FDb, FSql, FValues));
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
}

// Only QDateTime values are turned into text through SqlDate; every other value passes unchanged.
QVariant TRecordQueryModel::shownValue(const TRowValues &row, int column) const
{
    QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QDateTime)
        return SqlDate::toText(value.toDateTime());
    return value;
}

QVariant TRecordQueryModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && index.isValid())
        return shownValue(TModelRow(*this, index.row()), index.column());
    return QSqlQueryModel::data(index, role);
}

QVariant TRecordQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size()
        && !FTitles.at(section).isEmpty())
        return FTitles.at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

// Horizontal titles for the display and edit roles are kept here. Setting section 3 on an empty
// list grows it to four entries, and the three empty ones still fall back to the base header.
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
