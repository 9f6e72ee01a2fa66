#pragma once

#include "core/dialogs/ReportPainter.h"

#include <QPrintPreviewDialog>

#include <memory>

class QAction;
class QPageLayout;
class QPrinter;

// The print preview of a report. It keeps its own copy of the report and its
// own printer, so it may outlive whoever opened it. Beside Qt's preview
// actions it saves the report as PDF; its printer set-up stores the chosen
// printer and orientation as the settings of every later report, and when
// the orientation changed it closes, asking for a new preview.
class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // The preview's printer is set up for the report (SetUpReportPrinter).
    explicit TReportPreview(const TReportData &data, QWidget *parent = nullptr);

    const TReportData &report() const { return *FData; }
    QAction *setupAction() const { return FSetupAction; }
    QAction *savePdfAction() const { return FSavePdfAction; }

    // After the print dialog of the set-up was confirmed on the preview's
    // printer: stores its printer and orientation; closes the preview with
    // the notice when the orientation changed.
    void applyPrinterSetup();

private:
    void printerSetup();
    void savePdf();

    std::shared_ptr<const TReportData> FData;
    QAction *FSetupAction = nullptr;
    QAction *FSavePdfAction = nullptr;
};

// Points the printer at the stored printer (the default one when the stored
// index names none) and sets the report's paper and orientation.
void SetUpReportPrinter(QPrinter &printer, const TReportData &data);

// Writes a report to a PDF file on the given paper (the file is replaced only
// when the report is complete).
bool SaveReportAsPdf(const TReportData &data, const QPageLayout &pageLayout, const QString &path,
                     QString *error = nullptr);
