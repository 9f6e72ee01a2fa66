#pragma once

#include "cards/LockMake.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// The one boundary between the program and the card encoder library
// (libZurerEdud.so / ZurerEdud.dll). The library is loaded at run time by
// its absolute path, as a vendor library with the same functions would be:
// beside the executable unless [Config] EncoderLibrary of Tessaryn.ini names
// another file (relative to the program folder). Every function is looked up
// once, when the library loads; a missing library or function gives the
// result -15, which callers show like any other encoder result.
//
// Results are the library's: 1 success, -1 to -15 failures (see
// platform/encoder/ZurerEdud.h for what each means). Only the user-interface
// thread calls the encoder.

using TCardBlock = std::array<quint16, 49>;   // common-data / display block, word 0 = sector
using TCardHeader = std::array<quint16, 9>;   // data-card and S70 header, words 0-3 = card number
using TS70CardData = std::array<quint16, 4096>;
inline constexpr int kS70StaffRecordsMax = 650;
using TS70StaffRecords = std::array<quint16, kS70StaffRecordsMax * 6>;

// One door record of a data card, as ReadOneOpenDoorRecord delivers it.
struct TDataCardDoorRecord {
    std::array<quint16, 4> Unused{};
    std::array<quint16, 2> Room{};   // room = Room[0] * 256 + Room[1]
    quint16 CardType = 0;
    std::array<quint16, 5> Time{};         // year, month, day, hour, minute
    std::array<quint16, 9> CardNumber{};   // words 0-3 as Rom
};

enum TEncoderResult : int {
    erSuccess = 1,
    erNoCard = -1,
    erNotReady = -2,
    erWrongKey = -3,
    erWrongKind = -4,
    erForeignCard = -5,
    erOtherHotel = -6,
    erCardFull = -7,
    erBadArgument = -8,
    erSectorReserved = -9,
    erWriteFailed = -10,
    erReadFailed = -11,
    erOtherCard = -12,
    erCardNotEmpty = -13,
    erNoData = -14,
    erNoLibrary = -15,
};

// The thirteen card makers, in the library's names.
enum class TCardMaker {
    MakeGuestCard,
    MakeTimeCard,
    MakeGuestLeaveCard,
    MakeDataCard,
    MakeChiefCard,
    MakeLongOpenCard,
    MakeEmergentCard,
    MakeLostCard,
    MakeBuildingCard,
    MakeCleanDistrictCard,
    MakeFloorCard,
    MakeInstallCard,
    MakeFailSafeCard
};
inline constexpr int kCardMakerCount = 13;

class EncoderLibrary {
public:
    static EncoderLibrary &instance();

    // The library's file name on this platform.
    static QString libraryFileName();
    // Where the library is looked for: the setting, else beside the executable.
    static QString configuredPath();

    // Loads the library from `path` (the configured path when empty) and
    // looks up every function. False when the library cannot be loaded;
    // functions it lacks are listed by missingFunctions().
    bool load(const QString &path = QString());
    void unload();
    bool isLoaded() const;
    QString path() const { return FPath; }
    QString errorString() const { return FError; }
    QStringList missingFunctions() const;

    // Hands the library the path of Tessaryn.ini (in the local 8-bit
    // encoding, at most 255 bytes); it finds its settings and cards from it.
    int EncodeInit(const QString &iniPath);

    int Make(TCardMaker maker, TLock_Make &card);
    int MakeGuestCard(TLock_Make &card) { return Make(TCardMaker::MakeGuestCard, card); }
    int MakeTimeCard(TLock_Make &card) { return Make(TCardMaker::MakeTimeCard, card); }
    int MakeGuestLeaveCard(TLock_Make &card) { return Make(TCardMaker::MakeGuestLeaveCard, card); }
    int MakeDataCard(TLock_Make &card) { return Make(TCardMaker::MakeDataCard, card); }
    int MakeChiefCard(TLock_Make &card) { return Make(TCardMaker::MakeChiefCard, card); }
    int MakeLongOpenCard(TLock_Make &card) { return Make(TCardMaker::MakeLongOpenCard, card); }
    int MakeEmergentCard(TLock_Make &card) { return Make(TCardMaker::MakeEmergentCard, card); }
    int MakeLostCard(TLock_Make &card) { return Make(TCardMaker::MakeLostCard, card); }
    int MakeBuildingCard(TLock_Make &card) { return Make(TCardMaker::MakeBuildingCard, card); }
    int MakeCleanDistrictCard(TLock_Make &card) { return Make(TCardMaker::MakeCleanDistrictCard, card); }
    int MakeFloorCard(TLock_Make &card) { return Make(TCardMaker::MakeFloorCard, card); }
    int MakeInstallCard(TLock_Make &card) { return Make(TCardMaker::MakeInstallCard, card); }
    int MakeFailSafeCard(TLock_Make &card) { return Make(TCardMaker::MakeFailSafeCard, card); }

    int ReadCard(TLock_Make &card);
    int ClearCardData(std::array<quint16, 9> &rom);
    int M1ReadCommonData(TCardBlock &data);
    int M1WriteCommonData(TCardBlock &data);
    int M1WriteLCDData(TCardBlock &data);
    int ReadSystemPas(std::array<quint16, 5> &data);
    int ReadDataCard(TCardHeader &header);
    int ReadOneOpenDoorRecord(TDataCardDoorRecord &record);
    int MF_EraseA1208Eep();
    int ReadS70StaffCardData(TCardHeader &header, TS70CardData &data);
    int MakeGuestS70Card(TOneCardMoreRoom &card);
    int ReadS70Card(TOneCardMoreRoom &card);
    // Never more than kS70StaffRecordsMax records reach `records`; `claimed`
    // (when given) receives the count the library reported.
    int ReadS70StaffRecordCard(TCardHeader &header, quint16 &count, TS70StaffRecords &records,
                               quint16 *claimed = nullptr);

    EncoderLibrary(const EncoderLibrary &) = delete;
    EncoderLibrary &operator=(const EncoderLibrary &) = delete;

private:
    EncoderLibrary();
    ~EncoderLibrary();
    // Loads the configured library on first use (and again after a failure,
    // so a library installed meanwhile is found).
    bool ensureLoaded();

    struct Functions;
    std::unique_ptr<QLibrary> FLibrary;
    std::unique_ptr<Functions> FFunctions;
    QString FPath;
    QString FError;
};

// The encoder boundary of this program.
inline EncoderLibrary &Encoder() { return EncoderLibrary::instance(); }
