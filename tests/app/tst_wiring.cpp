// The program's wiring: every hook through which a window reaches a window
// or device of a layer beside or above its own is set by WireWindows, so no
// button stays disabled for want of it.

#include "app/WireWindows.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "core/DataModule.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "app/dialogs/MainForm.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "app/dialogs/SystemInfo_Form.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/RecordWindows.h"
#include "records/dialogs/unt_staffer.h"

#include <QtTest>

#include <utility>

namespace {

// Every hook of every hook struct, by name: whether it is set. Add each new
// hook (and each new hook struct) here, so the test sees the wiring set it.
QList<std::pair<const char *, bool>> everyHook()
{
    const TGuestQuickInHooks &checkIn = TGuestQuickIn_Form::Hooks();
    const TOperatorFormHooks &operators = TOperator_Form::Hooks();
    const TStafferFormHooks &staff = Tfrm_staffer::Hooks();
    const TCheckCardHooks &checkCard = TCheckCardForm::Hooks();
    const TMakeCardHooks &makeCard = TMakeCard_Form::Hooks();
    const TPacketCardHooks &packetCard = TPacketCard_Form::Hooks();
    const TRecordWindowHooks &records = RecordWindowHooks();
    const TSystemInfoFormHooks &settings = TSystemInfo_Form::Hooks();
    const TMainFormHooks &main = TMainForm::Hooks();
    return {
        {"checkIn.showWaitingOperations", bool(checkIn.showWaitingOperations)},
        {"operators.takePhoto", bool(operators.takePhoto)},
        {"staff.takePhoto", bool(staff.takePhoto)},
        {"staff.showWaitingOperations", bool(staff.showWaitingOperations)},
        {"checkCard.viewCommonDoors", bool(checkCard.viewCommonDoors)},
        {"checkCard.showWaitingOperations", bool(checkCard.showWaitingOperations)},
        {"makeCard.editCommonDoors", bool(makeCard.editCommonDoors)},
        {"makeCard.editStaff", bool(makeCard.editStaff)},
        {"makeCard.showWaitingOperations", bool(makeCard.showWaitingOperations)},
        {"makeCard.pickIssuedCard", bool(makeCard.pickIssuedCard)},
        {"makeCard.pickRoom", bool(makeCard.pickRoom)},
        {"packetCard.editStaff", bool(packetCard.editStaff)},
        {"packetCard.showWaitingOperations", bool(packetCard.showWaitingOperations)},
        {"records.pickRoom", bool(records.pickRoom)},
        {"settings.handsetPresent", bool(settings.handsetPresent)},
        {"settings.setHandsetTime", bool(settings.setHandsetTime)},
        {"settings.setHandsetParameters", bool(settings.setHandsetParameters)},
        {"settings.setHandsetPassword", bool(settings.setHandsetPassword)},
        {"settings.mealTerminalPresent", bool(settings.mealTerminalPresent)},
        {"settings.openMealTerminal", bool(settings.openMealTerminal)},
        {"main.editOperators", bool(main.editOperators)},
        {"main.editGroups", bool(main.editGroups)},
        {"main.changePassword", bool(main.changePassword)},
        {"main.showWaitingCards", bool(main.showWaitingCards)},
        {"main.showWaitingOperations", bool(main.showWaitingOperations)},
        {"main.readTaskCardRecords", bool(main.readTaskCardRecords)},
        {"main.editDepartments", bool(main.editDepartments)},
        {"main.editStaff", bool(main.editStaff)},
        {"main.readStaffCardRecords", bool(main.readStaffCardRecords)},
        {"main.showSwitchLog", bool(main.showSwitchLog)},
        {"main.readDoorRecords", bool(main.readDoorRecords)},
        {"main.readControlData", bool(main.readControlData)},
        {"main.searchRoomDoorRecords", bool(main.searchRoomDoorRecords)},
        {"main.editLockParameters", bool(main.editLockParameters)},
        {"main.initializeLocks", bool(main.initializeLocks)},
        {"main.makeFailSafeCard", bool(main.makeFailSafeCard)},
        {"main.editSystemSettings", bool(main.editSystemSettings)},
        {"main.searchCards", bool(main.searchCards)},
        {"main.searchGuests", bool(main.searchGuests)},
        {"main.clearOldData", bool(main.clearOldData)},
        {"main.exportData", bool(main.exportData)},
        {"main.showStatistics", bool(main.showStatistics)},
        {"main.logOn", bool(main.logOn)},
        {"main.restoreDatabase", bool(main.restoreDatabase)},
        {"main.rebuildWindow", bool(main.rebuildWindow)},
        {"main.handheldPresence", bool(main.handheldPresence)},
        {"main.handheldPlugEvents", bool(main.handheldPlugEvents)},
        {"main.switchList", bool(main.switchList)},
    };
}

void clearEveryHook()
{
    TGuestQuickIn_Form::Hooks() = {};
    TOperator_Form::Hooks() = {};
    Tfrm_staffer::Hooks() = {};
    TCheckCardForm::Hooks() = {};
    TMakeCard_Form::Hooks() = {};
    TPacketCard_Form::Hooks() = {};
    RecordWindowHooks() = {};
    TSystemInfo_Form::Hooks() = {};
    TMainForm::Hooks() = {};
}

}

class TestWiring : public QObject {
    Q_OBJECT

private slots:
    void init() { clearEveryHook(); }
    void cleanup() { clearEveryHook(); }
    void everyHookIsSet();
    void programActionsReachTheProgram();
};

void TestWiring::everyHookIsSet()
{
    // Before the wiring nothing is set, so the list sees each hook.
    for (const auto &[name, set] : everyHook())
        QVERIFY2(!set, name);
    Tdm dataModule;
    TProgramActions program;
    program.restoreDatabase = [](const QString &) {};
    program.rebuildWindow = [] {};
    WireWindows(dataModule, program);
    QStringList unset;
    for (const auto &[name, set] : everyHook())
        if (!set)
            unset << QLatin1String(name);
    QVERIFY2(unset.isEmpty(), qPrintable(unset.join(u' ')));
}

void TestWiring::programActionsReachTheProgram()
{
    Tdm dataModule;
    QStringList done;
    TProgramActions program;
    program.restoreDatabase = [&done](const QString &file) { done << QStringLiteral("restore ") + file; };
    program.rebuildWindow = [&done] { done << QStringLiteral("rebuild"); };
    WireWindows(dataModule, program);
    TMainForm::Hooks().restoreDatabase(QStringLiteral("copy.db"));
    TMainForm::Hooks().rebuildWindow();
    QCOMPARE(done, (QStringList{QStringLiteral("restore copy.db"), QStringLiteral("rebuild")}));
}

QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
