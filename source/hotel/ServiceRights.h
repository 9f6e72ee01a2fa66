#pragma once

#include "core/DbSchema.h"
#include "hotel/GroupRights.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <span>
#include <stdexcept>

// Every service that writes or removes a card, a stay, a setting, a
// catalogue row, an operator or a group. A window is reached by many roads
// (menus, tool buttons, pop-ups, shortcuts, double-clicks, buttons inside
// other windows), so each service checks the logged-on operator's right
// itself, whatever opened it.
enum class TService {
    CheckIn,        // guest cards of a stay, and their copies
    GroupCheckIn,   // group bookings and their cards
    StayExtension,
    CheckOut,
    CardCancelling,   // erasing a card and revoking its rows; reading needs nothing
    CardModification,
    FailSafeCards,
    PacketCards,
    Packets,
    SetupCards,
    TimeCards,
    CheckOutCards,
    DataCards,
    LossCards,
    MasterCards,
    DistrictCards,
    BuildingCards,
    FloorCards,
    LongOpenCards,
    EmergencyCards,
    RoomTypes,
    Buildings,
    Floors,
    GuestGroups,
    RoomInformation,
    CommonDoors,
    DefaultCommonDoors,
    Departments,
    Staff,
    SystemSettings,
    DeviceInitialisation,
    LockParameters,
    WaitingCardOperations,
    OldDataClearing,
    Operators,   // the personnel editors add their own finer rules (TPersonnelRights)
    PermissionGroups,
};

// What a service needs.
enum class TServiceNeed {
    Right,           // the column's right
    Administrator,   // the built-in operator or the administrator group alone
};

struct TServiceRight {
    TService service;
    const char *name;   // for the log and the tests
    TServiceNeed need;
    Db::Name column;   // Right: the column of `groups`; else unused
};

// The table: one row per service.
std::span<const TServiceRight> ServiceRightTable();
const TServiceRight &ServiceRightOf(TService service);

// The service that makes a card of this type (a card type code): what a
// renewal or a task card of that type needs. None for a type the program
// does not make.
std::optional<TService> ServiceOfCardType(int cardType);

// Whether the operator may use the service, judged on his group's rights
// already read (none: the group has no row): the decision ServiceRefusal
// explains, for a caller that holds the rights and needs no text.
bool ServiceAllowed(TService service, const QString &operatorId, int groupId,
                    const std::optional<TGroupRights> &groupRights);

// Empty when the operator may use the service; otherwise the text to show
// (the right's name from the language list SystemMenu). The built-in
// operator and the administrator group hold every right. A group row that
// cannot be read refuses (the database's error is the text).
QString ServiceRefusal(const QSqlDatabase &db, TService service, const QString &operatorId, int groupId);
// The same for the logged-on operator (the settings record's MakeUser and GroupID).
QString RequireServiceRight(const QSqlDatabase &db, TService service);

// The refusal of a service that reports its failures by raising: an outcome
// of its own beside DbError, so that no caller takes the
// operator's missing right for a database failure. The message is the
// refusal to show.
class TServiceRefused : public std::runtime_error {
public:
    explicit TServiceRefused(const QString &refusal) : std::runtime_error(refusal.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
// Raises TServiceRefused when the logged-on operator may not use the service.
void EnsureServiceRight(const QSqlDatabase &db, TService service);
