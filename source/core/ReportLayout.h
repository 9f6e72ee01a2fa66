#pragma once

#include "core/ReportTypes.h"

#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>

#include <optional>

// The report form of each report type: its title, columns and captions,
// paper and how it is shown. The painting itself is in core/dialogs.

enum class TReportOutput {
    ModalPreview,   // a preview the caller waits for
    Preview         // a preview that stays open while the caller goes on
};

struct TReportColumn {
    QString field;   // column of the rows
    QString caption;
};

struct TReportLayout {
    enum Kind { List, MasterDetail, Receipt } kind = List;
    QString title;
    QString hotelName;              // header line; empty: none
    QList<TReportColumn> columns;   // List: the columns; MasterDetail: the detail columns
    // MasterDetail: the master band's captioned values (holder, passport).
    QList<TReportColumn> masterColumns;
    // Receipt: caption and value lines.
    QList<QPair<QString, QString>> lines;
    bool landscape = false;   // the form's own orientation
    QSizeF pageSizeMm;        // empty: A4
    qreal marginMm = 10;
    TReportOutput output = TReportOutput::ModalPreview;
};

// What the caller gave a report besides its rows.
struct TReportTexts {
    QString hotelName;
    QString title;
    TLeaveRoom fieldCaption;
    TPrintField printField;
};

// The form of a report type with its captions filled from the language
// object (or from the caller's texts, for the receipts and the switch log).
TReportLayout ReportLayoutFor(TLockPrint type, const TReportTexts &texts);

// The printer settings of [Client Config] in Tessaryn.ini.
struct TPrintSetup {
    std::optional<int> orientation;   // PrintOrientation: 0 portrait, 1 landscape; unset when missing
    int printerIndex = -1;            // PrinterIndex: -1 the default printer
};

TPrintSetup ReadPrintSetup();
bool WritePrintSetup(bool landscape, int printerIndex, QString *error = nullptr);

// The orientation a report is laid out in: the stored one, or the form's own
// when none is stored.
bool ReportIsLandscape(const TPrintSetup &setup, const TReportLayout &layout);
