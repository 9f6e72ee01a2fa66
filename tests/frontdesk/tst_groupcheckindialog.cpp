// The group check-in and stay-extension windows driven by object name under
// offscreen, on the simulated encoder: a group of three rooms is booked,
// encoded room by room and checked out together; a guest card read in the
// extension window is written with the end the operator picked.

#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "hotel/ServiceRights.h"
#include "frontdesk/dialogs/GroupCheckIn_Unit.h"
#include "frontdesk/dialogs/GroupInfo_Unit.h"
#include "frontdesk/dialogs/GuestChangeValidDate_Unit.h"
#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Looks up a descendant widget by object name and aborts the whole run with qFatal when none is
// found, so a renamed widget fails at once instead of as a null dereference further on.
template <typename T>
T *child(QWidget &form, const char *name)
{
    T *widget = form.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Once the room list opens: chooses the rooms and OK, or cancels it when
// there are none to choose. Sets `seen` when the list was there.
void pickRoomsWhenOpen(const QList<int> &wanted, bool *seen)
{
    // The zero-delay timer fires only once the event loop runs again, which is inside the room
    // list's modal loop; so a caller must call this before clicking the button that opens the
    // list, because that click blocks until the list closes.
    QTimer::singleShot(0, [wanted, seen] {
        // When no modal widget is open, or a different one is, seen stays false and the timer does
        // nothing, leaving the caller's check of seen to fail.
        QWidget *list = QApplication::activeModalWidget();
        *seen = list && list->objectName() == QLatin1String("RoomList_Form");
        if (!*seen)
            return;
        auto *dialog = qobject_cast<QDialog *>(list);
        if (wanted.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *grid = list->findChild<QTableView *>(QStringLiteral("RoomInfo_DBGrid"));
        // The selection is cleared first so that only the wanted rooms are chosen; for wanted
        // {101, 102}, only the rows whose first column reads 101 or 102 are selected, whole rows
        // at a time.
        grid->selectionModel()->clearSelection();
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (wanted.contains(grid->model()->index(row, 0).data().toInt()))
                grid->selectionModel()->select(grid->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->findChild<QPushButton *>(QStringLiteral("Confirm_Bt"))->click();
    });
}

}

// QtTest runs each private slot as one test function, with init before it and cleanup after it, so
// every test runs between two resetSettings calls.
class TestGroupCheckInDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void threeRoomsInAndOut();
    void newNameRoomsAndCardsInOnePass();
    void groupPickerChangesNothingWithoutItsRight();
    void stayExtendedInTheWindow();
};

// Books rooms 101, 102 and 201 for an existing group, saves the booking, encodes one card per room
// and checks the whole group out with one click.
void TestGroupCheckInDialog::threeRoomsInAndOut()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    f.exec(QStringLiteral("INSERT INTO group_info (group_name) VALUES ('Choir')"));
    // Only one group row has been inserted, so MAX(group_id) is its id.
    const int group = f.scalar(QStringLiteral("SELECT MAX(group_id) FROM group_info")).toInt();
    RecordingNetwork network;
    Recording<TGroupCheckIn_Form> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *bookings = child<QTableView>(form, "GroupInfo_DBGrid");
    auto *rooms = child<QTableView>(form, "GroupRooms_DBGrid");
    auto *encode = child<QPushButton>(form, "Encode_Bt");
    // The bookings grid starts empty on a fresh hotel.
    QCOMPARE(bookings->model()->rowCount(), 0);

    // StartBooking picks the rooms directly, so the room list dialog is never opened here.
    form.StartBooking({101, 102, 201});
    QVERIFY(!child<QPushButton>(form, "Save_Bt")->isEnabled());   // no group yet
    // The picked rooms show their name, building, floor and type at once,
    // as they show once stored.
    const auto shownRooms = [rooms] {
        QStringList shown;
        for (int row = 0; row < rooms->model()->rowCount(); ++row)
            for (int column = 0; column < 5; ++column)
                shown << rooms->model()->index(row, column).data().toString();
        return shown;
    };
    const QStringList picked = shownRooms();
    // The helper reads the first five columns of each row, so three rooms give 3 × 5 = 15 cells.
    QCOMPARE(picked.size(), 15);
    // Columns 2 to 4 of each row must already be filled before the booking is saved; row 1, column
    // 2 is cell 1 × 5 + 2 = 7. On failure, every cell is printed, joined with '|'.
    for (int row = 0; row < 3; ++row)
        for (int column = 2; column < 5; ++column)
            QVERIFY2(!picked[row * 5 + column].isEmpty(), qPrintable(picked.join(u'|')));
    form.ChooseGroup(group);
    QCOMPARE(child<QLineEdit>(form, "GroupName_Edit")->text(), QStringLiteral("Choir"));
    // A two-day stay, from noon today to noon the day after tomorrow.
    child<QDateEdit>(form, "StartDate")->setDate(QDate::currentDate());
    child<QTimeEdit>(form, "StartTime")->setTime(QTime(12, 0));
    child<QDateEdit>(form, "EndDate")->setDate(QDate::currentDate().addDays(2));
    child<QTimeEdit>(form, "EndTime")->setTime(QTime(12, 0));
    QTest::mouseClick(child<QPushButton>(form, "Save_Bt"), Qt::LeftButton);
    QCOMPARE(bookings->model()->rowCount(), 1);
    QCOMPARE(rooms->model()->rowCount(), 3);
    // After Save, the stored rows must show exactly the same cells as the unsaved picks.
    QCOMPARE(shownRooms(), picked);

    for (int row = 0; row < 3; ++row) {
        rooms->setCurrentIndex(rooms->model()->index(row, 0));
        // A blank card is placed on the simulated encoder before each Encode click, and column 5
        // must then read Occupied for that room.
        encoder.createCard();
        QVERIFY(encode->isEnabled());
        QTest::mouseClick(encode, Qt::LeftButton);
        QCOMPARE(rooms->model()->index(row, 5).data().toString(), QStringLiteral("Occupied"));
    }
    // Each of the three rooms has one active guest record (enoverride = 0) for the group.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE group_id = ? AND enoverride = 0"),
                     {group}),
             3);

    QTest::mouseClick(child<QPushButton>(form, "CheckOut_Bt"), Qt::LeftButton);
    QCOMPARE(bookings->model()->rowCount(), 0);
    QCOMPARE(form.questions.size(), 1);
    // Only the text before the first '%' of the check-out template is compared, because the rest
    // is filled in with values.
    QVERIFY2(form.questions.last().startsWith(VelLang.GetValue(TextCheckOutBooking).section(u'%', 0, 0)),
             qPrintable(form.questions.last()));
    QCOMPARE(form.questionCaptions.last(), VelLang.GetValue(TextNoticeCaption));
    // Check-out leaves no active guest record for the group.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE group_id = ? AND enoverride = 0"),
                     {group}),
             0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo WHERE roomstate = 5")), 0);
}

// New, the group's name typed, rooms, Save and the cards, without the group
// catalogue: the name becomes a group (or names the one there is), and the
// booking stays current for its cards. Save before any room was picked asks
// for the rooms first.
void TestGroupCheckInDialog::newNameRoomsAndCardsInOnePass()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    RecordingNetwork network;
    Recording<TGroupCheckIn_Form> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    auto *rooms = child<QTableView>(form, "GroupRooms_DBGrid");
    auto *name = child<QLineEdit>(form, "GroupName_Edit");
    auto *save = child<QPushButton>(form, "Save_Bt");
    auto *encode = child<QPushButton>(form, "Encode_Bt");
    // Only the end date is set here; the start keeps the form's default.
    child<QDateEdit>(form, "EndDate")->setDate(QDate::currentDate().addDays(2));

    bool listShown = false;
    // Scheduled before the Add click, since that click opens the room list modally.
    pickRoomsWhenOpen({101, 102}, &listShown);
    QTest::mouseClick(child<QPushButton>(form, "Add_Bt"), Qt::LeftButton);
    QVERIFY(listShown);
    QCOMPARE(rooms->model()->rowCount(), 2);
    // With rooms picked but no name typed, the name field is editable and Save stays disabled;
    // typing the name enables Save.
    QVERIFY(!name->isReadOnly());
    QVERIFY(!save->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Choir"));
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);

    // Save created a group under the typed name, so its id is positive.
    const int group = f.scalar(QStringLiteral("SELECT group_id FROM group_info WHERE group_name = 'Choir'")).toInt();
    QVERIFY(group > 0);
    QCOMPARE(child<QTableView>(form, "GroupInfo_DBGrid")->model()->rowCount(), 1);
    QCOMPARE(name->text(), QStringLiteral("Choir"));
    QCOMPARE(rooms->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        rooms->setCurrentIndex(rooms->model()->index(row, 0));
        // Here Encode is checked as enabled before the card is placed, so selecting a saved room
        // is enough to enable it.
        QVERIFY(encode->isEnabled());
        encoder.createCard();
        QTest::mouseClick(encode, Qt::LeftButton);
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE group_id = ? AND enoverride = 0"),
                     {group}),
             2);
    // Each card is written with the group's name as holder.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE holder = 'Choir' AND cardstatus = 0")),
             2);

    // The room list cancelled at New: Save asks for the rooms, and the name
    // typed stands for the group already there.
    pickRoomsWhenOpen({}, &listShown);
    QTest::mouseClick(child<QPushButton>(form, "Add_Bt"), Qt::LeftButton);
    QVERIFY(listShown);
    // Cancelling the list at Add leaves the name field cleared, ready for a new booking.
    QVERIFY(name->text().isEmpty());
    QTest::keyClicks(name, QStringLiteral("Choir"));
    // Reset so that the check after Save proves the list opened again, this time from Save itself.
    listShown = false;
    pickRoomsWhenOpen({201}, &listShown);
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(listShown);
    QCOMPARE(child<QTableView>(form, "GroupInfo_DBGrid")->model()->rowCount(), 2);
    // The second booking reuses the existing 'Choir' group: a second row for that name would make
    // this count 2.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_info WHERE group_name = 'Choir'")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE group_id = ? AND room = 201"),
                     {group}),
             1);
    // The rooms grid now shows only the new booking's single room.
    QCOMPARE(rooms->model()->rowCount(), 1);
    encoder.createCard();
    QVERIFY(encode->isEnabled());
    QTest::mouseClick(encode, Qt::LeftButton);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE group_id = ? AND room = 201 AND "
                                    "enoverride = 0"),
                     {group}),
             1);
}

void TestGroupCheckInDialog::stayExtendedInTheWindow()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    // With a 30-minute tolerance, the card's end is checked below as 12:30, while the window's
    // text shows the 12:00 that was picked.
    LockSystemInfo.TimeTolerance = 30;
    // The card is placed before check-in, so CheckIn writes room 101's guest card, which the
    // extension window then reads.
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts());
    TCheckInRequest request = stayRequest({101});
    request.CheckInDate = QDate::currentDate();
    // The booked stay is a single night.
    request.CheckOutDate = QDate::currentDate().addDays(1);
    QVERIFY(checkIn.CheckIn(request).ok());

    Recording<TGuestChangeValidDate_Form> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.ReadCard();
    QVERIFY(child<QPushButton>(form, "btnMakeCard")->isEnabled());
    // After the read, the window offers the day after tomorrow at noon, one day past the booked
    // check-out.
    QCOMPARE(child<QDateEdit>(form, "GuestLeaveDate")->date(), QDate::currentDate().addDays(2));
    QCOMPARE(child<QTimeEdit>(form, "GuestLeaveTime")->time(), QTime(12, 0));
    child<QDateEdit>(form, "GuestLeaveDate")->setDate(QDate::currentDate().addDays(4));
    QTest::mouseClick(child<QPushButton>(form, "btnMakeCard"), Qt::LeftButton);

    TLock_Make card;
    // The card on the encoder is read back and its end is checked against the date picked in the
    // window.
    QCOMPARE(ReadCardToLockMake(card), 1);
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(QDate::currentDate().addDays(4), QTime(12, 30)));
    // left(16) keeps only the "yyyy-MM-dd HH:mm" part of the text, which is 16 characters long.
    QCOMPARE(child<QLineEdit>(form, "EndTime_Edit")->text().left(16),
             QDateTime(QDate::currentDate().addDays(4), QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// An operator whose group has only the group check-in right opens the group picker: no edit
// control may be enabled, a direct save must be refused, and picking a group must still work.
void TestGroupCheckInDialog::groupPickerChangesNothingWithoutItsRight()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    f.exec(QStringLiteral("INSERT INTO group_info (group_name) VALUES ('Choir')"));
    // A desk for group check-ins that may not keep the guest groups.
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, Groupcheckin) VALUES (2, 'Desk', 1)"));
    // Room 101 is listed for operator group 2, the same room that StartBooking picks below.
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (Room, GroupID) VALUES (101, 2)"));
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    // The form is opened as operator clerk of group 2, the desk inserted above.
    LockSystemInfo.GroupID = 2;
    RecordingNetwork network;
    Recording<TGroupCheckIn_Form> form(nullptr, f.db(), LibraryCardEncoder(), network);
    form.show();
    form.StartBooking({101});

    QStringList changes;
    bool picked = false;
    QTimer whilePicking;
    whilePicking.setSingleShot(true);
    // Captures locals by reference; it fires inside the picker's modal loop started by the click,
    // before this function returns.
    connect(&whilePicking, &QTimer::timeout, this, [&] {
        auto *picker = qobject_cast<TGroupInfo_Form *>(QApplication::activeModalWidget());
        // No picker open means nothing is recorded and picked stays false, so the check of picked
        // fails.
        if (!picker)
            return;
        for (const char *button : {"AddandPost_Bt", "EditandCancel_Bt", "Delete_Bt"})
            if (child<QPushButton>(*picker, button)->isEnabled())
                changes << QLatin1String(button);
        // Only line edits carrying a "column" property count as fields bound to the table.
        for (QLineEdit *edit : picker->findChildren<QLineEdit *>())
            if (edit->isEnabled() && !edit->property("column").isNull())
                changes << edit->objectName();
        // The table refuses a change that reaches it all the same.
        TCatalogueRow row = picker->table().rows().value(0);
        const TEditRefusal refusal = picker->table().save(row);
        // The save must come back with exactly the refusal for the GuestGroups service, operator
        // clerk, group 2; any other outcome is recorded as "saved".
        if (refusal.message() != ServiceRefusal(f.db(), TService::GuestGroups, QStringLiteral("clerk"), 2))
            changes << QStringLiteral("saved");
        // Picking needs no right: a double click chooses the group.
        auto *grid = child<QTableView>(*picker, "DBGrid1");
        int shown = 0;
        // The first visible column is found so that the double click lands on a shown cell; for
        // example, with column 0 hidden, it goes to column 1.
        while (shown < grid->model()->columnCount() && grid->isColumnHidden(shown))
            ++shown;
        grid->setCurrentIndex(grid->model()->index(0, shown));
        emit grid->doubleClicked(grid->currentIndex());
        // A hidden picker means the double click accepted the group; otherwise it is rejected so
        // the modal loop ends instead of blocking the test.
        picked = !picker->isVisible();
        if (!picked)
            picker->reject();
    });
    // Started before the click, because the click blocks inside the picker's modal loop.
    whilePicking.start(0);
    QTest::mouseClick(child<QPushButton>(form, "SelectGroup_Bt"), Qt::LeftButton);
    QCOMPARE(changes, QStringList());
    QVERIFY(picked);
    QCOMPARE(child<QLineEdit>(form, "GroupName_Edit")->text(), QStringLiteral("Choir"));
}

// Creates the QApplication and runs every private slot of the class in turn.
QTEST_MAIN(TestGroupCheckInDialog)
#include "tst_groupcheckindialog.moc"
