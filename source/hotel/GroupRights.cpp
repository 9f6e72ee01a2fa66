/*
 * Holds the one table that ties each right column of the permission groups to the main-window
 * actions it guards, and reads a group's row against it. The editor's list, the action lookup and
 * the loading of a group all walk the same array in its order, so a new right needs just one new
 * entry here. A loaded TGroupRights keys each value by the lower-case column name, and has() looks
 * it up the same way.
 */
#include "hotel/GroupRights.h"

#include "core/SqlStatements.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Db::Tables;

namespace {

// Order matters: entry i pairs with entry i of the language list, and the editor lists and stores
// rights in this order. An entry with one action leaves its second slot null, which RightOfAction
// skips.
constexpr TGroupRight kRights[] = {
    {GP::systeminfo, {"A_SetSys"}},
    {GP::SysPasCard, {"A_MC_SysPas", "A_ReadChiefCard"}},
    {GP::DataConn, {"A_ConnData"}},
    {GP::DataBaseBack, {"A_Data_BackUp"}},
    {GP::DataBaseResume, {"A_BackUpToData"}},
    {GP::roomtype, {"A_RoomType"}},
    {GP::BuildingInfo, {"A_BuildingSet"}},
    {GP::roominfo, {"A_RoomInfo"}},
    {GP::CommondoorSetting, {"A_CommondoorSet"}},
    {GP::DefaultCommonDoors, {"A_DefaultCommonds"}},
    {GP::GroupInfo, {"A_GroupInfo"}},
    {GP::DeviceInit, {"A_DeviceInit"}},
    {GP::operatormanage, {"A_UserData"}},
    {GP::Groups, {"A_Groups"}},
    {GP::Department, {"A_Dept"}},
    {GP::Staffer, {"A_Staffer"}},
    {GP::timecard, {"A_MC_Time"}},
    {GP::ClientCard, {"A_MC_Set"}},
    {GP::checkoutcard, {"A_MC_GuestLeave"}},
    {GP::datacard, {"A_MC_Data"}},
    {GP::overridecard, {"A_MC_Lost"}},
    {GP::ReadControlData, {"A_ReadControlData", "menuReadData"}},
    {GP::OpenDoorRecord, {"A_ReadDataCard"}},
    {GP::checkin, {"AQ_GuestIn", "CheckIn_MfPopMenu"}},
    {GP::Groupcheckin, {"A_GroupCheckIn", "mi_GroupCheckIn"}},
    {GP::ModifyGuestCard, {"AQ_GuestContinueIn"}},
    {GP::checkout, {"AQ_GuestLeave", "mi_GuestLeave"}},
    {GP::VerifyCard, {"A_CheckCard"}},
    {GP::mastercard, {"A_MC_Chief"}},
    {GP::districtcard, {"A_MC_District"}},
    {GP::buildingcard, {"A_MC_Buiding"}},
    {GP::floorcard, {"A_MC_Floor"}},
    {GP::longopencard, {"A_MC_LongOpen"}},
    {GP::emergentcard, {"A_MC_Emergent"}},
    {GP::Waitmakecard, {"A_waitmakecard"}},
    {GP::SearchGuest, {"A_SearchGuest"}},
    {GP::SearchRoom, {"A_SearchRoom"}},
    {GP::Search_MC, {"A_Search_MC"}},
    {GP::ModifyCard, {"A_ModifyCard"}},
    {GP::StatisticsCenter, {"A_Stat"}},
    {GP::FailSafeCard, {"A_MC_FailSafeCard"}},
    {GP::PacketSetting, {"A_PacketSetting"}},
    {GP::PacketCard, {"A_MC_PacketCard"}},
    {GP::DataExport, {"A_DataExport"}},
    {GP::FloorSetting, {"A_FloorSetting"}},
    {GP::RecordInCard, {"miReadCardRecord"}},
    {GP::NetworkLockParameterset, {"A_NetworkLockParameterset"}, true},
};

}

std::span<const TGroupRight> GroupRightTable() { return kRights; }

QList<TGroupRight> OfferedGroupRights(bool networkLock)
{
    QList<TGroupRight> offered;
    for (const TGroupRight &right : kRights)
        if (networkLock || !right.networkLockOnly)
            offered << right;
    return offered;
}

// Searches every action of every right in table order; the first matching entry wins, so an action
// listed under two rights answers with the earlier column.
std::optional<Db::Name> RightOfAction(const QString &actionName)
{
    for (const TGroupRight &right : kRights)
        for (const char *action : right.actions)
            if (action && actionName == QLatin1String(action))
                return right.column;
    return std::nullopt;
}

std::optional<TGroupRights> TGroupRights::load(const QSqlDatabase &db, int groupId)
{
    QSqlQuery query = Sql::run(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(GP::table, GP::ID), {groupId});
    if (!query.next())
        return std::nullopt;
    TGroupRights rights;
    rights.FGroupId = groupId;
    const QSqlRecord record = query.record();
    // Only columns the row actually has are read; a right whose column is missing gets no key, and
    // has() then answers false for it.
    for (const TGroupRight &right : kRights) {
        const int field = record.indexOf(Db::fieldName(right.column));
        if (field >= 0)
            rights.FRights.insert(Db::fieldName(right.column).toLower(), Sql::toBool(query.value(field)));
    }
    return rights;
}

bool TGroupRights::has(Db::Name column) const { return FRights.value(Db::fieldName(column).toLower(), false); }
