// The message boxes every window shows: a question's buttons follow its
// flags and Qt's translation of the language, and a box shows its text as
// plain text, so a tag in a text from outside the program is read, not drawn.

#include "core/Language.h"
#include "core/dialogs/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// What a message box showed.
struct ShownBox {
    // The timer lambda fills these fields while the box is open, and each test compares them after
    // the box has closed.
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;
    // The AutoText defaults make a box that never opened fail the PlainText checks.
    Qt::TextFormat format = Qt::AutoText;
    QString labelText;   // what the box's text label holds
    Qt::TextFormat labelFormat = Qt::AutoText;
};

}

// Each box is answered from a zero-delay timer, which fires once the box's own event loop runs: it
// finds the box as the active modal widget, records it and clicks a button to close it.
class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void questionButtonsFollowTheFlags_data();
    void questionButtonsFollowTheFlags();
    void textsAreShownAsPlainText_data();
    void textsAreShownAsPlainText();
};

// Reloading the 1033 translations after every row keeps the Chinese button texts of the 2052 rows
// from reaching the next row.
void TestMessageBoxes::cleanup() { LoadQtTranslations(1033); }

void TestMessageBoxes::questionButtonsFollowTheFlags_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<bool>("accepted");
    const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    // Button texts are sorted before comparing, so these lists are in alphabetical order, not
    // layout order.
    const QStringList okCancelEn{"Cancel", "OK"};
    const QStringList yesNoEn{"&No", "&Yes"};
    // NoticeError and NoticeWarning without NoticeYesNo give OK and Cancel, like NoticeQuestion
    // alone; only NoticeYesNo gives Yes and No.
    QTest::newRow("OK/Cancel, OK") << 1033 << int(NoticeQuestion) << int(QMessageBox::Ok) << okCancel << okCancelEn
                                   << true;
    QTest::newRow("OK/Cancel, Cancel") << 1033 << int(NoticeError) << int(QMessageBox::Cancel) << okCancel << okCancelEn
                                       << false;
    QTest::newRow("Yes/No, Yes") << 1033 << int(NoticeQuestion | NoticeYesNo) << int(QMessageBox::Yes) << yesNo
                                 << yesNoEn << true;
    QTest::newRow("Yes/No, No") << 1033 << int(NoticeQuestion | NoticeYesNo) << int(QMessageBox::No) << yesNo << yesNoEn
                                << false;
    QTest::newRow("Yes/No, Chinese") << 2052 << int(NoticeQuestion | NoticeYesNo) << int(QMessageBox::Yes) << yesNo
                                     << QStringList{"否(&N)", "是(&Y)"} << true;
    QTest::newRow("OK/Cancel, Chinese") << 2052 << int(NoticeWarning) << int(QMessageBox::Cancel) << okCancel
                                        << QStringList{"取消", "确定"} << false;
}

void TestMessageBoxes::questionButtonsFollowTheFlags()
{
    QFETCH(int, language);
    QFETCH(int, flags);
    QFETCH(int, answer);
    QFETCH(int, buttons);
    QFETCH(QStringList, buttonTexts);
    QFETCH(bool, accepted);
    if (language == 2052 && !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        QSKIP("qt6-translations-l10n is not installed");
    LoadQtTranslations(language);
    QCOMPARE(int(NoticeBoxButtons(flags)), buttons);

    ShownBox shown;
    QTimer::singleShot(0, [&shown, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown.buttons = box->standardButtons();
        for (QAbstractButton *button : box->buttons())
            shown.buttonTexts << button->text();
        shown.buttonTexts.sort();
        // Clicking the row's answer closes the box, and AskBox returns true only for Ok or Yes.
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    QCOMPARE(AskBox(nullptr, QStringLiteral("Go on?"), flags), accepted);
    QCOMPARE(int(shown.buttons), buttons);
    QCOMPARE(shown.buttonTexts, buttonTexts);
}

void TestMessageBoxes::textsAreShownAsPlainText_data()
{
    QTest::addColumn<bool>("question");
    QTest::newRow("notice") << false;
    QTest::newRow("question") << true;
}

// A lock server's refusal that carries markup, as the 9052 box shows it.
void TestMessageBoxes::textsAreShownAsPlainText()
{
    QFETCH(bool, question);
    // The text holds a tag, an image and an ampersand: as plain text the label shows exactly these
    // characters.
    const QString text = QStringLiteral("refused: <b>door</b> <img src=x> & more");
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown.format = box->textFormat();
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        shown.labelText = label->text();
        shown.labelFormat = label->textFormat();
        // Any button closes the box here, since only the text and its format are checked.
        box->buttons().first()->click();
    });
    if (question)
        AskBox(nullptr, text, NoticeQuestion);
    else
        InformBox(nullptr, text, NoticeError);
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.labelFormat, Qt::PlainText);
    QCOMPARE(shown.labelText, text);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
