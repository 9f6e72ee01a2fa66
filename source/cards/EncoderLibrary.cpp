/*
 * Loads the card-encoder library at run time and resolves its exported functions by name into one
 * table of pointers. Each EncoderLibrary method forwards to the matching pointer. The process-wide
 * instance loads lazily on the first call, from the user-interface thread, using the configured
 * path; after a failed load, each later call tries again. A function the library does not export
 * stays null and calls to it return erNoLibrary, as do all calls when loading fails. Card records
 * are handed over as pointers to their storage, so the library reads and fills them in place.
 */
#include "cards/EncoderLibrary.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"

// The library's own header: the program calls exactly the functions it declares.
#include "ZurerEdud.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {
// Indexed by the TCardMaker value: Make picks makers[static_cast<int>(maker)] and load resolves
// makers[i] under kMakerNames[i], so this order must follow the enum's.
const char *const kMakerNames[kCardMakerCount] = {"MakeGuestCard",         "MakeTimeCard",  "MakeGuestLeaveCard",
                                                  "MakeDataCard",          "MakeChiefCard", "MakeLongOpenCard",
                                                  "MakeEmergentCard",      "MakeLostCard",  "MakeBuildingCard",
                                                  "MakeCleanDistrictCard", "MakeFloorCard", "MakeInstallCard",
                                                  "MakeFailSafeCard"};

// Q_ASSERT_X checks only in debug builds; it also passes when no application object exists yet.
void assertUiThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "EncoderLibrary", "the encoder is called from the user-interface thread only");
}
}

// The library's functions besides EncodeInit and the card makers, each once:
// its type and the name it is exported by.
#define ENCODER_FUNCTIONS(X)                             \
    X(ZE_ReadCardFn, ReadCard)                           \
    X(ZE_WordsFn, ClearCardData)                         \
    X(ZE_WordsFn, M1ReadCommonData)                      \
    X(ZE_WordsFn, M1WriteCommonData)                     \
    X(ZE_WordsFn, M1WriteLCDData)                        \
    X(ZE_WordsFn, ReadSystemPas)                         \
    X(ZE_WordsFn, ReadDataCard)                          \
    X(ZE_ReadOneOpenDoorRecordFn, ReadOneOpenDoorRecord) \
    X(ZE_VoidFn, MF_EraseA1208Eep)                       \
    X(ZE_TwoWordsFn, ReadS70StaffCardData)               \
    X(ZE_MakeCardFn, MakeGuestS70Card)                   \
    X(ZE_ReadCardFn, ReadS70Card)                        \
    X(ZE_ThreeWordsFn, ReadS70StaffRecordCard)

// A null pointer means the library does not export that name; missing collects those names, yet
// loading still succeeds with them absent.
struct EncoderLibrary::Functions {
    ZE_EncodeInitFn EncodeInit = nullptr;
    ZE_MakeCardFn makers[kCardMakerCount] = {};
#define ENCODER_MEMBER(type, name) type name = nullptr;
    ENCODER_FUNCTIONS(ENCODER_MEMBER)
#undef ENCODER_MEMBER
    QStringList missing;
};

// A function-local static, built on first use and shared by the whole process.
EncoderLibrary &EncoderLibrary::instance()
{
    static EncoderLibrary library;
    return library;
}

EncoderLibrary::EncoderLibrary() = default;

EncoderLibrary::~EncoderLibrary() = default;

QString EncoderLibrary::libraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("ZurerEdud.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libZurerEdud.dylib");
#else
    return QStringLiteral("libZurerEdud.so");
#endif
}

// The Config/EncoderLibrary setting is trimmed; an empty one falls back to the platform's file
// name in the executable's folder.
QString EncoderLibrary::configuredPath()
{
    const QString setting = IniFile(ProgramFolder::iniPath())
                                .readString(QStringLiteral("Config"), QStringLiteral("EncoderLibrary"))
                                .trimmed();
    if (!setting.isEmpty())
        return ProgramFolder::resolve(setting);
    return ProgramFolder::executableFolder() + libraryFileName();
}

bool EncoderLibrary::load(const QString &path)
{
    // Unloading first means a failed load leaves nothing loaded; FPath keeps the path that was
    // tried and FError says why.
    unload();
    FPath = path.isEmpty() ? configuredPath() : path;
    // The path is checked after resolution: an empty or relative result is refused without trying
    // to load it.
    if (FPath.isEmpty() || !QFileInfo(FPath).isAbsolute()) {
        FError = QStringLiteral("the encoder library setting names no usable path");
        return false;
    }
    auto library = std::make_unique<QLibrary>(FPath);
    if (!library->load()) {
        FError = library->errorString();
        return false;
    }
    auto functions = std::make_unique<Functions>();
    auto resolve = [&](auto &target, const char *name) {
        // decltype(target) is a reference, so the reference is stripped to get the pointer type
        // that QLibrary's function pointer is cast to.
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(library->resolve(name));
        if (!target)
            functions->missing << QLatin1String(name);
    };
    resolve(functions->EncodeInit, "EncodeInit");
    for (int i = 0; i < kCardMakerCount; ++i)
        resolve(functions->makers[i], kMakerNames[i]);
#define ENCODER_RESOLVE(type, name) resolve(functions->name, #name);
    ENCODER_FUNCTIONS(ENCODER_RESOLVE)
#undef ENCODER_RESOLVE
    FError.clear();
    // The members are set only once loading succeeded, so isLoaded() never reports a half-built
    // table.
    FLibrary = std::move(library);
    FFunctions = std::move(functions);
    return true;
}

void EncoderLibrary::unload()
{
    // The pointer table is dropped before the library is unloaded, so no pointer outlives the code
    // it points into.
    FFunctions.reset();
    if (FLibrary) {
        FLibrary->unload();
        FLibrary.reset();
    }
}

bool EncoderLibrary::isLoaded() const { return FFunctions != nullptr; }

// Gives an empty list when nothing is loaded.
QStringList EncoderLibrary::missingFunctions() const { return FFunctions ? FFunctions->missing : QStringList(); }

bool EncoderLibrary::ensureLoaded()
{
    assertUiThread();
    // isLoaded() stays false after a failed load, so each call retries with the configured path.
    return isLoaded() || load();
}

// Calls `fn` when the library and the function are there; -15 otherwise.
#define ENCODER_CALL(fn, ...)                   \
    do {                                        \
        if (!ensureLoaded() || !FFunctions->fn) \
            return erNoLibrary;                 \
        return FFunctions->fn(__VA_ARGS__);     \
    } while (0)

int EncoderLibrary::EncodeInit(const QString &iniPath)
{
    // A 256-byte, zero-terminated UTF-8 buffer. A path that does not fit is
    // refused: a cut path would leave the library running on its defaults.
    char buffer[256] = {};
    const QByteArray path = iniPath.toUtf8();
    // A path of exactly 255 bytes fills buffer[0] to buffer[254] and leaves buffer[255] zero as
    // the terminator; at 256 bytes it is refused before the library is even loaded.
    if (path.size() > 255)
        return erBadArgument;
    std::copy(path.begin(), path.end(), buffer);
    ENCODER_CALL(EncodeInit, buffer);
}

int EncoderLibrary::Make(TCardMaker maker, TLock_Make &c)
{
    const int index = static_cast<int>(maker);
    // Written out instead of using ENCODER_CALL because the pointer is chosen by index; Building
    // and enOverride go by value here, whereas ReadCard passes their addresses so the library can
    // fill them.
    if (!ensureLoaded() || !FFunctions->makers[index])
        return erNoLibrary;
    return FFunctions->makers[index](c.Rom.data(), c.Pass.data(), c.Building, c.Floor.data(), c.District.data(),
                                     c.Room.data(), c.enOverride, c.FlagBit.data(), c.TimeWindow.data(),
                                     c.StartTime.data(), c.EndTime.data());
}

int EncoderLibrary::ReadCard(TLock_Make &c)
{
    ENCODER_CALL(ReadCard, c.Rom.data(), c.Pass.data(), &c.Building, c.Floor.data(), c.District.data(), c.Room.data(),
                 &c.enOverride, c.FlagBit.data(), c.TimeWindow.data(), c.StartTime.data(), c.EndTime.data());
}

// The library receives the nine words of the card number.
int EncoderLibrary::ClearCardData(std::array<quint16, 9> &rom) { ENCODER_CALL(ClearCardData, rom.data()); }

int EncoderLibrary::M1ReadCommonData(TCardBlock &data) { ENCODER_CALL(M1ReadCommonData, data.data()); }

int EncoderLibrary::M1WriteCommonData(TCardBlock &data) { ENCODER_CALL(M1WriteCommonData, data.data()); }

int EncoderLibrary::M1WriteLCDData(TCardBlock &data) { ENCODER_CALL(M1WriteLCDData, data.data()); }

int EncoderLibrary::ReadSystemPas(std::array<quint16, 5> &data) { ENCODER_CALL(ReadSystemPas, data.data()); }

int EncoderLibrary::ReadDataCard(TCardHeader &header) { ENCODER_CALL(ReadDataCard, header.data()); }

int EncoderLibrary::ReadOneOpenDoorRecord(TDataCardDoorRecord &r)
{
    // Each of the four Unused words is passed as its own out parameter.
    ENCODER_CALL(ReadOneOpenDoorRecord, &r.Unused[0], &r.Unused[1], &r.Unused[2], &r.Unused[3], r.Room.data(),
                 &r.CardType, r.Time.data(), r.CardNumber.data());
}

int EncoderLibrary::MF_EraseA1208Eep() { ENCODER_CALL(MF_EraseA1208Eep); }

int EncoderLibrary::ReadS70StaffCardData(TCardHeader &header, TS70CardData &data)
{
    ENCODER_CALL(ReadS70StaffCardData, header.data(), data.data());
}

int EncoderLibrary::MakeGuestS70Card(TOneCardMoreRoom &c)
{
    ENCODER_CALL(MakeGuestS70Card, c.Rom.data(), c.Pass.data(), c.Building, c.Floor.data(), c.District.data(),
                 c.Room.data(), c.enOverride, c.FlagBit.data(), c.TimeWindow.data(), c.StartTime.data(),
                 c.EndTime.data());
}

int EncoderLibrary::ReadS70Card(TOneCardMoreRoom &c)
{
    ENCODER_CALL(ReadS70Card, c.Rom.data(), c.Pass.data(), &c.Building, c.Floor.data(), c.District.data(),
                 c.Room.data(), &c.enOverride, c.FlagBit.data(), c.TimeWindow.data(), c.StartTime.data(),
                 c.EndTime.data());
}

int EncoderLibrary::ReadS70StaffRecordCard(TCardHeader &header, quint16 &count, TS70StaffRecords &records,
                                           quint16 *claimed)
{
    // Ties the program's record buffer to the library header's limits, so a mismatch fails the
    // build instead of overrunning records.
    static_assert(kS70StaffRecordsMax == ZE_STAFF_RECORDS_MAX && 6 == ZE_STAFF_RECORD_WORDS);
    // Zeroed first, so a missing library or function reports no records.
    count = 0;
    if (!ensureLoaded() || !FFunctions->ReadS70StaffRecordCard)
        return erNoLibrary;
    const int result = FFunctions->ReadS70StaffRecordCard(header.data(), &count, records.data());
    // claimed gets the library's raw count before clamping; for example, a count of
    // kS70StaffRecordsMax + 5 leaves claimed at that value and count at kS70StaffRecordsMax.
    if (claimed)
        *claimed = count;
    // A count past the buffer is never believed (another library may claim more).
    count = std::min<quint16>(count, kS70StaffRecordsMax);
    return result;
}
