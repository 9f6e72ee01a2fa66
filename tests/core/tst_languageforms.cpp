/*
 * Tests the dialog translation layer: a TranslatedDialog subclass takes its texts from the
 * [frm_sample] section of the language file through each widget's numeric Tag property and a key
 * suffix, and LoadForm writes the designed texts back into that section as a template. init builds
 * a fresh temporary program folder for every test, holding a language file with a common string
 * and the sample section. It also resets LockSystemInfo and reloads VelLang, and cleanup repeats
 * both steps, so no test sees another's language state. Further tests cover the hidden
 * Ctrl+Alt+F12 export chord, answered by a timer-driven helper, plus icon loading, the about box
 * and the welcome form.
 */
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/Secrets.h"
#include "core/dialogs/AboutForm.h"
#include "core/dialogs/LanguageForms.h"
#include "core/dialogs/SharedProcsGui.h"
#include "core/dialogs/TranslatedDialog.h"
#include "core/dialogs/WelcomeForm.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Creates a T under parent, names it and sets the Tag property that translation reads, then
// appends it to parent's layout; parent must already have a layout, since layout() would be null
// otherwise.
template <typename T>
T *tagged(QWidget *parent, const char *name, int tag)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("Tag", tag);
    parent->layout()->addWidget(widget);
    return widget;
}

// A dialog built like the program's: designed texts, widgets tagged for translation.
class SampleDialog : public TranslatedDialog {
public:
    // The buttons tagged 999 and 10000 have keys in the sample section yet are expected to be
    // skipped by both translation and export, and untagged carries no Tag at all.
    QPushButton *ok, *untagged, *tag999, *tag10000;
    QLabel *label;
    QTreeWidget *list;
    QComboBox *combo;
    QGroupBox *radioGroup;
    QStatusBar *status;
    QAction *action;
    QTabWidget *tabs;

    // Every widget is built with its designed text before applyLanguage runs, because translation
    // can only reach widgets that already exist in the tree.
    SampleDialog()
    {
        setObjectName(QStringLiteral("frm_sample"));
        setWindowTitle(QStringLiteral("设计标题"));
        // The layout must exist before the first tagged() call, which adds each widget to it.
        new QVBoxLayout(this);
        ok = tagged<QPushButton>(this, "Ok_Bt", 1001);
        ok->setText(QStringLiteral("确定"));
        label = tagged<QLabel>(this, "Hint_L", 1002);
        label->setText(QStringLiteral("designed label"));
        list = tagged<QTreeWidget>(this, "lvRooms", 1003);
        list->setHeaderLabels({"a", "b", "c", "d"});
        combo = tagged<QComboBox>(this, "cbKind", 1004);
        combo->addItems({"x", "y"});
        radioGroup = tagged<QGroupBox>(this, "KeyType_RG", 1005);
        radioGroup->setTitle(QStringLiteral("key"));
        auto *radios = new QVBoxLayout(radioGroup);
        radios->addWidget(new QRadioButton(QStringLiteral("A"), radioGroup));
        radios->addWidget(new QRadioButton(QStringLiteral("B"), radioGroup));
        status = tagged<QStatusBar>(this, "StatusBar1", 1006);
        status->addWidget(new QLabel(QStringLiteral("p0")));
        status->addWidget(new QLabel(QStringLiteral("p1")));
        tag999 = tagged<QPushButton>(this, "Low_Bt", 999);
        tag999->setText(QStringLiteral("low"));
        tag10000 = tagged<QPushButton>(this, "High_Bt", 10000);
        tag10000->setText(QStringLiteral("high"));
        untagged = new QPushButton(QStringLiteral("plain"), this);
        layout()->addWidget(untagged);
        // The action and the tab page sit outside the layout; tags 1007 and 1008 check that
        // translation also reaches QAction texts and tab captions, the latter through the page's
        // tag.
        action = new QAction(QStringLiteral("designed action"), this);
        action->setProperty("Tag", 1007);
        tabs = new QTabWidget(this);
        layout()->addWidget(tabs);
        auto *page = new QWidget;
        page->setProperty("Tag", 1008);
        tabs->addTab(page, QStringLiteral("page"));
        applyLanguage();
    }
};

// Each key is a tag number plus a letter. As the tests use them, C sets a caption or title, T
// splits a comma list over header columns or status panels, and S replaces the items of a combo
// box or the radio buttons of a group.
const QByteArray kSampleSection =
    "[frm_sample]\n"
    "Title=Translated title\n"
    "1001C=OK\n"
    "1003T=Time,Room,Card, number\n"   // the comma splits the third title: the columns shift
    "1004S=Guest,Staff,Master\n"
    "1005C=Key type\n"
    "1005S=Key A,Key B\n"
    "1006T=Ready\n"
    "1007C=Translated action\n"
    "1008C=General\n"
    "999C=never\n"
    "10000C=never\n";
}

class TestLanguageForms : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogTranslatesItself();
    void notTranslatedBeforeSettingsAreLoaded();
    void emptyValueEmptiesText();
    void templateExportWritesFormSection();
    void templateExportNeedsAccessCode();
    void hiddenChordExportsTemplate_data();
    void hiddenChordExportsTemplate();
    void hiddenChordAsksInFixedWords_data();
    void hiddenChordAsksInFixedWords();
    void bitmapIconMakesCornerColourTransparent();
    void nothingWrittenToBuiltInCopy();
    void aboutBoxMasksHotelCode();
    void welcomeFormCloses();

private:
    std::unique_ptr<TempProgramFolder> FFolder;
};

// The language file declares ID 2052 to match LanguageID, and LSet is set so dialogs translate;
// VelLang must reload to read the newly written file.
void TestLanguageForms::init()
{
    FFolder = std::make_unique<TempProgramFolder>();
    FFolder->writeFile("Language/CHS.ini", "[LanguageInfo]\nID=2052\n[String_Common]\n1001=提示\n" + kSampleSection);
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.LanguageID = 2052;
    LockSystemInfo.LSet = true;
    VelLang.Reload();
}

// Globals are reset before the folder is dropped, and the reload keeps the next test from seeing
// this test's file contents.
void TestLanguageForms::cleanup()
{
    LockSystemInfo = TLockSystemInfo();
    FFolder.reset();
    VelLang.Reload();
}

void TestLanguageForms::dialogTranslatesItself()
{
    SampleDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Translated title"));
    QCOMPARE(dialog.ok->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.label->text(), QStringLiteral("designed label"));   // no key: designed text stays
    QCOMPARE(dialog.list->headerItem()->text(0), QStringLiteral("Time"));
    QCOMPARE(dialog.list->headerItem()->text(2), QStringLiteral("Card"));
    QCOMPARE(dialog.list->headerItem()->text(3), QStringLiteral(" number"));
    // The combo was designed with two items and ends up with three: S replaces the whole item list
    // rather than renaming existing items.
    QCOMPARE(dialog.combo->count(), 3);
    QCOMPARE(dialog.combo->itemText(2), QStringLiteral("Master"));
    QCOMPARE(dialog.radioGroup->title(), QStringLiteral("Key type"));
    // The second radio button takes the second S piece, so radio pieces map to the buttons in
    // order.
    QCOMPARE(dialog.radioGroup->findChildren<QRadioButton *>().at(1)->text(), QStringLiteral("Key B"));
    // Fewer pieces than panels: the last piece repeats.
    for (QLabel *panel : dialog.status->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        QCOMPARE(panel->text(), QStringLiteral("Ready"));
    QCOMPARE(dialog.action->text(), QStringLiteral("Translated action"));
    QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("General"));
    // 999C and 10000C both exist in the file, yet these buttons keep their designed texts.
    QCOMPARE(dialog.tag999->text(), QStringLiteral("low"));
    QCOMPARE(dialog.tag10000->text(), QStringLiteral("high"));
    QCOMPARE(dialog.untagged->text(), QStringLiteral("plain"));
}

void TestLanguageForms::notTranslatedBeforeSettingsAreLoaded()
{
    // With LSet false, applyLanguage leaves every designed text as it was, even though the file
    // has keys for them.
    LockSystemInfo.LSet = false;
    SampleDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设计标题"));
    QCOMPARE(dialog.ok->text(), QStringLiteral("确定"));
}

// An empty value clears the caption and leaves the combo with no items. A missing key differs from
// this: there is no Title key, so the designed title stays.
void TestLanguageForms::emptyValueEmptiesText()
{
    FFolder->writeFile("Language/CHS.ini", "[frm_sample]\n1001C=\n1004S=\n");
    VelLang.Reload();
    SampleDialog dialog;
    QCOMPARE(dialog.ok->text(), QString());
    QCOMPARE(dialog.combo->count(), 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设计标题"));
}

// LSet is false so the dialog still shows designed texts when LoadForm reads them. The header is
// narrowed to two columns so 1003T comes out as "Time,Room". The export merges into the section:
// Keep survives, and the old 1001C value is overwritten.
void TestLanguageForms::templateExportWritesFormSection()
{
    FFolder->writeFile("Language/CHS.ini", "[LanguageInfo]\nID=2052\n[frm_sample]\nKeep=me\n1001C=old\n");
    VelLang.Reload();
    LockSystemInfo.LSet = false;   // keep the designed texts
    SampleDialog dialog;
    dialog.list->setColumnCount(2);
    dialog.list->setHeaderLabels({"Time", "Room"});
    QString error;
    // LoadForm returns false and fills error on failure; QVERIFY2 prints that message.
    QVERIFY2(LoadForm(&dialog, &error), qPrintable(error));

    const IniFile file(FFolder->file("Language/CHS.ini"));
    QCOMPARE(file.readString("frm_sample", "Keep"), QStringLiteral("me"));
    QCOMPARE(file.readString("frm_sample", "Title"), QStringLiteral("设计标题"));
    QCOMPARE(file.readString("frm_sample", "1001C"), QStringLiteral("确定"));
    QCOMPARE(file.readString("frm_sample", "1003T"), QStringLiteral("Time,Room"));
    QCOMPARE(file.readString("frm_sample", "1004S"), QStringLiteral("x,y"));
    QCOMPARE(file.readString("frm_sample", "1005S"), QStringLiteral("A,B"));
    QCOMPARE(file.readString("frm_sample", "1006T"), QStringLiteral("p0,p1"));
    QVERIFY(!file.valueExists("frm_sample", "999C"));
    QVERIFY(!file.valueExists("frm_sample", "10000C"));

    // The template translates a fresh dialog back to the same texts.
    LockSystemInfo.LSet = true;
    VelLang.Reload();
    SampleDialog again;
    QCOMPARE(again.ok->text(), QStringLiteral("确定"));
    QCOMPARE(again.list->headerItem()->text(1), QStringLiteral("Room"));
}

// With no setting in Tessaryn.ini, a built-in code is accepted only on an exact match, so case and
// a trailing space both count. Once [SystemInfo] TemplateExportCode is set, only that value is
// accepted and the built-in one is refused.
void TestLanguageForms::templateExportNeedsAccessCode()
{
    QVERIFY(TemplateExportCodeAccepted(QStringLiteral("trusk")));
    QVERIFY(!TemplateExportCodeAccepted(QStringLiteral("TRUSK")));
    QVERIFY(!TemplateExportCodeAccepted(QStringLiteral("trusk ")));
    FFolder->writeFile("Tessaryn.ini", "[SystemInfo]\nTemplateExportCode=7Hq2x\n");
    QVERIFY(TemplateExportCodeAccepted(QStringLiteral("7Hq2x")));
    QVERIFY(!TemplateExportCodeAccepted(QStringLiteral("trusk")));
}

// Answers the modal boxes that the chord opens, in order, as an operator would.
class ModalAnswers : public QObject {
public:
    // The boxes are modal, so keyClick stays inside their event loops; a repeating 20 ms timer
    // still fires there and answers each box from within.
    explicit ModalAnswers(QStringList answers) : FAnswers(std::move(answers))
    {
        FTimer.setInterval(20);
        connect(&FTimer, &QTimer::timeout, this, &ModalAnswers::answer);
        FTimer.start();
    }
    int answered() const { return FAnswered; }
    // What each box said: its caption, "|", its text or prompt.
    QStringList seen;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // FLast stops the box that was just answered from being answered again on a later tick
        // while it closes; QPointer clears itself once that box is deleted.
        if (!modal || modal == FLast || FAnswers.isEmpty())
            return;
        FLast = modal;
        const QString answer = FAnswers.takeFirst();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->windowTitle() + u'|' + box->text();
            // Any answer other than "ok" clicks Cancel, so the box must offer both buttons for the
            // lookup to return a button.
            box->button(answer == QLatin1String("ok") ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            seen << input->windowTitle() + u'|' + input->labelText();
            // For an input dialog, the answer is typed in as the text value and then accepted.
            input->setTextValue(answer);
            input->accept();
        }
        ++FAnswered;
    }
    QStringList FAnswers;
    QTimer FTimer;
    QPointer<QWidget> FLast;
    int FAnswered = 0;
};

void TestLanguageForms::hiddenChordExportsTemplate_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("written");
    QTest::newRow("right code") << QStringList{"ok", "trusk"} << true;
    QTest::newRow("wrong code") << QStringList{"ok", "trust"} << false;
    // Only one answer is given here because cancelling the warning means no code prompt follows.
    QTest::newRow("cancelled warning") << QStringList{"cancel"} << false;
}

void TestLanguageForms::hiddenChordExportsTemplate()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, written);
    // The file holds only the info section, so 1001C exists afterwards only if the chord's export
    // wrote it.
    FFolder->writeFile("Language/CHS.ini", "[LanguageInfo]\nID=2052\n");
    VelLang.Reload();
    SampleDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ModalAnswers operatorAnswers(answers);
    QTest::keyClick(dialog.ok, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    // keyClick returns only after the chord's boxes have closed, so every prepared answer should
    // have been used.
    QCOMPARE(operatorAnswers.answered(), answers.size());
    // When nothing was written, readString of the missing key gives an empty string.
    QCOMPARE(IniFile(FFolder->file("Language/CHS.ini")).readString("frm_sample", "1001C"),
             written ? QStringLiteral("确定") : QString());
}

void TestLanguageForms::hiddenChordAsksInFixedWords_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 2052;
    QTest::newRow("English") << 1033;
}

// The box and the code's prompt read the same whatever the language.
void TestLanguageForms::hiddenChordAsksInFixedWords()
{
    QFETCH(int, language);
    QVERIFY(QFile::remove(FFolder->file("Language/CHS.ini")));
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    LockSystemInfo.LanguageID = language;
    VelLang.SetLanguageID(language);
    VelLang.Reload();
    SampleDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ModalAnswers operatorAnswers({"ok", "wrong"});
    QTest::keyClick(dialog.ok, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(operatorAnswers.seen,
             (QStringList{QStringLiteral("提示|文件不存在，请重新选择！"), QStringLiteral("验证 |请输入验证码:")}));
}

void TestLanguageForms::bitmapIconMakesCornerColourTransparent()
{
    // A magenta field with one blue pixel at the centre: the corner colour should become fully
    // transparent, and the centre pixel should stay opaque.
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::magenta);
    bitmap.setPixel(8, 8, qRgb(0, 0, 255));
    QVERIFY(bitmap.save(FFolder->file("tray.bmp")));
    const QIcon icon = LoadBitmapAsIcon(FFolder->file("tray.bmp"));
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(icon.availableSizes().first()).toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    // A file that does not exist gives a null icon.
    QVERIFY(LoadBitmapAsIcon(FFolder->file("missing.bmp")).isNull());
}

void TestLanguageForms::nothingWrittenToBuiltInCopy()
{
    // With no file in the folder, VelLang falls back to a resource path starting with ':'.
    // LoadForm refuses to write there, reports an error, and creates no file in the folder.
    QVERIFY(QFile::remove(FFolder->file("Language/CHS.ini")));
    VelLang.Reload();
    QVERIFY(VelLang.LanguageFileName().startsWith(u':'));
    SampleDialog dialog;   // translates from the built-in copy without complaint
    QString error;
    QVERIFY(!LoadForm(&dialog, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(FFolder->file("Language/CHS.ini")));
}

void TestLanguageForms::aboutBoxMasksHotelCode()
{
    QVERIFY(QFile::remove(FFolder->file("Language/CHS.ini")));
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    FFolder->writeFile("DB/Information.ini", "[Sale]\nCompany=Example Hotel Supplies\nTel=123\n");
    // The eight-character Pass must appear only as asterisks after the caption. The sale file has
    // no web entry, so that label stays empty.
    LockSystemInfo.Pass = QStringLiteral("1A2B3C4D");
    LockSystemInfo.LanguageID = 1033;
    TAboutForm about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    auto *pass = about.findChild<QLabel *>(QStringLiteral("lb_Pass"));
    QVERIFY(pass);
    QCOMPARE(pass->text(), QStringLiteral("Hotel code:********"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Company_Label"))->text(),
             QStringLiteral("Example Hotel Supplies"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Web_Label"))->text(), QString());
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Version_L"))->text(), QStringLiteral("V5.857"));
    QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("Ok_Bt"))->text(), QStringLiteral("OK"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("CompanyCaption_Label"))->text(), QStringLiteral("Company:"));

    // The second form is built after LanguageID changes and shows the other title, so each form
    // picks its language when it is constructed.
    LockSystemInfo.LanguageID = 2052;
    TAboutForm chinese;
    QCOMPARE(chinese.windowTitle(), QStringLiteral("关于"));
}

void TestLanguageForms::welcomeFormCloses()
{
    // In both modes there is no picture while pic/ is empty. A mouse click closes the form only in
    // network mode; in the other mode the timer closes it within ShowMs plus a three-second
    // margin.
    for (bool networkMode : {false, true}) {
        TWelcomeForm welcome(networkMode);
        QVERIFY(!welcome.hasPicture());
        QCOMPARE(welcome.windowTitle(), QStringLiteral("欢迎使用．．．．．"));
        QSignalSpy closed(&welcome, &QDialog::finished);
        welcome.show();
        QTest::mouseClick(&welcome, Qt::LeftButton);
        QCOMPARE(closed.count(), networkMode ? 1 : 0);   // a click closes it only in network mode
        if (!networkMode)
            QVERIFY(closed.wait(TWelcomeForm::ShowMs + 3000));   // the timer closes it
    }
    TWelcomeForm escape(false);
    QSignalSpy closed(&escape, &QDialog::finished);
    escape.show();
    // Escape closes the form at once, even outside network mode.
    QTest::keyClick(&escape, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QDir().mkpath(FFolder->file("pic"));
    QVERIFY(picture.save(FFolder->file("pic/NetWorkWelCome.bmp")));
    // In network mode the picture file is used and the window takes the image's 64 by 48 size.
    TWelcomeForm withPicture(true);
    QVERIFY(withPicture.hasPicture());
    QCOMPARE(withPicture.size(), QSize(64, 48));
    // A form outside network mode shows no picture, even with the file present.
    QVERIFY(!TWelcomeForm(false).hasPicture());
}

// QTEST_MAIN creates the QApplication that the widgets need; the moc include supplies the Q_OBJECT
// code for the test class declared in this file.
QTEST_MAIN(TestLanguageForms)
#include "tst_languageforms.moc"
