// The settings window over the system settings: what it shows, what it
// refuses on which page, the question about changes not applied, and that a
// file it cannot write leaves every file as it was.

#include "app/dialogs/SystemInfo_Form.h"
#include "cards/HandheldDevices.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "hotel/SystemSettings.h"
#include "support/SettingsFolder.h"

#include "SimulatedHandheld.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// A dialog whose colour chooser, boxes and end request are recorded.
class RecordingSettingsForm : public TSystemInfo_Form {
public:
    using TSystemInfo_Form::TSystemInfo_Form;
    // Each text handed to inform, in order, so a test can compare the messages the dialog gave.
    QStringList shown;
    // The colour every colour chooser returns; it is an invalid QColor until a test sets it.
    QColor pick;
    // How many times the dialog asked for the program to end.
    int endRequests = 0;

protected:
    // Keeps only the text and drops the other two arguments, in place of the base class's own
    // inform.
    void inform(const QString &text, int, const QString &) override { shown << text; }
    // Always returns a value, never an empty optional, so the chooser is never treated as
    // dismissed.
    std::optional<QColor> chooseColor(const QColor &) override { return pick; }
    void requestEnd() override { ++endRequests; }
    // Counts each question and answers with unappliedAnswer, so no real question box is needed.
    TUnappliedAnswer askUnapplied() override
    {
        ++unappliedAsked;
        return unappliedAnswer;
    }

public:
    // Cancel by default, so a test that never sets it keeps the dialog open.
    TUnappliedAnswer unappliedAnswer = TUnappliedAnswer::Cancel;
    int unappliedAsked = 0;
};

}

// QtTest runs these slots in the order they are declared, with init before and cleanup after each
// one, so every test starts on a fresh settings folder.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unsavableFileSavesNeither_data();
    void unsavableFileSavesNeither();
    void dialogCancelLeavesEverythingUnchanged();
    void closeAsksAboutUnappliedChanges_data();
    void closeAsksAboutUnappliedChanges();
    void dialogAppliesColoursAndKeepsTheOperator();
    void dialogRefusesAFieldOnItsPage();
    void dialogKeepsAnAlarmSoundOutsideItsList();
    void dialogMasksSecretsAndHidesAbsentDevices();
    // Last: the devices stay installed for the rest of the run.
    void handheldPageReachesTheInstalledDevices();

private:
    // Reloads the program's settings from the folder, so a secret written beforehand is seen by a
    // dialog built afterwards.
    void loadProgramSettings() { FHome->loadSettings(); }
    // Owns the folder of the current test; cleanup releases it.
    std::unique_ptr<SettingsFolder> FHome;
};

void TestSettingsDialog::init()
{
    FHome = std::make_unique<SettingsFolder>();
    // An empty error() means the folder is ready; otherwise the test stops and prints the error.
    QVERIFY2(FHome->error().isEmpty(), qPrintable(FHome->error()));
}

void TestSettingsDialog::cleanup() { FHome.reset(); }

// The sector key, the rest of the encoder's setup and the room-state names
// of the language file are saved together or not at all: with any of the
// files impossible to write (a folder in its place, which stops root too),
// none changes, the earlier key, settings and names stay in force, and the
// dialog says so.
void TestSettingsDialog::unsavableFileSavesNeither_data()
{
    // The path of the file to block, relative to the settings folder.
    QTest::addColumn<QString>("blocked");
    QTest::newRow("Tessaryn.ini") << QStringLiteral("Tessaryn.ini");
    QTest::newRow("Tessaryn.secrets") << QStringLiteral("Tessaryn.secrets");
    QTest::newRow("language file") << QStringLiteral("Language/ENU.ini");
}

void TestSettingsDialog::unsavableFileSavesNeither()
{
    QFETCH(QString, blocked);
    // An earlier key, so the test can check that the failed apply keeps it.
    QVERIFY(Secrets::write(Secrets::Key::SectorKey, QStringLiteral("B0B1B2B3B4B5")));
    const QStringList files{QStringLiteral("Tessaryn.ini"), QStringLiteral("Tessaryn.secrets"),
                            QStringLiteral("Language/ENU.ini")};
    QMap<QString, QByteArray> before;
    for (const QString &file : files)
        before[file] = FileBytes(FHome->file(file));
    // Lists only files, hidden ones included, sorted by name, so directories such as the one made
    // in place of the blocked file never appear.
    const auto filesIn = [this](const QString &folder) {
        return QDir(FHome->file(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    // The names present now, less the blocked one, because that name becomes a directory; for
    // "Language/ENU.ini" the name "ENU.ini" is removed.
    QStringList expectedFiles = filesIn(QStringLiteral(".")) + filesIn(QStringLiteral("Language"));
    expectedFiles.removeOne(QFileInfo(blocked).fileName());

    // The form is built while every file is still readable; the block comes only after it has
    // loaded.
    RecordingSettingsForm form;
    QVERIFY(QFile::remove(FHome->file(blocked)));
    QVERIFY(QDir().mkdir(FHome->file(blocked)));
    // One change for each of the three files: the key, the hotel name and a room-state name.
    namedChild<QLineEdit>(form, "KeyStr_Edit")->setText(QStringLiteral("A0A1A2A3A4A5"));
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Seaside"));
    namedChild<QLineEdit>(form, "Edit_Dirty")->setText(QStringLiteral("To clean"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(!form.applied());
    QCOMPARE(form.shown.size(), 1);
    // section takes the text before the first "%s", so a template "Could not save %s." must prefix
    // the message.
    QVERIFY2(form.shown.first().startsWith(
                 VelLang.ReadString(QStringLiteral("SystemInfo_Form"), QStringLiteral("NotSaved"))
                     .section(QLatin1String("%s"), 0, 0)),
             qPrintable(form.shown.first()));

    for (const QString &file : files)
        if (file != blocked)
            QCOMPARE(FileBytes(FHome->file(file)), before[file]);
    QVERIFY(QFileInfo(FHome->file(blocked)).isDir());
    // The key is read back only where the secrets file is still a file.
    if (blocked != QLatin1String("Tessaryn.secrets"))
        QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QStringLiteral("B0B1B2B3B4B5"));
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
    QCOMPARE(form.endRequests, 0);
    // No temporary file is left beside them.
    QCOMPARE(filesIn(QStringLiteral(".")) + filesIn(QStringLiteral("Language")), expectedFiles);
}

void TestSettingsDialog::dialogCancelLeavesEverythingUnchanged()
{
    const QByteArray iniBefore = FileBytes(FHome->file("Tessaryn.ini"));
    // The settings as loaded from the program's current state, the reference for the form before
    // and after Cancel.
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    {
        RecordingSettingsForm form;
        QCOMPARE(form.FormSettings(), loaded);
        auto *apply = namedChild<QPushButton>(form, "btnApply");
        // Apply stays disabled until something differs from the loaded settings.
        QVERIFY(!apply->isEnabled());
        namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
        // The colour button takes whatever chooseColor returns, here red.
        form.pick = QColor(Qt::red);
        namedChild<QPushButton>(form, "clrbxDirty")->click();
        // The sector key alone is a change too.
        namedChild<QLineEdit>(form, "KeyStr_Edit")->setText(QStringLiteral("C0C1C2C3C4C5"));
        QVERIFY(apply->isEnabled());
        QVERIFY(form.FormSettings() != loaded);

        namedChild<QPushButton>(form, "btnCancel")->click();
        // Cancel brings the form back to the loaded settings, so the Close that follows has
        // nothing to ask about.
        QCOMPARE(form.FormSettings(), loaded);
        QVERIFY(!apply->isEnabled());
        namedChild<QPushButton>(form, "btnClose")->click();
        QVERIFY(!form.applied());
    }
    // Checked after the form is destroyed, so nothing written on close escapes the test.
    QCOMPARE(FileBytes(FHome->file("Tessaryn.ini")), iniBefore);
    // The fresh folder has no secrets file, and Cancel must not create one.
    QVERIFY(!QFile::exists(Secrets::filePath()));
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
}

void TestSettingsDialog::closeAsksAboutUnappliedChanges_data()
{
    using A = TSystemInfo_Form::TUnappliedAnswer;
    // The answer is kept as an int and cast back after QFETCH.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("hotelAfter");
    // Only Apply writes the new name; Discard and Cancel both keep "Old Harbour", and only Cancel
    // keeps the dialog open.
    QTest::newRow("apply") << int(A::Apply) << true << QStringLiteral("Elsewhere");
    QTest::newRow("discard") << int(A::Discard) << true << QStringLiteral("Old Harbour");
    QTest::newRow("cancel stays") << int(A::Cancel) << false << QStringLiteral("Old Harbour");
}

void TestSettingsDialog::closeAsksAboutUnappliedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, hotelAfter);
    RecordingSettingsForm form;
    // Shown, so that isVisible tells whether Close closed it.
    form.show();
    // Nothing changed: Close closes without a question.
    namedChild<QPushButton>(form, "btnClose")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.unappliedAsked, 0);

    form.show();
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    form.unappliedAnswer = TSystemInfo_Form::TUnappliedAnswer(answer);
    namedChild<QPushButton>(form, "btnClose")->click();
    QCOMPARE(form.unappliedAsked, 1);
    QCOMPARE(form.isVisible(), !closed);
    // Checked after each answer, which tells Apply apart from Discard.
    QCOMPARE(LockSystemInfo.HotelName, hotelAfter);
    // Esc asks the same.
    if (!closed) {
        // While the dialog stays open, Esc raises the count to 2 and leaves it visible.
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.unappliedAsked, 2);
        QVERIFY(form.isVisible());
    }
}

void TestSettingsDialog::dialogAppliesColoursAndKeepsTheOperator()
{
    RecordingSettingsForm form;
    // Red 0x12, green 0x34, blue 0x56.
    form.pick = QColor(0x12, 0x34, 0x56);
    namedChild<QPushButton>(form, "clrbxChecked")->click();
    namedChild<QLineEdit>(form, "Edit_Expiry")->setText(QStringLiteral("Overdue"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(form.applied());
    // Stored with blue in the high byte: 0x12, 0x34 and 0x56 become 0x563412, in memory and in the
    // ini file alike.
    QCOMPARE(RoomColors[rcCheckedIn], TColor(0x563412));
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("RoomColor", "Checked in", 0), 0x563412);
    // Applying colours leaves the operator name "Desk1" as it was.
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("Desk1"));
    // A renamed state ends the program so that every window shows it.
    QCOMPARE(form.shown, QStringList{VelLang.GetValue(137)});
    // The renamed state leads to exactly one end request.
    QCOMPARE(form.endRequests, 1);
    // After a successful apply nothing is left unapplied.
    QVERIFY(!namedChild<QPushButton>(form, "btnApply")->isEnabled());
}

void TestSettingsDialog::dialogRefusesAFieldOnItsPage()
{
    const QByteArray iniBefore = FileBytes(FHome->file("Tessaryn.ini"));
    RecordingSettingsForm form;
    auto *pages = namedChild<QTabWidget>(form, "PageControl1");
    // The page with the door delay field is shown before the check.
    QVERIFY(pages->isTabVisible(3));
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    namedChild<QLineEdit>(form, "edt_DoorDelayTime")->setText(QStringLiteral("30"));
    namedChild<QPushButton>(form, "btnApply")->click();
    // The refusal names the allowed range through DoorDelayMin and DoorDelayMax, which 30 falls
    // outside.
    QCOMPARE(form.shown, QStringList{TSystemInfo_Form::Text("DoorDelayInvalid", {DoorDelayMin, DoorDelayMax})});
    // The dialog switches to the page that holds the refused field.
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet4"));
    QVERIFY(!form.applied());
    // The valid hotel name is not written either: one refused field stops the whole apply.
    QCOMPARE(FileBytes(FHome->file("Tessaryn.ini")), iniBefore);
}

// 136 is no sound of the list: the list shows no choice and the value is
// kept until the operator picks one.
void TestSettingsDialog::dialogKeepsAnAlarmSoundOutsideItsList()
{
    RecordingSettingsForm form;
    auto *sounds = namedChild<QComboBox>(form, "cbx_DoorAlarmSound");
    // An index of -1 means that no item is selected.
    QCOMPARE(sounds->currentIndex(), -1);
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(form.applied());
    // The unlisted value goes back to the file unchanged.
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("SystemInfo", "DoorAlarmSound", 0), 136);
    sounds->setCurrentIndex(3);
    namedChild<QPushButton>(form, "btnApply")->click();
    // The fourth item stores 0x30, so the list index is not the stored value.
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("SystemInfo", "DoorAlarmSound", 0), 0x30);
}

void TestSettingsDialog::dialogMasksSecretsAndHidesAbsentDevices()
{
    QVERIFY(Secrets::write(Secrets::Key::HotelCode, QStringLiteral("0012AB34")));
    // Reloading makes the newly written hotel code visible to the dialog.
    loadProgramSettings();
    RecordingSettingsForm form;
    QCOMPARE(namedChild<QLineEdit>(form, "KeyStr_Edit")->echoMode(), QLineEdit::Password);
    QCOMPARE(namedChild<QLineEdit>(form, "edtHDPass")->echoMode(), QLineEdit::Password);
    // Masking changes only how the code is shown; the field still holds the code itself.
    QCOMPARE(namedChild<QLineEdit>(form, "edtHDPass")->text(), QStringLiteral("0012AB34"));
    // No handheld device registered: its page, buttons and the meal terminal stay out of reach.
    QVERIFY(!namedChild<QTabWidget>(form, "PageControl1")->isTabVisible(4));
    QVERIFY(namedChild<QPushButton>(form, "btnHandsetManage")->isHidden());
    // Without a meal terminal its password button is disabled.
    QVERIFY(!namedChild<QPushButton>(form, "btnHDPassword")->isEnabled());
}

// With the handheld devices installed, their page and the meal terminal's
// button show, and a button's command reaches the lock programmer.
void TestSettingsDialog::handheldPageReachesTheInstalledDevices()
{
    auto programmer = std::make_unique<SimulatedProgrammer>();
    // A plain pointer is kept before ownership moves into the singleton, so the test can still
    // inspect the programmer.
    SimulatedProgrammer *device = programmer.get();
    HandheldDevices::instance().install(std::move(programmer), std::make_unique<SimulatedMealDevice>());
    RecordingSettingsForm form;
    QVERIFY(namedChild<QTabWidget>(form, "PageControl1")->isTabVisible(4));
    QVERIFY(!namedChild<QPushButton>(form, "btnHandsetManage")->isHidden());
    // A minute earlier than now, so a small difference between clocks does not fail the check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    namedChild<QPushButton>(form, "btnHDDateTime")->click();
    // The dialog reports the command's result as event text 0.
    QCOMPARE(form.shown, QStringList{VelLang.HandsetEvtText(0)});
    QVERIFY2(device->clock >= before, qPrintable(device->clock.toString(Qt::ISODate)));
}

// Builds main, which runs every private slot of the class in the order they are declared.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
