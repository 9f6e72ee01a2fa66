// cardsim: the hands at the simulated encoder. Creates blank cards, lays one
// on the reader or takes it away, shows what a card holds, and loads door
// records into a data card, an S70 staff card or the lock attached to the
// encoder. It works in the encoder folder of the program folder
// ($TESSARYN_HOME, else the folder of this program when writable).

#include "../encodercore/CardLayout.h"
#include "../encodercore/EncoderFolder.h"
#include "../encodercore/EncoderSettings.h"
#include "../encodercore/MifareImage.h"
#include "../ZurerEdud.h"

#include "ToolProgramFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <random>

using namespace zed;

namespace {

// Shared by every command: results go to standard output, and problems go to standard error
// through fail.
QTextStream out(stdout);
QTextStream err(stderr);

// prepare-demo adds cards until at least this many blank M1 cards exist. Blank cards already in
// the folder count, so a second run finds five and creates none.
constexpr int kDemoBlankCards = 5;

// Printed to standard output for help, or to standard error after an unknown command. The record
// line format described here is the one parseRecords enforces.
const char *const kUsage = "Usage: cardsim <command> [arguments]\n"
                           "\n"
                           "The simulated card encoder of the hotel lock system. Cards live in the folder\n"
                           "Encoder/ of the program folder ($TESSARYN_HOME, else the program's own folder).\n"
                           "\n"
                           "Commands:\n"
                           "  create [m1|s70] [--number XXXXXXXX] [--place]\n"
                           "                        make a blank card (M1 unless s70 is given), print its\n"
                           "                        number; --place lays it on the reader\n"
                           "  place XXXXXXXX        lay the card with that number on the reader\n"
                           "  remove                take the card off the reader\n"
                           "  list                  list the cards; '*' marks the one on the reader\n"
                           "  show [XXXXXXXX]       show what a card holds (default: the card on the reader)\n"
                           "  show --lock           show the door records in the lock attached to the encoder\n"
                           "  load-records FILE [--card XXXXXXXX | --lock]\n"
                           "                        add door records from FILE ('-' for standard input) to a\n"
                           "                        data card or S70 staff card (default: the card on the\n"
                           "                        reader) or to the lock. One record a line:\n"
                           "                          room,card type,yyyy-mm-dd hh:mm,card number\n"
                           "                        (card type and number are kept only where the target\n"
                           "                        keeps them; lines starting with # are skipped)\n"
                           "  prepare-demo          make sure blank M1 cards are ready and one lies on the\n"
                           "                        reader\n";

// Built once per run and passed by const reference to every command. settings is empty when the
// ini could not be loaded, and settingsProblem then holds the reason. Commands that need settings
// print that reason. create, place and remove never touch settings, so they still work.
struct Context {
    EncoderFolder folder;
    std::optional<EncoderSettings> settings;
    std::string settingsProblem;
};

// The encoder folder is the "Encoder" folder beside the ini file, so both follow wherever
// programFile resolves. A settings load failure does not stop the run; only its reason is kept.
Context openContext()
{
    const std::filesystem::path ini = ToolFolder::programFile(QStringLiteral("Tessaryn.ini")).toStdString();
    Context context{EncoderFolder(ini.parent_path() / "Encoder"), std::nullopt, {}};
    context.settings = loadEncoderSettings(ini, &context.settingsProblem);
    return context;
}

// Every command error ends here, so all such failures share the "cardsim: " prefix and exit code
// 2. main returns 1 for usage problems instead.
int fail(const QString &message)
{
    err << "cardsim: " << message << Qt::endl;
    return 2;
}

QString q(const std::string &text) { return QString::fromStdString(text); }

// Seeds a fresh generator on each call and draws every UID byte uniformly. It repeats until a
// candidate passes the two checks below and names no existing card file.
CardUid randomUid(const EncoderFolder &folder)
{
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> byte(0, 255);
    for (;;) {
        CardUid uid{};
        for (auto &b : uid)
            b = static_cast<uint8_t>(byte(generator));
        // 0x88 opens a longer UID on real cards; all zeros would name no card.
        if (uid[0] == 0x88 || uid == CardUid{})
            continue;
        // This is only the free-name check for random numbers. createCard checks again, because an
        // explicit --number never comes through here.
        if (!std::filesystem::exists(folder.cardFile(cardNumberText(uid))))
            return uid;
    }
}

// Returns the canonical card number, or nullopt with *error set, so error must be non-null. The
// folder is created first so that a fresh install works. An existing card file is never
// overwritten, so create cannot wipe a card's contents. The saved image is the blank image for the
// kind and UID.
std::optional<std::string> createCard(const EncoderFolder &folder, CardKind kind, std::optional<CardUid> uid,
                                      QString *error)
{
    if (!folder.ensureExists()) {
        *error = QStringLiteral("cannot create the encoder folder %1").arg(q(folder.path().string()));
        return std::nullopt;
    }
    const CardUid chosen = uid ? *uid : randomUid(folder);
    if (std::filesystem::exists(folder.cardFile(cardNumberText(chosen)))) {
        *error = QStringLiteral("card %1 exists already").arg(q(cardNumberText(chosen)));
        return std::nullopt;
    }
    std::string why;
    if (!folder.saveCard(MifareImage::blank(kind, chosen), &why)) {
        *error = q(why);
        return std::nullopt;
    }
    return cardNumberText(chosen);
}

// Arguments may come in any order, and the last of m1 or s70 wins. A --number with no value after
// it falls through to the unknown-argument branch. Example: "create s70 --number 1a2b3c4d --place"
// upper-cases the number to 1A2B3C4D, creates a blank S70 image under that name, lays it on the
// reader and prints 1A2B3C4D.
int commandCreate(const Context &context, const QStringList &args)
{
    CardKind kind = CardKind::M1;
    std::optional<CardUid> uid;
    bool placeIt = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if (arg.compare(QLatin1String("m1"), Qt::CaseInsensitive) == 0)
            kind = CardKind::M1;
        else if (arg.compare(QLatin1String("s70"), Qt::CaseInsensitive) == 0)
            kind = CardKind::S70;
        else if (arg == QLatin1String("--place"))
            placeIt = true;
        else if (arg == QLatin1String("--number") && i + 1 < args.size()) {
            // Upper-casing first lets lower-case digits through. An all-zero number is refused
            // here for the same reason randomUid skips it.
            uid = parseCardNumber(args[++i].toUpper().toStdString());
            if (!uid || *uid == CardUid{})
                return fail(QStringLiteral("a card number is 8 hexadecimal digits, not all zero"));
        } else
            return fail(QStringLiteral("unknown argument %1").arg(arg));
    }
    QString error;
    const auto number = createCard(context.folder, kind, uid, &error);
    if (!number)
        return fail(error);
    std::string why;
    // If placing fails, the card file already exists. The command then returns 2 without printing
    // the number, and the new card stays off the reader.
    if (placeIt && !context.folder.place(*number, &why))
        return fail(q(why));
    out << q(*number) << Qt::endl;
    return 0;
}

// The number is parsed and re-spelled with cardNumberText. The reader file therefore always holds
// the canonical spelling that cardOnReader, list and show compare against. A card must already
// exist as a file before it can be placed.
int commandPlace(const Context &context, const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("place needs one card number"));
    const auto uid = parseCardNumber(args[0].toUpper().toStdString());
    if (!uid || !std::filesystem::exists(context.folder.cardFile(cardNumberText(*uid))))
        return fail(QStringLiteral("no card %1 in %2").arg(args[0], q(context.folder.cardsFolder().string())));
    std::string why;
    if (!context.folder.place(cardNumberText(*uid), &why))
        return fail(q(why));
    out << "Card " << q(cardNumberText(*uid)) << " lies on the reader." << Qt::endl;
    return 0;
}

// Empties the reader file instead of deleting it, which leaves no card number for cardOnReader to
// find. This also succeeds when the reader was already empty.
int commandRemove(const Context &context)
{
    std::string why;
    if (!context.folder.removeFromReader(&why))
        return fail(q(why));
    out << "The reader is empty." << Qt::endl;
    return 0;
}

// ---- show ----------------------------------------------------------------------

QString lockTimeText(const LockTime &t)
{
    // Fields print in the order year, month, day, hour, minute, second, each zero-padded.
    if (!lockTimeIsSet(t))
        return QStringLiteral("(none)");
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", t[0], t[1], t[2], t[3], t[4], t[5]);
}

// An unknown code prints as "card type N", so show and list still work on types this tool does not
// name. The same names are reused for a loss card's target type.
QString cardTypeName(int type)
{
    switch (type) {
    case ZE_TYPE_TIME: return QStringLiteral("time card");
    case ZE_TYPE_EMERGENCY: return QStringLiteral("emergency card");
    case ZE_TYPE_GUEST: return QStringLiteral("guest card");
    case ZE_TYPE_FLOOR: return QStringLiteral("floor card");
    case ZE_TYPE_DISTRICT: return QStringLiteral("district card");
    case ZE_TYPE_FAILSAFE: return QStringLiteral("fail-safe card");
    case ZE_TYPE_BUILDING: return QStringLiteral("building card");
    case ZE_TYPE_LONGOPEN: return QStringLiteral("long-open card");
    case ZE_TYPE_MASTER: return QStringLiteral("master card");
    case ZE_TYPE_SETUP: return QStringLiteral("set-up card");
    case ZE_TYPE_LOSS: return QStringLiteral("loss-report card");
    case ZE_TYPE_DATA: return QStringLiteral("data card");
    case ZE_TYPE_CHECKOUT: return QStringLiteral("check-out card");
    default: return QStringLiteral("card type %1").arg(type);
    }
}

// Prints words[from, to) joined by ", ", with to clamped to the container size, so the default
// means "to the end". Zeros are kept. Any indexable container with size() works, whether the rooms
// vector or the fixed floor, district and flag arrays.
template <typename Words>
QString wordList(const Words &words, size_t from = 0, size_t to = SIZE_MAX)
{
    QStringList parts;
    for (size_t i = from; i < std::min(to, static_cast<size_t>(words.size())); ++i)
        parts << QString::number(words[i]);
    return parts.join(QLatin1String(", "));
}

// Same range rule as wordList, but zeros are dropped and "(none)" stands for an empty result.
// Example: {101, 0, 102} over 0..3 prints "101, 102".
QString nonZeroWords(const std::vector<uint16_t> &words, size_t from, size_t to)
{
    QStringList parts;
    for (size_t i = from; i < std::min(to, words.size()); ++i)
        if (words[i] != 0)
            parts << QString::number(words[i]);
    return parts.isEmpty() ? QStringLiteral("(none)") : parts.join(QLatin1String(", "));
}

// sectors must not be empty: its first entry is the card-data sector and the rest are continuation
// sectors. The rooms part depends on the record. Task layout lists every non-zero room. Loss cards
// reuse the room words for the target and the lost card number. Any other record reads words 0-7
// as rooms, 8-12 as common doors and 16 onward as packet rooms, which needs at least 17 room
// words.
void showRecord(const CardRecord &r, const std::vector<int> &sectors)
{
    QStringList ext;
    for (size_t i = 1; i < sectors.size(); ++i)
        ext << QString::number(sectors[i]);
    out << "Card-data sector " << sectors.front();
    if (!ext.isEmpty())
        out << " (continued in sector " << ext.join(QLatin1String(", ")) << ")";
    out << ": " << (r.layout == Layout::Task ? QStringLiteral("S70 task card, ") : QString())
        << cardTypeName(r.cardType) << " (type " << r.cardType << ")" << Qt::endl;
    out << "  Hotel code     " << q(hotelCodeText(r.hotelCode)) << Qt::endl;
    out << "  Start          " << lockTimeText(r.start) << Qt::endl;
    out << "  End            " << lockTimeText(r.end) << Qt::endl;
    if (r.layout == Layout::Task) {
        out << "  Rooms          " << nonZeroWords(r.rooms, 0, r.rooms.size()) << Qt::endl;
    } else if (r.cardType == ZE_TYPE_LOSS) {
        out << "  Loss target    " << r.lossTarget
            << (r.lossTarget == 16    ? " (one card)"
                : r.lossTarget == 161 ? " (the close/open card)"
                                      : QStringLiteral(" (every %1)").arg(cardTypeName(r.lossTarget)))
            << Qt::endl;
        // The lost card number is rebuilt from the low bytes of room words 3 down to 0, most
        // significant first. Room words {0x4D, 0x3C, 0x2B, 0x1A} print 1A2B3C4D. Word 4 is printed
        // as the option.
        if (r.lossTarget == 16)
            out << "  Lost card      "
                << QString::asprintf("%02X%02X%02X%02X", r.rooms[3] & 0xFF, r.rooms[2] & 0xFF, r.rooms[1] & 0xFF,
                                     r.rooms[0] & 0xFF)
                << " (option " << r.rooms[4] << ")" << Qt::endl;
    } else {
        out << "  Rooms          " << nonZeroWords(r.rooms, 0, 8);
        // Packet rooms are listed only when word 16 is non-zero. Later words are not looked at
        // when word 16 is zero.
        if (r.rooms[16] != 0)
            out << "; packet rooms " << nonZeroWords(r.rooms, 16, kCardRoomWords);
        out << Qt::endl;
        out << "  Common doors   " << wordList(r.rooms, 8, 13) << Qt::endl;
    }
    out << "  Building       " << r.building << Qt::endl;
    out << "  Floor words    " << wordList(r.floor) << Qt::endl;
    out << "  District words " << wordList(r.district) << Qt::endl;
    out << "  Flag words 1-8 " << wordList(r.flagBit, 1);
    // Set-up cards print flag word 1 raw. For other cards, bit 2 is spelled "passage mode" and bit
    // 4 "deadbolt override". Both set gives "(passage mode, deadbolt override)", and only bit 4
    // gives "(deadbolt override)".
    if (r.cardType != ZE_TYPE_SETUP && (r.flagBit[1] & 6))
        out << ((r.flagBit[1] & 2) ? "  (passage mode" : "  (") << ((r.flagBit[1] & 6) == 6 ? ", " : "")
            << ((r.flagBit[1] & 4) ? "deadbolt override)" : ")");
    out << Qt::endl;
    out << "  Time window    "
        << QString::asprintf("%02u:%02u-%02u:%02u", r.timeWindow[0], r.timeWindow[1], r.timeWindow[2], r.timeWindow[3])
        << Qt::endl;
    out << "  enOverride     " << r.enOverride << (r.enOverride == 0 ? " (override ticked)" : "") << Qt::endl;
    // Only data cards print a count, but any record that carries door records has them listed
    // below.
    if (r.cardType == ZE_TYPE_DATA)
        out << "  Door records   " << r.doorRecords.size() << Qt::endl;
    for (const DoorRecord &d : r.doorRecords)
        out << "    room " << d.room << ", card type " << d.cardType << ", "
            << QString::asprintf("%04u-%02u-%02u %02u:%02u", d.time[0], d.time[1], d.time[2], d.time[3], d.time[4])
            << ", card " << q(cardNumberText(d.card)) << Qt::endl;
}

// Names the key that opens a sector. The final return is reached only for a value outside the
// three cases.
QString accessName(SectorAccess access)
{
    switch (access) {
    case SectorAccess::HotelKey: return QStringLiteral("installation key");
    case SectorAccess::TransportKey: return QStringLiteral("transport key");
    case SectorAccess::Denied: return QStringLiteral("another key");
    }
    return QString();
}

// Skipped when the common sector is unset (0 or less) or beyond this card's sectors. Word n is
// byte n - 1 of the sector data. Start and end are five single bytes each (words 16-20 and 21-25),
// printed with a "20" century prefix, and the card type is word 26.
void showLiftData(const MifareImage &card, const EncoderSettings &settings)
{
    const int sector = settings.commonSector;
    if (sector <= 0 || !card.hasSector(sector))
        return;
    out << "Lift data (sector " << sector << ", " << accessName(sectorAccess(card, sector, settings)) << "): ";
    if (card.dataIsBlank(sector)) {
        out << "empty" << Qt::endl;
        return;
    }
    const auto b = card.readData(sector);   // byte i is block word i + 1
    auto w = [&](int word) { return static_cast<unsigned>(b[word - 1]); };
    out << Qt::endl
        << "  Words 1-4      " << w(1) << ", " << w(2) << ", " << w(3) << ", " << w(4) << Qt::endl
        << "  Start          " << QString::asprintf("20%02u-%02u-%02u %02u:%02u", w(16), w(17), w(18), w(19), w(20))
        << Qt::endl
        << "  End            " << QString::asprintf("20%02u-%02u-%02u %02u:%02u", w(21), w(22), w(23), w(24), w(25))
        << Qt::endl
        << "  Card type      " << w(26) << Qt::endl;
    // Up to four lift-right rows of three words start at word 32; a row shows only when its
    // building word is non-zero. Row index 2, shown as "Lift right 3", reads words 38, 39 and 40
    // as building, first floor and last floor.
    for (int row = 0; row < 4; ++row)
        if (w(32 + 3 * row) != 0)
            out << "  Lift right " << row + 1 << "   building " << w(32 + 3 * row) << ", floors " << w(33 + 3 * row)
                << "-" << w(34 + 3 * row) << Qt::endl;
}

// Reads the display sector as little-endian UTF-16 code units, at most 24 (48 bytes), and stops at
// the first zero unit. Bytes 41 00 42 00 00 00 give "AB". Unlike the lift data, there is no blank
// check: no text at all prints "empty".
void showDisplayData(const MifareImage &card, const EncoderSettings &settings)
{
    const int sector = settings.lcdSector;
    if (sector <= 0 || !card.hasSector(sector))
        return;
    out << "Display (sector " << sector << ", " << accessName(sectorAccess(card, sector, settings)) << "): ";
    const auto b = card.readData(sector);
    QString name;
    // i + 1 < size keeps both bytes of a unit inside the data when its length is odd.
    for (size_t i = 0; i + 1 < b.size() && i < 48; i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | b[i + 1] << 8);
        if (unit == 0)
            break;
        name += QChar(unit);
    }
    out << (name.isEmpty() ? QStringLiteral("empty") : QLatin1Char('"') + name + QLatin1Char('"')) << Qt::endl;
}

// The lock memory is the text file that loadIntoLock appends to, one record a line. A missing,
// unreadable or empty file is reported as holding no records and still exits 0. Blank lines are
// neither counted nor printed.
int commandShowLock(const Context &context)
{
    QFile file(q(context.folder.lockMemoryFile().string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        out << "The lock attached to the encoder holds no door records." << Qt::endl;
        return 0;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    out << "The lock attached to the encoder holds " << lines.size() << " door records:" << Qt::endl;
    for (const QString &line : lines)
        out << "  " << line << Qt::endl;
    return 0;
}

// Only a lone "--lock" selects the lock. Any other first argument is taken as a card number, and
// further arguments are ignored. The header line needs no settings, so a card can be identified
// even when the settings are broken. Everything after the header needs settings, including the S70
// staff records.
int commandShow(const Context &context, const QStringList &args)
{
    if (args.size() == 1 && args[0] == QLatin1String("--lock"))
        return commandShowLock(context);
    const auto onReader = context.folder.cardOnReader();
    std::string number;
    if (args.isEmpty()) {
        if (!onReader)
            return fail(QStringLiteral("no card lies on the reader"));
        number = *onReader;
    } else {
        const auto uid = parseCardNumber(args[0].toUpper().toStdString());
        if (!uid)
            return fail(QStringLiteral("a card number is 8 hexadecimal digits"));
        number = cardNumberText(*uid);
    }
    const auto card = context.folder.loadCard(number);
    if (!card)
        return fail(QStringLiteral("no readable card %1").arg(q(number)));
    // Comparing the optional with the number is true only when a card lies on the reader and it is
    // this one.
    out << "Card " << q(number) << "  "
        << (card->kind() == CardKind::S70 ? "S70 (Mifare Classic 4K)" : "M1 (Mifare Classic 1K)")
        << (onReader == number ? "  on the reader" : "") << Qt::endl;
    if (!context.settings) {
        out << "The encoder settings cannot be used: " << q(context.settingsProblem) << Qt::endl;
        return 0;
    }
    const EncoderSettings &settings = *context.settings;
    // The findRecord result is checked in order: wrong key, then data not written by this system,
    // then a blank sector (no stored record). Only after those is the decoded record shown.
    const RecordLookup lookup = findRecord(*card, settings, settings.dataSector);
    if (lookup.code == ZE_WRONG_KEY)
        out << "Card-data sector " << settings.dataSector << ": written under another key" << Qt::endl;
    else if (lookup.code == ZE_FOREIGN_CARD)
        out << "Card-data sector " << settings.dataSector << ": data not written by this system" << Qt::endl;
    else if (!lookup.stored)
        out << "Card-data sector " << settings.dataSector << ": blank ("
            << accessName(sectorAccess(*card, settings.dataSector, settings)) << ")" << Qt::endl;
    else {
        showRecord(lookup.stored->record, lookup.stored->sectors);
        // A record carrying another hotel's code is still shown in full, with one extra line
        // flagging it.
        if (lookup.stored->record.hotelCode != settings.hotelCode)
            out << "  (a card of another hotel: its hotel code is not this installation's)" << Qt::endl;
    }
    showLiftData(*card, settings);
    showDisplayData(*card, settings);
    if (card->kind() == CardKind::S70) {
        const auto records = decodeStaffRecords(staffArea(*card));
        out << "Staff door records (sectors 32-39): " << records.size() << Qt::endl;
        for (const StaffRecord &r : records)
            out << "  " << QString::asprintf("%04u-%02u-%02u %02u:%02u", r.year, r.month, r.day, r.hour, r.minute)
                << "  room " << r.room << Qt::endl;
    }
    return 0;
}

// Each card is classified the same way show does. "unreadable" covers both a file that will not
// load and missing settings. The kind column falls back to M1 when the card did not load.
// cardNumbers already returns the numbers sorted.
int commandList(const Context &context)
{
    const auto onReader = context.folder.cardOnReader();
    const auto numbers = context.folder.cardNumbers();
    out << "Encoder folder " << q(context.folder.path().string()) << Qt::endl;
    if (numbers.empty())
        out << "No cards. Make one with: cardsim create --place" << Qt::endl;
    for (const std::string &number : numbers) {
        const auto card = context.folder.loadCard(number);
        QString what = QStringLiteral("unreadable");
        if (card && context.settings) {
            const RecordLookup lookup = findRecord(*card, *context.settings, context.settings->dataSector);
            what = lookup.code == ZE_WRONG_KEY      ? QStringLiteral("written under another key")
                   : lookup.code == ZE_FOREIGN_CARD ? QStringLiteral("foreign data")
                   : lookup.stored                  ? cardTypeName(lookup.stored->record.cardType)
                                                    : QStringLiteral("blank");
        }
        out << (onReader == number ? "* " : "  ") << q(number) << "  "
            << (card && card->kind() == CardKind::S70 ? "S70" : "M1 ") << "  " << what << Qt::endl;
    }
    return 0;
}

// ---- door records ------------------------------------------------------------------

struct InputRecord {
    // A line that leaves the card type or card number empty keeps these zero defaults.
    uint16_t room = 0;
    uint8_t cardType = 0;
    QDateTime time;
    CardUid card{};
};

// Reads the whole input, then parses it line by line, skipping blank lines and lines starting with
// "#". It stops at the first bad line and reports its 1-based number in *error. Valid rows are
// appended to records. Example: "101,,<time>" yields room 101, card type 0 and an all-zero card
// number. A line with fewer than three fields fails, because a missing room or time field is read
// as empty.
bool parseRecords(const QString &path, std::vector<InputRecord> &records, QString *error)
{
    QFile file;
    // "-" opens standard input through the same QFile, so both sources share one parser.
    const bool ok = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                               : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!ok) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    int lineNumber = 0;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u',');
        InputRecord r;
        // typeOk starts true because an empty card type field is allowed. In the same way, card
        // starts as the all-zero UID and becomes empty only when a number is given and fails to
        // parse.
        bool roomOk = false, typeOk = true;
        const uint room = f.value(0).trimmed().toUInt(&roomOk);
        if (f.size() > 1 && !f[1].trimmed().isEmpty())
            r.cardType = static_cast<uint8_t>(f[1].trimmed().toUInt(&typeOk));
        r.time = QDateTime::fromString(f.value(2).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
        std::optional<CardUid> card = CardUid{};
        if (f.size() > 3 && !f[3].trimmed().isEmpty())
            card = parseCardNumber(f[3].trimmed().toUpper().toStdString());
        // A room above 65535, a time outside the years 2000-2099 and every other field error all
        // produce the same message.
        if (!roomOk || room > 0xFFFF || !typeOk || !r.time.isValid() || r.time.date().year() < 2000
            || r.time.date().year() > 2099 || !card) {
            *error = QStringLiteral("line %1: expected room,card type,yyyy-mm-dd hh:mm,card number").arg(lineNumber);
            return false;
        }
        r.room = static_cast<uint16_t>(room);
        r.card = *card;
        records.push_back(r);
    }
    return true;
}

// Appends to the existing lock memory instead of replacing it; a missing or unreadable file starts
// from empty. Each record becomes the text line "room,type,yyyy-MM-dd HH:mm,card" that
// commandShowLock prints back. The whole file is rewritten through writeFileAtomically, so a
// failed write keeps the previous records.
int loadIntoLock(const Context &context, const std::vector<InputRecord> &records)
{
    if (!context.folder.ensureExists())
        return fail(QStringLiteral("cannot create the encoder folder"));
    std::vector<uint8_t> bytes =
        readWholeFile(context.folder.lockMemoryFile(), kMaxLockMemoryBytes).value_or(std::vector<uint8_t>{});
    for (const InputRecord &r : records) {
        const QByteArray line = QStringLiteral("%1,%2,%3,%4\n")
                                    .arg(r.room)
                                    .arg(r.cardType)
                                    .arg(r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")), q(cardNumberText(r.card)))
                                    .toUtf8();
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    std::string why;
    if (!writeFileAtomically(context.folder.lockMemoryFile(), bytes, &why))
        return fail(q(why));
    out << records.size() << " door records loaded into the lock attached to the encoder." << Qt::endl;
    return 0;
}

// A card-layout data card takes the records into its own record, even on an S70. Any other S70
// takes them as staff records in its staff area, and every other card is refused. Only a wrong key
// on the data sector stops the load before that choice. Nothing is saved unless the chosen path
// succeeds.
int loadIntoCard(const Context &context, const std::string &number, const std::vector<InputRecord> &records)
{
    if (!context.settings)
        return fail(QStringLiteral("the encoder settings cannot be used: %1").arg(q(context.settingsProblem)));
    const EncoderSettings &settings = *context.settings;
    auto card = context.folder.loadCard(number);
    if (!card)
        return fail(QStringLiteral("no readable card %1").arg(q(number)));
    const RecordLookup lookup = findRecord(*card, settings, settings.dataSector);
    if (lookup.code == ZE_WRONG_KEY)
        return fail(QStringLiteral("card %1 was written under another key").arg(q(number)));
    if (lookup.stored && lookup.stored->record.layout == Layout::Card
        && lookup.stored->record.cardType == ZE_TYPE_DATA) {
        CardRecord record = lookup.stored->record;
        for (const InputRecord &r : records) {
            const QDate d = r.time.date();
            const QTime t = r.time.time();
            record.doorRecords.push_back(
                {r.room,
                 r.cardType,
                 {static_cast<uint16_t>(d.year()), static_cast<uint16_t>(d.month()), static_cast<uint16_t>(d.day()),
                  static_cast<uint16_t>(t.hour()), static_cast<uint16_t>(t.minute())},
                 r.card});
        }
        // The old record is erased and the longer one placed on a copy. If placing fails, card
        // still holds the original image and the function returns before saving.
        MifareImage updated = *card;
        eraseRecord(updated, *lookup.stored);
        if (placeRecord(updated, settings, settings.dataSector, record) != ZE_OK)
            return fail(QStringLiteral("data card %1 is full: %2 records fit, %3 were asked for")
                            .arg(q(number))
                            .arg(lookup.stored->record.doorRecords.size())
                            .arg(record.doorRecords.size()));
        // The card is replaced with the updated image only after the record was placed.
        card = updated;
    } else if (card->kind() == CardKind::S70) {
        // Every door-record sector must open to one of the accepted keys before anything is
        // written. One sector under another key refuses the whole load.
        for (int s = MifareImage::kS70RecordFirstSector; s < card->sectorCount(); ++s)
            if (sectorAccess(*card, s, settings) == SectorAccess::Denied)
                return fail(QStringLiteral("the door-record sectors of card %1 open to another key").arg(q(number)));
        std::vector<StaffRecord> staff;
        for (const InputRecord &r : records)
            staff.push_back({static_cast<uint16_t>(r.time.date().year()), static_cast<uint16_t>(r.time.date().month()),
                             static_cast<uint16_t>(r.time.date().day()), static_cast<uint16_t>(r.time.time().hour()),
                             static_cast<uint16_t>(r.time.time().minute()), r.room});
        // appendStaffRecords changes *card in place. On failure the function returns before
        // saveCard, so the card file on disk stays unchanged.
        if (!appendStaffRecords(*card, staff))
            return fail(QStringLiteral("the door-record area of card %1 is full (240 records)").arg(q(number)));
        // After writing, every door-record sector gets settings.key, whichever accepted key it
        // opened to before.
        for (int s = MifareImage::kS70RecordFirstSector; s < card->sectorCount(); ++s)
            card->setKeys(s, settings.key);
    } else {
        return fail(QStringLiteral("card %1 is neither a data card nor an S70 card").arg(q(number)));
    }
    std::string why;
    if (!context.folder.saveCard(*card, &why))
        return fail(q(why));
    out << records.size() << " door records loaded into card " << q(number) << "." << Qt::endl;
    return 0;
}

// The file is args[0], and the options follow it. Records are parsed before the target is checked,
// so a bad file fails even when no card lies on the reader.
int commandLoadRecords(const Context &context, const QStringList &args)
{
    if (args.isEmpty())
        return fail(QStringLiteral("load-records needs a file ('-' for standard input)"));
    bool toLock = false;
    // The card on the reader is the default target. It is read before the options so that --card
    // can replace it. --lock wins over any card, named or not.
    std::optional<std::string> number = context.folder.cardOnReader();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lock"))
            toLock = true;
        else if (args[i] == QLatin1String("--card") && i + 1 < args.size()) {
            const auto uid = parseCardNumber(args[++i].toUpper().toStdString());
            if (!uid)
                return fail(QStringLiteral("a card number is 8 hexadecimal digits"));
            number = cardNumberText(*uid);
        } else
            return fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    std::vector<InputRecord> records;
    QString error;
    if (!parseRecords(args[0], records, &error))
        return fail(error);
    if (toLock)
        return loadIntoLock(context, records);
    if (!number)
        return fail(QStringLiteral("no card lies on the reader; name one with --card"));
    return loadIntoCard(context, *number, records);
}

// ---- demo --------------------------------------------------------------------------

bool isBlank(const Context &context, const std::string &number)
{
    // Only an M1 card whose data sector opens with ZE_OK and holds no record counts as blank. S70
    // cards, unreadable files and missing settings never count.
    const auto card = context.folder.loadCard(number);
    if (!card || card->kind() != CardKind::M1 || !context.settings)
        return false;
    const RecordLookup lookup = findRecord(*card, *context.settings, context.settings->dataSector);
    return lookup.code == ZE_OK && !lookup.stored;
}

// Can be run repeatedly. It counts the blank M1 cards already present, creates random ones until
// there are kDemoBlankCards, and places a card only when the reader is empty. A card already on
// the reader stays there even if it is not blank. Example: with two blank cards present, three are
// created.
int commandPrepareDemo(const Context &context)
{
    if (!context.settings)
        return fail(QStringLiteral("the encoder settings cannot be used: %1").arg(q(context.settingsProblem)));
    if (!context.folder.ensureExists())
        return fail(QStringLiteral("cannot create the encoder folder %1").arg(q(context.folder.path().string())));
    std::vector<std::string> blank;
    for (const std::string &number : context.folder.cardNumbers())
        if (isBlank(context, number))
            blank.push_back(number);
    QString error;
    // Cards are only ever added here. More than five blank cards are kept as they are.
    while (blank.size() < kDemoBlankCards) {
        const auto number = createCard(context.folder, CardKind::M1, std::nullopt, &error);
        if (!number)
            return fail(error);
        blank.push_back(*number);
    }
    const auto onReader = context.folder.cardOnReader();
    std::string why;
    if (!onReader) {
        // blank.front() is the lowest-numbered existing blank card, or else the first card created
        // above.
        if (!context.folder.place(blank.front(), &why))
            return fail(q(why));
    }
    // The summary reads the reader again so it names the card actually lying there. "?" appears
    // only if that read finds no valid card.
    out << blank.size() << " blank M1 cards ready in " << q(context.folder.cardsFolder().string()) << "; card "
        << q(context.folder.cardOnReader().value_or("?")) << " lies on the reader." << Qt::endl;
    return 0;
}

}

// "help", "--help" and "-h" print usage and exit 0. No arguments prints usage and exits 1, and so
// does an unknown command, with the usage on standard error. The context is opened only after the
// help check, so help never touches the ini or the folder. Each command's return value becomes the
// exit code: 0 for success, 2 from fail.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("help") || args[0] == QLatin1String("--help")
        || args[0] == QLatin1String("-h")) {
        out << kUsage;
        return args.isEmpty() ? 1 : 0;
    }
    const QString command = args.takeFirst();
    const Context context = openContext();
    if (command == QLatin1String("create"))
        return commandCreate(context, args);
    if (command == QLatin1String("place"))
        return commandPlace(context, args);
    if (command == QLatin1String("remove"))
        return commandRemove(context);
    if (command == QLatin1String("list"))
        return commandList(context);
    if (command == QLatin1String("show"))
        return commandShow(context, args);
    if (command == QLatin1String("load-records"))
        return commandLoadRecords(context, args);
    if (command == QLatin1String("prepare-demo"))
        return commandPrepareDemo(context);
    err << "cardsim: unknown command " << command << "\n\n" << kUsage;
    return 1;
}
