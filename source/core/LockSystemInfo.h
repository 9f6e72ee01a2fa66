#pragma once

#include <QString>
#include <QTime>

#include <array>
#include <cstdint>

class IniFile;

// The hotel's check-out time when the settings name none. The settings
// record starts from it; above this layer it is read as
// StayPeriod::DefaultLeaveTime, where a stay's period is decided.
inline const QTime DefaultLeaveTime{13, 0};

// The settings of one workstation as loaded from Tessaryn.ini (plus the
// secrets file), and the logged-on operator.
struct TLockSystemInfo {
    QString HotelName;
    int DayCount = 1;
    QTime LeaveTime = DefaultLeaveTime;
    int TimeTolerance = 0;
    QString MakeUser;   // logged-on operator's ID
    int GroupID = 0;    // logged-on operator's permission group
    bool MustHaveCardOut = false;
    QString Pass;   // hotel code (kept in the secrets file)
    int LanguageID = 1033;
    bool LSet = false;   // settings loaded
    bool UseRoomID = false;
    uint8_t ConnType = 0;   // 0 local SQLite file, 1 PostgreSQL server
    int LockType = 0;
    int DataExtension = 0;
    int RoomExtension = 0;
    int MoreGuestCards = 0;
    int EncodeDirectly = 0;
    int Lift = 0;
    int DeadboltOverride = 0;
    int DoorAlarmSound = 0;
    int MotorInterval = 0;
    int enNormalOPen = 0;
    QString ServerIp;
    int RmtPort = 2008;
    int NetWorkLock = 0;
    int LocalServer = 1;
    int DoorDelayTime = 4;   // LockParameterLimits::DefaultDoorDelay
    int DataSaveMode = 0;
    int HostilityBrushCard = 4;   // LockParameterLimits::DefaultInvalidCards
    QString Subnetmask;
    QString Gateway;
    int CheckDoorState = 0;
    int CheckMCDevice = 0;
    int NetWorkSwitch = 0;
    bool OpenningMusic = true;
};

// TLockSystemInfo::LockType of Mifare locks, whose cards also carry lift and common data.
constexpr int MifareLockType = 4;

// The encoder set-up, section [Config]. The key string lives in the secrets file.
struct TLock_Info {
    uint8_t LockType = 0;
    uint8_t CommProt = 0;
    uint8_t Sector = 1;
    uint8_t Block = 0;
    uint8_t KeyType = 0;
    QString KeyStr = QStringLiteral("FFFFFFFFFFFF");
};

// Windows colour references (0x00BBGGRR, or 0xFF0000nn for system colour nn).
using TColor = quint32;
enum TRoomStateColorIndex { rcNormal, rcCheckedIn, rcBooked, rcReserved, rcDirty, rcService, rcExpiry };
using TRoomColors = std::array<TColor, 7>;

struct TRoomStateNames {
    QString strOccupiedName, strNormalName, strReservedName, strBookedName, strDirtyName, strBadName, strExpiryName;
    bool operator==(const TRoomStateNames &) const = default;
};

// A Windows colour reference as 0xAARRGGBB. A system colour (high byte $FF)
// becomes the fixed colour Windows shows for it by default.
quint32 RgbFromTColor(TColor color);
// The colour reference of an RGB colour (alpha ignored).
TColor TColorFromRgb(quint32 rgb);

// The global settings record and room colours, live for the whole run.
extern TLockSystemInfo LockSystemInfo;
extern TRoomColors RoomColors;
// True at start and every five minutes: the rooms' expiries need a re-check.
extern bool ExpiryCheckDue;
// Some operation changed a room; the main window re-reads the rooms.
extern bool RoomsChanged;

void ReadLockSystemInfo(TLockSystemInfo &info);
// Writes the settings that the settings dialog edits back to Tessaryn.ini;
// the IniFile forms only change the text, for one save of several writers.
bool WriteLockSystemInfo(const TLockSystemInfo &info, QString *error = nullptr);
void WriteLockSystemInfo(IniFile &ini, const TLockSystemInfo &info);
void ReadRoomColors(TRoomColors &colors);
bool WriteRoomColors(const TRoomColors &colors, QString *error = nullptr);
void WriteRoomColors(IniFile &ini, const TRoomColors &colors);
void ReadRoomStateNames(TRoomStateNames &names, const QString &languageFile);
void ReadLockInfo(TLock_Info &info);
bool WriteLockInfo(const TLock_Info &info, QString *error = nullptr);
// The daily backup of the local database file: [Client Config]
// PathDatabaseBackup (relative to the program folder unless absolute) and
// TimeDatabaseBackup (the copy is made after this time of day).
struct TBackupSettings {
    QString Path = QStringLiteral("DB\\");
    QTime Time = QTime(12, 0, 0);
    bool operator==(const TBackupSettings &) const = default;
};
TBackupSettings ReadBackupSettings();
void WriteBackupSettings(IniFile &ini, const TBackupSettings &backup);

bool IsNetworkEnabled();
bool CheckLocalServer();
QString ReadSaleInfo(int item);
QString ReadIniString(const QString &section, const QString &ident, const QString &def);

// Start-up load: the settings record (keeping nothing of an older one), the
// room colours, LSet true.
void LoadSettings();
