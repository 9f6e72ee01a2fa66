#include "core/ListExport.h"

#include "core/Language.h"
#include "core/SharedProcs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace ListExport {

namespace {
// Limits of the file format.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxCellChars = 32767;

using CellFn = std::function<QVariant(int row, int column)>;

QString text(const char *key, const QVariantList &args = {}) { return VelText("ListExport", key, args); }

QString cellText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString().left(kMaxCellChars);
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
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString xlsxError(lxw_error code) { return QString::fromUtf8(lxw_strerror(code)); }

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool writeWorkbook(const QString &path, const QString &title, const QStringList &header, int rowCount,
                   const CellFn &cell, QString *error)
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
    for (int c = 0; c < header.size() && status == LXW_NO_ERROR; ++c)
        status = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header.at(c).left(kMaxCellChars).toUtf8().constData(),
                                        nullptr);
    for (int r = 0; r < rowCount && status == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < header.size() && status == LXW_NO_ERROR; ++c) {
            const QVariant value = cell(r, c);
            const auto row = static_cast<lxw_row_t>(r + 1);
            const auto column = static_cast<lxw_col_t>(c);
            if (!value.isValid() || value.isNull())
                continue;
            if (isNumber(value))
                status = worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
            else if (const QString text = cellText(value); !text.isEmpty())
                status = worksheet_write_string(sheet, row, column, text.toUtf8().constData(), nullptr);
        }
    }
    const lxw_error closeStatus = workbook_close(workbook);  // frees the workbook in every case
    if (status != LXW_NO_ERROR)
        return fail(error, xlsxError(status));
    if (closeStatus != LXW_NO_ERROR)
        return fail(error, xlsxError(closeStatus));
    return true;
}

bool exportTable(const QStringList &header, int rowCount, const CellFn &cell, const QString &fileName,
                 const QString &title, QString *error)
{
    if (fileName.isEmpty())
        return fail(error, text("NoFileName"));
    if (header.size() > kMaxColumns || rowCount + 1 > kMaxRows)
        return fail(error, text("TooLarge"));
    const QFileInfo target(fileName);
    if (IsFileInUse(fileName))
        return fail(error, text("InUse", {QDir::toNativeSeparators(fileName)}));
    if (!target.absoluteDir().exists())
        return fail(error, text("NoFolder", {QDir::toNativeSeparators(target.absolutePath())}));

    // A name of our own beside the target, so the rename stays on one file system.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target.absolutePath()), temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    // The workbook creates the file itself, with the usual permissions.
    temporary.remove();

    if (!writeWorkbook(temporaryPath, title, header, rowCount, cell, error)) {
        QFile::remove(temporaryPath);
        return false;
    }
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(temporaryPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), code);
    if (code) {
        QFile::remove(temporaryPath);
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), QString::fromStdString(code.message())));
    }
    return true;
}
}

bool WriteXlsx(const QStringList &header, const QList<QVariantList> &rows, const QString &fileName, const QString &title,
               QString *error)
{
    // A row shorter than the header gets empty cells.
    const CellFn cell = [&rows](int r, int c) {
        const QVariantList &row = rows.at(r);
        return c < row.size() ? row.at(c) : QVariant();
    };
    return exportTable(header, static_cast<int>(rows.size()), cell, fileName, title, error);
}

bool WriteModelXlsx(QAbstractItemModel *model, const QList<int> &columns, const QString &fileName, const QString &title,
                    QString *error)
{
    if (!model)
        return fail(error, text("NoList"));
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QStringList header;
    for (int column : columns)
        header.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    const CellFn cell = [model, &columns](int r, int c) {
        return model->data(model->index(r, columns.at(c)), Qt::DisplayRole);
    };
    return exportTable(header, model->rowCount(), cell, fileName, title, error);
}

QString withXlsxExtension(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return fileName;
    return fileName + QStringLiteral(".xlsx");
}

}
