// The room-state editor through its window, on SQLite and PostgreSQL: a
// room checked in by another workstation after this one read it keeps its
// stay state, only the rooms really changed are reported to the main
// window, every selected room is changed (more than eight too), and a room
// outside the operator's limit stops the action before anything is written.

#include "support/CheckInSupport.h"
#include "core/DataModule.h"
#include "core/DbConnection.h"
#include "core/Language.h"
#include "hotel/RoomLookup.h"
#include "frontdesk/RoomStateChange.h"
#include "frontdesk/dialogs/EdtRoomState.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

class StateForm : public Tfrm_EdtRoomState {
public:
    using Tfrm_EdtRoomState::Tfrm_EdtRoomState;
    QStringList texts;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
};

// Another workstation: its own connection to the same database.
class OtherDesk {
public:
    explicit OtherDesk(const LookupFixture &f)
    {
        QString error;
        FDb = DbConnection::open(f.settings(), FName, &error);
        QVERIFY2(FDb.isOpen(), qPrintable(error));
    }
    ~OtherDesk()
    {
        FDb = QSqlDatabase();
        DbConnection::close(FName);
    }
    QSqlDatabase db() const { return FDb; }

private:
    QString FName = DbConnection::uniqueName(QStringLiteral("other-desk"));
    QSqlDatabase FDb;
};

QPushButton *stateButton(QWidget &form, const char *name)
{
    auto *button = form.findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    return button;
}

}

class TestRoomState : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void occupiedElsewhereKeepsItsState_data() { addEngineRows(); }
    void occupiedElsewhereKeepsItsState();
    void moreThanEightRooms_data() { addEngineRows(); }
    void moreThanEightRooms();
    void refusedRoomChangesNothing_data() { addEngineRows(); }
    void refusedRoomChangesNothing();

private:
    static int state(LookupFixture &f, int room) { return RoomLookup(f.db()).GetRoomState(room); }
};

void TestRoomState::occupiedElsewhereKeepsItsState()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 6 WHERE room = 103"));
    RoomChangeLog mainWindow;
    StateForm form(nullptr, f.db());
    // The grid showed 101-103 free (103 expired); then 102 is checked in elsewhere.
    form.SetRoomLists({101, 102, 103}, {QStringLiteral("R101"), QStringLiteral("R102"), QStringLiteral("R103")});
    form.show();
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblRooms"))->text(), QStringLiteral(" R101 R102 R103"));
    OtherDesk other(f);
    RoomLookup(other.db()).SetRoomState(5, 102);
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    QTest::mouseClick(stateButton(form, "A_ZF"), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(form.texts.isEmpty());
    QCOMPARE(state(f, 101), 4);
    QCOMPARE(state(f, 102), 5);
    QCOMPARE(state(f, 103), 6);
    QCOMPARE(form.ChangedRooms(), QList<int>{101});
    QTRY_COMPARE(mainWindow.rooms, QList<int>{101});
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
}

void TestRoomState::moreThanEightRooms()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    QList<int> rooms{101, 102, 103, 104, 201, 202, 203, 204, 205, 301};
    RoomChangeLog mainWindow;
    StateForm form(nullptr, f.db());
    form.SetRoomLists(rooms, {});
    QTest::mouseClick(stateButton(form, "A_WX"), Qt::LeftButton);
    QCOMPARE(form.ChangedRooms(), rooms);
    for (int room : std::as_const(rooms))
        QCOMPARE(state(f, room), 1);
    QTRY_COMPARE(mainWindow.rooms, rooms);
}

void TestRoomState::refusedRoomChangesNothing()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 101)"));
    RoomChangeLog mainWindow;
    StateForm form(nullptr, f.db());
    form.SetRoomLists({101, 102}, {});
    form.show();
    QTest::mouseClick(stateButton(form, "A_YD"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(114)});
    QVERIFY(form.isVisible());
    QCOMPARE(state(f, 101), 0);
    QCOMPARE(state(f, 102), 0);
    QTest::qWait(10);
    QVERIFY(mainWindow.rooms.isEmpty());

    // A state the editor does not offer is refused by the service itself.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RoomStateChange(f.db()).SetRoomStates({101}, 5));
}

QTEST_MAIN(TestRoomState)
#include "tst_roomstate.moc"
