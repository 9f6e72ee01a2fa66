/*
 * Moves the system settings between the dialog's value struct and the files that hold them.
 * Loading gathers the encoder set-up, the settings record, the room colours, the language file's
 * state names and the backup keys into one TSystemSettings. Validation lists every control to
 * correct instead of stopping at the first problem. Applying checks the operator's right,
 * validates, builds the ini file, a changed sector key and changed names in memory, and saves them
 * through one IniFile::saveTogether call. sameFields is the single list of fields copied unchanged
 * in both directions, and takeUp reloads the global record and colours from disk once the ini file
 * holds the new text.
 */
#include "hotel/SystemSettings.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "hotel/ServiceRights.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <array>
#include <memory>
#include <optional>

namespace {

// A list position maps to the code at that index. AlarmSoundPosition and AlarmSoundCode both read
// this array, so reordering it changes which choice a stored code shows as.
constexpr std::array<int, 4> kAlarmSoundCodes = {0x00, 0x10, 0x20, 0x30};

// Texts come from the dialog's section of the language file by key; args are handed to VelText
// along with the key.
QString text(const char *key, const QVariantList &args = {}) { return VelText("SystemInfo_Form", key, args); }

// The result is true only when the string has exactly `length` characters and all of them are
// hexadecimal digits. For example, "0a1B" with length 4 passes, while "0A1" fails on length alone.
bool isHex(const QString &value, int length)
{
    // The regex is static, so it is compiled once and reused on every call.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return value.size() == length && hex.match(value).hasMatch();
}

// Four dotted numbers (QHostAddress alone takes "10.0.0" as 10.0.0.0).
bool isIPv4Address(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return dotted.match(text).hasMatch() && QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

// A whole number typed into an edit, within [min, max].
std::optional<int> numberIn(const QString &typed, int min, int max)
{
    bool ok = false;
    // The text is trimmed first, so " 12 " with range 0..100 gives 12. "12a", an empty edit and
    // "101" all give nullopt.
    const int value = typed.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// The names in the order of the language file's keys 1001..1007 as the
// settings dialog writes them: key, name.
QList<QPair<QString, QString>> roomStateKeys(const TRoomStateNames &n)
{
    // This order drives the single empty-name check in ValidateSystemSettings and the RoomState
    // section written on apply. Each key is tied to one particular state name, not to its
    // position.
    return {{QStringLiteral("1006"), n.strOccupiedName}, {QStringLiteral("1001"), n.strNormalName},
            {QStringLiteral("1004"), n.strReservedName}, {QStringLiteral("1003"), n.strBookedName},
            {QStringLiteral("1005"), n.strDirtyName},    {QStringLiteral("1007"), n.strExpiryName},
            {QStringLiteral("1002"), n.strBadName}};
}

// The main window's legend and the room-state editor's buttons show the
// names too; the editor's buttons carry the "set to" prefix.
TVelLanguage::SectionValues roomStateNameTexts(const TRoomStateNames &n)
{
    bool found = false;
    const QString prefix = VelLang.ReadString(QStringLiteral("String_Common"), QStringLiteral("1139"), &found);
    // All three sections are replaced in one apply, so the legend, the editor's buttons and the
    // RoomState list carry the same names.
    return {
        {QStringLiteral("RoomState"), roomStateKeys(n)},
        {QStringLiteral("MainForm"),
         {{QStringLiteral("8001C"), n.strOccupiedName},
          {QStringLiteral("8002C"), n.strNormalName},
          {QStringLiteral("8003C"), n.strReservedName},
          {QStringLiteral("8004C"), n.strBookedName},
          {QStringLiteral("8005C"), n.strDirtyName},
          {QStringLiteral("8007C"), n.strExpiryName},
          {QStringLiteral("8006C"), n.strBadName}}},
        {QStringLiteral("frm_EdtRoomState"),
         {{QStringLiteral("2003C"), prefix + n.strNormalName},
          {QStringLiteral("2002C"), prefix + n.strReservedName},
          {QStringLiteral("2001C"), prefix + n.strBookedName},
          {QStringLiteral("2005C"), prefix + n.strDirtyName},
          {QStringLiteral("2004C"), prefix + n.strBadName}}},
    };
}

// The settings the dialog shows just as the workstation's record holds them,
// one list for loading and saving: visit(&TSystemSettings::x, &TLockSystemInfo::y).
template <typename Visit>
void sameFields(Visit &&visit)
{
    // Each call pairs a member pointer of TSystemSettings with one of TLockSystemInfo. The lambdas
    // in recordOf and LoadSystemSettings apply .* to copy in opposite directions, so a pair added
    // here is both loaded and saved, and its two member types must be assignable to each other.
    visit(&TSystemSettings::HotelName, &TLockSystemInfo::HotelName);
    visit(&TSystemSettings::DayCount, &TLockSystemInfo::DayCount);
    visit(&TSystemSettings::LeaveTime, &TLockSystemInfo::LeaveTime);
    visit(&TSystemSettings::TimeTolerance, &TLockSystemInfo::TimeTolerance);
    visit(&TSystemSettings::UseRoomID, &TLockSystemInfo::UseRoomID);
    visit(&TSystemSettings::CheckMCDevice, &TLockSystemInfo::CheckMCDevice);
    visit(&TSystemSettings::DataExtension, &TLockSystemInfo::DataExtension);
    visit(&TSystemSettings::RoomExtension, &TLockSystemInfo::RoomExtension);
    visit(&TSystemSettings::MoreGuestCards, &TLockSystemInfo::MoreGuestCards);
    visit(&TSystemSettings::EncodeDirectly, &TLockSystemInfo::EncodeDirectly);
    visit(&TSystemSettings::Lift, &TLockSystemInfo::Lift);
    visit(&TSystemSettings::DeadboltOverride, &TLockSystemInfo::DeadboltOverride);
    visit(&TSystemSettings::DoorAlarmSound, &TLockSystemInfo::DoorAlarmSound);
    visit(&TSystemSettings::MotorInterval, &TLockSystemInfo::MotorInterval);
    // The record's member names are spelled differently from the dialog's; this pairing is the
    // only thing that links them.
    visit(&TSystemSettings::EnNormalOpen, &TLockSystemInfo::enNormalOPen);
    visit(&TSystemSettings::OpeningMusic, &TLockSystemInfo::OpenningMusic);
}

// The settings record with what the dialog edits put into it; every other
// field keeps what the file holds.
TLockSystemInfo recordOf(const TSystemSettings &s, bool networkLocks)
{
    // The record starts from the file's current contents, so every field the dialog does not edit
    // is written back unchanged.
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    sameFields([&](auto shown, auto held) { info.*held = s.*shown; });
    info.LockType = s.LockType;
    // The record stores the door-sensor tick as 1 or 0.
    info.CheckDoorState = s.CheckDoorState ? 1 : 0;
    // Without network locks their page is neither shown nor validated, so the stored network
    // values from the file are kept.
    if (networkLocks) {
        info.ServerIp = s.ServerIp.trimmed();
        info.LocalServer = s.LocalServer ? 1 : 0;
        // On the apply path these texts have already passed numberIn with the same networkLocks
        // flag, so toInt parses a number within range here.
        info.DoorDelayTime = s.DoorDelayTime.trimmed().toInt();
        info.HostilityBrushCard = s.HostilityBrushCard.trimmed().toInt();
        info.DataSaveMode = s.DataSaveMode;
    }
    return info;
}

// Only these four [Config] keys are written. Sector is only shown, and the key string goes to the
// secrets file instead.
void writeEncoderSetup(IniFile &ini, const TSystemSettings &s)
{
    const QString config = QStringLiteral("Config");
    ini.writeInteger(config, QStringLiteral("LockType"), s.LockType);
    ini.writeInteger(config, QStringLiteral("CommProt"), s.CommProt);
    ini.writeInteger(config, QStringLiteral("Block"), s.Block);
    ini.writeInteger(config, QStringLiteral("KeyType"), s.KeyType);
}

}

// The search is linear. For example, code 0x20 gives position 2, and 0x15 gives -1.
int AlarmSoundPosition(int code)
{
    for (size_t i = 0; i < kAlarmSoundCodes.size(); ++i)
        if (kAlarmSoundCodes[i] == code)
            return int(i);
    return -1;
}

// Any position outside the list, including -1, falls back to code 0.
int AlarmSoundCode(int position)
{
    return position >= 0 && position < int(kAlarmSoundCodes.size()) ? kAlarmSoundCodes[size_t(position)] : 0;
}

TSystemSettings LoadSystemSettings(const TLockSystemInfo &info, const TRoomColors &colors)
{
    // The encoder panel is filled from the lock record read here, not from `info`.
    TLock_Info lock;
    ReadLockInfo(lock);
    TSystemSettings s;
    s.LockType = lock.LockType;
    s.CommProt = lock.CommProt;
    s.Sector = lock.Sector;
    s.Block = lock.Block;
    s.KeyType = lock.KeyType;
    s.KeyStr = lock.KeyStr;
    // This is the same field list as the save path, copied from the record into the dialog.
    sameFields([&](auto shown, auto held) { s.*shown = info.*held; });
    s.CheckDoorState = info.CheckDoorState == 1;
    s.Colors = colors;
    ReadRoomStateNames(s.Names, VelLang.LanguageFileName());
    s.LocalServer = info.LocalServer != 0;
    s.ServerIp = info.ServerIp;
    // The two network numbers become text for their edits; validation parses them back before
    // anything is saved.
    s.HostilityBrushCard = QString::number(info.HostilityBrushCard);
    s.DoorDelayTime = QString::number(info.DoorDelayTime);
    s.DataSaveMode = info.DataSaveMode;
    s.Backup = ReadBackupSettings();
    return s;
}

TSystemSettings DefaultSystemSettings(const TSystemSettings &current)
{
    // Starts from `current`, then overwrites only the fields assigned below.
    TSystemSettings s = current;
    s.DataExtension = s.MoreGuestCards = s.Lift = s.EncodeDirectly = s.EnNormalOpen = 0;
    // The default is the first entry of the alarm-sound list.
    s.DoorAlarmSound = AlarmSoundCode(0);
    s.MotorInterval = 1;
    s.RoomExtension = 0;
    s.CommProt = 0;
    s.DataSaveMode = 0;
    s.DeadboltOverride = 0;
    s.CheckMCDevice = 0;
    s.HotelName.clear();
    s.LeaveTime = StayPeriod::DefaultLeaveTime;
    s.DayCount = 3;
    s.TimeTolerance = 20;
    s.LocalServer = true;
    s.ServerIp = QStringLiteral("127.0.0.1");
    s.HostilityBrushCard = QString::number(NetworkLockRule::DefaultInvalidCards);
    s.DoorDelayTime = QString::number(NetworkLockRule::DefaultDoorDelay);
    s.Colors = TRoomColors{0xE6FFFF, 0x0772E8, 0xBDBD59, 0x07E8BD, 0x808080, 0x0AE1F2, 0xFF00001B};
    return s;
}

QList<TSettingsProblem> ValidateSystemSettings(const TSystemSettings &s, bool networkLocks)
{
    QList<TSettingsProblem> problems;
    // Each problem carries the object name of its control, and every check runs, so all wrong
    // fields are reported in one pass.
    auto refuse = [&problems](const char *field, const QString &message) {
        problems.append({QLatin1String(field), message});
    };
    // The sector key must be exactly 12 hex digits, such as "A1B2C3D4E5F6". It is upper-cased only
    // on apply.
    if (!isHex(s.KeyStr, 12))
        refuse("KeyStr_Edit", text("KeyStrInvalid"));
    if (!s.LeaveTime.isValid())
        refuse("LeaveTime_Edit", text("LeaveTimeInvalid"));
    if (s.DayCount < 0 || s.DayCount > 100000)
        refuse("DayCount_SE", text("DayCountInvalid", {0, 100000}));
    if (s.TimeTolerance < 0 || s.TimeTolerance > 1440)
        refuse("TimeTolerance_SE", text("TimeToleranceInvalid", {0, 1440}));
    // However many names are empty, only one problem is added, pointed at the occupied-name edit;
    // the break prevents a second entry.
    for (const auto &[key, name] : roomStateKeys(s.Names))
        if (name.trimmed().isEmpty()) {
            refuse("Edit_Occupied", text("StateNameEmpty"));
            break;
        }
    if (!s.Backup.Time.isValid())
        refuse("DateTimePicker_DatabaseBackup", text("BackupTimeInvalid"));
    if (s.Backup.Path.trimmed().isEmpty())
        refuse("Memo_DatabaseBackup", text("BackupPathEmpty"));
    // The network fields go unchecked without network locks, which matches recordOf keeping the
    // stored values in that case.
    if (!networkLocks)
        return problems;
    // A local server needs no address, so the IP is checked only when LocalServer is off.
    if (!s.LocalServer && !isIPv4Address(s.ServerIp.trimmed()))
        refuse("edt_IpAdder", text("ServerIpInvalid"));
    if (!numberIn(s.HostilityBrushCard, InvalidCardMin, InvalidCardMax))
        refuse("edt_HostilityBrushCard", text("InvalidCardCountInvalid", {InvalidCardMin, InvalidCardMax}));
    if (!numberIn(s.DoorDelayTime, DoorDelayMin, DoorDelayMax))
        refuse("edt_DoorDelayTime", text("DoorDelayInvalid", {DoorDelayMin, DoorDelayMax}));
    return problems;
}

TSettingsApplyResult ApplySystemSettings(const TSystemSettings &edited, const TSystemSettings &loaded,
                                         bool networkLocks, const QSqlDatabase &db)
{
    TSettingsApplyResult result;
    // Whatever window applies them, the settings need their right.
    result.error = RequireServiceRight(ProgramConnection(db), TService::SystemSettings);
    if (!result.error.isEmpty())
        return result;
    // Validation comes after the right check, so an operator without the right receives only the
    // refusal.
    result.problems = ValidateSystemSettings(edited, networkLocks);
    if (!result.problems.isEmpty())
        return result;

    // The names are compared with the language file as it is now, not with `loaded`, so applying
    // detects whether writing them would change the file.
    TRoomStateNames storedNames;
    ReadRoomStateNames(storedNames, VelLang.LanguageFileName());
    result.namesChanged = edited.Names != storedNames;
    // The refusal happens before anything is built, so a read-only language file leaves every file
    // untouched.
    if (result.namesChanged && !VelLang.LanguageFileIsWritable()) {
        result.error = text("LanguageFileReadOnly");
        return result;
    }

    // The ini object is filled in memory only; nothing reaches disk until saveTogether.
    IniFile ini(ProgramFolder::iniPath());
    writeEncoderSetup(ini, edited);
    WriteLockSystemInfo(ini, recordOf(edited, networkLocks));
    WriteRoomColors(ini, edited.Colors);
    WriteBackupSettings(ini, edited.Backup);
    QList<IniFile::SaveItem> files{{&ini}};
    // The encoder reads the sector key from the secrets file and the rest of
    // its setup from Tessaryn.ini; the names of the language file belong to
    // the same apply: all of them are saved, or none.
    const QString keyStr = edited.KeyStr.toUpper();
    std::optional<IniFile> secrets;
    // The key is upper-cased before the comparison, so "a1..." and "A1..." are equal. An unchanged
    // key keeps the secrets file out of the save.
    if (keyStr != Secrets::read(Secrets::Key::SectorKey)) {
        secrets = Secrets::withValue(Secrets::Key::SectorKey, keyStr);
        files.append({&*secrets, true});
    }
    std::unique_ptr<IniFile> language;
    if (result.namesChanged) {
        // WithSections returns the language file with the three sections replaced. A null result
        // ends the apply before any file has been written.
        language = VelLang.WithSections(roomStateNameTexts(edited.Names), &result.error);
        if (!language) {
            result.error = text("LanguageFileReadOnly");
            return result;
        }
        files.append({language.get()});
    }
    // Tessaryn.ini on disk is what the program works with from now on.
    const auto takeUp = [] {
        TLockSystemInfo fresh;
        ReadLockSystemInfo(fresh);
        fresh.MakeUser = LockSystemInfo.MakeUser;
        fresh.GroupID = LockSystemInfo.GroupID;
        fresh.MustHaveCardOut = LockSystemInfo.MustHaveCardOut;
        fresh.LSet = true;
        LockSystemInfo = fresh;
        ReadRoomColors(RoomColors);
    };
    QList<const IniFile *> keptNew;
    // On failure, keptNew lists the files whose new text stayed on disk. Each flag below is
    // derived from that list, and takeUp runs only when the ini file is among them, since that is
    // the only file it reads.
    if (!IniFile::saveTogether(files, &result.error, &keptNew)) {
        result.settingsKept = keptNew.contains(&ini);
        // secrets and language are tested first because each exists only when its file took part
        // in the save.
        result.sectorKeyKept = secrets && keptNew.contains(&*secrets);
        result.namesKept = language && keptNew.contains(language.get());
        if (result.partlySaved())
            DebugLog.SaveError(QStringLiteral("The settings were saved only in part (%1 file(s) could not be put "
                                              "back): ")
                                   .arg(keptNew.size())
                               + result.error);
        // What the file holds is what is in force.
        if (result.settingsKept)
            takeUp();
        return result;
    }
    // This is set only after a full save; every failed save returns before it.
    result.lockTypeChanged = edited.LockType != loaded.LockType;

    // The new settings are live at once; the logged-on operator stays.
    takeUp();
    return result;
}

bool HandsetPasswordAccepted(const QString &password)
{
    // The password is trimmed first, so blanks count as no password. "0a1F" passes, while "12345"
    // and "0G12" do not.
    const QString trimmed = password.trimmed();
    return trimmed.isEmpty() || isHex(trimmed, 4);
}
