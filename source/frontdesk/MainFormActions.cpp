/*
 * Holds the main window's actions as one constant table and hands it out as a span. Each row pairs
 * an action's object name in the window's form with the number of its text in the language file,
 * plus flags that hide it or tie it to network locks or power switches. A row with mirrorOf is a
 * menu item that runs the named action and follows its state. Rows are grouped by menu, in the
 * order of those menus.
 */
#include "frontdesk/MainFormActions.h"

namespace {

using A = TMainFormAction;

// Each menu's rows take consecutive tags from their own block, starting at a multiple of ten plus
// one (System 8101, Settings 8121, Cards 8141, Front desk 8161 and so on), so a new row takes the
// next number in its menu's block. Rows without flags rely on the default 0, and rows without a
// mirror rely on the default null.
constexpr TMainFormAction kActions[] = {
    // System
    {"A_SetSys", 8101},
    {"A_MC_SysPas", 8102},
    {"A_ReadChiefCard", 8103, A::Hidden},
    {"A_ConnData", 8104},
    {"A_ClearData", 8105, A::Hidden},
    {"A_Data_BackUp", 8106},
    {"A_BackUpToData", 8107},
    {"A_UserData", 8108},
    {"A_Groups", 8109},
    {"A_ChangPass", 8110},
    {"A_SysLogon", 8111},
    {"A_SysExit", 8112},
    // Settings
    {"A_RoomType", 8121},
    {"A_BuildingSet", 8122},
    {"A_FloorSetting", 8123},
    {"A_RoomInfo", 8124},
    {"A_CommondoorSet", 8125},
    {"A_DefaultCommonds", 8126},
    {"A_GroupInfo", 8127},
    {"A_PacketSetting", 8128},
    {"A_Dept", 8129},
    {"A_Staffer", 8130},
    // Cards
    {"A_MC_Time", 8141},
    {"A_MC_GuestLeave", 8142},
    {"A_MC_Data", 8143},
    {"A_MC_Chief", 8144},
    {"A_MC_District", 8145, A::Hidden},
    {"A_MC_Buiding", 8146},
    {"A_MC_Floor", 8147},
    {"A_MC_LongOpen", 8148},
    {"A_MC_Emergent", 8149},
    {"A_MC_Lost", 8150},
    {"A_MC_Set", 8151},
    {"A_MC_FailSafeCard", 8152},
    {"A_MC_PacketCard", 8153},
    {"menuRenewExpiry", 8154, A::Hidden},
    {"A_NewTask", 8155, A::Hidden},
    {"A_ReadTask", 8156, A::Hidden},
    {"A_ReadRecord", 8157, A::Hidden},
    // Front desk
    {"AQ_GuestIn", 8161},
    {"A_GroupCheckIn", 8162},
    {"AQ_GuestContinueIn", 8163},
    {"AQ_GuestLeave", 8164},
    {"AQ_CopyCard", 8165, A::Hidden},
    {"A_ModifyCard", 8166},
    {"A_CheckCard", 8167},
    // Records
    {"A_Search_MC", 8171},
    {"A_SearchGuest", 8172},
    {"A_SearchRoom", 8173},
    {"A_ReadDataCard", 8174},
    {"miReadCardRecord", 8175},
    {"A_SwitchRecord", 8176, A::SwitchOnly},
    {"A_Stat", 8177},
    {"A_DataExport", 8178},
    // Network locks
    {"A_RealTime", 8181, A::NetworkLockOnly | A::NetworkLockVisible},
    {"A_BrushCardLog", 8182, A::NetworkLockOnly | A::NetworkLockVisible},
    {"A_ReadControlData", 8183, A::NetworkLockOnly | A::NetworkLockVisible},
    {"A_waitmakecard", 8184, A::NetworkLockVisible},
    {"memInitializedevice", 8185, 0, "A_DeviceInit"},
    {"A_DeviceInit", 8186, A::NetworkLockOnly | A::NetworkLockVisible},
    {"A_NetworkLockParameterset", 8187, A::NetworkLockOnly | A::NetworkLockVisible},
    // Help
    {"N12", 8191},
    {"A_About", 8192},
    // Grid pop-up
    {"CheckIn_MfPopMenu", 8201, 0, "AQ_GuestIn"},
    {"mi_GroupCheckIn", 8202, 0, "A_GroupCheckIn"},
    {"mi_GuestLeave", 8203, 0, "AQ_GuestLeave"},
    {"mi_EdtRoomState", 8204},
    {"menuRmtOpenDoor", 8205, A::NetworkLockVisible},
    {"menuLongopendoor", 8206, A::NetworkLockVisible},
    {"menuClosedoor", 8207, A::NetworkLockVisible},
    {"menuOpenAllDoor", 8208, 0, "atnAllDoorOpen"},
    {"menuCleanAllOpenDoor", 8209, A::Hidden},
    {"menuCloseAllDoor", 8210, A::Hidden},
    {"menuCleanAllCloseDoor", 8211, A::Hidden},
    {"menuReadData", 8212, A::NetworkLockVisible},
    {"act1", 8213},
    {"act2", 8214},
    {"Refresh_MfPopMenu", 8215},
    // All doors
    {"atnAllDoorOpen", 8221},
    {"atnCleanDoorOpen", 8222},
    // Event list
    {"atnClearMonitorData", 8231},
    {"antExportToexcel", 8232},
    // Tray
    {"mitShowIock", 8241},
    {"mitClose", 8242},
    // Tool buttons of their own
    {"SpeedButton1", 8251},
    {"btn1", 8252},
    {"btn2", 8253},
};

}

// The static array converts to a span over all its rows, so callers can walk the table for the
// whole run of the program without copying it.
std::span<const TMainFormAction> MainFormActions() { return kActions; }
