/*
 * Collects a report's rows, texts and settings through setters, then snapshots them into a
 * TReportData that is shown in a preview or saved as a PDF. snapshot builds the layout for the
 * print type and copies the row sets. Print opens the kind of preview the layout's output asks
 * for, and SaveAsPdf paints the same data with the stored page setup.
 */
#include "core/dialogs/Print.h"

#include "core/ReportLayout.h"
#include "core/dialogs/ReportPainter.h"
#include "core/dialogs/ReportPreview.h"

#include <QPageLayout>

namespace {

QStringList fieldList(const QString &fields)
{
    // Splits on semicolons, dropping empty parts and surrounding blanks: " Room; Name;;" gives
    // Room and Name.
    QStringList list = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &field : list)
        field = field.trimmed();
    return list;
}

QPageLayout storedPageLayout(const TReportData &data)
{
    // Whether the page is landscape comes from the saved print setup for this layout.
    return ReportPageLayout(data.layout, ReportIsLandscape(ReadPrintSetup(), data.layout));
}

}

TPrint::TPrint() = default;
TPrint::~TPrint() = default;

void TPrint::setRecordset(const TReportRows &rows) { FRecordset = rows; }
void TPrint::setSubRecordset(const TReportRows &rows) { FSubRecordset = rows; }
void TPrint::setMasterRecordset(const TReportRows &rows) { FMasterRecordset = rows; }
void TPrint::setIndexFieldNames(const QString &fields) { FIndexFieldNames = fields; }
void TPrint::setMasterFields(const QString &fields) { FMasterFields = fields; }
void TPrint::setHotelName(const QString &name) { FHotelName = name; }
void TPrint::setFieldCaption(const TLeaveRoom &texts) { FFieldCaption = texts; }
void TPrint::setPrintField(const TPrintField &fields) { FPrintFeild = fields; }
void TPrint::setTitle(const QString &title) { FTitle = title; }
void TPrint::setPrintType(TLockPrint type) { FPrintType = type; }
void TPrint::setParentWidget(QWidget *parent) { FParent = parent; }

TReportData TPrint::snapshot() const
{
    TReportData data;
    data.layout = ReportLayoutFor(FPrintType, {FHotelName, FTitle, FFieldCaption, FPrintFeild});
    data.rows = FRecordset;
    data.master = FMasterRecordset;
    data.detail = FSubRecordset;
    data.masterFields = fieldList(FMasterFields);
    data.indexFields = fieldList(FIndexFieldNames);
    // The print time is taken at each snapshot, so a preview and a PDF made later show different
    // times.
    data.printedAt = QDateTime::currentDateTime();
    return data;
}

bool TPrint::Print(QString *)
{
    const TReportData data = snapshot();
    switch (data.layout.output) {
    case TReportOutput::ModalPreview: {
        TReportPreview preview(data, FParent);
        // A modal preview blocks until it is closed and is destroyed on return.
        preview.exec();
        return true;
    }
    case TReportOutput::Preview: {
        auto *preview = new TReportPreview(data, FParent);
        // The non-modal preview outlives this call and deletes itself when closed.
        preview->setAttribute(Qt::WA_DeleteOnClose);
        preview->show();
        return true;
    }
    }
    // An output kind that has no case here returns false.
    return false;
}

bool TPrint::SaveAsPdf(const QString &path, QString *error) const
{
    const TReportData data = snapshot();
    return SaveReportAsPdf(data, storedPageLayout(data), path, error);
}
