#include "app/WireWindows.h"

#include "cards/HandheldDevices.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/FailSafeCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/unt_Qv52.h"
#include "core/DataModule.h"
#include "core/dialogs/LogonForm.h"
#include "frontdesk/RoomSwitch.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "app/dialogs/MainForm.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/unt_camera.h"
#include "app/dialogs/SystemInfo_Form.h"
#include "network/dialogs/frm_Initialize.h"
#include "network/dialogs/frm_networklockparameterset.h"
#include "network/dialogs/frm_opendoorecord.h"
#include "network/dialogs/frm_readcontroldata.h"
#include "network/dialogs/frm_waitmakecard.h"
#include "records/dialogs/ChangePassword_Form.h"
#include "records/dialogs/CheckGuestInRecord_Form.h"
#include "records/dialogs/DataExport_Unit.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/OldDateClear_From.h"
#include "records/dialogs/OpenDoorRecord_Form.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/RecordWindows.h"
#include "records/dialogs/UNT_MoreRoomOpenDoorRecord.h"
#include "records/dialogs/frm_goups.h"
#include "records/dialogs/uS70Record.h"
#include "records/dialogs/unt_SwitchOperatorRecord.h"
#include "records/dialogs/unt_dept.h"
#include "records/dialogs/unt_staffer.h"
#include "records/dialogs/unt_stat.h"

#include <QDateTime>
#include <QDialog>

#include <memory>

namespace {

// The check-in and the card windows (frontdesk, cards) reach the network
// side's waiting-card list and the records' pickers and staff editor.
void wireCardWindows()
{
    TGuestQuickIn_Form::Hooks().showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
    TCheckCardForm::Hooks().showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
    TCheckCardForm::Hooks().viewCommonDoors = &TCommonDoor_Form::ViewCardDoors;
    TMakeCard_Form::Hooks().editCommonDoors = [](QWidget *parent, std::array<quint16, 4> &doors) {
        return TCommonDoor_Form::EditCardDoors(parent, doors, true);
    };
    TMakeCard_Form::Hooks().showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
    // The holder lists' "..." buttons open the staff editor; the lists are
    // read again when it closes.
    TMakeCard_Form::Hooks().editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    TMakeCard_Form::Hooks().pickIssuedCard = [](QWidget *parent) { return TMC_R_From::PickCardNumber(parent); };
    TMakeCard_Form::Hooks().pickRoom = [](QWidget *parent, const QSqlDatabase &db) {
        return TRoomList_Form::PickRoom(parent, db);
    };
    TPacketCard_Form::Hooks().editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    TPacketCard_Form::Hooks().showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
}

// The records' windows reach the camera, the room list and the network
// side's waiting-card list.
void wireRecordWindows()
{
    TOperator_Form::Hooks().takePhoto = &Tfrm_camera::TakePhoto;
    Tfrm_staffer::Hooks().takePhoto = &Tfrm_camera::TakePhoto;
    Tfrm_staffer::Hooks().showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
    RecordWindowHooks().pickRoom = [](QWidget *parent) { return TRoomList_Form::PickRoom(parent); };
}

// The settings dialog (hotel) reaches the handheld devices (cards).
void wireSettings(HandheldDevices &handhelds)
{
    TSystemInfo_Form::Hooks().handsetPresent = [&handhelds] { return handhelds.Tavik().HasHandset(); };
    TSystemInfo_Form::Hooks().setHandsetTime = [&handhelds](const QDateTime &now) { return handhelds.SetTime(now); };
    TSystemInfo_Form::Hooks().setHandsetParameters = [&handhelds](const QString &hotelCode, int sector) {
        return handhelds.SetParameters(hotelCode, sector);
    };
    TSystemInfo_Form::Hooks().setHandsetPassword = [&handhelds](const QString &password) {
        return handhelds.SetPassword(password);
    };
    TSystemInfo_Form::Hooks().mealTerminalPresent = [&handhelds] { return handhelds.Qv52().HasHandset(); };
    TSystemInfo_Form::Hooks().openMealTerminal = [&handhelds](QWidget *parent) {
        Tfrm_Qv52::Execute(parent, handhelds.Qv52());
    };
}

void wireMainWindow(Tdm &dataModule, HandheldDevices &handhelds, const TProgramActions &program)
{
    TMainFormHooks &main = TMainForm::Hooks();
    main.editOperators = &TOperator_Form::Execute;
    main.editGroups = &Tfrm_goups::Execute;
    main.changePassword = &TChangePassword_Form::Execute;
    main.showWaitingCards = &Tfrm_waitmakecard::ShowWaitingCards;
    main.showWaitingOperations = &Tfrm_waitmakecard::ShowWaitingOperations;
    main.readTaskCardRecords = [](QWidget *parent) { Tfrm_MoreRoomOpenDoorRecord::Execute(parent); };
    main.editDepartments = [](QWidget *parent) { Tfrm_dept::Execute(parent); };
    main.editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    main.readStaffCardRecords = [](QWidget *parent) { TfmS70Record::Execute(parent); };
    main.showSwitchLog = [](QWidget *parent) { Tfrm_SwitchOperatorRecord::Execute(parent); };
    main.readDoorRecords = &TOpenDoorRecord_Form::Execute;
    main.readControlData = &Tfrm_readcontroldata::Execute;
    main.searchRoomDoorRecords = &Tfrm_opendoorecord::Execute;
    main.editLockParameters = &Tfrm_networklockparameterset::Execute;
    main.initializeLocks = &Tfrm_Initialize::Execute;
    main.makeFailSafeCard = [](QWidget *parent, int room) { TFailSafeCard_Form::Execute(parent, room); };
    main.editSystemSettings = [](QWidget *parent) { TSystemInfo_Form::Execute(parent); };
    main.searchCards = &TMC_R_From::Execute;
    main.searchGuests = &TCheckGuestInRecord_Form::Execute;
    main.clearOldData = &TOldDateClear_From::Execute;
    main.exportData = &TDataExport_Form::Execute;
    main.showStatistics = &Tfrm_stat::Execute;
    main.handheldPresence = [&handhelds] { return handhelds.Presence(); };
    main.handheldPlugEvents = [&handhelds](std::function<void()> changed) {
        return handhelds.PlugEvents(std::move(changed));
    };
    main.logOn = [&dataModule](QWidget *parent) {
        TLogonForm logon(dataModule.conn(), parent);
        return logon.exec() == QDialog::Accepted;
    };
    main.restoreDatabase = program.restoreDatabase;
    main.rebuildWindow = program.rebuildWindow;
    // The switches' timings outlive every main window of the run.
    main.switchList = std::make_shared<TSwitchStateItems>();
}

}

void WireWindows(Tdm &dataModule, const TProgramActions &program)
{
    HandheldDevices &handhelds = HandheldDevices::instance();
    wireCardWindows();
    wireRecordWindows();
    wireSettings(handhelds);
    wireMainWindow(dataModule, handhelds, program);
}
