#pragma once

// Reading back the .xlsx workbooks the program writes.

#include <QList>
#include <QString>
#include <QStringList>

// The cells of the first sheet, row by row ("" for a missing cell), read the
// way a spreadsheet program reads them (through unzip).
QList<QStringList> readSheet(const QString &file);
