/*
 * Prints each report kind through TPrint into a PDF, then checks the result with the pdftotext and
 * pdfinfo tools: pdftotext gives the text a reader would extract, and pdfinfo gives the page count
 * and the page size in points. Each test works in a fresh TempProgramFolder and writes there any
 * Tessaryn.ini it needs. It then fills a TPrint with a type, rows and captions before calling
 * SaveAsPdf or Print. Print opens a TReportPreview. The modal cases inspect it from a zero-delay
 * timer that runs inside the preview's own event loop, then close it so that Print can return.
 */
#include "core/Language.h"
#include "core/ReportLayout.h"
#include "core/dialogs/Print.h"
#include "core/dialogs/ReportPreview.h"
#include "support/EnglishTexts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {

// Runs a tool and returns its standard output as UTF-8. It returns an empty string when the tool
// does not finish within 30 seconds (not starting counts too) or exits non-zero. Callers then see
// no text, zero pages or an invalid size, so their checks fail instead of hanging.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF (of one page when page > 0), as a reader extracts it.
QString pdfText(const QString &file, int page = 0)
{
    // -layout keeps columns side by side on a line, as the report places them. -f and -l give the
    // first and last page to read, here the same page. The final "-" sends the text to standard
    // output for run to capture.
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"));
}

// "Pages" and "Page size" (in points) of pdfinfo.
int pdfPages(const QString &file)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {file}));
    // Zero when pdfinfo failed or printed no Pages line.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
QSize pdfPageSize(const QString &file)
{
    const auto match =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(run("pdfinfo", {file}));
    // pdfinfo gives fractional points and rounding makes them whole. A4 (595.28 x 841.89) becomes
    // 595 x 842, and an 80 x 100 mm page (226.77 x 283.46) becomes 227 x 283.
    return match.hasMatch() ? QSize(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()))
                            : QSize();
}
// Width by height in whole points, as pdfPageSize returns them, of an A4 page in each direction.
const QSize A4Portrait(595, 842);
const QSize A4Landscape(842, 595);

// Sets the global language object to ID 2052 and reloads its texts, so layouts print the Chinese
// captions the tables below expect.
void useChinese()
{
    VelLang.SetLanguageID(2052);
    VelLang.Reload();
}

// One row carrying every column any list report prints, each value naming
// its column, so a PDF shows which columns a layout took.
TReportRows everyColumnRow()
{
    const QStringList fields{"Room",          "Room_str", "KeyKind",   "Rom",         "OpenTime",     "issuetime",
                             "makeuser",      "holder",   "guestcode", "C_Title",     "InputTime",    "StartTime",
                             "EndTime",       "Explain",  "GuestName", "GuestInTime", "LeaveTime",    "InputUser",
                             "brushcardtime", "cardno",   "cardtype",  "eventtype",   "OperatorTime", "OperatorMode"};
    // Each value is "v-" plus the lower-cased field name, so "GuestName" prints as "v-guestname";
    // the test tables list those lower-case forms.
    QVariantList row;
    for (const QString &field : fields)
        row.append(QStringLiteral("v-") + field.toLower());
    // The holder gets a non-Latin name, which checks that such text reaches the PDF. OpenTime gets
    // a real date-time, so the door records layout must print it as "2024-05-06 07:08:09".
    row[fields.indexOf("holder")] = QStringLiteral("张三");
    row[fields.indexOf("OpenTime")] = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    // A table of one row under the 24 field names above.
    return TReportRows(fields, {row});
}

// Captions and values for the check-out receipts. The room values begin with a space, and the
// tests look for the text without it.
TLeaveRoom receiptTexts()
{
    TLeaveRoom texts;
    texts.Title = QStringLiteral("退房单");
    texts.Holder = "Guest:";
    texts.Room = "Rooms:";
    texts.RoomName = "Room names:";
    texts.CheckIn = "Checked in:";
    texts.CheckOut = "Checked out:";
    texts.PrintDate = "Printed:";
    texts.Operator = "Operator:";
    texts.Holder_value = QStringLiteral("李四");
    texts.Room_value = " 0101, 0102";
    texts.RoomName_value = " Garden suite, Sea view";
    texts.CheckIn_value = "2024-05-01 14:00:00";
    texts.CheckOut_value = "2024-05-03 11:30:00";
    texts.PrintDate_value = "2024-05-03 11:30:05";
    texts.Operator_value = "SYSTEM";
    return texts;
}

// The top-level preview that is open now, if any.
TReportPreview *openPreview()
{
    // Searched among the top-level widgets because a non-blocking preview is not the active modal
    // widget. Hidden previews are passed over.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (auto *preview = qobject_cast<TReportPreview *>(window); preview && preview->isVisible())
            return preview;
    return nullptr;
}

// Runs check on the modal window that opens next, then closes it (reject).
template <typename W>
void onNextModal(std::function<void(W *)> check)
{
    // A zero-delay timer fires once an event loop runs, and the first loop to run is the one the
    // modal window starts. The caller therefore sets it up just before the blocking call that
    // opens the window. A null window (nothing modal, or another type) still reaches check, which
    // is expected to verify it.
    QTimer::singleShot(0, qApp, [check] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        check(window);
        if (window)
            window->close();
    });
}

}

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void listLayoutsPrintTheirColumns_data();
    void listLayoutsPrintTheirColumns();
    void receiptsPrintCaptionsAndValues_data();
    void receiptsPrintCaptionsAndValues();
    void holderRankingPrintsStaysUnderEachGuest();
    void longListCarriesPageNumberAndDateOnEveryPage();
    void orientationComesFromSettings_data();
    void orientationComesFromSettings();
    void modalPreviewIsSetUpFromSettings();
    void setupChangingOrientationClosesThePreview_data();
    void setupChangingOrientationClosesThePreview();
    void nonBlockingPreviewOwnsItsRows();
    void networkRecordsGoToThePreview();
    void unwritablePdfIsReported();
    void rowsSortByANumberKeepingTies_data();
    void rowsSortByANumberKeepingTies();
};

// For each report type: the texts the PDF must contain (titles, captions, v- values of the columns
// the layout takes), and the v- values of columns it must leave out.
void TestPrint::listLayoutsPrintTheirColumns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    // clang-format off
    QTest::newRow("door records") << int(ptOpenDoorRecord)
        << QStringList{"开门记录", "开门方式", "证件号", "v-keykind", "v-guestcode", "2024-05-06 07:08:09", "张三"}
        << QStringList{"v-c_title", "v-explain"};
    // Only the card issue and switch log rows get a hotel name from the test. So the name appears
    // there and must not appear in the stays report.
    QTest::newRow("card issue record") << int(ptMakeCard)
        << QStringList{"发卡记录", "卡类型", "说明", "Hotel Ocean", "v-c_title", "v-explain", "v-room_str"}
        << QStringList{"v-keykind", "v-guestname"};
    QTest::newRow("stays") << int(ptGuestInRecord)
        << QStringList{"入住记录", "客人姓名", "v-guestname", "v-guestintime", "v-inputuser"}
        << QStringList{"v-keykind", "Hotel Ocean"};
    // The network lock report prints its own title, not the "Switch log" title the test sets for
    // every type.
    QTest::newRow("network lock records") << int(ptNetworkLockOpenDoorRecord)
        << QStringList{"TCP/IP lock events record", "刷卡时间", "v-brushcardtime", "v-cardno", "v-eventtype"}
        << QStringList{"张三", "v-rom"};
    // The switch log prints the title set by the test and the caption "Mode" given as Field4.
    QTest::newRow("switch log") << int(ptSwitchRecord)
        << QStringList{"Switch log", "Mode", "v-operatortime", "v-operatormode", "张三", "Hotel Ocean"}
        << QStringList{"v-room_str"};
    // clang-format on
}

void TestPrint::listLayoutsPrintTheirColumns()
{
    QFETCH(int, type);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    TempProgramFolder folder;
    useChinese();
    TPrint print;
    print.setPrintType(TLockPrint(type));
    print.setRecordset(everyColumnRow());
    // The hotel name is set only for the two types whose rows expect it; every other type gets an
    // empty name.
    print.setHotelName(type == ptMakeCard || type == ptSwitchRecord ? "Hotel Ocean" : QString());
    // Every type receives the same title and field captions; the data table shows which types
    // print them.
    print.setTitle("Switch log");
    TPrintField fields;
    fields.Field1 = "Room";
    fields.Field2 = "When";
    fields.Field3 = "Holder";
    fields.Field4 = "Mode";
    fields.Field5 = "Card";
    print.setPrintField(fields);
    QString error;
    // SaveAsPdf reports the reason for a failure through error, which becomes the failure message.
    QVERIFY2(print.SaveAsPdf(folder.file("report.pdf"), &error), qPrintable(error));
    const QString text = pdfText(folder.file("report.pdf"));
    // Each failure message carries the whole extracted text, so the place where a caption went
    // missing can be found.
    for (const QString &expected : shown)
        QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
    for (const QString &unexpected : absent)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + " printed in:\n" + text));
}

void TestPrint::receiptsPrintCaptionsAndValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<bool>("withRoomName");
    // Only the A4 receipt prints the room names line.
    QTest::newRow("A4 receipt") << int(ptCheckOut) << A4Portrait << true;
    QTest::newRow("small receipt, 80 x 100 mm") << int(ptSmallCheckOut) << QSize(227, 283) << false;
}

void TestPrint::receiptsPrintCaptionsAndValues()
{
    QFETCH(int, type);
    QFETCH(QSize, pageSize);
    QFETCH(bool, withRoomName);
    TempProgramFolder folder;
    // No language is chosen and no rows are set. A receipt takes everything from the captions and
    // values of setFieldCaption and from the hotel name.
    TPrint print;
    print.setPrintType(TLockPrint(type));
    print.setHotelName(QStringLiteral("海景酒店"));
    print.setFieldCaption(receiptTexts());
    QString error;
    QVERIFY2(print.SaveAsPdf(folder.file("receipt.pdf"), &error), qPrintable(error));
    // A receipt fills exactly one page whatever its size.
    QCOMPARE(pdfPages(folder.file("receipt.pdf")), 1);
    QCOMPARE(pdfPageSize(folder.file("receipt.pdf")), pageSize);
    const QString text = pdfText(folder.file("receipt.pdf"));
    for (const QString &expected :
         QStringList{"海景酒店", "退房单", "Guest:", "李四", "0101, 0102", "Checked in:", "2024-05-01 14:00:00",
                     "2024-05-03 11:30:00", "Printed:", "2024-05-03 11:30:05", "Operator:", "SYSTEM"})
        QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
    // The room names value appears exactly for the layout that has a line for it.
    QCOMPARE(text.contains("Sea view"), withRoomName);
}

void TestPrint::holderRankingPrintsStaysUnderEachGuest()
{
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    TPrint print;
    print.setPrintType(ptHolderTop);
    print.setHotelName("Hotel Ocean");
    // The master rows name each guest with a count. In the detail rows the one-stay guest comes
    // before the two-stay guest, so the ranking must place stays by holder, not by input order.
    print.setMasterRecordset(TReportRows({"holder", "cnt"}, {{"Alice", 2}, {"Bob", 1}}));
    print.setSubRecordset(
        TReportRows({"holder", "Room", "Room_str", "StartTime", "EndTime", "GuestCode"},
                    {{"Bob", "0301", "Tower", "2024-03-01 12:00:00", "2024-03-02 12:00:00", "B-77"},
                     {"Alice", "0101", "Garden", "2024-01-01 12:00:00", "2024-01-03 12:00:00", "A-11"},
                     {"Alice", "0102", "Sea", "2024-02-01 12:00:00", "2024-02-05 12:00:00", "A-11"}}));
    // Detail rows are matched to a master row through the holder field, which is also their index.
    print.setMasterFields("holder");
    print.setIndexFieldNames("holder");
    QVERIFY(print.SaveAsPdf(folder.file("ranking.pdf")));
    const QString text = pdfText(folder.file("ranking.pdf"));
    QVERIFY2(text.contains("Regular guests") && text.contains("Hotel Ocean") && text.contains("Check-in date"),
             qPrintable(text));
    // Each guest's band (with the passport of his stays), then his stays.
    const qsizetype alice = text.indexOf("Guest Alice"), bob = text.indexOf("Guest Bob");
    // indexOf gives the first occurrence, so each check places the first printing of a value
    // against the two guest bands.
    QVERIFY2(alice >= 0 && bob > alice && text.indexOf("A-11") > alice, qPrintable(text));
    // Each stay of the first guest, room, room name and end time, lies between the two bands.
    for (const char *stay : {"0101", "Garden", "2024-01-03 12:00:00", "0102"}) {
        const qsizetype at = text.indexOf(stay);
        QVERIFY2(at > alice && at < bob, stay);
    }
    // The one-stay guest's room and passport come after that guest's band.
    QVERIFY(text.indexOf("0301") > bob && text.indexOf("B-77") > bob);
}

void TestPrint::longListCarriesPageNumberAndDateOnEveryPage()
{
    TempProgramFolder folder;
    useChinese();
    QList<QVariantList> rows;
    // 150 rows (rooms 0100 to 0249, guests 客人0 to 客人149) must spread over at least three pages.
    for (int i = 0; i < 150; ++i)
        rows.append({QStringLiteral("0%1").arg(100 + i), QStringLiteral("客人%1").arg(i)});
    TPrint print;
    print.setPrintType(ptGuestInRecord);
    print.setRecordset(TReportRows({"Room", "GuestName"}, rows));
    QVERIFY(print.SaveAsPdf(folder.file("long.pdf")));
    const int pages = pdfPages(folder.file("long.pdf"));
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    // The footer prints the day of printing, so it is compared with today's date in the same
    // format.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(folder.file("long.pdf"), page);
        // Each page carries its own number and the total that pdfinfo counted.
        QVERIFY2(text.contains(QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("打印时间：") + today), qPrintable(text));
        QVERIFY2(text.contains("客人姓名"), qPrintable(text));   // the captions on every page
    }
    // The rows keep their order across pages: the first guest is on page 1 and the last on the
    // final page.
    QVERIFY(pdfText(folder.file("long.pdf"), 1).contains("客人0"));
    QVERIFY(pdfText(folder.file("long.pdf"), pages).contains("客人149"));
}

void TestPrint::orientationComesFromSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QSize>("pageSize");
    // An empty ini means no file at all. noKey writes a section without PrintOrientation. Both
    // fall back to the form's own orientation.
    const QByteArray none;
    const QByteArray noKey = "[Client Config]\r\nConnType=0\r\n";
    // PrintOrientation 0 is portrait and 1 is landscape.
    const QByteArray portrait = "[Client Config]\r\nPrintOrientation=0\r\nPrinterIndex=-1\r\n";
    const QByteArray landscape = "[Client Config]\r\nPrintOrientation=1\r\nPrinterIndex=7\r\n";
    // By itself the card issue form is landscape and the switch log portrait.
    QTest::newRow("landscape form, no section: its own") << int(ptMakeCard) << none << A4Landscape;
    QTest::newRow("portrait form, no key: its own") << int(ptSwitchRecord) << noKey << A4Portrait;
    QTest::newRow("landscape form, portrait stored") << int(ptMakeCard) << portrait << A4Portrait;
    QTest::newRow("portrait form, landscape stored") << int(ptSwitchRecord) << landscape << A4Landscape;
    // A stored orientation also turns the small receipt, so its 227 x 283 points become 283 x 227.
    QTest::newRow("small receipt, landscape stored") << int(ptSmallCheckOut) << landscape << QSize(283, 227);
}

void TestPrint::orientationComesFromSettings()
{
    QFETCH(int, type);
    QFETCH(QByteArray, ini);
    QFETCH(QSize, pageSize);
    TempProgramFolder folder;
    // Written only when the row has content, so the no-file case finds no Tessaryn.ini.
    if (!ini.isEmpty())
        folder.writeFile("Tessaryn.ini", ini);
    TPrint print;
    print.setPrintType(TLockPrint(type));
    print.setRecordset(everyColumnRow());
    QVERIFY(print.SaveAsPdf(folder.file("o.pdf")));
    QCOMPARE(pdfPageSize(folder.file("o.pdf")), pageSize);
}

void TestPrint::modalPreviewIsSetUpFromSettings()
{
    TempProgramFolder folder;
    // Portrait is stored for a form that is landscape by itself, and printer index 99 lies past
    // the system's printers.
    folder.writeFile("Tessaryn.ini", "[Client Config]\r\nPrintOrientation=0\r\nPrinterIndex=99\r\n");
    TPrint print;
    print.setPrintType(ptMakeCard);
    print.setRecordset(everyColumnRow());
    bool seen = false;
    // Set up before Print, which blocks in the preview's modal loop; the check runs inside that
    // loop.
    onNextModal<TReportPreview>([&](TReportPreview *preview) {
        QVERIFY(preview);
        seen = true;
        QCOMPARE(preview->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        // An index beyond the system's printers means the default printer.
        QCOMPARE(preview->printer()->printerName(), QPrinterInfo::defaultPrinterName());
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        // One row fits on one page.
        QCOMPARE(widget->pageCount(), 1);
        QVERIFY(preview->setupAction() && preview->setupAction()->isEnabled());
        QVERIFY(preview->savePdfAction());
    });
    // Print returns true once the check has closed the preview, and seen proves the check ran at
    // all.
    QVERIFY(print.Print());
    QVERIFY(seen);
}

void TestPrint::setupChangingOrientationClosesThePreview_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QPageLayout::Orientation>("chosen");
    QTest::addColumn<bool>("closes");
    // clang-format off
    QTest::newRow("portrait to landscape") << QByteArray("[Client Config]\r\nPrintOrientation=0\r\n")
                                           << QPageLayout::Landscape << true;
    QTest::newRow("landscape kept") << QByteArray("[Client Config]\r\nPrintOrientation=1\r\n")
                                    << QPageLayout::Landscape << false;
    // With nothing stored the landscape form was shown landscape: no change.
    QTest::newRow("nothing stored, form's own kept") << QByteArray() << QPageLayout::Landscape << false;
    QTest::newRow("nothing stored, portrait chosen") << QByteArray() << QPageLayout::Portrait << true;
    // clang-format on
}

void TestPrint::setupChangingOrientationClosesThePreview()
{
    QFETCH(QByteArray, ini);
    QFETCH(QPageLayout::Orientation, chosen);
    QFETCH(bool, closes);
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    if (!ini.isEmpty())
        folder.writeFile("Tessaryn.ini", ini);
    TPrint print;
    print.setPrintType(ptGuestInRecord);
    print.setRecordset(everyColumnRow());

    QString boxText, boxCaption;
    bool stillOpen = false;
    // Runs inside the preview's modal loop. The printer's orientation is set directly, in place of
    // the print dialog.
    QTimer::singleShot(0, qApp, [&] {
        auto *preview = qobject_cast<TReportPreview *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        // What the set-up's print dialog leaves on the printer when confirmed.
        preview->printer()->setPageOrientation(chosen);
        // Queued before applyPrinterSetup. If that call opens a message box, this timer fires
        // inside the box's modal loop, records the box's text and title, and accepts it.
        QTimer::singleShot(0, qApp, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxText = box->text();
                boxCaption = box->windowTitle();
                box->accept();
            }
        });
        // A changed orientation shows the box and closes the preview. Otherwise the preview stays
        // open and the test closes it.
        preview->applyPrinterSetup();
        stillOpen = preview->isVisible();
        if (stillOpen)
            preview->close();
    });
    QVERIFY(print.Print());
    QCOMPARE(stillOpen, !closes);
    // A box was seen exactly when the preview closed.
    QCOMPARE(boxText.isEmpty(), !closes);
    if (closes) {
        QCOMPARE(boxText, "Printing orientaion has been changed,please preview it again!");
        QCOMPARE(boxCaption, "Oops");
    }
    // The choice is stored; the next report is laid out with it.
    const TPrintSetup stored = ReadPrintSetup();
    // The chosen orientation is stored as 1 for landscape and 0 for portrait, whether or not it
    // differed from the one shown.
    QCOMPARE(stored.orientation, std::optional<int>(chosen == QPageLayout::Landscape ? 1 : 0));
    // The stored printer index is the default printer's position in the system list, or -1 when
    // that printer is not listed.
    QCOMPARE(stored.printerIndex,
             int(QPrinterInfo::availablePrinterNames().indexOf(QPrinterInfo::defaultPrinterName())));
    QVERIFY(print.SaveAsPdf(folder.file("next.pdf")));
    QCOMPARE(pdfPageSize(folder.file("next.pdf")), chosen == QPageLayout::Landscape ? A4Landscape : A4Portrait);
}

void TestPrint::nonBlockingPreviewOwnsItsRows()
{
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    // Made on the heap so it can be deleted while the preview is still open.
    auto *print = new TPrint;
    {
        // The rows live only inside this block and are destroyed when it ends.
        auto master = std::make_unique<TReportRows>(QStringList{"holder"}, QList<QVariantList>{{"Carol"}});
        auto detail = std::make_unique<TReportRows>(QStringList{"holder", "Room", "GuestCode"},
                                                    QList<QVariantList>{{"Carol", "0808", "C-99"}});
        print->setMasterRecordset(*master);
        print->setSubRecordset(*detail);
        print->setPrintType(ptHolderTop);
        // For this report Print returns while the preview stays open and not modal, so the block
        // ends with the preview still shown.
        QVERIFY(print->Print());
    }
    // The caller frees everything at once, as callers of a print do.
    delete print;

    // QPointer turns null when the widget is destroyed, which the last check of the test relies
    // on.
    QPointer<TReportPreview> preview = openPreview();
    QVERIFY(preview);
    QVERIFY(!preview->isModal());
    auto *widget = preview->findChild<QPrintPreviewWidget *>();
    widget->updatePreview();   // paints the report again, from the preview's own copy
    QCOMPARE(widget->pageCount(), 1);
    // Saves from the preview's own report and page layout alone, after TPrint and the rows are
    // gone.
    QVERIFY(SaveReportAsPdf(preview->report(), preview->printer()->pageLayout(), folder.file("kept.pdf")));
    const QString text = pdfText(folder.file("kept.pdf"));
    QVERIFY2(text.contains("Carol") && text.contains("0808") && text.contains("C-99"), qPrintable(text));

    preview->close();
    // Delivers the pending deferred deletions, so a preview that deletes itself on close is gone
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(preview.isNull());
}

void TestPrint::networkRecordsGoToThePreview()
{
    // The collection window's list is previewed like every other list, with
    // its PDF, also on a desk without a printer.
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    TPrint print;
    print.setPrintType(ptNetworkLockOpenDoorRecord);
    print.setRecordset(everyColumnRow());
    bool seen = false;
    onNextModal<TReportPreview>([&](TReportPreview *preview) {
        QVERIFY(preview);
        seen = true;
        QVERIFY(preview->savePdfAction() && preview->savePdfAction()->isEnabled());
    });
    QVERIFY(print.Print());
    QVERIFY(seen);
}

void TestPrint::unwritablePdfIsReported()
{
    TempProgramFolder folder;
    QVERIFY(UseEnglishTexts(folder));
    TPrint print;
    print.setPrintType(ptCheckOut);
    print.setFieldCaption(receiptTexts());
    QString error;
    // The subfolders in the path do not exist, so the file cannot be opened for writing.
    QVERIFY(!print.SaveAsPdf(folder.file("no/such/folder/r.pdf"), &error));
    QVERIFY2(error.contains("could not be written"), qPrintable(error));
    // A failed save leaves no partial file behind.
    QVERIFY(!QFileInfo::exists(folder.file("no/such/folder/r.pdf")));
}

// A list's rows put in order of a number column: rows with the same number
// keep their order (by time, as they came), short rows read as empty, and
// every value moves with its row.
void TestPrint::rowsSortByANumberKeepingTies_data()
{
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QStringList>("expected");   // "room time" of each row, in order
    // An empty table sorts to an empty list.
    QTest::newRow("none") << QList<QVariantList>{} << QStringList{};
    QTest::newRow("already in order") << QList<QVariantList>{{"t1", 101}, {"t2", 101}, {"t3", 110}}
                                      << QStringList{"101 t1", "101 t2", "110 t3"};
    // Rooms 110, 101, 120, 101, 110, 99 sort to 99, 101, 101, 110, 110, 120. Among the tied rows,
    // room 101 keeps t2 before t4 and room 110 keeps t1 before t5.
    QTest::newRow("by time, rooms mixed")
        << QList<QVariantList>{{"t1", 110}, {"t2", 101}, {"t3", 120}, {"t4", 101}, {"t5", 110}, {"t6", 99}}
        << QStringList{"99 t6", "101 t2", "101 t4", "110 t1", "110 t5", "120 t3"};
    QTest::newRow("reversed") << QList<QVariantList>{{"t1", 3}, {"t2", 2}, {"t3", 1}}
                              << QStringList{"1 t3", "2 t2", "3 t1"};
    // The second row has no Room value. It reads as 0 and so sorts first.
    QTest::newRow("short row reads as no room")
        << QList<QVariantList>{{"t1", 5}, {"t2"}} << QStringList{"0 t2", "5 t1"};
}

void TestPrint::rowsSortByANumberKeepingTies()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, expected);
    // The columns are the card time, then Room, in the same order as the values of each row.
    TReportRows list({"brushcardtime", "Room"}, rows);
    // A copy taken before the sort, to show the sort does not reach into it.
    const TReportRows before = list;
    // The lower-case name still finds the Room column, so the column lookup ignores case.
    list.stableSortByNumber("room");
    QStringList got;
    for (int row = 0; row < list.rowCount(); ++row)
        got << QString::number(list.value(row, "Room").toInt()) + u' ' + list.text(row, "brushcardtime");
    QCOMPARE(got, expected);
    // A copy taken before keeps its own order.
    if (!rows.isEmpty())
        QCOMPARE(before.text(0, "brushcardtime"), rows.first().first().toString());
}

// Creates the application that the preview widgets need, then runs every slot.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
