// The check-in dialog driven by object name under offscreen, with the real
// encoder library on simulated cards: a guest checked in through the window,
// the occupied-room view with its holders and "Add new", the room fields,
// the progress of network commands and the unsubscription on close.

#include "core/CardNumber.h"
#include "support/CheckInSupport.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "core/Language.h"
#include "core/RoomLookup.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "support/SimulatedEncoder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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
    QStringList texts;
    QStringList questions;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text) override
    {
        questions << text;
        return true;
    }
};

template <typename W>
W *child(QWidget &form, const char *name)
{
    W *widget = form.findChild<W *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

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
    void init() { resetSettings(); }
    void cleanup()
    {
        resetSettings();
        VelLang.Reload();
    }
    void checkInThroughTheWindow();
    void translated();
    void roomFields();
    void networkProgress_data();
    void networkProgress();
};

void TestCheckInDialog::checkInThroughTheWindow()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    LockSystemInfo.TimeTolerance = 30;
    const QString first = encoder.createCard();
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.SetRooms({101});
    form.show();

    QCOMPARE(child<QLineEdit>(form, "RoomName_Edit1")->text(), QStringLiteral("R101"));
    auto *name = child<QComboBox>(form, "E_H_GQI");
    QVERIFY(name->isEditable());
    name->setEditText(QStringLiteral("Alice"));
    QTest::keyClicks(child<QLineEdit>(form, "GuestCode_Edit"), QStringLiteral("P123"));
    auto *days = child<QSpinBox>(form, "SpinEdit4");
    days->setValue(2);
    const QDate arrival = child<QDateEdit>(form, "SD_GQI_Dtp")->date();
    QCOMPARE(child<QDateEdit>(form, "ED_GQI_Dtp")->date(), arrival.addDays(2));
    child<QTimeEdit>(form, "ET_GQI_Dtp")->setTime(QTime(11, 0));

    QTest::mouseClick(child<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts.size(), 1);
    const TLock_Make card = readCard();
    QCOMPARE(CardNumber::RomToHex(card.Rom), first);
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(arrival.addDays(2), QTime(11, 30)));
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 5);

    // The room is occupied now: its holders, and the form locked on Alice's card.
    QVERIFY(!name->isEditable());
    QCOMPARE(name->count(), 2);
    QCOMPARE(name->itemText(0), QStringLiteral("Alice"));
    QCOMPARE(name->itemText(1), VelLang.ReadString(QStringLiteral("GuestQuickIn_Form"), QStringLiteral("AddNew")));
    QVERIFY(!name->itemText(1).isEmpty());
    QVERIFY(!child<QSpinBox>(form, "se_Room1")->isEnabled());
    QVERIFY(!days->isEnabled());
    QCOMPARE(child<QLineEdit>(form, "GuestCode_Edit")->text(), QStringLiteral("P123"));
    // The times as entered, not as widened on the card.
    QCOMPARE(child<QDateEdit>(form, "ED_GQI_Dtp")->date(), arrival.addDays(2));
    QCOMPARE(child<QTimeEdit>(form, "ET_GQI_Dtp")->time(), QTime(11, 0));

    // "Add new": a key for Bob on a second card joins the stay.
    name->setCurrentIndex(1);
    emit name->activated(1);
    QVERIFY(name->isEditable());
    QVERIFY(name->currentText().isEmpty());
    QVERIFY(days->isEnabled());
    name->setEditText(QStringLiteral("Bob"));
    encoder.createCard();
    QTest::mouseClick(child<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 101 AND cardstatus = 0")), 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 101")), 1);
    QCOMPARE(name->count(), 3);
    QCOMPARE(name->currentText(), QStringLiteral("Bob"));

    // A further key for Alice: her card's times, unwidened, and her name.
    name->setCurrentIndex(0);
    emit name->activated(0);
    QCOMPARE(child<QTimeEdit>(form, "ET_GQI_Dtp")->time(), QTime(11, 0));
    encoder.createCard();
    QTest::mouseClick(child<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts.size(), 3);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 101 AND cardstatus = 0 AND "
                                    "holder = 'Alice'")),
             2);
    QCOMPARE(LockTimeToDateTime(readCard().EndTime), QDateTime(arrival.addDays(2), QTime(11, 30)));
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
    QVERIFY(child<QCheckBox>(form, "MoreRoom_CB")->isChecked());
    QVERIFY(child<QWidget>(form, "RoomPanel2")->isVisible());
    QVERIFY(!child<QWidget>(form, "RoomPanel5")->isVisible());
    QCOMPARE(child<QLineEdit>(form, "RoomName_Edit2")->text(), QStringLiteral("R102"));

    // A room named in the name field.
    auto *name3 = child<QLineEdit>(form, "RoomName_Edit3");
    QTest::keyClicks(name3, QStringLiteral("R104"));
    QCOMPARE(child<QSpinBox>(form, "se_Room3")->value(), 104);
    QCOMPARE(name3->text(), QStringLiteral("R104"));

    // No room at all: refused with the dialog's own text, nothing touched.
    form.SetRooms({});
    QTest::mouseClick(child<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{QStringLiteral("Please input room number!")});

    // Eight rooms with the room extension.
    LockSystemInfo.RoomExtension = 1;
    DeskForm wide(nullptr, f.db(), LibraryCardEncoder(), network);
    wide.SetRooms({101, 102, 103, 104, 201, 202, 205, 301});
    wide.show();
    QVERIFY(child<QWidget>(wide, "RoomPanel5")->isVisible());
    QCOMPARE(child<QSpinBox>(wide, "se_Room8")->value(), 301);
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
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    RecordingNetwork network;
    auto form = std::make_unique<DeskForm>(nullptr, f.db(), LibraryCardEncoder(), network);
    form->SetRooms({201});
    form->show();
    child<QComboBox>(*form, "E_H_GQI")->setEditText(QStringLiteral("Carl"));
    QTest::mouseClick(child<QPushButton>(*form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(network.sent.size(), 1);
    QVERIFY(form->texts.isEmpty());   // the progress line reports
    auto *confirm = child<QPushButton>(*form, "Confirm_Bt");
    auto *close = child<QPushButton>(*form, "Close_Bt");
    QVERIFY(!confirm->isEnabled());
    QVERIFY(!close->isEnabled());

    const RecordingNetwork::Sent add = network.sent[0];
    network.notify(add, CommandNotice::CardAddStep, 0, 1);
    QVERIFY2(child<QLabel>(*form, "Panel1")->text().startsWith(QStringLiteral("201 ")),
             qPrintable(child<QLabel>(*form, "Panel1")->text()));
    if (refused)
        network.notify(add, CommandNotice::CardAddStep, 2, 5);
    network.notify(add, CommandNotice::CardAddStep, 3);
    // A refused lock is named at the end, never reported as done.
    QCOMPARE(child<QLabel>(*form, "Panel1")->text(),
             refused ? TCommandRefusals::RefusalText({QStringLiteral("201")}) : VelLang.GetValue(44));
    network.notify(add, CommandNotice::CardBatchResults, 0);
    network.notify(add, CommandNotice::CommandEnded, 0);
    QVERIFY(confirm->isEnabled());
    QVERIFY(close->isEnabled());

    // Closed: the worker's later notices reach no window.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(network.listeners.isEmpty());
    form.reset();
    network.notify(add, CommandNotice::CardBatchResults, 0);
}

void TestCheckInDialog::translated()
{
    SimulatedEncoder encoder;
    QFile english(QStringLiteral(HOTEL_SOURCE_DIR "/resources/Language/ENU.ini"));
    QVERIFY(english.open(QIODevice::ReadOnly));
    encoder.home().writeFile(QStringLiteral("Language/ENU.ini"), english.readAll());
    LockSystemInfo.LanguageID = 1033;
    LockSystemInfo.LSet = true;
    VelLang.Reload();
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    QCOMPARE(form.windowTitle(), QStringLiteral("Guest check-in"));
    QCOMPARE(child<QPushButton>(form, "Confirm_Bt")->text(), QStringLiteral("Make card"));
    QCOMPARE(child<QCheckBox>(form, "MoreRoom_CB")->text(), QStringLiteral("More rooms"));
    QCOMPARE(CheckInTexts::text("EndNotAfterStart"), QStringLiteral("The check-out time must lie after the check-in time!"));
}

QTEST_MAIN(TestCheckInDialog)
#include "tst_checkindialog.moc"
