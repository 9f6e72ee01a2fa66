/*
 * Reads the first sheet of an .xlsx workbook by piping its XML entries through the unzip tool and
 * parsing them with QXmlStreamReader. Shared strings are collected first, so string cells in the
 * sheet can be resolved by index. Cells are placed by their reference into a grid grown on demand.
 */
#include "support/XlsxSheet.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace {

QByteArray unzipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    // -p writes the entry to standard output instead of to a file.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    // A timeout, a missing entry or any unzip failure gives empty data, which the XML reader
    // finishes at once.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

}

QList<QStringList> readSheet(const QString &file)
{
    QStringList shared;
    QXmlStreamReader strings(unzipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("t"))
            shared.append(strings.readElementText());

    QList<QStringList> rows;
    QXmlStreamReader sheet(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString reference, type;
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (sheet.name() == QLatin1String("c")) {
            // The reference and type of the latest c element apply to the v element that follows
            // it.
            reference = sheet.attributes().value(QLatin1String("r")).toString();
            type = sheet.attributes().value(QLatin1String("t")).toString();
        } else if (sheet.name() == QLatin1String("v")) {
            const QString value = sheet.readElementText();
            int column = 0, i = 0;
            for (; i < reference.size() && reference.at(i).isLetter(); ++i)
                column = column * 26 + (reference.at(i).unicode() - 'A' + 1);
            const int row = reference.mid(i).toInt();
            // Rows and cells are padded with empty entries up to the reference, so gaps read as
            // "".
            while (rows.size() < row)
                rows.append(QStringList());
            QStringList &cells = rows[row - 1];
            while (cells.size() < column)
                cells.append(QString());
            // An index outside the shared strings gives "".
            cells[column - 1] = type == QLatin1String("s") ? shared.value(value.toInt()) : value;
        }
    }
    return rows;
}

QByteArray storedSheet(const QString &file)
{
    // A newline separates the two entries so their boundary stays visible in a comparison.
    return unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")) + '\n'
           + unzipEntry(file, QStringLiteral("xl/sharedStrings.xml"));
}
