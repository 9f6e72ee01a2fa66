// The check-in dialog driven by object name under offscreen, with the real
// encoder library on simulated cards: a guest checked in through the window,
// the occupied-room view with its holders and "Add new", the room fields,
// the progress of network commands and the unsubscription on close.

#include "hotel/CardNumber.h"
#include "hotel/RoomLookup.h"
#include "support/CheckInSupport.h"
#include "support/EnglishTexts.h"
#include "support/SimulatedEncoder.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "core/Language.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

namespace {

// The dialog with its message boxes recorded instead of shown.
class DeskForm : public TGuestQuickIn_Form {
public:
    using TGuestQuickIn_Form::TGuestQuickIn_Form;
    // Every text the dialog passes to inform, in order. The test counts them: one after the first
    // confirmed card, three after the third.
    QStringList texts;
    // Questions are only recorded. Because ask always answers yes, any confirmation the dialog
    // asks for goes ahead.
    QStringList questions;

protected:
    // The box is never shown. Only the text is kept, and the other two arguments are ignored.
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
};

// Reads whatever card is on the simulated encoder into a fresh TLock_Make, so the test can check
// what the dialog wrote.
TLock_Make readCard()
{
    TLock_Make card;
    ReadCardToLockMake(card);
    return card;
}

}

class TestCheckInDialog : public QObject {
    Q_OBJECT

private slots:
    // Settings are reset before each test, so a LockSystemInfo change made by one test
    // (TimeTolerance, RoomExtension, NetWorkLock) never reaches the next.
    void init() { resetSettings(); }
    void cleanup()
    {
        resetSettings();
        // VelLang is reloaded as well, because translated() switches the texts to English through
        // UseEnglishTexts.
        VelLang.Reload();
    }
    void checkInThroughTheWindow();
    void translated();
    void roomFields();
    void keyboardPath();
    void networkProgress_data();
    void networkProgress();
};

void TestCheckInDialog::checkInThroughTheWindow()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // With a tolerance of 30, an end time entered as 11:00 reaches the card as 11:30; the later
    // checks compare exactly that.
    LockSystemInfo.TimeTolerance = 30;
    // The hex number of the first card, compared after confirming with the number read back from
    // the card.
    const QString first = encoder.createCard();
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    // One room given: the first room field shows its name, R101.
    form.SetRooms({101});
    form.show();

    QCOMPARE(namedChild<QLineEdit>(form, "RoomName_Edit1")->text(), QStringLiteral("R101"));
    auto *name = namedChild<QComboBox>(form, "E_H_GQI");
    QVERIFY(name->isEditable());
    name->setEditText(QStringLiteral("Alice"));
    QTest::keyClicks(namedChild<QLineEdit>(form, "GuestCode_Edit"), QStringLiteral("P123"));
    auto *days = namedChild<QSpinBox>(form, "SpinEdit4");
    // Two days move the end date to arrival plus two, which is checked before anything is
    // confirmed.
    days->setValue(2);
    const QDate arrival = namedChild<QDateEdit>(form, "SD_GQI_Dtp")->date();
    QCOMPARE(namedChild<QDateEdit>(form, "ED_GQI_Dtp")->date(), arrival.addDays(2));
    namedChild<QTimeEdit>(form, "ET_GQI_Dtp")->setTime(QTime(11, 0));

    QTest::mouseClick(namedChild<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts.size(), 1);
    const TLock_Make card = readCard();
    QCOMPARE(CardNumber::RomToHex(card.Rom), first);
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(arrival.addDays(2), QTime(11, 30)));
    // After check-in the room's state is 5, the same value the check-out tests read for a room
    // that still has an open stay.
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 5);

    // The room is occupied now: its holders, and the form locked on Alice's card.
    QVERIFY(!name->isEditable());
    // Two items: the holder, then the "Add new" entry read from VelLang.
    QCOMPARE(name->count(), 2);
    QCOMPARE(name->itemText(0), QStringLiteral("Alice"));
    QCOMPARE(name->itemText(1), VelLang.ReadString(QStringLiteral("GuestQuickIn_Form"), QStringLiteral("AddNew")));
    // Guards the comparison above from passing on two empty strings.
    QVERIFY(!name->itemText(1).isEmpty());
    QVERIFY(!namedChild<QSpinBox>(form, "se_Room1")->isEnabled());
    QVERIFY(!days->isEnabled());
    QCOMPARE(namedChild<QLineEdit>(form, "GuestCode_Edit")->text(), QStringLiteral("P123"));
    // The times as entered, not as widened on the card.
    QCOMPARE(namedChild<QDateEdit>(form, "ED_GQI_Dtp")->date(), arrival.addDays(2));
    QCOMPARE(namedChild<QTimeEdit>(form, "ET_GQI_Dtp")->time(), QTime(11, 0));

    // "Add new": a key for Bob on a second card joins the stay.
    name->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the test emits it to run the
    // dialog's handler as a user's choice would.
    emit name->activated(1);
    QVERIFY(name->isEditable());
    QVERIFY(name->currentText().isEmpty());
    QVERIFY(days->isEnabled());
    name->setEditText(QStringLiteral("Bob"));
    // A fresh card on the encoder; the next confirm writes Bob's key onto it.
    encoder.createCard();
    QTest::mouseClick(namedChild<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    // Two valid card rows but one stay: Bob's key joins Alice's stay instead of opening a second.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 101 AND cardstatus = 0")), 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 101")), 1);
    QCOMPARE(name->count(), 3);
    QCOMPARE(name->currentText(), QStringLiteral("Bob"));

    // A further key for Alice: her card's times, unwidened, and her name.
    name->setCurrentIndex(0);
    // Choosing Alice puts back her times as entered, 11:00, not the 11:30 stored on her card.
    emit name->activated(0);
    QCOMPARE(namedChild<QTimeEdit>(form, "ET_GQI_Dtp")->time(), QTime(11, 0));
    encoder.createCard();
    QTest::mouseClick(namedChild<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    // Three texts, one per confirmed card.
    QCOMPARE(form.texts.size(), 3);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 101 AND cardstatus = 0 AND "
                                    "holder = 'Alice'")),
             2);
    // The third card again carries the widened end time, arrival plus two days at 11:30.
    QCOMPARE(LockTimeToDateTime(readCard().EndTime), QDateTime(arrival.addDays(2), QTime(11, 30)));
}

// A receptionist at the keys: the name first when the room is given, and
// one Tab past each date or time field, either way.
void TestCheckInDialog::keyboardPath()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.SetRooms({101});
    form.show();
    // Focus only moves inside an active window, so the test waits for activation before it checks
    // focus.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // True when the focus is the field itself or a child of it. A date or time edit can hold focus
    // in an inner editor.
    const auto within = [](QWidget *field) {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == field || field->isAncestorOf(focus));
    };
    auto *name = namedChild<QComboBox>(form, "E_H_GQI");
    // QTRY is used because focus settles after show. With a room already given, the name field
    // must have it.
    QTRY_VERIFY(within(name));

    // For each date and time field, a single Tab and a single Backtab must each take focus out of
    // the whole field.
    for (const char *field : {"SD_GQI_Dtp", "ST_GQI_Dtp", "ED_GQI_Dtp", "ET_GQI_Dtp"}) {
        auto *when = namedChild<QDateTimeEdit>(form, field);
        when->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(within(when));
        // The key goes to the widget that really holds focus, which may be a child of the date
        // edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(!within(when), field);
        when->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(within(when));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(!within(when), field);
    }
}

void TestCheckInDialog::roomFields()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.SetRooms({101, 102});
    form.show();
    // Two rooms tick "More rooms" and show the second panel; the fifth stays hidden.
    QVERIFY(namedChild<QCheckBox>(form, "MoreRoom_CB")->isChecked());
    QVERIFY(namedChild<QWidget>(form, "RoomPanel2")->isVisible());
    QVERIFY(!namedChild<QWidget>(form, "RoomPanel5")->isVisible());
    QCOMPARE(namedChild<QLineEdit>(form, "RoomName_Edit2")->text(), QStringLiteral("R102"));

    // A room named in the name field.
    auto *name3 = namedChild<QLineEdit>(form, "RoomName_Edit3");
    // Typing a room name fills that field's number: R104 gives 104.
    QTest::keyClicks(name3, QStringLiteral("R104"));
    QCOMPARE(namedChild<QSpinBox>(form, "se_Room3")->value(), 104);
    QCOMPARE(name3->text(), QStringLiteral("R104"));

    // No room at all: refused with the dialog's own text, nothing touched.
    form.SetRooms({});
    QTest::mouseClick(namedChild<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{QStringLiteral("Please input room number!")});

    // Eight rooms with the room extension.
    LockSystemInfo.RoomExtension = 1;
    DeskForm wide(nullptr, f.db(), LibraryCardEncoder(), network);
    wide.SetRooms({101, 102, 103, 104, 201, 202, 205, 301});
    wide.show();
    QVERIFY(namedChild<QWidget>(wide, "RoomPanel5")->isVisible());
    QCOMPARE(namedChild<QSpinBox>(wide, "se_Room8")->value(), 301);
}

void TestCheckInDialog::networkProgress_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("lock takes the card") << false;
    QTest::newRow("lock refuses") << true;
}

void TestCheckInDialog::networkProgress()
{
    QFETCH(bool, refused);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // With network locks on, confirming sends exactly one command through RecordingNetwork instead
    // of finishing silently.
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    RecordingNetwork network;
    // Held by pointer so the form can be destroyed mid-test, before the last notice is sent.
    auto form = std::make_unique<DeskForm>(nullptr, f.db(), LibraryCardEncoder(), network);
    form->SetRooms({201});
    form->show();
    namedChild<QComboBox>(*form, "E_H_GQI")->setEditText(QStringLiteral("Carl"));
    QTest::mouseClick(namedChild<QPushButton>(*form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(network.sent.size(), 1);
    QVERIFY(form->texts.isEmpty());   // the progress line reports
    auto *confirm = namedChild<QPushButton>(*form, "Confirm_Bt");
    auto *close = namedChild<QPushButton>(*form, "Close_Bt");
    // Both buttons stay disabled while the command runs, and come back only at CommandEnded.
    QVERIFY(!confirm->isEnabled());
    QVERIFY(!close->isEnabled());

    const RecordingNetwork::Sent add = network.sent[0];
    network.notify(add, CommandNotice::CardAddStep, 0, 1);
    // The first step's notice names the room, so Panel1 starts with "201 ".
    QVERIFY2(namedChild<QLabel>(*form, "Panel1")->text().startsWith(QStringLiteral("201 ")),
             qPrintable(namedChild<QLabel>(*form, "Panel1")->text()));
    // The refused row adds one more step notice before the final one. The final line then names
    // room 201 as refused instead of the done text.
    if (refused)
        network.notify(add, CommandNotice::CardAddStep, 2, 5);
    network.notify(add, CommandNotice::CardAddStep, 3);
    // A refused lock is named at the end, never reported as done.
    QCOMPARE(namedChild<QLabel>(*form, "Panel1")->text(),
             refused ? TCommandRefusals::RefusalText({QStringLiteral("201")}) : VelLang.GetValue(44));
    network.notify(add, CommandNotice::CardBatchResults, 0);
    network.notify(add, CommandNotice::CommandEnded, 0);
    QVERIFY(confirm->isEnabled());
    QVERIFY(close->isEnabled());

    // Closed: the worker's later notices reach no window.
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing removes the form's listener from the network, so the notice sent after reset reaches
    // no window.
    QVERIFY(network.listeners.isEmpty());
    form.reset();
    network.notify(add, CommandNotice::CardBatchResults, 0);
}

void TestCheckInDialog::translated()
{
    SimulatedEncoder encoder;
    // English texts are loaded from the encoder's home; cleanup reloads the default texts.
    QVERIFY(UseEnglishTexts(encoder.home()));
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    QCOMPARE(form.windowTitle(), QStringLiteral("Guest check-in"));
    QCOMPARE(namedChild<QPushButton>(form, "Confirm_Bt")->text(), QStringLiteral("Make card"));
    QCOMPARE(namedChild<QCheckBox>(form, "MoreRoom_CB")->text(), QStringLiteral("More rooms"));
    QCOMPARE(CheckInTexts::text("EndNotAfterStart"),
             QStringLiteral("The check-out time must lie after the check-in time!"));
}

QTEST_MAIN(TestCheckInDialog)
#include "tst_checkindialog.moc"
