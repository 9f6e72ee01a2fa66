#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Exports lists to real .xlsx workbooks (one sheet: a header row, then one
// row per list row). The workbook is written to a temporary file beside the
// target and renamed over it, so a failed export never leaves a half file and
// never destroys the previous one. A target that another program holds open
// (IsFileInUse) is refused.
namespace ListExport {

// Cells: numbers stay numbers; dates and times are written as text in the
// program's formats ("yyyy-MM-dd HH:mm:ss"); an invalid value is an empty cell.
bool WriteXlsx(const QStringList &header, const QList<QVariantList> &rows, const QString &fileName,
               const QString &title, QString *error = nullptr);

// The given columns of every row of the model, in the given order (all rows
// are fetched first); the header is the model's horizontal header text.
bool WriteModelXlsx(QAbstractItemModel *model, const QList<int> &columns, const QString &fileName,
                    const QString &title, QString *error = nullptr);

// fileName with ".xlsx" appended unless it already ends so (case ignored).
QString withXlsxExtension(const QString &fileName);

}
