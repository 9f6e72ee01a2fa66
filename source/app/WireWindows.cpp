#include "app/WireWindows.h"

#include "app/dialogs/MainForm.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "core/DataModule.h"
#include "core/dialogs/LogonForm.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/unt_camera.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/Operator_Form.h"
#include "records/dialogs/RecordWindows.h"
#include "records/dialogs/unt_staffer.h"

#include <QDialog>

namespace {

// A card batch's outcome goes to the waiting-card list; the card windows
// (frontdesk, cards) reach the records' pickers and staff editor.
void wireCardWindows()
{
    Tfrm_waitmakecard::Hooks().showBatchResults = &Tfrm_waitmakecard::ShowWaitingOperations;
    TCheckCardForm::Hooks().viewCommonDoors = &TCommonDoor_Form::ViewCardDoors;
    TMakeCard_Form::Hooks().editCommonDoors = [](QWidget *parent, std::array<quint16, 4> &doors) {
        return TCommonDoor_Form::EditCardDoors(parent, doors, true);
    };
    // The holder lists' "..." buttons open the staff editor; the lists are
    // read again when it closes.
    TMakeCard_Form::Hooks().editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    TMakeCard_Form::Hooks().pickIssuedCard = [](QWidget *parent) { return TMC_R_From::PickCardNumber(parent); };
    TMakeCard_Form::Hooks().pickRoom = [](QWidget *parent, const QSqlDatabase &db) {
        return TRoomList_Form::PickRoom(parent, db);
    };
    TPacketCard_Form::Hooks().editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
}

// The records' windows reach the camera, the room list and the network
// side's waiting-card list.
void wireRecordWindows()
{
    TOperator_Form::Hooks().takePhoto = &Tfrm_camera::TakePhoto;
    Tfrm_staffer::Hooks().takePhoto = &Tfrm_camera::TakePhoto;
    RecordWindowHooks().pickRoom = [](QWidget *parent) { return TRoomList_Form::PickRoom(parent); };
}

// The main window reaches the program's own logon, restore and rebuild.
void wireMainWindow(Tdm &dataModule, const TProgramActions &program)
{
    TMainFormHooks &main = TMainForm::Hooks();
    main.logOn = [&dataModule](QWidget *parent) {
        TLogonForm logon(dataModule.conn(), parent);
        return logon.exec() == QDialog::Accepted;
    };
    main.restoreDatabase = program.restoreDatabase;
    main.rebuildWindow = program.rebuildWindow;
}

}

void WireWindows(Tdm &dataModule, const TProgramActions &program)
{
    wireCardWindows();
    wireRecordWindows();
    wireMainWindow(dataModule, program);
}
