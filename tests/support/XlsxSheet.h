#pragma once

// Reading back the .xlsx workbooks the program writes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The cells of the first sheet, row by row ("" for a missing cell), read the
// way a spreadsheet program reads them (through unzip).
QList<QStringList> readSheet(const QString &file);

// The first sheet as the workbook stores it: the sheet's XML followed by the
// shared strings, for comparing two workbooks cell for cell, cell types
// (number or text) included.
QByteArray storedSheet(const QString &file);
