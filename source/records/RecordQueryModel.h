#pragma once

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
// outside (the window's language) and survive every new query.
class TRecordQueryModel : public QSqlQueryModel {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    // Prepares `sql`, binds `values` in order and shows the rows; raises
    // LookupSupport::DbError (the list is then empty).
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

protected:
    void queryChange() override;

private:
    QStringList FTitles;
    mutable QHash<QString, int> FColumns;   // column() of the current query
};
