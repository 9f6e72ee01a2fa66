#pragma once

#include <QList>
#include <QString>

class QAbstractItemView;

// Exports of the lists on screen to .xlsx workbooks (see ListExport.h): the
// header row and one row per list row, with exactly the columns the operator
// sees, in the order shown (hidden columns are left out of header and rows
// alike).

// The view's visible columns in their on-screen order.
QList<int> VisibleColumns(QAbstractItemView *view);

// Writes the view's list to fileName without asking anything; false with the
// reason on failure. caption becomes the workbook's title.
bool ExportViewToXlsx(QAbstractItemView *view, const QString &fileName, const QString &caption = QString(),
                      QString *error = nullptr);

// Writes the list to fileName; a failure is shown with its reason (after
// "EXCEL ERROR", for a grid "EXCEL ERROR ") and returns false. With visible,
// the workbook is then opened in the desktop's spreadsheet program.
bool ListViewToExcel(QAbstractItemView *ListView, const QString &Caption, const QString &FileName, bool Visible);
bool DBGridToExcel(QAbstractItemView *Grid, const QString &Caption, const QString &FileName, bool Visible);

// Asks for a file name (.xlsx), asks before replacing a file (language text
// 160), refuses a file another program holds open (162), exports, and reports
// the end (165). Does nothing for an empty list.
void ExportGridToExcelFile(QAbstractItemView *Grid);
// The same for the lists whose export is ListViewToExcel's (the main
// window's event list, the collected door records, the IP results).
void ExportListToExcelFile(QAbstractItemView *List);
