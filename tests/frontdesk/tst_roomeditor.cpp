// The room editor and the catalogue editors as the operator uses them:
// ten rooms added through the main window's menu (one typed, nine appended
// in series) appear in the room grid; refusals are shown and leave the rows
// as they were; the lock-type rules on the form; the buttons follow the
// edit state.

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/BuildingInfo_Unit.h"
#include "frontdesk/dialogs/RoomInfo_Unit.h"
#include "support/LookupFixture.h"
#include "support/MainFormSupport.h"
#include "support/RecordingDialog.h"
#include "support/ShownRooms.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

using RecordingRoomEditor = Recording<TroomInfo_Form>;
using RecordingBuildings = Recording<TBuildingInfo_Form>;

// Presses the push button the form names `button` with a left mouse click, so the form's own click
// handlers run as when the operator presses it.
void click(QWidget &form, const char *button)
{
    QTest::mouseClick(namedChild<QPushButton>(form, button), Qt::LeftButton);
}

// Which of add/save, edit/cancel and delete can be pressed, as "1 0 1".
QString enabledButtons(QWidget &form)
{
    // Collects the enabled state in the fixed order add/save, edit/cancel, delete; "1 1 0", for
    // instance, means add/save and edit/cancel can be pressed and delete cannot.
    QStringList on;
    for (const char *button : {"AddandPost_Bt", "EditandCancel_Bt", "Delete_Bt"})
        on << (namedChild<QPushButton>(form, button)->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    return on.join(u' ');
}

}

// Qt Test runs init before and cleanup after each private slot, so every test starts on a fresh
// program folder and a freshly opened English desk.
class TestRoomEditor : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test; the comparisons below against English texts such as "Occupied"
    // rely on the language resources being registered.
    void initTestCase() { RegisterLanguageResources(); }
    void init();
    void cleanup();
    void tenRoomsFromTheMenuReachTheGrid();
    void roomInUseIsNotDeleted();
    void lockTypeRulesOnTheForm();
    void deleteRightAfterOpeningDeletesNothing();
    void buttonsFollowTheEditState();

private:
    // Temporary program folder; FHotel is opened inside it, so cleanup releases FHotel before
    // this.
    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
};

void TestRoomEditor::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    QString error;
    // On failure the returned fixture is null and `error` holds the reason, which QVERIFY2 prints.
    FHotel = OpenEnglishDesk(*FHome, &error);
    QVERIFY2(FHotel, qPrintable(error));
    // Every TCP/IP lock of the hotel with an address of its own.
    for (int room : {201, 203, 205})
        FHotel->exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"),
                     {QStringLiteral("127.0.0.%1").arg(room - 180), room});
}

void TestRoomEditor::cleanup()
{
    // The database fixture goes first, before the folder that holds its files.
    FHotel.reset();
    FHome.reset();
}

void TestRoomEditor::tenRoomsFromTheMenuReachTheGrid()
{
    const auto form = OpenMainWindow(*FHotel);
    QVERIFY(form);
    QCOMPARE(shownRooms(*form->roomModel()).size(), 10);

    QStringList refusals;
    bool edited = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto *editor = qobject_cast<TroomInfo_Form *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // First press starts an insert, the typed 401 fills the room field, the second press saves
        // it.
        click(*editor, "AddandPost_Bt");
        QTest::keyClicks(namedChild<QLineEdit>(*editor, "Room_DBEdit"), QStringLiteral("401"));
        click(*editor, "AddandPost_Bt");
        for (int i = 0; i < 9; ++i)
            click(*editor, "Copy_Bt");
        edited = editor->state() == TroomInfo_Form::Browse && editor->currentRoom() == 410;
        click(*editor, "Exit_Bt");
        // If the editor stayed open after Exit, it is noted as a refusal and rejected so the modal
        // loop ends and the test goes on.
        if (editor->isVisible()) {
            refusals << QStringLiteral("the editor did not close");
            editor->reject();
        }
    });
    // A message box would wait for a click that never comes: note it and close it.
    QTimer boxes;
    connect(&boxes, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            refusals << box->text();
            box->reject();
        }
    });
    boxes.start(50);
    // The spy is set up before the trigger so a reload emitted while the editor runs is counted
    // too.
    QSignalSpy reloaded(form.get(), &TMainForm::roomsReloaded);
    form->findChild<QAction *>(QStringLiteral("A_RoomInfo"))->trigger();
    boxes.stop();
    QVERIFY(edited);
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(u'\n')));
    // The reload may already have come during the trigger; otherwise the spy waits for it, by
    // default for up to five seconds.
    QVERIFY(reloaded.count() > 0 || reloaded.wait());

    const QList<int> shown = shownRooms(*form->roomModel());
    for (int room = 401; room <= 410; ++room)
        QVERIFY2(shown.contains(room), qPrintable(QString::number(room)));
    QCOMPARE(shown.size(), 20);
    // The last copied room stores its room string as the plain number.
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT room_str FROM roominfo WHERE room = 410")).toString(),
             QStringLiteral("410"));
}

void TestRoomEditor::roomInUseIsNotDeleted()
{
    FHotel->addStay(301, QStringLiteral("0000E001"));
    RecordingRoomEditor editor(nullptr, FHotel->db());
    auto *grid = namedChild<QTableView>(editor, "DBGrid1");
    grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 0));
    QCOMPARE(editor.currentRoom(), 301);
    click(editor, "Delete_Bt");
    // Exactly one message: the refusal, naming the room; the row count below shows room 301 still
    // stored.
    QCOMPARE(editor.texts.size(), 1);
    QVERIFY2(editor.texts.first().contains(QStringLiteral("Room 301")), qPrintable(editor.texts.first()));
    QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM roominfo WHERE room = 301")), 1);
}

void TestRoomEditor::lockTypeRulesOnTheForm()
{
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DoorDelayTime = 6;
    LockSystemInfo.HostilityBrushCard = 12;
    RecordingRoomEditor editor(nullptr, FHotel->db());
    auto *grid = namedChild<QTableView>(editor, "DBGrid1");
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, 0).data().toInt() == 201)
            grid->setCurrentIndex(grid->model()->index(row, 0));
    QCOMPARE(editor.currentRoom(), 201);
    auto *lockType = namedChild<QComboBox>(editor, "DBLookupComboBox2");
    // Codes by the names the language gives them, not the tables' placeholders.
    QCOMPARE(lockType->itemText(lockType->findData(2)), QStringLiteral("RS-485 network lock"));
    auto *state = namedChild<QComboBox>(editor, "cb_RoomState");
    QCOMPARE(state->itemText(state->findData(5)), QStringLiteral("Occupied"));
    auto *ip = namedChild<QLineEdit>(editor, "dbedt_IpAdder");
    auto *mac = namedChild<QLineEdit>(editor, "dbedt_mac");
    // An address is typed first so the emptying on the switch to RS-485 can be seen.
    ip->setText(QStringLiteral("127.0.0.21"));
    // RS-485: the address is emptied and locked, the device code stays.
    lockType->setCurrentIndex(lockType->findData(2));
    // setCurrentIndex alone never emits activated, which Qt sends only on a user's choice, so it
    // is emitted here to run the form's lock-type handler.
    emit lockType->activated(lockType->currentIndex());
    QVERIFY(ip->text().isEmpty());
    QVERIFY(!ip->isEnabled());
    QCOMPARE(mac->text(), QStringLiteral("A1B2C3"));
    QVERIFY(mac->isEnabled());
    QCOMPARE(editor.state(), TroomInfo_Form::Edit);
    // A code of six digits is not a device code: refused, nothing stored.
    click(editor, "AddandPost_Bt");
    QCOMPARE(editor.texts.size(), 1);
    QVERIFY2(editor.texts.first().contains(QStringLiteral("8 hexadecimal")), qPrintable(editor.texts.first()));
    // The stored lock type of room 201 is still the value it had before, so the refused save wrote
    // nothing.
    QCOMPARE(FHotel->count(QStringLiteral("SELECT locktype FROM roominfo WHERE room = 201")), 1);
    mac->setText(QStringLiteral("a1b2c3d4"));
    click(editor, "AddandPost_Bt");
    // Still the one earlier message: this save raised no new refusal.
    QCOMPARE(editor.texts.size(), 1);
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT mac FROM roominfo WHERE room = 201")).toString(),
             QStringLiteral("A1B2C3D4"));
    QCOMPARE(FHotel->count(QStringLiteral("SELECT doordelaytime FROM roominfo WHERE room = 201")), 6);
}

void TestRoomEditor::deleteRightAfterOpeningDeletesNothing()
{
    // With the Annex added the table holds four buildings; it is not used by any room, so deleting
    // it is allowed.
    FHotel->exec(QStringLiteral("INSERT INTO building (building_id, building_name) VALUES (?, ?)"),
                 {9, QStringLiteral("Annex")});
    {
        RecordingBuildings editor(nullptr, FHotel->db());
        // No row has been chosen since opening, so delete removes nothing and the count stays
        // four.
        click(editor, "Delete_Bt");
        QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM building")), 4);
        // Once chosen, the unused building goes; one with rooms stays, named.
        auto *grid = namedChild<QTableView>(editor, "DBGrid1");
        // Row 3 is the Annex; row 0 is Main, which rooms use, so its delete is refused with a
        // message naming a room.
        grid->setCurrentIndex(grid->model()->index(3, 0));
        click(editor, "Delete_Bt");
        QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM building")), 3);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        click(editor, "Delete_Bt");
        QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM building")), 3);
        QVERIFY(editor.texts.last().contains(QStringLiteral("Building Main is used by rooms 101")));
    }
}

void TestRoomEditor::buttonsFollowTheEditState()
{
    {
        RecordingRoomEditor editor(nullptr, FHotel->db());
        // Browsing: add and delete can be pressed; there is nothing to cancel.
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 0 1"));
        click(editor, "AddandPost_Bt");
        // A room being added is not stored: it cannot be deleted, only cancelled.
        QCOMPARE(editor.state(), TroomInfo_Form::Insert);
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 1 0"));
        click(editor, "EditandCancel_Bt");
        QCOMPARE(editor.state(), TroomInfo_Form::Browse);
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 0 1"));
        // Typing edits the current room, which may still be deleted.
        QTest::keyClicks(namedChild<QLineEdit>(editor, "dbedtRoom"), QStringLiteral("x"));
        QCOMPARE(editor.state(), TroomInfo_Form::Edit);
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 1 1"));
        click(editor, "EditandCancel_Bt");
        QCOMPARE(editor.state(), TroomInfo_Form::Browse);
        // Neither cancel showed any message.
        QVERIFY(editor.texts.isEmpty());
    }
    {
        RecordingBuildings editor(nullptr, FHotel->db());
        // Buildings start an edit by typing, never by the second button.
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 0 1"));
        QTest::keyClicks(namedChild<QLineEdit>(editor, "DBEdit_BuildingName"), QStringLiteral("x"));
        QCOMPARE(editor.state(), TBuildingInfo_Form::Edit);
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 1 1"));
        click(editor, "EditandCancel_Bt");
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 0 1"));
        click(editor, "AddandPost_Bt");
        QCOMPARE(editor.state(), TBuildingInfo_Form::Insert);
        QCOMPARE(enabledButtons(editor), QStringLiteral("1 1 0"));
    }
}

// Expands to a main that builds the QApplication and runs every private slot of TestRoomEditor.
QTEST_MAIN(TestRoomEditor)
#include "tst_roomeditor.moc"
