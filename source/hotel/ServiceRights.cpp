/*
 * Maps each service to what it needs and decides whether an operator may use it, with a text when
 * not. kServices is the one table, and ServiceRightOf finds a row in it. ServiceAllowed decides
 * from group rights already read. ServiceRefusal reads those rights only when needed, explains and
 * logs a refusal, and turns a database error into the refusal. RequireServiceRight and
 * EnsureServiceRight apply this to the logged-on operator, and the latter raises TServiceRefused.
 */
#include "hotel/ServiceRights.h"

#include "hotel/CardType.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"

#include <algorithm>

namespace GP = Db::Tables::GP;

namespace {

using S = TService;
using N = TServiceNeed;

// One row per TService. ServiceRightOf asserts that a row exists, so a new enumerator needs a row
// here. OldDataClearing's column is unused because its need is Administrator.
constexpr TServiceRight kServices[] = {
    {S::CheckIn, "check-in", N::Right, GP::checkin},
    {S::GroupCheckIn, "group check-in", N::Right, GP::Groupcheckin},
    {S::StayExtension, "stay extension", N::Right, GP::ModifyGuestCard},
    {S::CheckOut, "check-out", N::Right, GP::checkout},
    {S::CardCancelling, "card cancelling", N::Right, GP::VerifyCard},
    {S::CardModification, "card modification", N::Right, GP::ModifyCard},
    {S::FailSafeCards, "fail-safe cards", N::Right, GP::FailSafeCard},
    {S::PacketCards, "packet cards", N::Right, GP::PacketCard},
    {S::Packets, "packets", N::Right, GP::PacketSetting},
    {S::SetupCards, "set-up cards", N::Right, GP::ClientCard},
    {S::TimeCards, "time cards", N::Right, GP::timecard},
    {S::CheckOutCards, "check-out cards", N::Right, GP::checkoutcard},
    {S::DataCards, "data cards", N::Right, GP::datacard},
    {S::LossCards, "loss-report cards", N::Right, GP::overridecard},
    {S::MasterCards, "master cards", N::Right, GP::mastercard},
    {S::DistrictCards, "district cards", N::Right, GP::districtcard},
    {S::BuildingCards, "building cards", N::Right, GP::buildingcard},
    {S::FloorCards, "floor cards", N::Right, GP::floorcard},
    {S::LongOpenCards, "long-open cards", N::Right, GP::longopencard},
    {S::EmergencyCards, "emergency cards", N::Right, GP::emergentcard},
    {S::RoomTypes, "room types", N::Right, GP::roomtype},
    {S::Buildings, "buildings", N::Right, GP::BuildingInfo},
    {S::Floors, "floors", N::Right, GP::FloorSetting},
    {S::GuestGroups, "guest groups", N::Right, GP::GroupInfo},
    {S::RoomInformation, "room information", N::Right, GP::roominfo},
    {S::CommonDoors, "common doors", N::Right, GP::CommondoorSetting},
    {S::DefaultCommonDoors, "default common doors", N::Right, GP::DefaultCommonDoors},
    {S::Departments, "departments", N::Right, GP::Department},
    {S::Staff, "staff", N::Right, GP::Staffer},
    {S::SystemSettings, "system settings", N::Right, GP::systeminfo},
    {S::DeviceInitialisation, "device initialisation", N::Right, GP::DeviceInit},
    {S::LockParameters, "network lock parameters", N::Right, GP::NetworkLockParameterset},
    {S::WaitingCardOperations, "waiting card operations", N::Right, GP::Waitmakecard},
    {S::OldDataClearing, "clearing old records", N::Administrator, GP::ID},
    {S::Operators, "operators", N::Right, GP::operatormanage},
    {S::PermissionGroups, "permission groups", N::Right, GP::Groups},
};

// The name of a right as the group editor lists it.
QString rightName(Db::Name column)
{
    // Finds the group-right row whose column has the same field name, ignoring case. The row's
    // index in GroupRightTable picks the matching SystemMenu entry.
    const std::span<const TGroupRight> rights = GroupRightTable();
    const auto at = std::find_if(rights.begin(), rights.end(), [column](const TGroupRight &r) {
        return Db::fieldName(r.column).compare(Db::fieldName(column), Qt::CaseInsensitive) == 0;
    });
    const QString name = VelLang.SystemMenu().value(int(at - rights.begin()));
    // When the language list has no entry at that index, or no row matched, the raw field name is
    // shown instead.
    return name.isEmpty() ? Db::fieldName(column) : name;
}

}

std::span<const TServiceRight> ServiceRightTable() { return kServices; }

const TServiceRight &ServiceRightOf(TService service)
{
    // Linear search over the table, matching on the service alone.
    const auto at = std::find_if(std::begin(kServices), std::end(kServices),
                                 [service](const TServiceRight &row) { return row.service == service; });
    Q_ASSERT(at != std::end(kServices));
    return *at;
}

// Guest cards need the check-in service. Any code not listed returns none.
std::optional<TService> ServiceOfCardType(int cardType)
{
    switch (cardType) {
    case ctTime: return S::TimeCards;
    case ctEmergency: return S::EmergencyCards;
    case ctGuest: return S::CheckIn;
    case ctFloor: return S::FloorCards;
    case ctDistrict: return S::DistrictCards;
    case ctFailSafe: return S::FailSafeCards;
    case ctBuilding: return S::BuildingCards;
    case ctLongOpen: return S::LongOpenCards;
    case ctMaster: return S::MasterCards;
    case ctSetUp: return S::SetupCards;
    case ctLoss: return S::LossCards;
    case ctData: return S::DataCards;
    case ctCheckOut: return S::CheckOutCards;
    default: return std::nullopt;
    }
}

bool ServiceAllowed(TService service, const QString &operatorId, int groupId,
                    const std::optional<TGroupRights> &groupRights)
{
    const TServiceRight &row = ServiceRightOf(service);
    // An unlimited operator passes whatever the need. Anyone else passes only for a Right service
    // with the group's rights loaded and that column allowed. Administrator services therefore
    // pass only for unlimited operators, and a missing group row always refuses.
    return IsUnlimitedOperator(operatorId, groupId)
           || (row.need == N::Right && groupRights && groupRights->allows(row.column));
}

QString ServiceRefusal(const QSqlDatabase &db, TService service, const QString &operatorId, int groupId)
{
    const TServiceRight &row = ServiceRightOf(service);
    QString refusal;
    try {
        // Only a right of the group needs the group's row.
        const bool readRow = row.need == N::Right && !IsUnlimitedOperator(operatorId, groupId);
        const std::optional<TGroupRights> rights = readRow ? TGroupRights::load(db, groupId) : std::nullopt;
        if (ServiceAllowed(service, operatorId, groupId, rights))
            return {};
        // The explanation is chosen in order: administrators only, then no group row (with the
        // group number), then the name of the missing right.
        if (row.need == N::Administrator)
            refusal = VelLang.GetValue(TextAdministratorsOnly);
        else if (!rights)
            refusal = VelFormat(VelLang.GetValue(TextNoPermissionGroup), {groupId});
        else
            refusal = VelFormat(VelLang.GetValue(TextNoServiceRight), {rightName(row.column)});
    } catch (const DbError &e) {
        // A failed read of the group row refuses with the database's message instead of raising.
        refusal = e.message();
    }
    // Every refusal is logged, including a database failure; an allowed service returned earlier
    // without logging.
    DebugLog.SaveError(
        QStringLiteral("Refused %1 to operator %2 of group %3").arg(QLatin1String(row.name), operatorId).arg(groupId));
    return refusal;
}

QString RequireServiceRight(const QSqlDatabase &db, TService service)
{
    return ServiceRefusal(db, service, LockSystemInfo.MakeUser, LockSystemInfo.GroupID);
}

void EnsureServiceRight(const QSqlDatabase &db, TService service)
{
    const QString refusal = RequireServiceRight(db, service);
    // An empty text means allowed.
    if (!refusal.isEmpty())
        throw TServiceRefused(refusal);
}
