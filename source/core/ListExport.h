#pragma once

#include <QAbstractItemModel>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Exports lists to real .xlsx workbooks (one sheet: a header row, then one
// row per list row). The workbook is written to a temporary file beside the
// target and renamed over it, so a failed export never leaves a half file and
// never destroys the previous one. A target that another program holds open
// (IsFileInUse) is refused.
namespace ListExport {

// One pass over a list's rows, first to last, read as they come.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // Moves to the next row: false after the last one, and when reading
    // failed (error() then says why).
    virtual bool next() = 0;
    // The current row's cell in a column of the list's model, exactly as the
    // list shows it (its DisplayRole).
    virtual QVariant cell(int column) = 0;
    virtual QString error() const = 0;

    // The current row's cell as the database holds it, where the list shows
    // that value as it is and the rows come from the engine's own
    // interface: an export then writes it with no copy of its own. The text
    // is UTF-8, valid until next().
    struct StoredCell {
        enum Kind { Empty, Number, Text };
        Kind kind = Empty;
        double number = 0;
        QByteArrayView text;
    };
    // False when the cell must be asked through cell().
    virtual bool storedCell(int column, StoredCell &cell)
    {
        Q_UNUSED(column);
        Q_UNUSED(cell);
        return false;
    }
};

// Offered by a list model whose rows come from one statement: an export
// reads the rows from the database one at a time instead of having the
// model fetch and hold them all.
class RowSource {
public:
    virtual ~RowSource() = default;
    // A new pass over the rows the list holds. Null with an empty error when
    // this list has nothing to stream (the model's own rows are exported);
    // null with the reason when the rows cannot be read.
    virtual std::unique_ptr<RowCursor> openRows(QString *error) const = 0;
};

// Cells: numbers stay numbers; dates and times are written as text in the
// program's formats ("yyyy-MM-dd HH:mm:ss"); an invalid value is an empty cell.
bool WriteXlsx(const QStringList &header, const QList<QVariantList> &rows, const QString &fileName,
               const QString &title, QString *error = nullptr);

// The given columns of every row of the model, in the given order; the
// header is the model's horizontal header text. A model that is a RowSource
// is streamed; any other has all its rows fetched first.
bool WriteModelXlsx(QAbstractItemModel *model, const QList<int> &columns, const QString &fileName, const QString &title,
                    QString *error = nullptr);

// fileName with ".xlsx" appended unless it already ends so (case ignored).
QString withXlsxExtension(const QString &fileName);

}
