#pragma once

#include "core/ReportTypes.h"

#include <QPointer>
#include <QString>

class QWidget;
struct TReportData;

// Every printed list and receipt goes through one TPrint: the caller hands it
// the rows and texts, picks the report type and calls Print. The rows are
// copied when they are set, so the caller may free its query or model as soon
// as Print returns, even while a preview that does not block is still open
// (the preview owns its copy and deletes itself when closed).
//
// The printer and the orientation come from [Client Config] PrinterIndex and
// PrintOrientation before every preview and print (see ReportLayout.h): a
// printer index that no longer exists means the default printer, a missing
// orientation the form's own. Without any printer the preview and its PDF
// still work.
class TPrint {
public:
    TPrint();
    ~TPrint();
    TPrint(const TPrint &) = delete;
    TPrint &operator=(const TPrint &) = delete;

    void setRecordset(const TReportRows &rows);
    void setSubRecordset(const TReportRows &rows);
    void setMasterRecordset(const TReportRows &rows);
    // Column lists separated by ";": the detail's index fields and the
    // master's link fields.
    void setIndexFieldNames(const QString &fields);
    void setMasterFields(const QString &fields);
    void setHotelName(const QString &name);
    void setFieldCaption(const TLeaveRoom &texts);
    void setPrintField(const TPrintField &fields);
    void setTitle(const QString &title);
    void setPrintType(TLockPrint type);
    // The window the preview belongs to.
    void setParentWidget(QWidget *parent);

    // Shows the report in the preview as its type does (one that blocks or
    // one that does not); from there it is printed or saved as PDF. False,
    // with the reason in error, when it could not be shown (callers keep the
    // error for reports whose showing may fail).
    bool Print(QString *error = nullptr);

    // Writes the report to a PDF file without asking anything, laid out as
    // the preview would show it.
    bool SaveAsPdf(const QString &path, QString *error = nullptr) const;

private:
    TReportData snapshot() const;

    TReportRows FRecordset, FSubRecordset, FMasterRecordset;
    QString FIndexFieldNames, FMasterFields, FHotelName, FTitle;
    TLeaveRoom FFieldCaption;
    TPrintField FPrintFeild;
    TLockPrint FPrintType = ptOpenDoorRecord;
    QPointer<QWidget> FParent;
};
