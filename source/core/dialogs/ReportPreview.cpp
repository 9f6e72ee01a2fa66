/*
 * Wraps Qt's print preview for reports and supplies the printer set-up and PDF saving it uses. The
 * preview holds the report in a shared pointer that its paint handler also captures, sets up its
 * printer from the stored set-up, repaints through PaintReport whenever Qt asks, and turns Qt's
 * page-setup action into a printer dialog whose choice is written back to the stored set-up.
 * SaveReportAsPdf writes through a QSaveFile, so a failed paint leaves any earlier file in place.
 */
#include "core/dialogs/ReportPreview.h"

#include "core/Language.h"
#include "core/ReportLayout.h"
#include "core/dialogs/MessageBoxes.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QStyle>
#include <QToolBar>

namespace {

// One of the actions Qt's preview makes, found by its (translated) text.
QAction *previewAction(QPrintPreviewDialog &dialog, const char *text)
{
    // The actions' texts are translated in the QPrintPreviewDialog context, so the English text is
    // translated the same way before comparing; no match gives null, and callers then skip the
    // step.
    const QString name = QCoreApplication::translate("QPrintPreviewDialog", text);
    const QList<QAction *> actions = dialog.findChildren<QAction *>();
    for (QAction *action : actions)
        if (action->text() == name)
            return action;
    return nullptr;
}

}

TReportPreview::TReportPreview(const TReportData &data, QWidget *parent)
    : QPrintPreviewDialog(parent), FData(std::make_shared<const TReportData>(data))
{
    SetUpReportPrinter(*printer(), *FData);
    setWindowTitle(VelText("Print", "PreviewTitle", {FData->layout.title}));
    // Qt's orientation buttons were set before the printer was.
    const bool landscape = printer()->pageLayout().orientation() == QPageLayout::Landscape;
    // Checking the action that matches the printer's orientation brings the buttons in line with
    // it.
    if (QAction *orientation = previewAction(*this, landscape ? "Landscape" : "Portrait"))
        orientation->setChecked(true);

    // The handler keeps its own shared reference to the report, so each repaint has the data for
    // as long as the connection exists; the paint result is not used here.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [data = FData](QPrinter *target) { PaintReport(*data, *target); });

    FSetupAction = previewAction(*this, "Page setup");
    if (FSetupAction) {
        // Qt's own handling of the action is cut off, so triggering it only opens printerSetup's
        // print dialog.
        disconnect(FSetupAction, nullptr, this, nullptr);
        FSetupAction->setObjectName(QStringLiteral("printerSetupAction"));
        FSetupAction->setText(VelText("Print", "Setup"));
        FSetupAction->setEnabled(true);
        connect(FSetupAction, &QAction::triggered, this, &TReportPreview::printerSetup);
    }

    FSavePdfAction = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), VelText("Print", "SavePdf"), this);
    FSavePdfAction->setObjectName(QStringLiteral("savePdfAction"));
    // The PDF action goes on the first tool bar found; without a tool bar it exists but has no
    // button.
    if (auto *toolBar = findChild<QToolBar *>())
        toolBar->addAction(FSavePdfAction);
    connect(FSavePdfAction, &QAction::triggered, this, &TReportPreview::savePdf);
}

void TReportPreview::printerSetup()
{
    QPrintDialog dialog(printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        applyPrinterSetup();
}

void TReportPreview::applyPrinterSetup()
{
    // The orientation the stored set-up gave before writing is compared with the one just chosen.
    // A failed write only shows its error; a changed orientation closes the preview with reject(),
    // since its pages were laid out for the old one.
    const bool before = ReportIsLandscape(ReadPrintSetup(), FData->layout);
    const bool landscape = printer()->pageLayout().orientation() == QPageLayout::Landscape;
    // A printer the system does not list (printing to a file) is stored as the default one.
    const int printerIndex = int(QPrinterInfo::availablePrinterNames().indexOf(printer()->printerName()));
    QString error;
    if (!WritePrintSetup(landscape, printerIndex, &error)) {
        InformBox(this, VelText("Print", "SetupNotSaved", {error}), NoticeError);
        return;
    }
    if (landscape != before) {
        InformBox(this, VelText("Print", "OrientationChanged"), NoticeInformation,
                  VelText("Print", "OrientationChangedCaption"));
        reject();
    }
}

void TReportPreview::savePdf()
{
    // The title is offered as the file name; cancelling gives an empty path and nothing happens. A
    // name without a suffix gets ".pdf" ("March" becomes "March.pdf"), while any other suffix is
    // kept. The PDF uses the preview printer's current page layout, so a set-up changed in the
    // preview carries over.
    QString path = QFileDialog::getSaveFileName(this, VelText("Print", "SavePdf"), FData->layout.title,
                                                VelText("Print", "PdfFilter"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    if (!SaveReportAsPdf(*FData, printer()->pageLayout(), path, &error))
        InformBox(this, error, NoticeError);
}

void SetUpReportPrinter(QPrinter &printer, const TReportData &data)
{
    const TPrintSetup setup = ReadPrintSetup();
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // Any stored index outside the list of printers, -1 included, means the system default; with
    // no default either, the printer keeps the name it had.
    const QString name = setup.printerIndex >= 0 && setup.printerIndex < printers.size()
                             ? printers.at(setup.printerIndex)
                             : QPrinterInfo::defaultPrinterName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setDocName(data.layout.title);
    printer.setPageLayout(ReportPageLayout(data.layout, ReportIsLandscape(setup, data.layout)));
}

bool SaveReportAsPdf(const TReportData &data, const QPageLayout &pageLayout, const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = VelText("Print", "PdfNotSaved", {QDir::toNativeSeparators(path), reason});
        return false;
    };
    // QSaveFile writes aside and replaces the target only on commit; cancelWriting drops the
    // partial output when painting fails. The inner scope destroys the writer before commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setTitle(data.layout.title);
        writer.setPageLayout(pageLayout);
        QString reason;
        if (!PaintReport(data, writer, &reason)) {
            file.cancelWriting();
            return fail(reason);
        }
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
