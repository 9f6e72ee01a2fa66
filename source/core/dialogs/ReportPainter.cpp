/*
 * Lays out and draws a report on any paged device, either as a one-page receipt of label and value
 * lines or as a list that runs over pages. For a list, linesOf flattens the rows (or master bands,
 * each followed by its linked detail rows) into Line entries, columnWidths sizes the columns from
 * all of them, and planList fixes how many lines fit on a page. ReportPageCount and PaintReport
 * both build that same plan from a Page, so the count matches what is painted on the same device.
 * Page holds the fonts and line height for one device and draws each page's head and foot.
 */
#include "core/dialogs/ReportPainter.h"

#include "core/Language.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// One printed line of a list: a row of the list, or a master/detail band.
struct Line {
    // kind decides which table row indexes: a DetailRow reads detail, a Row reads rows (see
    // rowsOf), and a MasterBand takes its text from master through its master index.
    enum Kind { Row, MasterBand, DetailRow } kind = Row;
    int row = 0;      // row of rows, master or detail
    int master = 0;   // DetailRow, MasterBand: the master row
};

// Measures in device pixels, fonts and the page's parts for one device.
class Page {
public:
    // A valid form size narrower than 150 mm gets smaller fonts: title 11 pt instead of 15, hotel
    // 8 instead of 10, body 8 instead of 9. The line height is the body font's height on this
    // device plus 30 % in integer arithmetic, so a 40-pixel font gives 52.
    Page(const TReportData &data, QPagedPaintDevice &device) : FData(data), FDevice(device)
    {
        const bool small = data.layout.pageSizeMm.isValid() && data.layout.pageSizeMm.width() < 150;
        FTitleFont.setPointSizeF(small ? 11 : 15);
        FTitleFont.setBold(true);
        FHotelFont.setPointSizeF(small ? 8 : 10);
        FBodyFont.setPointSizeF(small ? 8 : 9);
        FCaptionFont = FBodyFont;
        FCaptionFont.setBold(true);
        FLineHeight = QFontMetrics(FBodyFont, &device).height() * 13 / 10;
    }

    int width() const { return FDevice.width(); }
    int height() const { return FDevice.height(); }
    // Converts millimetres to device pixels with the vertical logical DPI, rounded to the nearest
    // pixel: at 300 dpi, 3 mm is 3 * 300 / 25.4 = 35.43, so 35 pixels.
    int mm(qreal millimetres) const { return int(std::lround(millimetres * FDevice.logicalDpiY() / 25.4)); }
    QFontMetrics metrics(const QFont &font) const { return QFontMetrics(font, &FDevice); }

    // The head of every page: hotel name, title; returns its height.
    int paintHead(QPainter &painter) const
    {
        int y = 0;
        if (!FData.layout.hotelName.isEmpty()) {
            y += paintCentred(painter, FHotelFont, FData.layout.hotelName, y);
        }
        y += paintCentred(painter, FTitleFont, FData.layout.title, y);
        return y + mm(3);
    }
    int headHeight() const
    {
        int h = metrics(FTitleFont).height() + mm(3);
        if (!FData.layout.hotelName.isEmpty())
            h += metrics(FHotelFont).height();
        return h;
    }
    // One line for the print time and page number, plus 2 mm above it that holds the rule
    // paintFoot draws 1 mm over the text.
    int footHeight() const { return FLineHeight + mm(2); }

    // page is 1-based; the time is on the left and the page number on the right of the same bottom
    // line.
    void paintFoot(QPainter &painter, int page, int pages) const
    {
        const int top = height() - FLineHeight;
        painter.setFont(FBodyFont);
        painter.drawLine(0, top - mm(1), width(), top - mm(1));
        const QRect line(0, top, width(), FLineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         VelText("Print", "Printed",
                                 {FData.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, VelText("Print", "PageNumber", {page, pages}));
    }

    const TReportData &FData;
    QPagedPaintDevice &FDevice;
    QFont FTitleFont, FHotelFont, FBodyFont, FCaptionFont;
    int FLineHeight = 0;

private:
    // Returns the height used so callers can stack lines down the page.
    int paintCentred(QPainter &painter, const QFont &font, const QString &text, int y) const
    {
        painter.setFont(font);
        const int h = metrics(font).height();
        painter.drawText(QRect(0, y, width(), h), Qt::AlignHCenter | Qt::AlignVCenter, text);
        return h;
    }
};

// A detail row is linked when every link column matches the master row's as text. Without master
// fields the link is the column "holder"; without index fields the detail uses the master's names.
// With fewer index fields than master fields, the extra master names are looked up in detail under
// the same name: master fields [a, b] with index fields [x] compares master a with detail x and
// master b with detail b. Detail rows come back in their own order.
QList<int> linkedDetailRows(const TReportData &data, int masterRow)
{
    const QStringList masterFields =
        data.masterFields.isEmpty() ? QStringList{QStringLiteral("holder")} : data.masterFields;
    const QStringList indexFields = data.indexFields.isEmpty() ? masterFields : data.indexFields;
    QList<int> rows;
    for (int d = 0; d < data.detail.rowCount(); ++d) {
        bool linked = true;
        // The inner loop stops at the first column that differs.
        for (int i = 0; i < masterFields.size() && linked; ++i)
            linked = data.master.text(masterRow, masterFields.at(i))
                     == data.detail.text(d, indexFields.value(i, masterFields.at(i)));
        if (linked)
            rows.append(d);
    }
    return rows;
}

// A master with no linked details still gets its band, and a detail row linked to two masters
// appears under both.
QList<Line> linesOf(const TReportData &data)
{
    QList<Line> lines;
    if (data.layout.kind == TReportLayout::MasterDetail) {
        for (int m = 0; m < data.master.rowCount(); ++m) {
            lines.append({Line::MasterBand, m, m});
            for (int d : linkedDetailRows(data, m))
                lines.append({Line::DetailRow, d, m});
        }
    } else {
        for (int r = 0; r < data.rows.rowCount(); ++r)
            lines.append({Line::Row, r, 0});
    }
    return lines;
}

const TReportRows &rowsOf(const TReportData &data, const Line &line)
{
    return line.kind == Line::DetailRow ? data.detail : data.rows;
}

// Column widths: each column as wide as its widest text, all widened in
// proportion to fill the page, or the wide ones narrowed when they do not
// fit, never below a fair share.
QList<int> columnWidths(const Page &page, const QList<Line> &lines)
{
    const TReportData &data = page.FData;
    const QFontMetrics body = page.metrics(page.FBodyFont);
    const QFontMetrics caption = page.metrics(page.FCaptionFont);
    const int gap = page.mm(2);
    QList<int> widths;
    for (const TReportColumn &column : data.layout.columns) {
        // A column starts as wide as its bold caption and grows to its widest cell over every line
        // of the whole report, so columns keep the same widths on all pages; bands are left out
        // because they span the page.
        int w = caption.horizontalAdvance(column.caption);
        for (const Line &line : lines)
            if (line.kind != Line::MasterBand)
                w = std::max(w, body.horizontalAdvance(rowsOf(data, line).text(line.row, column.field)));
        widths.append(w + gap);
    }
    qint64 total = 0;
    for (int w : widths)
        total += w;
    // No columns, or all of zero width, are returned as they are, which keeps the divisions below
    // from dividing by zero.
    if (widths.isEmpty() || total == 0)
        return widths;
    if (total <= page.width()) {
        // Spread over the page's width, as a printed form's columns are.
        for (int &w : widths)
            w = int(w * page.width() / total);
        return widths;
    }
    // Columns wider than the fair share (page width over the column count) split the room the
    // narrow ones leave, in proportion to their widths, but not below fair. Page 1000 with widths
    // 100, 600, 900: fair 333, narrow total 100, room 900, wide 1500, so 600 becomes 360 and 900
    // becomes 540.
    const int fair = page.width() / int(widths.size());
    qint64 wide = 0, narrowTotal = 0;
    for (int w : widths)
        (w > fair ? wide : narrowTotal) += w;
    const qint64 room = page.width() - narrowTotal;
    for (int &w : widths)
        if (w > fair)
            w = int(std::max<qint64>(fair, w * room / std::max<qint64>(1, wide)));
    return widths;
}

// Draws one text per column from the left in the painter's current font, each cut with an ellipsis
// to fit its cell; a column with no text in texts prints empty.
void paintCells(QPainter &painter, const Page &page, const QList<int> &widths, const QStringList &texts, int y)
{
    int x = 0;
    // Half the gap of a column on its left; the other half is slack for
    // text whose width is a fraction above its measured whole pixels.
    const int pad = page.mm(1);
    for (int c = 0; c < widths.size(); ++c) {
        const QRect cell(x + pad, y, widths.at(c) - pad, page.FLineHeight);
        const QString text = painter.fontMetrics().elidedText(texts.value(c), Qt::ElideRight, cell.width());
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        x += widths.at(c);
    }
}

// Builds the band as "caption value" pairs joined by four spaces. A field the master rows lack is
// read from the first linked detail row; with no linked row the master's own text for that field
// is kept.
QString masterBandText(const TReportData &data, int masterRow)
{
    QStringList parts;
    for (const TReportColumn &column : data.layout.masterColumns) {
        QString value = data.master.text(masterRow, column.field);
        // A ranking without the passport column shows the one of its stays.
        if (data.master.column(column.field) < 0) {
            const QList<int> details = linkedDetailRows(data, masterRow);
            if (!details.isEmpty())
                value = data.detail.text(details.first(), column.field);
        }
        parts.append(column.caption + QLatin1Char(' ') + value);
    }
    return parts.join(QStringLiteral("    "));
}

struct ListPlan {
    QList<Line> lines;
    QList<int> widths;
    int linesPerPage = 1;
    // Lines divided by linesPerPage, rounded up, and at least 1 so an empty list still prints one
    // page with its head and captions: 45 lines at 20 per page give 3 pages.
    int pages() const { return std::max<int>(1, int((lines.size() + linesPerPage - 1) / linesPerPage)); }
};

ListPlan planList(const Page &page)
{
    ListPlan plan;
    plan.lines = linesOf(page.FData);
    plan.widths = columnWidths(page, plan.lines);
    const int body = page.height() - page.headHeight() - 2 * page.FLineHeight - page.footHeight();
    plan.linesPerPage = std::max(1, body / std::max(1, page.FLineHeight));
    return plan;
}

// Paints the head, the bold caption row with a rule under it and a quarter-line gap, then this
// page's slice of lines and the foot.
void paintListPage(QPainter &painter, const Page &page, const ListPlan &plan, int pageIndex)
{
    const TReportData &data = page.FData;
    int y = page.paintHead(painter);
    QStringList captions;
    for (const TReportColumn &column : data.layout.columns)
        captions.append(column.caption);
    painter.setFont(page.FCaptionFont);
    paintCells(painter, page, plan.widths, captions, y);
    y += page.FLineHeight;
    painter.drawLine(0, y, page.width(), y);
    y += page.FLineHeight / 4;

    const qsizetype first = qsizetype(pageIndex) * plan.linesPerPage;
    const qsizetype last = std::min<qsizetype>(plan.lines.size(), first + plan.linesPerPage);
    for (qsizetype i = first; i < last; ++i) {
        const Line &line = plan.lines.at(i);
        // A band ignores the columns and uses the whole width in the caption font.
        if (line.kind == Line::MasterBand) {
            painter.setFont(page.FCaptionFont);
            painter.drawText(QRect(0, y, page.width(), page.FLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             masterBandText(data, line.master));
        } else {
            painter.setFont(page.FBodyFont);
            QStringList texts;
            for (const TReportColumn &column : data.layout.columns)
                texts.append(rowsOf(data, line).text(line.row, column.field));
            paintCells(painter, page, plan.widths, texts, y);
        }
        y += page.FLineHeight;
    }
    page.paintFoot(painter, pageIndex + 1, plan.pages());
}

// Each (label, value) pair is one row: bold labels in a column as wide as the widest label plus 2
// mm, values in the rest of the width. A row is at least one line tall and grows to its wrapped
// value's height, and rows are a quarter line apart. Everything goes on the single page.
void paintReceipt(QPainter &painter, const Page &page)
{
    int y = page.paintHead(painter) + page.mm(2);
    const QFontMetrics caption = page.metrics(page.FCaptionFont);
    int labelWidth = 0;
    for (const auto &line : page.FData.layout.lines)
        labelWidth = std::max(labelWidth, caption.horizontalAdvance(line.first));
    labelWidth += page.mm(2);
    // At least 1 so a label wider than the page still gives a valid rectangle for the value.
    const int valueWidth = std::max(1, page.width() - labelWidth);
    for (const auto &line : page.FData.layout.lines) {
        painter.setFont(page.FCaptionFont);
        painter.drawText(QRect(0, y, labelWidth, page.FLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line.first);
        painter.setFont(page.FBodyFont);
        // Long room lists wrap within the value column.
        const QRect bounds = painter.boundingRect(QRect(labelWidth, y, valueWidth, page.height()),
                                                  Qt::TextWordWrap | Qt::TextWrapAnywhere, line.second);
        const QRect value(labelWidth, y, valueWidth, std::max(page.FLineHeight, bounds.height()));
        painter.drawText(value, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                         line.second);
        y += value.height() + page.FLineHeight / 4;
    }
}

}

// A form's own size is taken exactly as given in millimetres rather than matched to a nearby
// standard size; the margin is the same on all four sides.
QPageLayout ReportPageLayout(const TReportLayout &layout, bool landscape)
{
    const QPageSize size = layout.pageSizeMm.isValid()
                               ? QPageSize(layout.pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
                               : QPageSize(QPageSize::A4);
    const qreal m = layout.marginMm;
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

int ReportPageCount(const TReportData &data, QPagedPaintDevice &device)
{
    if (data.layout.kind == TReportLayout::Receipt)
        return 1;
    return planList(Page(data, device)).pages();
}

// The painter must begin on the device before anything is drawn; when it cannot, the error text is
// set and nothing is painted. newPage is called between list pages but not before the first, which
// the device already has, and the result of end() is returned.
bool PaintReport(const TReportData &data, QPagedPaintDevice &device, QString *error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = VelText("Print", "CannotPaint");
        return false;
    }
    const Page page(data, device);
    if (data.layout.kind == TReportLayout::Receipt) {
        paintReceipt(painter, page);
    } else {
        const ListPlan plan = planList(page);
        for (int p = 0; p < plan.pages(); ++p) {
            if (p > 0)
                device.newPage();
            paintListPage(painter, page, plan, p);
        }
    }
    return painter.end();
}
