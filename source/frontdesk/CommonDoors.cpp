/*
 * Backs the common-door dialog: a table model reads the CommonDoor rows ordered by ID, keeps a
 * door mask over them in memory, and writes one door's names and network settings back. Load fills
 * the rows that Toggle, SetMask and the views work on; SaveDoor writes to the database first and
 * then updates the shown row, if any. Static helpers give a door the settings of a lock type,
 * check its parameters and build its network command entry. A free function stores the default
 * doors after a rights check, and texts come from the language file with English fallbacks.
 */
#include "frontdesk/CommonDoors.h"

#include "cards/Lock.h"
#include "hotel/CardReach.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/ServiceRights.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

using namespace Db::Tables;
using Sql::toInt;

namespace {

// The order of this list is the order doorRow reads by index (0 to 10), so a change to one needs
// the same change to the other.
QString doorColumns()
{
    return QStringList{
        CD::ID,      CD::cd_title, CD::cd_describe,   CD::locktype,     CD::ipaddress,         CD::SubnetMask,
        CD::Gateway, CD::mac,      CD::doordelaytime, CD::datasavemode, CD::hostilitybrushcard}
        .join(QStringLiteral(", "));
}

// Reads by position, relying on the column order of doorColumns.
TCommonDoorRow doorRow(const QSqlQuery &q)
{
    TCommonDoorRow door;
    door.ID = toInt(q.value(0));
    door.Title = q.value(1).toString();
    door.Describe = q.value(2).toString();
    door.LockType = toInt(q.value(3));
    door.IpAddress = q.value(4).toString();
    door.SubnetMask = q.value(5).toString();
    door.Gateway = q.value(6).toString();
    door.Mac = q.value(7).toString();
    door.DoorDelayTime = toInt(q.value(8));
    door.DataSaveMode = toInt(q.value(9));
    door.HostilityBrushCard = toInt(q.value(10));
    return door;
}

}

namespace CommonDoorTexts {

QString text(const char *key, const QVariantList &args)
{
    // English texts used when the language file's section lacks the key; their %s and %d
    // placeholders take the args in order.
    static const QHash<QString, QString> fallback{
        {QStringLiteral("TableIncomplete"),
         QStringLiteral("The common-door table must hold the doors 1 to 32, each once; it holds: %s")},
        {QStringLiteral("NotSaved"), QStringLiteral("The common door was not saved: %s")},
        {QStringLiteral("NotRead"), QStringLiteral("The common doors could not be read: %s")},
        {QStringLiteral("NothingSent"), QStringLiteral("Network commands are not available: nothing was sent.")},
        {QStringLiteral("DeviceCodeMissing"),
         QStringLiteral("Common door %d (%s) has a network lock but no device code: enter its device code.")},
    };
    return VelFormat(SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key))), args);
}

}

TCommonDoorModel::TCommonDoorModel(const QSqlDatabase &db, QObject *parent) : TTitledTableModel(parent), FDb(db) {}

bool TCommonDoorModel::Load(QString *error)
{
    QList<TCommonDoorRow> doors;
    QString problem;
    try {
        QSqlQuery q =
            Sql::run(FDb, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(doorColumns(), CD::table, CD::ID));
        while (q.next())
            doors << doorRow(q);
        QStringList ids;
        QList<int> numbers;
        for (const TCommonDoorRow &door : std::as_const(doors)) {
            ids << QString::number(door.ID);
            numbers << door.ID;
        }
        // A table holding, say, doors 1 to 31, or door 5 twice, is refused, and the message lists
        // the IDs found, for example "1, 2, 5, 5, …".
        if (!CommonDoorMask::isCompleteDoorTable(numbers))
            problem = CommonDoorTexts::text("TableIncomplete", {ids.join(QStringLiteral(", "))});
    } catch (const DbError &e) {
        problem = CommonDoorTexts::text("NotRead", {e.message()});
    }
    // On any problem the model stays empty rather than half-filled, so no mask is shown over rows
    // it does not fit.
    if (!problem.isEmpty())
        doors.clear();
    if (error)
        *error = problem;
    // The model is reset even on failure, so views drop the rows of an earlier load.
    beginResetModel();
    FDoors = doors;
    endResetModel();
    return problem.isEmpty();
}

void TCommonDoorModel::SetMask(const TCommonDoorMask &mask)
{
    // The mask is rebuilt from its door IDs, not copied; every row repaints because any door's
    // check may change.
    FMask = CommonDoorMask::fromDoorIds(CommonDoorMask::doorIds(mask));
    if (!FDoors.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void TCommonDoorModel::Toggle(int row)
{
    if (row < 0 || row >= FDoors.size())
        return;
    // Toggles by door ID, not by row: if row 4 holds door 5, door 5's ID is added to or removed
    // from the mask.
    QList<int> ids = CommonDoorMask::doorIds(FMask);
    const int id = FDoors.at(row).ID;
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids << id;
    FMask = CommonDoorMask::fromDoorIds(ids);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

TTCPIPLockInfos TCommonDoorModel::NetworkDoors() const { return CommonDoorDevices(FDb, FMask); }

int TCommonDoorModel::rowOfDoor(int id) const
{
    for (int row = 0; row < FDoors.size(); ++row)
        if (FDoors.at(row).ID == id)
            return row;
    return -1;
}

QString TCommonDoorModel::SaveProblem(const TCommonDoorRow &door)
{
    // Only a TCP/IP lock needs a device code; other lock types pass with an empty one.
    if (door.LockType == NetworkLockRule::TcpIpLock && door.Mac.trimmed().isEmpty())
        return CommonDoorTexts::text("DeviceCodeMissing", {door.ID, door.Title});
    return {};
}

void TCommonDoorModel::SaveDoor(const TCommonDoorRow &door)
{
    // The right is checked before anything is written; without it the call raises and the table is
    // untouched.
    EnsureServiceRight(FDb, TService::CommonDoors);
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ?, %6 = ?, %7 = ?, %8 = ?, %9 = ?, ")
            .arg(CD::table, CD::cd_title, CD::cd_describe, CD::locktype, CD::ipaddress, CD::SubnetMask, CD::Gateway,
                 CD::mac, CD::doordelaytime)
        + QStringLiteral("%1 = ?, %2 = ? WHERE %3 = ?").arg(CD::datasavemode, CD::hostilitybrushcard, CD::ID);
    // An empty device code or address is no address at all: the duplicate
    // checks of the network settings leave NULLs out.
    auto textOrNull = [](const QString &text) {
        // Blank text becomes a typed NULL, and other text is stored trimmed.
        return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text.trimmed());
    };
    Sql::run(FDb, sql,
             {door.Title, door.Describe, door.LockType, textOrNull(door.IpAddress), textOrNull(door.SubnetMask),
              textOrNull(door.Gateway), textOrNull(door.Mac.toUpper()), door.DoorDelayTime, door.DataSaveMode,
              door.HostilityBrushCard, door.ID});
    // A door not in the loaded rows is still written to the database, but nothing is repainted.
    const int row = rowOfDoor(door.ID);
    if (row < 0)
        return;
    FDoors[row] = door;
    // The cached device code is trimmed and upper-cased, like the stored one.
    FDoors[row].Mac = door.Mac.trimmed().toUpper();
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

TCommonDoorRow TCommonDoorModel::WithLockType(TCommonDoorRow door, int lockType)
{
    door.LockType = lockType;
    // A stand-alone lock loses its network settings; any other type takes the workstation
    // defaults, while the IP address and device code stay as entered.
    if (lockType == NetworkLockRule::StandaloneLock) {
        NetworkLockRule::clearNetworkSettings(door, door.IpAddress);
        return door;
    }
    door.SubnetMask = LockSystemInfo.Subnetmask;
    door.Gateway = LockSystemInfo.Gateway;
    door.DoorDelayTime = LockSystemInfo.DoorDelayTime;
    door.DataSaveMode = LockSystemInfo.DataSaveMode;
    door.HostilityBrushCard = LockSystemInfo.HostilityBrushCard;
    return door;
}

int TCommonDoorModel::ParameterProblem(const TCommonDoorRow &door)
{
    // Returns the first failing check in this order, so a door with neither an IP address nor a
    // device code gives 13; an invalid address (16) is reported before a bad door delay (15).
    if (door.IpAddress.trimmed().isEmpty())
        return 13;
    if (door.Mac.trimmed().isEmpty())
        return 14;
    if (!NetworkLockLists::IsValidIPAddress(door.IpAddress.trimmed()))
        return 16;
    if (!NetworkLockRule::doorDelayAccepted(door.DoorDelayTime))
        return 15;
    if (!NetworkLockRule::invalidCardsAccepted(door.HostilityBrushCard))
        return 17;
    return 0;
}

TNetworkLockInfo TCommonDoorModel::ParameterCommand(const TCommonDoorRow &door)
{
    TNetworkLockInfo entry;
    // Room carries the door's ID, and NewIpAdr is given the same trimmed address as IpAdder.
    entry.DeviceType = door.LockType;
    entry.IpAdder = door.IpAddress.trimmed();
    entry.NewIpAdr = entry.IpAdder;
    entry.Mac = door.Mac.trimmed().toUpper();
    entry.Room = door.ID;
    entry.DoorDelayTime = door.DoorDelayTime;
    entry.datasavemode = door.DataSaveMode;
    entry.hostilitybrushcard = door.HostilityBrushCard;
    return entry;
}

int TCommonDoorModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FDoors.size()); }

int TCommonDoorModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TCommonDoorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FDoors.size())
        return {};
    const TCommonDoorRow &door = FDoors.at(index.row());
    // The chosen state comes from the mask by door ID: ChosenRole answers in every column, and the
    // check mark appears only in the ID column.
    const bool chosen = CommonDoorMask::grants(FMask, door.ID);
    if (role == ChosenRole)
        return chosen;
    if (role == Qt::CheckStateRole && index.column() == ColID)
        return chosen ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColID: return door.ID;
    case ColTitle: return door.Title;
    case ColDescribe: return door.Describe;
    case ColIp: return door.IpAddress;
    case ColMac: return door.Mac;
    default: return {};
    }
}

Qt::ItemFlags TCommonDoorModel::flags(const QModelIndex &index) const
{
    // Rows are not user-checkable or editable here; a change of the mask goes through Toggle.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool SaveDefaultCommonDoors(const QSqlDatabase &db, const TCommonDoorMask &words, QString *error)
{
    // An empty refusal means the right is held.
    const QString refusal = RequireServiceRight(db, TService::DefaultCommonDoors);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    return WriteDefaultCommonDoors(words, error);
}
