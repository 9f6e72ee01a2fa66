/*
 * Checks the workbook export by writing cells with ListExport::WriteXlsx, or taking them from a
 * view with ExportViewToXlsx, then reading the sheet back through readSheet as one QStringList per
 * row, header first. Every test works in its own TempProgramFolder, so a folder listing can show
 * that no side file is left. The failure cases check that a lock file beside the target, a missing
 * folder or a folder in the way makes the export fail without touching what was there. They also
 * check that the failure box opens with fixed words.
 */
#include "core/Language.h"
#include "core/ListExport.h"
#include "core/SharedProcs.h"
#include "core/dialogs/ListViewExport.h"
#include "support/TestSupport.h"
#include "support/XlsxSheet.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void writtenRowsReadBack();
    void shortRowsGetEmptyCells();
    void eachCellKeepsItsOwnText();
    void viewExportsWhatIsShown();
    void treeAndTableWidgetsExport();
    void fileInUseIsRefusedAndKept();
    void failedExportKeepsPreviousFile();
    void failureIsToldInFixedWords_data();
    void failureIsToldInFixedWords();
    void extensionIsAppended_data();
    void extensionIsAppended();
};

// Cells of mixed types come back as text: 101 as "101", a null QString as an empty cell, the
// QDateTime with dashes and colons, and 1.5 as "1.5". Three data rows under the header make four
// sheet rows.
void TestExport::writtenRowsReadBack()
{
    TempProgramFolder folder;
    const QString file = folder.file("rooms.xlsx");
    QString error;
    // On failure WriteXlsx fills error, and QVERIFY2 prints it.
    QVERIFY2(ListExport::WriteXlsx({"房号", "Holder", "Count"},
                                   {{101, "张三", 2},
                                    {"102A", QString(), 0},
                                    {103, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 1.5}},
                                   file, "Rooms", &error),
             qPrintable(error));
    const QList<QStringList> rows = readSheet(file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), (QStringList{"房号", "Holder", "Count"}));
    QCOMPARE(rows.at(1), (QStringList{"101", "张三", "2"}));
    QCOMPARE(rows.at(2), (QStringList{"102A", "", "0"}));
    QCOMPARE(rows.at(3), (QStringList{"103", "2024-05-06 07:08:09", "1.5"}));
    // No temporary files are left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rooms.xlsx"});
}

// Cells a row lacks are not written: the row holding only "only" reads back as one cell, and the
// empty row still counts, which gives four rows.
void TestExport::shortRowsGetEmptyCells()
{
    TempProgramFolder folder;
    const QString file = folder.file("short.xlsx");
    QVERIFY(ListExport::WriteXlsx({"A", "B", "C"}, {{"only"}, {}, {"x", "y", "z"}}, file, QString()));
    const QList<QStringList> rows = readSheet(file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(1), QStringList{"only"});
    QCOMPARE(rows.at(2), QStringList());
    QCOMPARE(rows.at(3), (QStringList{"x", "y", "z"}));
}

// Cell texts are encoded one after another in one buffer: a short text
// after a long one, characters outside the basic plane, and the format's
// limit of 32,767 characters a cell.
void TestExport::eachCellKeepsItsOwnText()
{
    TempProgramFolder folder;
    const QString file = folder.file("texts.xlsx");
    // 40,000 characters is past the 32,767 cap, so the last check expects the first 32,767 kept
    // and "c" intact in the next cell.
    const QString longest(40000, QLatin1Char('x'));
    const QString astral = QString::fromUtf8("\xF0\xA0\x80\x80 房");   // U+20000, a space and a CJK character
    QVERIFY(ListExport::WriteXlsx({"Text", "Next"},
                                  {{"a rather long holder name 张三丰", "短"}, {"b", astral}, {longest, "c"}}, file,
                                  QString()));
    const QList<QStringList> rows = readSheet(file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(1), (QStringList{"a rather long holder name 张三丰", "短"}));
    QCOMPARE(rows.at(2), (QStringList{"b", astral}));
    QCOMPARE(rows.at(3), (QStringList{longest.left(32767), "c"}));
}

void TestExport::viewExportsWhatIsShown()
{
    TempProgramFolder folder;
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Room", "Secret", "Name", "Floor"});
    for (int r = 0; r < 3; ++r)
        model.appendRow({new QStandardItem(QString::number(101 + r)), new QStandardItem("hidden"),
                         new QStandardItem(QStringLiteral("Guest %1").arg(r)), new QStandardItem("1")});
    QTableView view;
    view.setModel(&model);
    // Hiding logical column 1 and moving logical 3 to the front makes the visual order Floor,
    // Room, Name.
    view.setColumnHidden(1, true);
    view.horizontalHeader()->moveSection(3, 0);   // Floor shown first

    // VisibleColumns lists logical indexes in visual order and leaves out hidden ones: 3, 0, 2.
    QCOMPARE(VisibleColumns(&view), (QList<int>{3, 0, 2}));
    const QString file = folder.file("view.xlsx");
    QString error;
    QVERIFY2(ExportViewToXlsx(&view, file, "Rooms", &error), qPrintable(error));
    const QList<QStringList> rows = readSheet(file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), (QStringList{"Floor", "Room", "Name"}));
    // The last row is r = 2: Room 101 + 2 = 103 and "Guest 2", after Floor "1".
    QCOMPARE(rows.at(3), (QStringList{"1", "103", "Guest 2"}));
}

// Widget items given fewer texts than there are headers export only the texts they hold, so both
// sheets have short rows rather than empty trailing cells.
void TestExport::treeAndTableWidgetsExport()
{
    TempProgramFolder folder;
    QTreeWidget tree;
    tree.setHeaderLabels({"Time", "Room", "Event"});
    new QTreeWidgetItem(&tree, QStringList{"08:00", "305"});   // fewer texts than columns
    QVERIFY(ExportViewToXlsx(&tree, folder.file("tree.xlsx")));
    QCOMPARE(readSheet(folder.file("tree.xlsx")), (QList<QStringList>{{"Time", "Room", "Event"}, {"08:00", "305"}}));

    QTableWidget table(1, 2);
    table.setHorizontalHeaderLabels({"A", "B"});
    table.setItem(0, 0, new QTableWidgetItem("one item"));   // a row in its first column only
    QVERIFY(ExportViewToXlsx(&table, folder.file("table.xlsx")));
    QCOMPARE(readSheet(folder.file("table.xlsx")), (QList<QStringList>{{"A", "B"}, {"one item"}}));
}

void TestExport::fileInUseIsRefusedAndKept()
{
    TempProgramFolder folder;
    const QString file = folder.file("report.xlsx");
    folder.writeFile("report.xlsx", "someone else's workbook");
    // A plain existing file is not in use; only the lock file written next makes IsFileInUse true.
    QVERIFY(!IsFileInUse(file));
    folder.writeFile(".~lock.report.xlsx#", ",user,host,01.01.2024 10:00,user;");
    QVERIFY(IsFileInUse(file));

    QString error;
    QVERIFY(!ListExport::WriteXlsx({"A"}, {{"1"}}, file, QString(), &error));
    // The expected text is built through VelText with the native path as its one argument, so the
    // comparison holds in any language.
    QCOMPARE(error, VelText("ListExport", "InUse", {QDir::toNativeSeparators(file)}));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("someone else's workbook"));
    QVERIFY(!IsFileInUse(folder.file("missing.xlsx")));
}

void TestExport::failedExportKeepsPreviousFile()
{
    TempProgramFolder folder;
    QString error;
    QVERIFY(!ListExport::WriteXlsx({"A"}, {{"1"}}, folder.file("no/such/folder/x.xlsx"), QString(), &error));
    QVERIFY(!error.isEmpty());

    // A target that is a folder cannot be replaced; the failure says so and
    // leaves nothing behind.
    QVERIFY(QDir().mkpath(folder.file("busy.xlsx/inner")));
    QVERIFY(!ListExport::WriteXlsx({"A"}, {{"1"}}, folder.file("busy.xlsx"), QString(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder.file("busy.xlsx/inner")).isDir());
    // busy.xlsx is a folder, not a file, so an empty listing means no partial or temporary file
    // was left.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A failed export is told in the program's fixed words in every language:
// a list's "EXCEL ERROR", a grid's "EXCEL ERROR " with its blank, then why.
void TestExport::failureIsToldInFixedWords_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("words");
    QTest::newRow("list, Chinese") << false << 2052 << QStringLiteral("EXCEL ERROR\n");
    QTest::newRow("list, English") << false << 1033 << QStringLiteral("EXCEL ERROR\n");
    QTest::newRow("grid, Chinese") << true << 2052 << QStringLiteral("EXCEL ERROR \n");
    QTest::newRow("grid, English") << true << 1033 << QStringLiteral("EXCEL ERROR \n");
}

void TestExport::failureIsToldInFixedWords()
{
    QFETCH(bool, grid);
    QFETCH(int, language);
    QFETCH(QString, words);
    TempProgramFolder folder;
    // VelLang is global, so the guard restores the language even when a check fails and the slot
    // returns early.
    const auto restore = qScopeGuard([previous = VelLang.LanguageID()] { VelLang.SetLanguageID(previous); });
    VelLang.SetLanguageID(language);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("101")));
    QTableView view;
    view.setModel(&model);

    QStringList shown;
    // The message box runs its own event loop. This timer fires inside that loop every 10 ms,
    // records the box's text and accepts it, so the export call can return.
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    answer.start(10);
    const QString target = folder.file(QStringLiteral("no/such/folder/x.xlsx"));
    QVERIFY(
        !(grid ? DBGridToExcel(&view, QString(), target, false) : ListViewToExcel(&view, QString(), target, false)));
    // The timer keeps running after the box closes but finds no modal widget, so one failure shows
    // exactly one box.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(words), qPrintable(shown.first()));
    QVERIFY(shown.first().size() > words.size());   // the reason follows
}

// A name that already ends in .xlsx, in any letter case, is kept; any other name, even one ending
// in .xls, gets .xlsx appended.
void TestExport::extensionIsAppended_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("no extension") << "Report" << "Report.xlsx";
    QTest::newRow("upper case kept") << "Report.XLSX" << "Report.XLSX";
    QTest::newRow("old extension") << "Report.xls" << "Report.xls.xlsx";
    // clang-format on
}

void TestExport::extensionIsAppended()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QCOMPARE(ListExport::withXlsxExtension(chosen), expected);
}

// QTEST_MAIN makes a QApplication, which the views and message boxes need.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
