// The card dialog and the lift dialog driven by object name under
// offscreen, with the real encoder library on simulated cards: a card shown
// and cancelled through the window with the progress of its network delete,
// a swapped card refused, a floor card's fields, and the lift rows taken
// back only on OK with building IDs that are not 1..n.

#include "support/CheckInSupport.h"
#include "support/EnglishTexts.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardRecords.h"
#include "cards/EncoderMessages.h"
#include "cards/LockMake.h"
#include "cards/LockTime.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "cards/dialogs/Lift_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

const QDateTime Now = fixtureNow();

// The dialog with its message boxes recorded instead of shown.
class DeskForm : public TCheckCardForm {
public:
    using TCheckCardForm::TCheckCardForm;
    // Every informational message the dialog would have shown, in order; tests compare the whole
    // list, so any extra message makes them fail.
    QStringList texts;
    QStringList questions;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    // Every confirmation is recorded and answered yes, so a cancel always goes ahead past its
    // questions; the cancel test expects exactly two of them.
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
};

// The check-in window whose card button opens the card window given here
// (on the test's connection and network) in place of the program's.
class CardReadingCheckIn : public TGuestQuickIn_Form {
public:
    using TGuestQuickIn_Form::TGuestQuickIn_Form;
    // Must be set before the card button is pressed: ReadCard calls it unconditionally, and an
    // empty std::function throws std::bad_function_call.
    std::function<bool(QWidget *parent)> readCard;

protected:
    // Passes the check-in window itself as the parent, so the card dialog opens as its child.
    bool ReadCard() override { return readCard(this); }
};

// The lift dialog with its messages recorded in texts; it asks nothing, so only inform is
// overridden.
class LiftForm : public TLift_Form {
public:
    using TLift_Form::TLift_Form;
    QStringList texts;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
};

QString text(QWidget &form, const char *edit) { return namedChild<QLineEdit>(form, edit)->text(); }

// Encodes the card on the encoder and records it as the card makers do.
QString encode(LookupFixture &f, TCardMaker maker, int type, const std::function<void(TLock_Make &)> &fill,
               const QString &explain = QString())
{
    // Starts from what is on the encoder, so the card keeps its own ROM; with no readable card the
    // result is an empty string, which the check-in test rejects.
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        return QString();
    // Valid from a day before to a day after the fixed time, so the card is current whenever the
    // dialog reads it.
    card.StartTime = DateTimeToLockTime(Now.addDays(-1));
    card.EndTime = DateTimeToLockTime(Now.addDays(1));
    // Override is on by default; a fill such as the floor card's may turn it off, since fill runs
    // after these defaults.
    card.enOverride = 1;
    fill(card);
    if (Encoder().Make(maker, card) != 1)
        return QString();
    // The type is set only after Make, so it reaches the recorded row, not the encoded card.
    card.FlagBit[0] = quint16(type);
    // Recorded under holder "Alice", which the cancel test expects to see in CardHolder_Edit.
    RecordMadeCard(f.db(), card, card.Room[0], QStringLiteral("Alice"), explain, Now);
    // The ROM in the same hex form the dialog puts in Rom_Edit, so tests compare the two directly.
    return CardNumber::RomToHex(card.Rom);
}

QString checkIn(LookupFixture &f, int room)
{
    const QString rom =
        encode(f, TCardMaker::MakeGuestCard, ctGuest, [room](TLock_Make &c) { c.Room[0] = quint16(room); });
    // Ties the stay to this ROM, which lets cancelling the card close the stay and free the room.
    f.addStay(room, rom);
    // Puts the room in state 5, so the cancel test can watch it return to 0.
    RoomLookup(f.db()).SetRoomState(5, room);
    return rom;
}

// Opens the dialog and lets it read the card, as it does when it is shown.
void open(QDialog &form)
{
    // Showing starts the card read; processEvents delivers what show queued, so the fields are
    // filled before open returns.
    form.show();
    QCoreApplication::processEvents();
}

}

class TestCardCheckDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    // The settings, the room flag, the hooks and the lift block are globals; a door hook left
    // behind would enable CommonDoor_Bt in a later test that expects it disabled.
    void cleanup()
    {
        resetSettings();
        RoomsChanged = false;
        SharedWindows().cardCommonDoors = nullptr;
        Tfrm_waitmakecard::Hooks().showBatchResults = nullptr;
        LiftData.fill(0);
    }
    void cancelThroughTheWindow_data();
    void cancelThroughTheWindow();
    void swappedCardRefused();
    void floorCardFields();
    void commonDoorsShownAsCarried();
    void liftRowsRoundTrip();
    void liftVerifyReadsTheCard();
    void cancellingFromTheCheckInWindowNeedsItsRight_data();
    void cancellingFromTheCheckInWindowNeedsItsRight();
    void translated();
};

// One row per database engine, so the whole cancel path runs on each.
void TestCardCheckDialog::cancelThroughTheWindow_data() { addEngineRows(); }

void TestCardCheckDialog::cancelThroughTheWindow()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // With the network lock on, the cancel sends a delete to the lock; with the lift on,
    // btnLiftVerify is expected to be enabled.
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.Lift = 1;
    encoder.createCard();
    const QString rom = checkIn(f, 201);
    TWaitMakeCardList shownResults;
    // Batch results go to this hook instead of a window, so the test can check what would have
    // been listed.
    Tfrm_waitmakecard::Hooks().showBatchResults = [&](QWidget *, const TWaitMakeCardList &list) {
        shownResults = list;
    };

    // Records every command sent and its listeners, and lets the test play the lock's notices back
    // one by one.
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    open(form);
    QCOMPARE(text(form, "Rom_Edit"), rom);
    QCOMPARE(text(form, "CardHolder_Edit"), QStringLiteral("Alice"));
    QCOMPARE(text(form, "CardType_Edit"), GetCardTypeTitle(ctGuest, f.db()));
    QCOMPARE(text(form, "RoomNo_Edit"), QStringLiteral("201"));
    QVERIFY(namedChild<QPushButton>(form, "btnLiftVerify")->isEnabled());
    QVERIFY(!namedChild<QPushButton>(form, "CommonDoor_Bt")->isEnabled());   // no door dialog registered
    QVERIFY(form.texts.isEmpty());

    // Both confirmations are answered yes: one card is cancelled, the room returns to state 0 and
    // no valid record is left for the ROM.
    QTest::mouseClick(namedChild<QPushButton>(form, "Register_Bt"), Qt::LeftButton);
    QCOMPARE(form.questions.size(), 2);
    QCOMPARE(form.cancelledCards(), 1);
    QVERIFY(RoomsChanged);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(201), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 0);
    // The blank card is shown again, and the delete runs: no closing meanwhile.
    QCOMPARE(text(form, "Rom_Edit"), rom);
    QVERIFY(text(form, "CardType_Edit").isEmpty());
    // Exactly one delete-user command, aimed at the single lock of room 201.
    QCOMPARE(network.sent.size(), 1);
    const RecordingNetwork::Sent sent = network.sent.first();
    QCOMPARE(sent.command, int(CmdDeleteUser));
    QCOMPARE(sent.locks.size(), 1);
    QCOMPARE(sent.locks.first().Room, 201);
    auto *close = namedChild<QPushButton>(form, "Close_Bt");
    // While the delete runs, Close and Register are disabled, and even reject leaves the window
    // open.
    QVERIFY(!close->isEnabled());
    QVERIFY(!namedChild<QPushButton>(form, "Register_Bt")->isEnabled());
    form.reject();
    QVERIFY(form.isVisible());

    auto *panel = namedChild<QLabel>(form, "Panel1");
    // Each notice updates the panel: step 0 of 1 names room 201 with text 46, step 2 with 5 shows
    // control message 5, and step 3 with 0 shows the refusal naming 201.
    network.notify(sent, CommandNotice::CardDeleteStep, 0, 1);
    QCOMPARE(panel->text(), QStringLiteral("201 ") + VelLang.GetValue(46));
    network.notify(sent, CommandNotice::CardDeleteStep, 2, 5);
    QCOMPARE(panel->text(), VelLang.ControlMsg(5));
    // The batch in which 201's lock refused ends naming it, not on "done".
    network.notify(sent, CommandNotice::CardDeleteStep, 3, 0);
    QCOMPARE(panel->text(), TCommandRefusals::RefusalText({QStringLiteral("201")}));
    // A result row with cardstatus 1 for room 201 reaches the results hook unchanged, yet Close
    // stays disabled until the command ends.
    TGuestInfo failed;
    failed.RoomNo = 201;
    failed.cardstatus = 1;
    TWaitMakeCardList results;
    results.Add(failed);
    network.notify(sent, CommandNotice::CardBatchResults, 0, 0, results);
    QCOMPARE(shownResults.size(), 1);
    QCOMPARE(shownResults.first().RoomNo, 201);
    QVERIFY(!close->isEnabled());
    network.notify(sent, CommandNotice::CommandEnded, 0, 0);
    QVERIFY(close->isEnabled());

    // Closed: the window follows no command any more.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Closing removes the form's listener, so later notices for this command reach no window.
    QVERIFY(network.listeners.isEmpty());
}

void TestCardCheckDialog::swappedCardRefused()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    encoder.createCard();
    const QString first = checkIn(f, 101);
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    open(form);
    QCOMPARE(text(form, "Rom_Edit"), first);

    // A second card replaces the first on the encoder after it was read; Register compares the two
    // and refuses with erOtherCard, cancelling nothing and keeping the first card's record.
    const QString other = encoder.createCard();
    QTest::mouseClick(namedChild<QPushButton>(form, "Register_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{EncoderResultText(erOtherCard)});
    QCOMPARE(form.cancelledCards(), 0);
    QCOMPARE(text(form, "Rom_Edit"), first);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {first}),
             1);

    // Read again, the card on the encoder is the one shown and can be cancelled.
    form.texts.clear();
    // Reading again shows the new card; it has no record, so its holder is the unauthorized one.
    QTest::mouseClick(namedChild<QPushButton>(form, "ReadCard_Bt"), Qt::LeftButton);
    QCOMPARE(text(form, "Rom_Edit"), other);
    QCOMPARE(text(form, "CardHolder_Edit"), CardLookup::UnauthorizedHolder());
    QTest::mouseClick(namedChild<QPushButton>(form, "Register_Bt"), Qt::LeftButton);
    // Cancelling the new card reports result 1, and the first card's record is still valid because
    // a different card was cleared.
    QCOMPARE(form.texts, QStringList{EncoderResultText(1)});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {first}),
             1);
}

void TestCardCheckDialog::floorCardFields()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // Normal-open on, so the passage flag the fill sets can be expected in cbPassage.
    LockSystemInfo.enNormalOPen = 1;
    encoder.createCard();
    encode(
        f, TCardMaker::MakeFloorCard, ctFloor,
        [](TLock_Make &c) {
            // Building 2 is expected as "East"; floor 127 is shown as "G", the explanation handed
            // to encode; the window {7, 0, 19, 30, 0} is expected as 07:00 to 19:30.
            c.Building = 2;
            c.Floor[0] = 127;
            c.TimeWindow = {7, 0, 19, 30, 0};
            c.FlagBit[1] = 2;
            c.enOverride = 0;
        },
        QStringLiteral("G"));

    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    open(form);
    QCOMPARE(text(form, "Building_Edit"), QStringLiteral("East"));
    QCOMPARE(text(form, "Floor_Edit"), QStringLiteral("G"));
    QCOMPARE(namedChild<QLabel>(form, "Label8")->text(), VelLang.GetValue(TextBuildingFloors));
    auto *from = namedChild<QTimeEdit>(form, "TS_Building_Dtp");
    QVERIFY(from->isVisible());
    QCOMPARE(from->time(), QTime(7, 0));
    QCOMPARE(namedChild<QTimeEdit>(form, "TE_Building_Dtp")->time(), QTime(19, 30));
    QVERIFY(namedChild<QCheckBox>(form, "cbPassage")->isChecked());
    QVERIFY(namedChild<QCheckBox>(form, "cbOverride")->isChecked());
    QVERIFY(namedChild<QRadioButton>(form, "Override_RG0")->isChecked());

    // A blank card puts everything back.
    encoder.createCard();
    // Reading a blank card clears the building, hides the time fields, clears the flags and
    // restores the label.
    QTest::mouseClick(namedChild<QPushButton>(form, "ReadCard_Bt"), Qt::LeftButton);
    QVERIFY(text(form, "Building_Edit").isEmpty());
    QVERIFY(!from->isVisible());
    QVERIFY(!namedChild<QCheckBox>(form, "cbPassage")->isChecked());
    QVERIFY(!namedChild<QRadioButton>(form, "Override_RG0")->isChecked());
    QVERIFY(namedChild<QLabel>(form, "Label8")->text() != VelLang.GetValue(TextBuildingFloors));
}

// The door button shows the card's own door mask, read only; the card
// keeps it whatever the door dialog hands back.
void TestCardCheckDialog::commonDoorsShownAsCarried()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    encoder.createCard();
    encode(f, TCardMaker::MakeGuestCard, ctGuest, [](TLock_Make &c) {
        c.Room[0] = 201;
        // Door words at FirstCommonDoorWord and three words on give the expected mask {0x0005, 0,
        // 0, 0x8000}.
        c.Room[FirstCommonDoorWord] = 0x0005;
        c.Room[FirstCommonDoorWord + 3] = 0x8000;
    });
    std::array<quint16, 4> shown{};
    // An empty optional tells "never called" apart from "called with false".
    std::optional<bool> editable;
    SharedWindows().cardCommonDoors = [&](QWidget *, std::array<quint16, 4> &doors, bool mayEdit) {
        shown = doors;
        editable = mayEdit;
        // The hook overwrites every door word; the second click shows whether the card took these
        // back.
        doors.fill(0xFFFF);
        return true;
    };
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    open(form);
    auto *doorButton = namedChild<QPushButton>(form, "CommonDoor_Bt");
    QVERIFY(doorButton->isEnabled());
    QTest::mouseClick(doorButton, Qt::LeftButton);
    QCOMPARE(editable, std::optional<bool>(false));
    QCOMPARE(shown, (std::array<quint16, 4>{0x0005, 0, 0, 0x8000}));
    // Shown again as the card carries it, not as the dialog left it.
    QTest::mouseClick(doorButton, Qt::LeftButton);
    QCOMPARE(shown, (std::array<quint16, 4>{0x0005, 0, 0, 0x8000}));
}

void TestCardCheckDialog::liftRowsRoundTrip()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // Building IDs that are not 1..n: 7 follows 3.
    f.exec(QStringLiteral("INSERT INTO building (building_id, building_name) VALUES (?, ?)"),
           {7, QStringLiteral("North")});

    // Four rows of building, first floor and last floor: building 7 is North, 1 is Main, 0 is none
    // and 9 is unknown.
    const TLiftRights before{7, 3, 5, 1, 1, 2, 0, 0, 0, 9, 4, 4};
    // The change and the button click are queued with a zero timer, so they run once Edit starts
    // processing events; Edit returns whether OK was pressed.
    const auto edit = [&](bool ok, TLiftRights &rights, const std::function<void(LiftForm &)> &change) {
        LiftForm form(nullptr, f.db());
        QTimer::singleShot(0, &form, [&] {
            change(form);
            QTest::mouseClick(namedChild<QPushButton>(form, ok ? "Ok_Bt" : "Exit_Bt"), Qt::LeftButton);
        });
        return form.Edit(rights);
    };

    TLiftRights rights = before;
    QVERIFY(edit(true, rights, [](LiftForm &form) {
        auto *first = namedChild<QComboBox>(form, "Lift_Building1_CB");
        QCOMPARE(first->currentText(), QStringLiteral("North"));
        QCOMPARE(namedChild<QComboBox>(form, "Lift_Building2_CB")->currentText(), QStringLiteral("Main"));
        QVERIFY(namedChild<QComboBox>(form, "Lift_Building3_CB")->currentText().isEmpty());
        // An unknown building is kept.
        QCOMPARE(namedChild<QComboBox>(form, "Lift_Building4_CB")->currentText(), QStringLiteral("9"));
        QCOMPARE(form.DataMode, 4);
        auto *third = namedChild<QComboBox>(form, "Lift_Building3_CB");
        third->setCurrentIndex(third->findText(QStringLiteral("West")));
        namedChild<QSpinBox>(form, "se_Floor3Start")->setValue(2);
        namedChild<QSpinBox>(form, "se_Floor3End")->setValue(255);
        first->setCurrentIndex(0);   // no building
    }));
    // The first row became 0 (index 0, no building) and the third became West, 3, with floors 2 to
    // 255; the other rows are unchanged.
    QCOMPARE(rights, (TLiftRights{0, 3, 5, 1, 1, 2, 3, 2, 255, 9, 4, 4}));

    // Cancel leaves the rows as they were, whatever was changed.
    rights = before;
    QVERIFY(!edit(false, rights,
                  [](LiftForm &form) { namedChild<QComboBox>(form, "Lift_Building2_CB")->setCurrentIndex(0); }));
    QCOMPARE(rights, before);

    // The shared block: taken back only on OK, words 16-31 then cleared.
    LiftData.fill(0);
    // Word 20 is a marker inside words 16-31, set before the rights are written, to show whether
    // OK clears that range.
    LiftData[20] = 33;
    SetLiftRights(LiftData, before);
    const TCardBlock kept = LiftData;
    {
        LiftForm form(nullptr, f.db());
        QTimer::singleShot(0, &form,
                           [&] { QTest::mouseClick(namedChild<QPushButton>(form, "Exit_Bt"), Qt::LeftButton); });
        // Exit returns false and leaves the block identical, marker included.
        QVERIFY(!form.EditLiftData());
        QCOMPARE(LiftData, kept);
    }
    {
        LiftForm form(nullptr, f.db());
        QTimer::singleShot(0, &form,
                           [&] { QTest::mouseClick(namedChild<QPushButton>(form, "Ok_Bt"), Qt::LeftButton); });
        QVERIFY(form.EditLiftData());
        // OK writes the same rights back and zeroes the marker word.
        QCOMPARE(int(LiftData[20]), 0);
        QCOMPARE(LiftRights(LiftData), before);
    }
}

void TestCardCheckDialog::liftVerifyReadsTheCard()
{
    SimulatedEncoder encoder;
    // The encoder is set up with a common-data sector, so WriteCardCommonData has somewhere to
    // write the block that Verify reads back.
    encoder.writeIni("[Config]\nM1CommonDataSector=2\n");
    QCOMPARE(Encoder().EncodeInit(encoder.iniPath()), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    encoder.createCard();
    TCardBlock block{};
    // Building 3 with floors 1 to 3 in the first row; after Verify the first row is expected to
    // show West with last floor 3.
    SetLiftRights(block, TLiftRights{3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    QCOMPARE(WriteCardCommonData(block), 1);

    LiftForm form(nullptr, f.db());
    // The verify display hides OK and disables the rows, so the rows only show what is read from
    // the card.
    form.SetVerifyDisplay();
    form.show();
    QVERIFY(!namedChild<QPushButton>(form, "Ok_Bt")->isVisible());
    QVERIFY(!namedChild<QComboBox>(form, "Lift_Building1_CB")->isEnabled());
    QTest::mouseClick(namedChild<QPushButton>(form, "Verify_Bt"), Qt::LeftButton);
    QVERIFY(form.texts.isEmpty());
    QCOMPARE(namedChild<QComboBox>(form, "Lift_Building1_CB")->currentText(), QStringLiteral("West"));
    QCOMPARE(namedChild<QSpinBox>(form, "se_Floor1End")->value(), 3);

    // With the card taken off the encoder, Verify reports erNoCard.
    encoder.remove();
    QTest::mouseClick(namedChild<QPushButton>(form, "Verify_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{EncoderResultText(erNoCard)});
}

void TestCardCheckDialog::cancellingFromTheCheckInWindowNeedsItsRight_data()
{
    // The right is a column name put into the UPDATE below; "checkin" alone is expected to refuse
    // cancelling, "VerifyCard" to allow it.
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("check-in desk") << QStringLiteral("checkin") << false;
    QTest::newRow("card desk") << QStringLiteral("VerifyCard") << true;
}

void TestCardCheckDialog::cancellingFromTheCheckInWindowNeedsItsRight()
{
    QFETCH(QString, right);
    QFETCH(bool, cancels);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    encoder.createCard();
    const QString rom = checkIn(f, 102);
    QVERIFY(!rom.isEmpty());
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, checkin) VALUES (2, 'Desk', 1)"));
    f.exec(QStringLiteral("UPDATE groups SET %1 = 1 WHERE ID = 2").arg(right));
    // Lets group 2 operate room 102, so the only difference between the rows is the right.
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (Room, GroupID) VALUES (102, 2)"));
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    RecordingNetwork network;

    // The check-in window's card button opens the card window; its cancel button is pressed.
    QStringList shown, read;
    CardReadingCheckIn checkInWindow(nullptr, f.db(), LibraryCardEncoder(), network);
    // Opens the card dialog as a child of the check-in window, records the ROM it read, presses
    // cancel, keeps its messages and returns false.
    checkInWindow.readCard = [&](QWidget *parent) {
        DeskForm card(parent, f.db(), LibraryCardEncoder(), network);
        open(card);
        read << text(card, "Rom_Edit");
        QTest::mouseClick(namedChild<QPushButton>(card, "Register_Bt"), Qt::LeftButton);
        shown = card.texts;
        return false;
    };
    checkInWindow.show();
    QTest::mouseClick(namedChild<QPushButton>(checkInWindow, "BitBtn1"), Qt::LeftButton);

    // Reading is everybody's.
    QCOMPARE(read, QStringList{rom});
    // Counted after the dialog is gone: valid card rows and open stays for the ROM.
    const int validRows =
        f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
    const int openStays =
        f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE rom = ? AND enoverride = 0"), {rom});
    // The card is read again to see whether the cancel blanked it or left room 102 on it.
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    const QString refusal = ServiceRefusal(f.db(), TService::CardCancelling, QStringLiteral("clerk"), 2);
    if (cancels) {
        QVERIFY(!shown.contains(refusal));
        QCOMPARE(validRows, 0);
        QCOMPARE(openStays, 0);
        QVERIFY(IsBlankCard(card));
    } else {
        QCOMPARE(shown, QStringList{refusal});
        QCOMPARE(validRows, 1);
        QCOMPARE(openStays, 1);
        QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
        QCOMPARE(int(card.Room[0]), 102);
    }
}

void TestCardCheckDialog::translated()
{
    SimulatedEncoder encoder;
    // Loads the English texts; the lines at the end of this test set the default language back.
    QVERIFY(UseEnglishTexts(encoder.home()));
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    RecordingNetwork network;
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    QCOMPARE(form.windowTitle(), QStringLiteral("Card operations"));
    QCOMPARE(namedChild<QPushButton>(form, "Register_Bt")->text(), QStringLiteral("Cancel card"));
    QCOMPARE(namedChild<QRadioButton>(form, "Override_RG1")->text(), QStringLiteral("No override"));
    QCOMPARE(CardCheckTexts::text("DeletesQueued"),
             QStringLiteral("The network locks could not be told now; the deletion waits in the list of waiting card "
                            "operations."));
    LiftForm lift(nullptr, f.db());
    QCOMPARE(lift.windowTitle(), QStringLiteral("Lift rights"));
    QCOMPARE(namedChild<QPushButton>(lift, "Verify_Bt")->text(), QStringLiteral("Read card"));
    VelLang.SetLanguageID(Lcid::DefaultLanguageID);
    VelLang.Reload();
}

QTEST_MAIN(TestCardCheckDialog)
#include "tst_cardcheckdialog.moc"
