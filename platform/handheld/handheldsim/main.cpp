// handheldsim: the hands at the simulated handheld devices. Attaches the
// lock programmer to the workstation or takes it away, loads door records
// into it as locks would, and reads its room tables back through the
// device's own memory reads; attaches the meal terminal, loads the swipes
// guests made at it and lists what it holds. It works in the folder
// "Handheld" of the program folder ($TESSARYN_HOME, else the folder of this
// program when writable); the program uses it when started with
// HOTEL_HANDHELD_SIMULATOR=1. It speaks to the devices as a workstation
// would, from the protocol, with none of the program's code.

#include "SimulatedHandheld.h"
#include "ToolProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

#include <optional>

namespace {

// Where the program keeps the simulated devices (the program looks there too
// when started with HOTEL_HANDHELD_SIMULATOR=1).
QString SimulatedProgrammerImage() { return ToolFolder::programFile(QStringLiteral("Handheld/programmer.img")); }
// Both devices live as files in the Handheld folder; each command takes a device as attached while
// its file exists.
QString SimulatedMealTerminalState() { return ToolFolder::programFile(QStringLiteral("Handheld/mealterminal.json")); }

QTextStream out(stdout);
QTextStream err(stderr);

const char *const kUsage = "Usage: handheldsim <command> [arguments]\n"
                           "\n"
                           "The simulated lock programmer (handheld device) of the hotel lock system, kept\n"
                           "in Handheld/programmer.img of the program folder.\n"
                           "\n"
                           "Commands:\n"
                           "  attach                plug the device in (a new empty device when there is none)\n"
                           "  detach                unplug it (its memory is lost)\n"
                           "  load-records FILE [--building N] [--floor N]\n"
                           "                        collect door records from FILE ('-' for standard input),\n"
                           "                        one lock per room. One record a line:\n"
                           "                          room,kind,yyyy-mm-dd hh:mm,card number\n"
                           "                        (lines starting with # are skipped)\n"
                           "  rooms [guest|common]  read the room table back from the device\n"
                           "\n"
                           "The simulated meal terminal, kept in Handheld/mealterminal.json:\n"
                           "  meal attach           plug it in (a new empty terminal when there is none)\n"
                           "  meal detach           unplug it (its swipes are lost)\n"
                           "  meal load-swipes FILE swipes guests made, from FILE ('-' for standard input).\n"
                           "                        One swipe a line:\n"
                           "                          room,terminal,yyyy-mm-dd hh:mm:ss,card number\n"
                           "  meal swipes           list the swipes the terminal holds\n";

// Writes the reason to standard error and returns 1, so a command can end with return fail(...)
// and main passes that on as the exit status.
int fail(const QString &why)
{
    err << "handheldsim: " << why << Qt::endl;
    return 1;
}

// An existing image is left untouched, so attaching twice keeps the banks and tables already in
// it. Only when no image exists is a fresh device saved to it.
int attach()
{
    const QString image = SimulatedProgrammerImage();
    if (QFileInfo::exists(image)) {
        out << "The device is attached." << Qt::endl;
        return 0;
    }
    if (!QDir().mkpath(QFileInfo(image).path()))
        return fail(QStringLiteral("cannot create %1").arg(QFileInfo(image).path()));
    SimulatedProgrammer device(image);
    if (!device.save())
        return fail(QStringLiteral("cannot write %1").arg(image));
    out << "A new device is attached." << Qt::endl;
    return 0;
}

int detach()
{
    // The result of remove is not checked, so detaching with no device attached still reports that
    // the device is detached and returns 0.
    QFile::remove(SimulatedProgrammerImage());
    out << "The device is detached." << Qt::endl;
    return 0;
}

// args[0] is the input file, and options follow it in name-value pairs, so the loop starts at 1
// and steps by 2: FILE --floor 3 --building 2 sets floor 3 and building 2.
int loadRecords(const QStringList &args)
{
    if (args.isEmpty())
        return fail(QStringLiteral("load-records needs a file ('-' for standard input)"));
    int building = 1, floor = 1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--building"))
            building = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--floor"))
            floor = args[i + 1].toInt();
        else
            return fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    if (!QFileInfo::exists(SimulatedProgrammerImage()))
        return fail(QStringLiteral("no device is attached"));
    QFile file;
    const bool opened = args[0] == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                      : (file.setFileName(args[0]), file.open(QIODevice::ReadOnly));
    if (!opened)
        return fail(QStringLiteral("cannot read %1").arg(args[0]));
    // Records are grouped by room, and QMap iterates in ascending key order, so each room becomes
    // one bank and the banks are filled from the lowest room up.
    QMap<int, QList<TSimDoorRecord>> byRoom;
    int line = 0;
    while (!file.atEnd()) {
        // The line is counted before blank and # lines are skipped, so the number in an error
        // message matches the line in the file.
        ++line;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        const QStringList parts = text.split(u',');
        // The time is parsed only when there are exactly four fields; otherwise it stays invalid.
        // A wrong field count and a bad time therefore end in the same message, and parts[3] is
        // reached only with four fields.
        const QDateTime time = parts.size() == 4
                                   ? QDateTime::fromString(parts[2].trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"))
                                   : QDateTime();
        if (!time.isValid())
            return fail(QStringLiteral("line %1: expected room,kind,yyyy-mm-dd hh:mm,card number").arg(line));
        // Room and kind go through toInt, so text that is not a number becomes 0. The card number
        // is kept as its trimmed text, and a line for room 101 is appended to byRoom[101].
        byRoom[parts[0].trimmed().toInt()].append({parts[3].trimmed(), parts[1].trimmed().toInt(), time});
    }
    // The device is opened only after every line has parsed, so a bad line stops the command
    // before any bank is added.
    SimulatedProgrammer device(SimulatedProgrammerImage());
    for (auto it = byRoom.cbegin(); it != byRoom.cend(); ++it)
        if (!device.addBank(building, it.key(), floor, it.value()))
            return fail(QStringLiteral("the device holds the records of ten locks at most"));
    out << "Records of " << byRoom.size() << " locks loaded; the device holds " << device.bankCount << "." << Qt::endl;
    return 0;
}

// The lock programmer's room tables: 32-byte blocks of four 8-byte rooms
// from `first` up to the table's control block.
struct RoomTableArea {
    int first;
    int control;
};
// The guest table runs from 0x1000 to 0x1FA0: 0xFA0 = 4000 bytes, that is 125 blocks or 500 room
// slots.
constexpr RoomTableArea kGuestRooms{0x1000, 0x1FA0};
// The common-door table spans 0x100 = 256 bytes: 8 blocks or 32 door slots.
constexpr RoomTableArea kCommonDoors{0x0500, 0x0600};
constexpr int kBlockSize = 32;
constexpr int kRoomSize = 8;

// The device state a reply's status byte stands for, as the program shows
// it: 0 done, 1-4 the device's failures, -1 unknown or no reply.
int stateOf(quint8 status)
{
    // Status 0x02 counts as done, like 0x00, so readBlock also accepts a reply that carries it.
    // Any status not listed maps to -1.
    switch (status) {
    case 0x00:
    case 0x02: return 0;
    case 0x01: return 1;
    case 0x03: return 2;
    case 0xF1: return 3;
    case 0xF2: return 4;
    default: return -1;
    }
}

// One block of device memory through the device's memory read: command
// 0x30, length byte 0x20, the 24-bit address high byte first and no check
// byte; the reply carries the block at bytes 8-39 when its status is 0 or 2.
std::optional<QByteArray> readBlock(SimulatedProgrammer &device, int address, int &state)
{
    // Zero-filled, because the device checks that the bytes a command does not use are zero and
    // answers StatusFailed to a report that breaks its framing.
    THandheldReport report{};
    report[1] = 0x02;
    report[2] = 0x30;
    report[4] = kBlockSize;
    // Address 0x1FA0, for example, goes out as 0x00, 0x1F, 0xA0.
    report[5] = quint8(address >> 16);
    report[6] = quint8(address >> 8);
    report[7] = quint8(address);
    // A write that does not go through gives no reply and state -1, and no read is attempted. A
    // device set to silent also yields no report.
    const std::optional<THandheldReport> reply = device.write(report) ? device.readInputReport() : std::nullopt;
    state = reply ? stateOf((*reply)[3]) : -1;
    if (!reply || state != 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(reply->data() + 8), kBlockSize);
}

int rooms(const QStringList &args)
{
    // Only the word common selects the common doors; no argument, guest or any other word lists
    // the guest rooms.
    const bool common = !args.isEmpty() && args[0] == QLatin1String("common");
    const RoomTableArea area = common ? kCommonDoors : kGuestRooms;
    SimulatedProgrammer device(SimulatedProgrammerImage());
    // attached also takes up what another process wrote into the image, so the reads below see the
    // latest tables.
    if (!device.attached(SimulatedProgrammer::VendorId, SimulatedProgrammer::ProductId))
        return fail(QStringLiteral("no device is attached"));
    // The rooms up to the first empty slot.
    QList<QByteArray> table;
    int state = 0;
    bool ended = false;
    // Blocks are read in address order until the control block or the first all-zero 8-byte slot,
    // so slots after such a gap are not listed.
    for (int at = area.first; at < area.control && !ended; at += kBlockSize) {
        const std::optional<QByteArray> block = readBlock(device, at, state);
        // Any failed block aborts the listing and shows the state: a read refused with 0xF1 shows
        // state 3, and a silent device shows state -1.
        if (!block)
            return fail(QStringLiteral("the device did not answer (state %1)").arg(state));
        for (int i = 0; i < kBlockSize && !ended; i += kRoomSize) {
            const QByteArray slot = block->mid(i, kRoomSize);
            ended = slot == QByteArray(kRoomSize, 0);
            if (!ended)
                table.append(slot);
        }
    }
    // The table's control block: all 0xFF while the table is being written
    // or switched off, zero once it is armed.
    const std::optional<QByteArray> control = readBlock(device, area.control, state);
    // A failed control read leaves control empty, so the table is then shown as not switched off.
    // Only 32 bytes of 0xFF count as off.
    const bool off = control && *control == QByteArray(kBlockSize, char(0xFF));
    out << (common ? "Common doors: " : "Guest rooms: ") << table.size() << (off ? " (table switched off)" : "")
        << Qt::endl;
    out << "room  door  building  floor  district  parameter  motor" << Qt::endl;
    // A room: building, room number (high byte first), floor, district, room
    // parameter, common-door number, motor interval.
    for (const QByteArray &r : table) {
        // Bytes go through quint8, so values from 0x80 up print as 128-255 rather than as
        // negatives. The room number is bytes 1 and 2, high byte first: 0x01, 0x65 give 357.
        const auto byte = [&](int i) { return int(quint8(r[i])); };
        out << QStringLiteral("%1 %2 %3 %4 %5  0x%6  0x%7")
                   .arg(byte(1) * 256 + byte(2), 4)
                   .arg(byte(6), 5)
                   .arg(byte(0), 9)
                   .arg(byte(3), 6)
                   .arg(byte(4), 9)
                   .arg(byte(5), 2, 16, QLatin1Char('0'))
                   .arg(byte(7), 2, 16, QLatin1Char('0'))
            << Qt::endl;
    }
    return 0;
}

bool openInput(QFile &file, const QString &name)
{
    if (name == QLatin1String("-"))
        return file.open(stdin, QIODevice::ReadOnly);
    file.setFileName(name);
    return file.open(QIODevice::ReadOnly);
}

int mealAttach()
{
    const QString state = SimulatedMealTerminalState();
    if (QFileInfo::exists(state)) {
        out << "The meal terminal is attached." << Qt::endl;
        return 0;
    }
    if (!QDir().mkpath(QFileInfo(state).path()))
        return fail(QStringLiteral("cannot create %1").arg(QFileInfo(state).path()));
    SimulatedMealDevice terminal(state);
    if (!terminal.save())
        return fail(QStringLiteral("cannot write %1").arg(state));
    out << "A new meal terminal is attached." << Qt::endl;
    return 0;
}

int mealLoadSwipes(const QStringList &args)
{
    if (args.isEmpty())
        return fail(QStringLiteral("meal load-swipes needs a file ('-' for standard input)"));
    if (!QFileInfo::exists(SimulatedMealTerminalState()))
        return fail(QStringLiteral("no meal terminal is attached"));
    QFile file;
    if (!openInput(file, args[0]))
        return fail(QStringLiteral("cannot read %1").arg(args[0]));
    // All lines are checked before the terminal is touched, so one bad line rejects the whole
    // file.
    QList<SimulatedMealDevice::Swipe> read;
    int line = 0;
    while (!file.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        const QStringList parts = text.split(u',');
        bool roomOk = false, terminalOk = false, cardOk = false;
        // As with door records, the time is parsed only when there are exactly four fields, so a
        // line with fewer or more fields fails through the invalid time.
        const QDateTime time = parts.size() == 4
                                   ? QDateTime::fromString(parts[2].trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                   : QDateTime();
        // parts.value gives an empty string for a missing field, so a short line fails through the
        // ok flags instead of reading past the list.
        const int room = parts.value(0).trimmed().toInt(&roomOk);
        const int terminal = parts.value(1).trimmed().toInt(&terminalOk);
        // The card number is hexadecimal: 0A1B2C3D gives 0x0A1B2C3D. More than 8 digits, even with
        // leading zeros, fail the length check.
        const quint32 card = parts.value(3).trimmed().toUInt(&cardOk, 16);
        // Rooms must be 0-0xFFFF, terminals 1-255 and years 2000-2099; parts[3] is reached only
        // with a valid time, which needs four fields.
        if (!time.isValid() || time.date().year() < 2000 || time.date().year() > 2099 || !roomOk || room < 0
            || room > 0xFFFF || !terminalOk || terminal < 1 || terminal > 255 || !cardOk
            || parts[3].trimmed().size() > 8)
            return fail(QStringLiteral("line %1: expected room,terminal (1-255),yyyy-mm-dd hh:mm:ss,card number "
                                       "(up to 8 hexadecimal digits)")
                            .arg(line));
        read.append({time, terminal, room, card});
    }
    SimulatedMealDevice device(SimulatedMealTerminalState());
    // The check is against the total, so a file that would take the terminal past 65535 swipes is
    // refused whole and nothing is appended.
    if (device.swipes.size() + read.size() > SimulatedMealDevice::SwipesMax)
        return fail(QStringLiteral("the terminal holds %1 swipes at most").arg(SimulatedMealDevice::SwipesMax));
    device.swipes.append(read);
    if (!device.save())
        return fail(QStringLiteral("cannot write %1").arg(SimulatedMealTerminalState()));
    out << read.size() << " swipes loaded; the terminal holds " << device.swipes.size() << "." << Qt::endl;
    return 0;
}

// Each swipe is printed in the input form of load-swipes, so the output can be loaded again. The
// whole line is upper-cased and the card padded to 8 hex digits, so card 0xa1b2 prints as
// 0000A1B2.
int mealSwipes()
{
    if (!QFileInfo::exists(SimulatedMealTerminalState()))
        return fail(QStringLiteral("no meal terminal is attached"));
    const SimulatedMealDevice device(SimulatedMealTerminalState());
    out << "Swipes: " << device.swipes.size() << " (terminal number " << device.terminal << ")" << Qt::endl;
    for (const SimulatedMealDevice::Swipe &s : device.swipes)
        out << QStringLiteral("%1,%2,%3,%4")
                   .arg(s.room)
                   .arg(s.terminal)
                   .arg(s.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(s.card, 8, 16, QLatin1Char('0'))
                   .toUpper()
            << Qt::endl;
    return 0;
}

int meal(QStringList args)
{
    // takeFirst works on this copy of the arguments and leaves the rest for load-swipes; with no
    // argument the command is empty and ends in the usage message.
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("attach"))
        return mealAttach();
    if (command == QLatin1String("detach")) {
        QFile::remove(SimulatedMealTerminalState());
        out << "The meal terminal is detached." << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("load-swipes"))
        return mealLoadSwipes(args);
    if (command == QLatin1String("swipes"))
        return mealSwipes();
    return fail(QStringLiteral("unknown meal command %1\n%2").arg(command, QString::fromLatin1(kUsage)));
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("help") || args[0] == QLatin1String("--help")) {
        out << kUsage;
        // With no arguments the usage is printed and the exit status is 1; help or --help print it
        // and exit 0.
        return args.isEmpty() ? 1 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("attach"))
        return attach();
    if (command == QLatin1String("detach"))
        return detach();
    if (command == QLatin1String("load-records"))
        return loadRecords(args);
    if (command == QLatin1String("rooms"))
        return rooms(args);
    if (command == QLatin1String("meal"))
        return meal(args);
    return fail(QStringLiteral("unknown command %1\n%2").arg(command, QString::fromLatin1(kUsage)));
}
