/*
 * Writes a table or tree view's list to an .xlsx workbook through ListExport, and drives the
 * interactive export from choosing the file to reporting the end. VisibleColumns turns the view's
 * header into the logical columns shown, in on-screen order, and ExportViewToXlsx passes them with
 * the model to ListExport::WriteModelXlsx. ListViewToExcel and DBGridToExcel differ only in the
 * language key of their failure text, and exportToChosenFile takes one of them as a function
 * pointer.
 */
#include "core/dialogs/ListViewExport.h"

#include "core/Language.h"
#include "core/ListExport.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"
#include "core/dialogs/MessageBoxes.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

namespace {
QHeaderView *columnHeader(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

bool hasRows(QAbstractItemView *view)
{
    QAbstractItemModel *model = view ? view->model() : nullptr;
    // A model whose rows are still to be fetched counts as having rows even while rowCount is 0.
    return model && (model->rowCount() > 0 || model->canFetchMore(QModelIndex()));
}

// errorKey: the list's and the grid's failure texts differ ("EXCEL ERROR",
// "EXCEL ERROR " with a blank).
bool exportAndReport(QAbstractItemView *view, const QString &caption, const QString &fileName, bool visible,
                     const char *errorKey)
{
    QString error;
    if (!ExportViewToXlsx(view, fileName, caption, &error)) {
        // The failure text is the language entry, a newline, then the reason the export gave.
        InformBox(view ? view->window() : nullptr, VelText("ListExport", errorKey) + u'\n' + error);
        return false;
    }
    if (visible)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    return true;
}
}

QList<int> VisibleColumns(QAbstractItemView *view)
{
    QList<int> columns;
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model)
        return columns;
    QHeaderView *header = columnHeader(view);
    // A view without a column header exports every model column in model order.
    if (!header) {
        for (int c = 0; c < model->columnCount(); ++c)
            columns.append(c);
        return columns;
    }
    // Walks the visual positions and maps each to its logical column: with column 2 dragged first
    // and column 1 hidden, the result is 2, 0.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

bool ExportViewToXlsx(QAbstractItemView *view, const QString &fileName, const QString &caption, QString *error)
{
    if (!view || !view->model()) {
        if (error)
            *error = VelText("ListExport", "NoList");
        return false;
    }
    return ListExport::WriteModelXlsx(view->model(), VisibleColumns(view), fileName, caption, error);
}

bool ListViewToExcel(QAbstractItemView *ListView, const QString &Caption, const QString &FileName, bool Visible)
{
    return exportAndReport(ListView, Caption, FileName, Visible, "ExcelError");
}

bool DBGridToExcel(QAbstractItemView *Grid, const QString &Caption, const QString &FileName, bool Visible)
{
    return exportAndReport(Grid, Caption, FileName, Visible, "GridExcelError");
}

namespace {
// Asks for the file and exports through `exporter` (ListViewToExcel or
// DBGridToExcel, whose failure texts differ).
void exportToChosenFile(QAbstractItemView *view,
                        bool (*exporter)(QAbstractItemView *, const QString &, const QString &, bool))
{
    if (!hasRows(view))
        return;
    QWidget *owner = view->window();
    // The dialog's own overwrite question is turned off because the name may still change below;
    // the question is asked once, on the final name.
    QString fileName = QFileDialog::getSaveFileName(owner, QString(), QString(), VelText("ListExport", "FileFilter"),
                                                    nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty())
        return;
    fileName = ListExport::withXlsxExtension(fileName);
    if (QFileInfo::exists(fileName)) {
        if (!AskBox(owner, VelLang.GetValue(TextFileExistsReplace), NoticeQuestion | NoticeYesNo))
            return;
        // Checked only after the operator agrees to replace the file, since a file that does not
        // exist cannot be held open.
        if (IsFileInUse(fileName)) {
            InformBox(owner, VelLang.GetValue(TextFileInUse), NoticeError);
            return;
        }
    }
    // No caption and no opening afterwards; a failure has already been shown by the exporter, so
    // only success is reported here.
    if (exporter(view, QString(), fileName, false))
        InformBox(owner, VelLang.GetValue(TextExportDone), NoticeInformation);
}
}

void ExportGridToExcelFile(QAbstractItemView *Grid) { exportToChosenFile(Grid, DBGridToExcel); }

void ExportListToExcelFile(QAbstractItemView *List) { exportToChosenFile(List, ListViewToExcel); }
