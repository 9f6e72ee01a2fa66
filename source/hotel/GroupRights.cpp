#include "hotel/GroupRights.h"

#include "core/LookupSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace G = Db::Groups;

namespace {

constexpr TGroupRight kRights[] = {
    {G::systeminfo, {"A_SetSys"}},
    {G::SysPasCard, {"A_MC_SysPas", "A_ReadChiefCard"}},
    {G::DataConn, {"A_ConnData"}},
    {G::DataBaseBack, {"A_Data_BackUp"}},
    {G::DataBaseResume, {"A_BackUpToData"}},
    {G::roomtype, {"A_RoomType"}},
    {G::BuildingInfo, {"A_BuildingSet"}},
    {G::roominfo, {"A_RoomInfo"}},
    {G::CommondoorSetting, {"A_CommondoorSet"}},
    {G::DefaultCommonDoors, {"A_DefaultCommonds"}},
    {G::GroupInfo, {"A_GroupInfo"}},
    {G::DeviceInit, {"A_DeviceInit"}},
    {G::operatormanage, {"A_UserData"}},
    {G::Groups, {"A_Groups"}},
    {G::Department, {"A_Dept"}},
    {G::Staffer, {"A_Staffer"}},
    {G::timecard, {"A_MC_Time"}},
    {G::ClientCard, {"A_MC_Set"}},
    {G::checkoutcard, {"A_MC_GuestLeave"}},
    {G::datacard, {"A_MC_Data"}},
    {G::overridecard, {"A_MC_Lost"}},
    {G::ReadControlData, {"A_ReadControlData", "menuReadData"}},
    {G::OpenDoorRecord, {"A_ReadDataCard"}},
    {G::checkin, {"AQ_GuestIn", "CheckIn_MfPopMenu"}},
    {G::Groupcheckin, {"A_GroupCheckIn", "mi_GroupCheckIn"}},
    {G::ModifyGuestCard, {"AQ_GuestContinueIn"}},
    {G::checkout, {"AQ_GuestLeave", "mi_GuestLeave"}},
    {G::VerifyCard, {"A_CheckCard"}},
    {G::mastercard, {"A_MC_Chief"}},
    {G::districtcard, {"A_MC_District"}},
    {G::buildingcard, {"A_MC_Buiding"}},
    {G::floorcard, {"A_MC_Floor"}},
    {G::longopencard, {"A_MC_LongOpen"}},
    {G::emergentcard, {"A_MC_Emergent"}},
    {G::Waitmakecard, {"A_waitmakecard"}},
    {G::SearchGuest, {"A_SearchGuest"}},
    {G::SearchRoom, {"A_SearchRoom"}},
    {G::Search_MC, {"A_Search_MC"}},
    {G::ModifyCard, {"A_ModifyCard"}},
    {G::StatisticsCenter, {"A_Stat"}},
    {G::FailSafeCard, {"A_MC_FailSafeCard"}},
    {G::PacketSetting, {"A_PacketSetting"}},
    {G::PacketCard, {"A_MC_PacketCard"}},
    {G::DataExport, {"A_DataExport"}},
    {G::FloorSetting, {"A_FloorSetting"}},
    {G::RecordInCard, {"miReadCardRecord"}},
    {G::NetworkLockParameterset, {"A_NetworkLockParameterset"}, true},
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
    QSqlQuery query =
        LookupSupport::run(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(G::table, G::ID), {groupId});
    if (!query.next())
        return std::nullopt;
    TGroupRights rights;
    rights.FGroupId = groupId;
    const QSqlRecord record = query.record();
    for (const TGroupRight &right : kRights) {
        const int field = record.indexOf(Db::fieldName(right.column));
        if (field >= 0)
            rights.FRights.insert(Db::fieldName(right.column).toLower(), LookupSupport::toBool(query.value(field)));
    }
    return rights;
}

bool TGroupRights::has(Db::Name column) const { return FRights.value(Db::fieldName(column).toLower(), false); }
