#pragma once

#include "core/LockSystemInfo.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/StayPeriod.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

// Everything the system settings dialog edits, as its controls hold it: the
// encoder set-up, the hotel and card options, the room-state colours and
// names, the network-lock defaults and the daily backup. The two network
// numbers stay text until they are validated, so a value that is no number
// is refused before anything is written.
struct TSystemSettings {
    // Encoder panel ([Config]; the sector key lives in the secrets file).
    int LockType = 0;
    int CommProt = 0;
    int Sector = 1;   // shown only: the authorisation card sets it
    int Block = 0;
    int KeyType = 0;
    QString KeyStr;
    bool UseRoomID = false;
    // General.
    QString HotelName;
    QTime LeaveTime = StayPeriod::DefaultLeaveTime;
    int DayCount = 1;
    int TimeTolerance = 0;
    bool CheckDoorState = false;
    int CheckMCDevice = 0;
    // Card options.
    int DataExtension = 0;
    int Lift = 0;
    int EncodeDirectly = 0;
    int MoreGuestCards = 0;
    int EnNormalOpen = 0;
    int DeadboltOverride = 0;
    int RoomExtension = 0;
    int DoorAlarmSound = 0;   // the sound code (0, $10, $20, $30, or what the file held)
    int MotorInterval = 0;
    bool OpeningMusic = true;
    // Room states.
    TRoomColors Colors{};
    TRoomStateNames Names;
    // Network locks.
    bool LocalServer = true;
    QString ServerIp;
    QString HostilityBrushCard;
    QString DoorDelayTime;
    int DataSaveMode = 0;
    // Daily backup.
    TBackupSettings Backup;

    bool operator==(const TSystemSettings &) const = default;
};

// The ranges the locks accept for the network-lock defaults.
// The network locks' one rule (NetworkLockRule).
inline constexpr int DoorDelayMin = NetworkLockRule::MinDoorDelay, DoorDelayMax = NetworkLockRule::MaxDoorDelay;
inline constexpr int InvalidCardMin = NetworkLockRule::MinInvalidCards,
                     InvalidCardMax = NetworkLockRule::MaxInvalidCards;
inline constexpr int MotorIntervalCount = 63;

// The alarm-sound list position of a stored sound code (0, $10, $20, $30);
// -1 for any other code, which the list then shows as no choice.
int AlarmSoundPosition(int code);
int AlarmSoundCode(int position);

// The settings as the settings record, the encoder set-up of Tessaryn.ini,
// the secrets file, the room colours, the names of the language file and the
// backup keys hold them now (the names from the current language file).
TSystemSettings LoadSystemSettings(const TLockSystemInfo &info, const TRoomColors &colors);

// The values the defaults button puts into the controls (nothing is written
// until apply); the encoder panel, the room-ID box, the music choice, the
// door-sensor tick, the names and the backup stay as they are.
TSystemSettings DefaultSystemSettings(const TSystemSettings &current);

// One field the operator must correct: the object name of its control and
// the text that says why.
struct TSettingsProblem {
    QString field;
    QString message;
};

// Every field checked; the network-lock defaults only with network locks
// (their page is hidden otherwise and they are kept as stored).
QList<TSettingsProblem> ValidateSystemSettings(const TSystemSettings &settings, bool networkLocks);

struct TSettingsApplyResult {
    QList<TSettingsProblem> problems;   // nothing was written
    QString error;                      // a file could not be written
    // With error: the parts that hold their new values all the same (the
    // earlier text of their file could not be put back); every other part
    // keeps its earlier values, which stay in force.
    bool settingsKept = false;    // Tessaryn.ini: the new settings are in force
    bool sectorKeyKept = false;   // the secrets file: the encoder uses the new key
    bool namesKept = false;       // the language file: the new names show from the next start
    bool partlySaved() const { return settingsKept || sectorKeyKept || namesKept; }
    bool namesChanged = false;      // the program ends so that every window shows them
    bool lockTypeChanged = false;   // likewise
    bool ok() const { return problems.isEmpty() && error.isEmpty(); }
};

// Needs the system-settings right of the logged-on operator (the refusal
// is the error). Validates every field, then writes every key of
// Tessaryn.ini, the sector key (only when changed) to the secrets file and
// the room-state names (only when changed) to the current language file,
// all of them or none (IniFile::saveTogether). Then the settings record and
// the room colours are read again; the logged-on operator is kept. `loaded`
// is what the dialog showed when it opened or last applied.
// db: where the operator's group is read (the program's connection when invalid).
TSettingsApplyResult ApplySystemSettings(const TSystemSettings &edited, const TSystemSettings &loaded,
                                         bool networkLocks, const QSqlDatabase &db = QSqlDatabase());

// The device password of the lock programmer: none, or 4 hexadecimal digits.
bool HandsetPasswordAccepted(const QString &password);
