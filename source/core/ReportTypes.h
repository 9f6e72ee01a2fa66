#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QAbstractItemModel;
class QSqlQuery;
class SqlRowReader;
struct pg_result;

// What the printed reports are made of: the report types, the texts of the
// check-out receipt, the caller's column captions and the rows of a list.
// Plain values, so a report (and a preview left open) owns its own copy.

enum TLockPrint {
    ptOpenDoorRecord,
    ptMakeCard,
    ptGuestInRecord,
    ptNetworkLockOpenDoorRecord,
    ptHolderTop,
    ptCheckOut,
    ptSmallCheckOut,
    ptSwitchRecord
};

// The check-out receipt: captions, then the values they label.
struct TLeaveRoom {
    QString Title, Holder, Room, RoomName, CheckIn, CheckOut, PrintDate, Operator;
    QString Holder_value, Room_value, RoomName_value, CheckIn_value, CheckOut_value, PrintDate_value, Operator_value;
};

// Column captions a caller supplies (the power-switch log uses the first five).
struct TPrintField {
    QString Field1, Field2, Field3, Field4, Field5, Field6, Field7, Field8, Field9, Field10;
    QString Field11, Field12, Field13, Field14, Field15, Field16, Field17, Field18, Field19, Field20;

    // Field1 for 1 ... Field20 for 20; empty outside.
    QString field(int number) const;
};

// A copy of a record set: the column names and the values of every row.
// Column names match without regard to case, as the database's do.
class TReportRows {
public:
    TReportRows() = default;
    TReportRows(const QStringList &fields, const QList<QVariantList> &rows);

    // Every row of the query from its current position on (a forward-only
    // query is read once); column names from its record.
    static TReportRows fromQuery(QSqlQuery &query);
    // Every row the reader has still to give; column names as the query's
    // record would give them.
    static TReportRows fromReader(SqlRowReader &reader);
    // Every row of the model (fetched in full first). A SQL model gives its
    // record's column names, any other model its horizontal header texts.
    static TReportRows fromModel(QAbstractItemModel &model);

    const QStringList &fields() const { return FFields; }
    int rowCount() const { return FRowCount; }
    bool isEmpty() const { return FRowCount == 0; }
    // -1 when the rows have no such column.
    int column(const QString &field) const;
    // The value of a column by name; invalid when the column or row is missing.
    QVariant value(int row, const QString &field) const;
    // The value as printed: dates as "yyyy-MM-dd HH:mm:ss", empty for NULL.
    QString text(int row, const QString &field) const;
    // Orders the rows by a whole-number column, keeping the order of rows
    // with the same number.
    void stableSortByNumber(const QString &field);

private:
    // Appends a row's values (missing ones empty, extra ones dropped).
    void appendRow(const QVariantList &row);

    QStringList FFields;
    int FRowCount = 0;
    // The rows are kept in one of three ways.
    // Given as values: row after row, FFields.size() values each, in one
    // block for a list of tens of thousands of rows rather than one per row.
    QVariantList FValues;
    // Read with SQLite's own interface: every row's cells one after the
    // other in FCells, as the database gave them (see ReportTypes.cpp),
    // FRowAt[i] where row i starts; a value that is no number or text is
    // kept in FOthers. Such a list costs no value of its own per cell
    // (QVariant's 32 bytes each cost more than the text), and its rows are
    // put in order by moving their starts only. A plain vector: its appends,
    // a dozen a row, cost a fraction of QByteArray's.
    std::vector<char> FCells;
    std::vector<qsizetype> FRowAt;
    QVariantList FOthers;
    QVariant cellAt(qsizetype row, int column) const;
    // Read with libpq: libpq's own result (never changed, so copies share
    // it), without a copy of every value. FOrder is the order
    // stableSortByNumber() gave them (row i is the result's row FOrder[i]);
    // empty while they stand as read.
    std::shared_ptr<const pg_result> FResult;
    std::vector<int> FOrder;
};

// A value as the reports print it.
QString ReportText(const QVariant &value);
