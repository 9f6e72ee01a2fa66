#include "core/LockSystemInfo.h"

#include "core/IniFile.h"
#include "core/LockParameterLimits.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"

#include <array>

TLockSystemInfo LockSystemInfo;
TRoomColors RoomColors = {0xE6FFFF, 0x0772E8, 0xBDBD59, 0x07E8BD, 0x808080, 0x0AE1F2, 0xFF00001B};
bool ExpiryCheckDue = true;
bool RoomsChanged = false;

namespace {
const QString kSystemInfo = QStringLiteral("SystemInfo");
const QString kConfig = QStringLiteral("Config");
const QString kClientConfig = QStringLiteral("Client Config");
const QString kRoomColor = QStringLiteral("RoomColor");
const char *const kRoomColorKeys[7] = {"Normal", "Checked in", "Booked", "Reserved", "Dirty", "Service", "Expiry"};
const TColor kRoomColorDefaults[7] = {0xE6FFFF, 0x0772E8, 0xBDBD59, 0x07E8BD, 0x808080, 0x0AE1F2, 0xFF00001B};

// What each numeric setting can mean, so that no value of the file, however
// wrong, overflows where it is used (a tolerance negated or turned into
// seconds, a day count added to a date, a value handed on as a byte). Values
// outside are taken as the nearer end. The switches compared with 1 keep any
// value: they only ever mean on or off.
struct Range {
    int min, max;
};
constexpr Range kDayCount{0, 100000};      // the settings dialog's range
constexpr Range kTimeTolerance{0, 1440};   // minutes added on both ends: up to a day
constexpr Range kLanguageID{0, 0xFFFF};    // a Windows language number
constexpr Range kByte{0, 255};             // codes and counts the locks and cards take as one byte
constexpr Range kLockType{0, 5};
constexpr Range kCommPort{0, 3};   // COM1 to COM4
constexpr Range kSector{0, 15};
constexpr Range kBlock{0, 3};
constexpr Range kKeyType{0, 1};   // key A, key B
}

void ReadLockSystemInfo(TLockSystemInfo &info)
{
    const IniFile ini(ProgramFolder::iniPath());
    auto integer = [&](const char *key, int def) { return ini.readInteger(kSystemInfo, QLatin1String(key), def); };
    auto ranged = [&](const char *key, int def, Range range) {
        return ini.readInteger(kSystemInfo, QLatin1String(key), def, range.min, range.max);
    };
    auto text = [&](const char *key) { return ini.readString(kSystemInfo, QLatin1String(key)); };

    info.HotelName = text("HotelName");
    info.DayCount = ranged("DayCount", 1, kDayCount);
    info.LeaveTime = ini.readTime(kSystemInfo, QStringLiteral("LeaveTime"), DefaultLeaveTime);
    info.TimeTolerance = ranged("TimeTolerance", 0, kTimeTolerance);
    info.Pass = Secrets::read(Secrets::Key::HotelCode);
    info.LanguageID = ranged("LanguageID", 1033, kLanguageID);
    info.UseRoomID = integer("UseRoomID", 0) != 0;
    // A kind beyond the byte stays unknown rather than wrapping to a known one.
    info.ConnType =
        static_cast<uint8_t>(ini.readInteger(kClientConfig, QStringLiteral("ConnType"), 0, kByte.min, kByte.max));
    info.LockType = ini.readInteger(kConfig, QStringLiteral("LockType"), 0, kLockType.min, kLockType.max);
    info.DataExtension = integer("DataExtension", 0);
    info.RoomExtension = integer("RoomExtension", 0);
    info.MoreGuestCards = integer("MoreGuestCards", 0);
    info.EncodeDirectly = integer("EncodeDirectly", 0);
    info.Lift = integer("Lift", 0);
    info.DeadboltOverride = integer("DeadboltOverride", 0);
    info.DoorAlarmSound = ranged("DoorAlarmSound", 0, kByte);
    info.MotorInterval = ranged("MotorInterval", 0, kByte);
    info.enNormalOPen = integer("enNormalOPen", 0);
    info.ServerIp = text("ServerIp");
    info.RmtPort = 2008;
    info.NetWorkLock = integer("NetworkLock", 0);
    info.LocalServer = integer("LocalServer", 1);
    // Rooms and doors take these for their network locks: only values the
    // locks' rule takes, else the default.
    info.DoorDelayTime = ranged("DoorDelayTime", LockParameterLimits::DefaultDoorDelay,
                                {LockParameterLimits::MinDoorDelay, LockParameterLimits::MaxDoorDelay});
    info.DataSaveMode = ranged("DataSaveMode", 0, kByte);
    info.HostilityBrushCard = ranged("HostilityBrushCard", LockParameterLimits::DefaultInvalidCards,
                                     {LockParameterLimits::MinInvalidCards, LockParameterLimits::MaxInvalidCards});
    info.Subnetmask = text("Subnetmask");
    info.Gateway = text("Gateway");
    info.CheckDoorState = integer("CheckDoorState", 0);
    info.CheckMCDevice = integer("CheckMCDevice", 0);
    info.NetWorkSwitch = integer("NetworkSwitch", 0);
    info.OpenningMusic = integer("enOpeningMusic", 1) != 0;
}

void WriteLockSystemInfo(IniFile &ini, const TLockSystemInfo &info)
{
    auto integer = [&](const char *key, int value) { ini.writeInteger(kSystemInfo, QLatin1String(key), value); };
    ini.writeString(kSystemInfo, QStringLiteral("HotelName"), info.HotelName);
    integer("DayCount", info.DayCount);
    ini.writeTime(kSystemInfo, QStringLiteral("LeaveTime"), info.LeaveTime);
    integer("TimeTolerance", info.TimeTolerance);
    integer("LanguageID", info.LanguageID);
    integer("UseRoomID", info.UseRoomID ? 1 : 0);
    integer("DataExtension", info.DataExtension);
    integer("RoomExtension", info.RoomExtension);
    integer("MoreGuestCards", info.MoreGuestCards);
    integer("EncodeDirectly", info.EncodeDirectly);
    integer("Lift", info.Lift);
    integer("DeadboltOverride", info.DeadboltOverride);
    integer("EnNormalOpen", info.enNormalOPen);
    integer("DoorAlarmSound", info.DoorAlarmSound);
    integer("MotorInterval", info.MotorInterval);
    integer("enOpeningMusic", info.OpenningMusic ? 1 : 0);
    ini.writeString(kSystemInfo, QStringLiteral("ServerIp"), info.ServerIp);
    integer("LocalServer", info.LocalServer);
    integer("DoorDelayTime", info.DoorDelayTime);
    integer("DataSaveMode", info.DataSaveMode);
    integer("HostilityBrushCard", info.HostilityBrushCard);
    integer("CheckDoorState", info.CheckDoorState);
    integer("CheckMCDevice", info.CheckMCDevice);
}

bool WriteLockSystemInfo(const TLockSystemInfo &info, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    WriteLockSystemInfo(ini, info);
    return ini.save(error);
}

void ReadRoomColors(TRoomColors &colors)
{
    const IniFile ini(ProgramFolder::iniPath());
    for (int i = 0; i < 7; ++i)
        colors[i] = static_cast<TColor>(
            ini.readInteger(kRoomColor, QLatin1String(kRoomColorKeys[i]), static_cast<int>(kRoomColorDefaults[i])));
}

void WriteRoomColors(IniFile &ini, const TRoomColors &colors)
{
    for (int i = 0; i < 7; ++i)
        ini.writeInteger(kRoomColor, QLatin1String(kRoomColorKeys[i]), static_cast<int>(colors[i]));
}

bool WriteRoomColors(const TRoomColors &colors, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    WriteRoomColors(ini, colors);
    return ini.save(error);
}

void ReadRoomStateNames(TRoomStateNames &names, const QString &languageFile)
{
    const IniFile ini(languageFile);
    const QString section = QStringLiteral("RoomState");
    names.strOccupiedName = ini.readString(section, QStringLiteral("1006"));
    names.strNormalName = ini.readString(section, QStringLiteral("1001"));
    names.strReservedName = ini.readString(section, QStringLiteral("1004"));
    names.strBookedName = ini.readString(section, QStringLiteral("1003"));
    names.strDirtyName = ini.readString(section, QStringLiteral("1005"));
    names.strBadName = ini.readString(section, QStringLiteral("1002"));
    names.strExpiryName = ini.readString(section, QStringLiteral("1007"));
}

void ReadLockInfo(TLock_Info &info)
{
    const IniFile ini(ProgramFolder::iniPath());
    auto byte = [&](const char *key, int def, Range range) {
        return static_cast<uint8_t>(ini.readInteger(kConfig, QLatin1String(key), def, range.min, range.max));
    };
    info.LockType = byte("LockType", 0, kLockType);
    info.CommProt = byte("CommProt", 0, kCommPort);
    info.Sector = byte("Sector", 1, kSector);
    info.Block = byte("Block", 0, kBlock);
    info.KeyType = byte("KeyType", 0, kKeyType);
    info.KeyStr = Secrets::read(Secrets::Key::SectorKey);
}

bool WriteLockInfo(const TLock_Info &info, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(kConfig, QStringLiteral("LockType"), info.LockType);
    ini.writeInteger(kConfig, QStringLiteral("CommProt"), info.CommProt);
    ini.writeInteger(kConfig, QStringLiteral("Sector"), info.Sector);
    ini.writeInteger(kConfig, QStringLiteral("Block"), info.Block);
    ini.writeInteger(kConfig, QStringLiteral("KeyType"), info.KeyType);
    return ini.save(error) && Secrets::write(Secrets::Key::SectorKey, info.KeyStr, error);
}

TBackupSettings ReadBackupSettings()
{
    const IniFile ini(ProgramFolder::iniPath());
    TBackupSettings backup;
    const QString path = ini.readString(kClientConfig, QStringLiteral("PathDatabaseBackup"), backup.Path);
    if (!path.trimmed().isEmpty())
        backup.Path = path;
    backup.Time = ini.readTime(kClientConfig, QStringLiteral("TimeDatabaseBackup"), backup.Time);
    return backup;
}

void WriteBackupSettings(IniFile &ini, const TBackupSettings &backup)
{
    ini.writeTime(kClientConfig, QStringLiteral("TimeDatabaseBackup"), backup.Time);
    ini.writeString(kClientConfig, QStringLiteral("PathDatabaseBackup"), backup.Path);
}

bool IsNetworkEnabled() { return LockSystemInfo.NetWorkLock == 1 || LockSystemInfo.NetWorkSwitch == 1; }

bool CheckLocalServer()
{
    IniFile ini(ProgramFolder::iniPath());
    if (ini.readInteger(kSystemInfo, QStringLiteral("LocalServer"), 0) != 1)
        return false;
    ini.writeString(kSystemInfo, QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1"));
    ini.save();
    return true;
}

QString ReadSaleInfo(int item)
{
    static const char *const keys[] = {"Company", "Tel", "Web"};
    if (item < 1 || item > 3)
        return QString();
    const IniFile ini(ProgramFolder::resolve(QStringLiteral("Db/Information.ini")));
    return ini.readString(QStringLiteral("Sale"), QLatin1String(keys[item - 1]));
}

QString ReadIniString(const QString &section, const QString &ident, const QString &def)
{
    return IniFile(ProgramFolder::iniPath()).readString(section, ident, def);
}

void LoadSettings()
{
    TLockSystemInfo fresh;
    ReadLockSystemInfo(fresh);
    LockSystemInfo = fresh;
    ReadRoomColors(RoomColors);
    LockSystemInfo.LSet = true;
}

namespace {

// The colours Windows gives its system colour indexes 0..30 by default.
constexpr std::array<quint32, 31> kWindowsSystemColors = {
    0xC8C8C8,   // 0 scroll bar
    0x000000,   // 1 desktop
    0x99B4D1,   // 2 active caption
    0xBFCDDB,   // 3 inactive caption
    0xF0F0F0,   // 4 menu
    0xFFFFFF,   // 5 window
    0x646464,   // 6 window frame
    0x000000,   // 7 menu text
    0x000000,   // 8 window text
    0x000000,   // 9 caption text
    0xB4B4B4,   // 10 active border
    0xF4F7FC,   // 11 inactive border
    0xABABAB,   // 12 application workspace
    0x0078D7,   // 13 highlight
    0xFFFFFF,   // 14 highlighted text
    0xF0F0F0,   // 15 button face
    0xA0A0A0,   // 16 button shadow
    0x6D6D6D,   // 17 grey text
    0x000000,   // 18 button text
    0x000000,   // 19 inactive caption text
    0xFFFFFF,   // 20 button highlight
    0x696969,   // 21 3-D dark shadow
    0xE3E3E3,   // 22 3-D light
    0x000000,   // 23 tool-tip text
    0xFFFFE1,   // 24 tool-tip background
    0x000000,   // 25 unused
    0x0066CC,   // 26 hot-tracked item
    0xB9D1EA,   // 27 gradient of an active caption
    0xD7E4F2,   // 28 gradient of an inactive caption
    0x3399FF,   // 29 menu highlight
    0xF0F0F0,   // 30 menu bar
};

}

quint32 RgbFromTColor(TColor color)
{
    const quint32 opaque = 0xFF000000u;
    if ((color >> 24) == 0xFF) {
        const quint32 index = color & 0xFFu;
        const quint32 rgb = index < kWindowsSystemColors.size() ? kWindowsSystemColors[index] : 0xF0F0F0u;
        return opaque | rgb;
    }
    // A colour reference holds blue, green, red from the high byte down.
    const quint32 red = color & 0xFFu;
    const quint32 green = (color >> 8) & 0xFFu;
    const quint32 blue = (color >> 16) & 0xFFu;
    return opaque | (red << 16) | (green << 8) | blue;
}

TColor TColorFromRgb(quint32 rgb)
{
    const quint32 red = (rgb >> 16) & 0xFFu;
    const quint32 green = (rgb >> 8) & 0xFFu;
    const quint32 blue = rgb & 0xFFu;
    return red | (green << 8) | (blue << 16);
}
