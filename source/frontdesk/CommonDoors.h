#pragma once

#include "hotel/CommonDoorMask.h"
#include "hotel/NetworkLockInfo.h"
#include "frontdesk/TitledTableModel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One row of table CommonDoor.
struct TCommonDoorRow {
    int ID = 0;
    QString Title;
    QString Describe;
    int LockType = 0;   // 0 stand-alone, 1 TCP/IP, 2 RS-485
    QString IpAddress;
    QString SubnetMask;
    QString Gateway;
    QString Mac;   // device code, 8 hexadecimal digits
    int DoorDelayTime = 0;
    int DataSaveMode = 0;
    int HostilityBrushCard = 0;
};

// How the common-door dialog is opened.
enum class TCommonDoorMode {
    ChooseForCard = 1,   // a click toggles a door of the mask
    Administer = 2,      // names and network settings are edited
    ViewOnly = 3,        // the mask is shown, nothing changes
};

// The common doors with a mask chosen over them. The mask lives here, in
// memory, and goes back to the caller by value; the table's own columns are
// only read, except the names and network settings an administrator saves
// (the column enabled keeps its meaning and is never written here).
//
// Masks name doors by ID (bit i of word g is door 8g+i+1), so a table whose
// IDs are not exactly 1 to 32 is refused rather than read wrongly.
class TCommonDoorModel : public TTitledTableModel {
    Q_OBJECT
public:
    enum Columns { ColID, ColTitle, ColDescribe, ColIp, ColMac, ColumnCount };
    enum Roles { ChosenRole = Qt::UserRole + 1 };

    static constexpr int TcpIpLock = 1;
    static constexpr int MaxIpAddressLength = 15;

    explicit TCommonDoorModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Reads the table (by ID). False with the reason when the database
    // fails or the IDs are not 1 to 32; the model is then empty.
    bool Load(QString *error = nullptr);

    void SetMask(const TCommonDoorMask &mask);
    TCommonDoorMask Mask() const { return FMask; }
    // Grants or takes back the door of that row.
    void Toggle(int row);

    // The network common doors of the mask (lock type 1), in table order:
    // what a card made with the mask is told to.
    TTCPIPLockInfos NetworkDoors() const;

    const TCommonDoorRow &door(int row) const { return FDoors.at(row); }
    int rowOfDoor(int id) const;

    // Why the door cannot be stored as it is (empty when it can): a network
    // lock without a device code, which no command could ever reach.
    static QString SaveProblem(const TCommonDoorRow &door);
    // Stores the door's names and network settings (by its ID) and shows
    // them. Raises TServiceRefused without the common-door right,
    // DbError when the database fails.
    void SaveDoor(const TCommonDoorRow &door);

    // The settings a door gets when its lock type changes: none for a
    // stand-alone lock; the workstation's network defaults (subnet mask,
    // gateway, door delay, data-save mode, foreign-card count) otherwise.
    static TCommonDoorRow WithLockType(TCommonDoorRow door, int lockType);

    // Language text of the first parameter that keeps the lock information
    // from being sent (13 no IP address, 14 no device code, 16 IP address
    // not valid, 15 door delay not 1..25, 17 foreign-card count not 4..200);
    // 0 when it may be sent.
    static int ParameterProblem(const TCommonDoorRow &door);
    // Command 1045's entry for the door.
    static TNetworkLockInfo ParameterCommand(const TCommonDoorRow &door);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QSqlDatabase FDb;
    QList<TCommonDoorRow> FDoors;
    TCommonDoorMask FMask{};
};

// Stores the default common doors of new cards (Tessaryn.ini); needs the
// default-common-door right. False with the reason in error.
bool SaveDefaultCommonDoors(const QSqlDatabase &db, const TCommonDoorMask &words, QString *error);

// Texts of the common-door dialog that the message list has no number for
// ([CommonDoor_Form] of the language file).
namespace CommonDoorTexts {
inline constexpr const char *Section = "CommonDoor_Form";
QString text(const char *key, const QVariantList &args = {});
}
