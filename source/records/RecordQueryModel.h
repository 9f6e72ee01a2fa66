#pragma once

#include "core/ListExport.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// A bound statement: its text and its values in order.
struct TBoundSql {
    QString sql;
    QVariantList values;
    bool matchesNothing = false;   // a filter no row can meet (a room that is no number)
};

// A typed room number: whole digits only; anything else names no room.
std::optional<qint64> RoomNumberFilter(const QString &text);

// A read-only list over one bound statement. Rows are fetched as the view
// needs them, so a long list shows at once. Column titles are set from
// outside (the window's language) and survive every new query. An export
// runs the statement again and streams its rows (ListExport::RowSource), so
// a long list is never held whole.
class TRecordQueryModel : public QSqlQueryModel, public ListExport::RowSource {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    // Prepares `sql`, binds `values` in order and shows the rows; raises
    // DbError (the list is then empty).
    void runQuery(const QSqlDatabase &db, const QString &sql, const QVariantList &values);
    // The same for a filter's statement; one that matches nothing lists no row.
    void runQuery(const QSqlDatabase &db, const TBoundSql &bound);
    // Empties the list.
    void clearRows();

    // The column of that name (case ignored), -1 when there is none.
    int column(const QString &name) const;
    // A row's value of a column by name.
    QVariant value(int row, const QString &name) const;

    // Dates are shown as the program writes them, on either engine.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    std::unique_ptr<ListExport::RowCursor> openRows(QString *error) const override;

    // The stored values of one row, read from the list's own rows or from
    // the statement an export streams.
    class TRowValues {
    public:
        // The value of a column of the statement; invalid for -1.
        virtual QVariant value(int column) const = 0;

    protected:
        ~TRowValues() = default;
    };

protected:
    // What the list shows in a column of a row (its DisplayRole). data() and
    // the streamed export both ask it, so a workbook shows what the list
    // shows: dates as the program writes them, on either engine.
    virtual QVariant shownValue(const TRowValues &row, int column) const;
    // Whether shownValue() computes the column rather than show the stored
    // value; a model that overrides shownValue() names its columns here, so
    // an export never writes a stored value where the list shows another.
    virtual bool computesColumn(int column) const
    {
        Q_UNUSED(column);
        return false;
    }

    void queryChange() override;

private:
    class TStreamedRows;

    QStringList FTitles;
    mutable QHash<QString, int> FColumns;   // column() of the current query
    // The statement of the rows shown, for the export to run again; empty
    // when the rows were set otherwise.
    QSqlDatabase FDb;
    QString FSql;
    QVariantList FValues;
};
