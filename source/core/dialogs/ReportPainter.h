#pragma once

#include "core/ReportLayout.h"
#include "core/ReportTypes.h"

#include <QDateTime>
#include <QPageLayout>
#include <QStringList>

class QPagedPaintDevice;

// Everything one report prints, by value: a preview that stays open keeps
// its own copy however long the caller's data lives.
struct TReportData {
    TReportLayout layout;
    TReportRows rows;             // the list
    TReportRows master, detail;   // master/detail reports
    QStringList masterFields;     // master columns that link ...
    QStringList indexFields;      // ... to these detail columns
    QDateTime printedAt;          // on every page
};

// The paper of the form in the given orientation (A4 unless the form names
// another size).
QPageLayout ReportPageLayout(const TReportLayout &layout, bool landscape);

// Draws the report on a device whose page layout is set; false with the
// reason when the device cannot be painted on.
bool PaintReport(const TReportData &data, QPagedPaintDevice &device, QString *error = nullptr);

// The number of pages the report takes on the device.
int ReportPageCount(const TReportData &data, QPagedPaintDevice &device);
