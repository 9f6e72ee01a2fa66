#include "core/ListExport.h"

#include "core/Language.h"
#include "core/SharedProcs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ListExport {

namespace {
// Limits of the file format.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxCellChars = 32767;

QString text(const char *key, const QVariantList &args = {}) { return VelText("ListExport", key, args); }

QString cellText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return value.toString().left(kMaxCellChars);
    }
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

QString xlsxError(lxw_error code) { return QString::fromUtf8(lxw_strerror(code)); }

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// A cell's text as the C string the workbook copies, made in one buffer kept
// for the whole sheet rather than in an allocation of its own per cell.
class Utf8Cells {
public:
    const char *operator()(QStringView text)
    {
        const auto needed = static_cast<size_t>(FEncoder.requiredSpace(text.size())) + 1;
        if (FBytes.size() < needed)
            FBytes.resize(needed);
        *FEncoder.appendToBuffer(FBytes.data(), text) = '\0';
        return FBytes.data();
    }
    // A text that is UTF-8 already, ended as C wants it.
    const char *operator()(QByteArrayView text)
    {
        const auto needed = static_cast<size_t>(text.size()) + 1;
        if (FBytes.size() < needed)
            FBytes.resize(needed);
        std::copy(text.begin(), text.end(), FBytes.begin());
        FBytes[needed - 1] = '\0';
        return FBytes.data();
    }

private:
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<char> FBytes;
};

// Rows for writeWorkbook: next() moves to the following row (false at the
// end or on failure, error() then set), cell(c) gives the header's c-th cell.
// A template over them, not a callback per cell: the cell is the hot path.
template <typename Rows>
bool writeWorkbook(const QString &path, const QString &title, const QStringList &header, Rows &rows, QString *error)
{
    const QByteArray pathBytes = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new(pathBytes.constData());
    if (!workbook)
        return fail(error, text("NoWorkbook"));
    const QByteArray titleBytes = title.toUtf8();
    lxw_doc_properties properties = {};
    properties.title = const_cast<char *>(titleBytes.constData());
    if (!title.isEmpty())
        workbook_set_properties(workbook, &properties);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);

    lxw_error status = LXW_NO_ERROR;
    QString reason;
    Utf8Cells utf8;
    const int columns = static_cast<int>(header.size());
    for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c)
        status = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                        utf8(QStringView(header.at(c)).left(kMaxCellChars)), nullptr);
    for (int r = 1; status == LXW_NO_ERROR && rows.next(); ++r) {
        // A streamed list learns its length only here.
        if (r >= kMaxRows) {
            reason = text("TooLarge");
            break;
        }
        const auto row = static_cast<lxw_row_t>(r);
        for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            // A longer text than a cell holds is cut as a string, in cell().
            if (RowCursor::StoredCell stored;
                rows.storedCell(c, stored) && !(stored.kind == stored.Text && stored.text.size() > kMaxCellChars)) {
                if (stored.kind == stored.Number)
                    status = worksheet_write_number(sheet, row, column, stored.number, nullptr);
                else if (stored.kind == stored.Text && !stored.text.isEmpty())
                    status = worksheet_write_string(sheet, row, column, utf8(stored.text), nullptr);
                continue;
            }
            const QVariant value = rows.cell(c);
            if (!value.isValid() || value.isNull())
                continue;
            if (isNumber(value))
                status = worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
            else if (const QString text = cellText(value); !text.isEmpty())
                status = worksheet_write_string(sheet, row, column, utf8(text), nullptr);
        }
    }
    if (reason.isEmpty() && status == LXW_NO_ERROR)
        reason = rows.error();
    if (status != LXW_NO_ERROR)
        reason = xlsxError(status);
    if (!reason.isEmpty()) {
        // A workbook that failed is not written out at all.
        lxw_workbook_free(workbook);
        return fail(error, reason);
    }
    const lxw_error closeStatus = workbook_close(workbook);   // frees the workbook in every case
    if (closeStatus != LXW_NO_ERROR)
        return fail(error, xlsxError(closeStatus));
    return true;
}

// What can be refused before a row is read (a streamed list's rows are
// counted as they come: rowCount 0).
bool checkTarget(const QStringList &header, int rowCount, const QString &fileName, QString *error)
{
    if (fileName.isEmpty())
        return fail(error, text("NoFileName"));
    if (header.size() > kMaxColumns || rowCount + 1 > kMaxRows)
        return fail(error, text("TooLarge"));
    if (IsFileInUse(fileName))
        return fail(error, text("InUse", {QDir::toNativeSeparators(fileName)}));
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        return fail(error, text("NoFolder", {QDir::toNativeSeparators(target.absolutePath())}));
    return true;
}

// Writes a checked target.
template <typename Rows>
bool writeTarget(const QStringList &header, Rows &rows, const QString &fileName, const QString &title, QString *error)
{
    const QFileInfo target(fileName);
    // A name of our own beside the target, so the rename stays on one file system.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                             + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target.absolutePath()),
                                                        temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    // The workbook creates the file itself, with the usual permissions.
    temporary.remove();

    if (!writeWorkbook(temporaryPath, title, header, rows, error)) {
        QFile::remove(temporaryPath);
        return false;
    }
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(temporaryPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), code);
    if (code) {
        QFile::remove(temporaryPath);
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName),
                                                        QString::fromStdString(code.message())));
    }
    return true;
}

// Rows given whole; a row shorter than the header gets empty cells.
class ListRows {
public:
    explicit ListRows(const QList<QVariantList> &rows) : FRows(rows) {}
    bool next() { return ++FRow < FRows.size(); }
    QVariant cell(int c) const
    {
        const QVariantList &row = FRows.at(FRow);
        return c < row.size() ? row.at(c) : QVariant();
    }
    QString error() const { return {}; }
    bool storedCell(int, RowCursor::StoredCell &) const { return false; }

private:
    const QList<QVariantList> &FRows;
    qsizetype FRow = -1;
};

// The rows the model holds (all fetched beforehand).
class ModelRows {
public:
    ModelRows(QAbstractItemModel *model, const QList<int> &columns) : FModel(model), FColumns(columns) {}
    bool next() { return ++FRow < FModel->rowCount(); }
    QVariant cell(int c) const { return FModel->data(FModel->index(FRow, FColumns.at(c)), Qt::DisplayRole); }
    QString error() const { return {}; }
    bool storedCell(int, RowCursor::StoredCell &) const { return false; }

private:
    QAbstractItemModel *FModel;
    const QList<int> &FColumns;
    int FRow = -1;
};

// The rows of a RowSource, read as they come.
class StreamedRows {
public:
    StreamedRows(RowCursor &cursor, const QList<int> &columns) : FCursor(cursor), FColumns(columns) {}
    bool next() { return FCursor.next(); }
    QVariant cell(int c) { return FCursor.cell(FColumns.at(c)); }
    QString error() const { return FCursor.error(); }
    bool storedCell(int c, RowCursor::StoredCell &cell) { return FCursor.storedCell(FColumns.at(c), cell); }

private:
    RowCursor &FCursor;
    const QList<int> &FColumns;
};
}

bool WriteXlsx(const QStringList &header, const QList<QVariantList> &rows, const QString &fileName,
               const QString &title, QString *error)
{
    if (!checkTarget(header, static_cast<int>(qMin<qsizetype>(rows.size(), kMaxRows)), fileName, error))
        return false;
    ListRows listRows(rows);
    return writeTarget(header, listRows, fileName, title, error);
}

bool WriteModelXlsx(QAbstractItemModel *model, const QList<int> &columns, const QString &fileName, const QString &title,
                    QString *error)
{
    if (!model)
        return fail(error, text("NoList"));
    QStringList header;
    for (int column : columns)
        header.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    if (const auto *source = dynamic_cast<const RowSource *>(model)) {
        if (!checkTarget(header, 0, fileName, error))
            return false;
        QString reason;
        if (std::unique_ptr<RowCursor> cursor = source->openRows(&reason)) {
            StreamedRows rows(*cursor, columns);
            return writeTarget(header, rows, fileName, title, error);
        }
        if (!reason.isEmpty())
            return fail(error, reason);
    }
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    if (!checkTarget(header, model->rowCount(), fileName, error))
        return false;
    ModelRows rows(model, columns);
    return writeTarget(header, rows, fileName, title, error);
}

QString withXlsxExtension(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return fileName;
    return fileName + QStringLiteral(".xlsx");
}

}
