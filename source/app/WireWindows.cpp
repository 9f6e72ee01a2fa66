#include "app/WireWindows.h"

#include "app/dialogs/MainForm.h"
#include "cards/dialogs/SharedWindows.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "core/DataModule.h"
#include "core/dialogs/LogonForm.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/unt_camera.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/unt_staffer.h"

#include <QDialog>

namespace {

// A card batch's outcome goes to the waiting-card list; the card, front-desk
// and record windows reach the windows of the layers beside or above their
// own.
void wireSharedWindows()
{
    Tfrm_waitmakecard::Hooks().showBatchResults = &Tfrm_waitmakecard::ShowWaitingOperations;
    TSharedWindows &shared = SharedWindows();
    shared.pickRoom = [](QWidget *parent, const QSqlDatabase &db) { return TRoomList_Form::PickRoom(parent, db); };
    // The holder lists' "..." buttons open the staff editor; the lists are
    // read again when it closes.
    shared.editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    shared.pickIssuedCard = [](QWidget *parent, const QSqlDatabase &db) {
        return TMC_R_From::PickCardNumber(parent, db);
    };
    shared.cardCommonDoors = [](QWidget *parent, std::array<quint16, 4> &doors, bool editable) {
        return TCommonDoor_Form::EditCardDoors(parent, doors, editable);
    };
    shared.takePhoto = &Tfrm_camera::TakePhoto;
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
    wireSharedWindows();
    wireMainWindow(dataModule, program);
}
