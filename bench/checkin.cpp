// One guest check-in on SQLite, two rooms into a hotel of 1,000 rooms that
// already holds 20,000 issued-card rows.
//
// First the database step alone: the checks before the card is touched
// (rooms, quotas, room limit, network locks) and the transaction that
// records it (issued-card row, stay row, room state, change flag).
//
// Then the whole CheckIn as the front desk runs it, on the simulated encoder
// with a blank card on the reader each time: card reads, the preparation of
// the card, the texts, the database step and the card write. The encoder's
// calls are timed apart, so the program's own time is the whole minus them.
//
// Both run once with the program folder on a RAM disk (/dev/shm) and once on
// disk ($TMPDIR, else /tmp): the difference is what the database's sync to
// disk adds to a check-in.

#include "BenchSupport.h"
#include "cards/CardEncoder.h"
#include "cards/EncoderLibrary.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/LookupIndexes.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "frontdesk/CheckInService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Lays rooms out 50 to a hundred: i = 0 gives 101, i = 49 gives 150, i = 50 gives 201, so the
// default 1,000 rooms run from 101 to 2050.
int roomNumber(int i) { return (i / 50 + 1) * 100 + i % 50 + 1; }

QString cardNumber(int i)
{
    // The product wraps at 32 bits and the multiplier is odd, so each i below 2^32 gets its own
    // eight-digit hex number: i = 0 gives 00000000, i = 1 gives 9E3779B1. fill numbers its older
    // rows from args.runs upward and databaseStep uses 0 to runs - 1, so the made-up cards never
    // match an older row.
    return QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper();
}

bool fill(const QSqlDatabase &db, const Bench::Args &args)
{
    // A copy of the handle works on the same connection, so all rooms and cards go into one
    // transaction, committed on the last line.
    QSqlDatabase(db).transaction();
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, room_str) "
                                "VALUES (?, 1, 1, 1, 0, 0, ?)"));
    // Values are bound in the order of the placeholders, then the prepared statement runs once for
    // each room.
    for (int i = 0; i < args.rooms; ++i) {
        room.addBindValue(roomNumber(i));
        room.addBindValue(QString::number(roomNumber(i)));
        if (!room.exec())
            return false;
    }
    QSqlQuery card(db);
    card.prepare(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                "holder, makeuser, inputtime) VALUES (?, 4, ?, ?, ?, 1, 'Guest', 'SYSTEM', ?)"));
    // Each older card started 30 days ago and ended 28 days ago, so every one of them has already
    // run out before any timed check-in.
    const QDateTime past = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < args.cards; ++i) {
        card.addBindValue(cardNumber(i + args.runs));
        // Cards are dealt round the rooms: 20,000 over 1,000 rooms gives 20 older rows per room.
        // parseArgs keeps rooms positive, so the modulo is defined.
        card.addBindValue(roomNumber(i % args.rooms));
        card.addBindValue(SqlDate::toSql(past));
        card.addBindValue(SqlDate::toSql(past.addDays(2)));
        card.addBindValue(SqlDate::toSql(past));
        if (!card.exec())
            return false;
    }
    return QSqlDatabase(db).commit();
}

TCheckInRequest request(int i, int rooms)
{
    TCheckInRequest r;
    // Check-in i takes rooms 2i and 2i + 1, wrapping at `rooms`: with 1,000 rooms, check-in 0
    // takes 101 and 102, and check-in 500 takes them again.
    r.Rooms[0] = roomNumber((2 * i) % rooms);
    r.Rooms[1] = roomNumber((2 * i + 1) % rooms);
    r.MoreRooms = true;
    r.CheckInDate = QDate::currentDate();
    r.CheckInTime = QTime(14, 0);
    r.CheckOutDate = r.CheckInDate.addDays(2);
    r.CheckOutTime = QTime(12, 0);
    r.GuestName = QStringLiteral("Guest %1").arg(i);
    r.GuestId = QStringLiteral("P%1").arg(i);
    return r;
}

// The program's library encoder, with the time and number of each kind of call.
class TimedEncoder : public ICardEncoder {
public:
    // Indexes into ns and calls. Block collects both the common-data and the LCD-data writes.
    enum Kind { Read, Erase, Write, Block, KindCount };
    qint64 ns[KindCount] = {};
    int calls[KindCount] = {};

    int readCard(TLock_Make &card) override
    {
        // Each call builds a new LibraryCardEncoder inside the timer, so its construction counts
        // as encoder time.
        return timed(Read, [&] { return LibraryCardEncoder().readCard(card); });
    }
    int make(TCardMaker maker, TLock_Make &card) override
    {
        return timed(Write, [&] { return LibraryCardEncoder().make(maker, card); });
    }
    int clearCard(std::array<quint16, 9> &rom) override
    {
        return timed(Erase, [&] { return LibraryCardEncoder().clearCard(rom); });
    }
    int writeCommonData(const TCardBlock &block) override
    {
        return timed(Block, [&] { return LibraryCardEncoder().writeCommonData(block); });
    }
    int writeLcdData(const TCardBlock &block) override
    {
        return timed(Block, [&] { return LibraryCardEncoder().writeLcdData(block); });
    }
    // wholeCheckIn reads this before and after one CheckIn; the difference is the encoder's share
    // of that check-in.
    qint64 totalNs() const { return ns[Read] + ns[Erase] + ns[Write] + ns[Block]; }

private:
    template <typename Call>
    int timed(Kind kind, Call call)
    {
        QElapsedTimer timer;
        timer.start();
        const int result = call();
        ns[kind] += timer.nsecsElapsed();
        ++calls[kind];
        return result;
    }
};

// One program folder in the given place, with its database filled and the
// simulated encoder pointed at it.
class BenchFolder {
public:
    // The XXXXXX becomes a unique suffix. QTemporaryDir removes the folder and everything in it
    // when the BenchFolder goes.
    explicit BenchFolder(const QString &base) : FDir(base + QStringLiteral("/checkin-bench-XXXXXX")) {}

    bool open(const Bench::Args &args, const QString &name)
    {
        if (!FDir.isValid())
            return failed(QStringLiteral("cannot make a folder in ") + FDir.path());
        // Sets the home for the rest of the process, so the folder opened later, by wholeCheckIn
        // after databaseStep, replaces the earlier one's value.
        qputenv("TESSARYN_HOME", FDir.path().toLocal8Bit());
        QString error;
        if (!LanguageFiles::InstallDefaultLanguageFiles(&error))
            return failed(error);
        DbSettings settings;
        settings.connType = 0;
        settings.dbPath = FDir.filePath(QStringLiteral("lock.db"));
        // Only a newly created database is accepted, and the fresh temporary folder never holds
        // one already.
        if (CreateLockDatabase(settings).status != DbCreateResult::Created)
            return failed(QStringLiteral("cannot create the database"));
        // The connection lives as long as the folder; db() dereferences it, so call db() only
        // after open() has succeeded.
        FConnection = std::make_unique<ScopedDbConnection>(settings, name);
        if (!FConnection->isOpen())
            return failed(FConnection->error());
        // Indexes are built before the rows go in, so the fill and every timed step use them.
        CreateLookupIndexes(db());
        if (!fill(db(), args))
            return failed(QStringLiteral("cannot fill the database"));
        return true;
    }

    bool initEncoder()
    {
        const QString library = QStringLiteral(HOTEL_BIN_DIR "/") + EncoderLibrary::libraryFileName();
        // The library is loaded once per process, but EncodeInit runs again for each folder with
        // that folder's ini file.
        if (!Encoder().isLoaded() && !Encoder().load(library))
            return failed(QStringLiteral("cannot load ") + library);
        const int result = Encoder().EncodeInit(FDir.filePath(QStringLiteral("Tessaryn.ini")));
        // 1 is the only result taken as success. Otherwise failed() prints the code and yields
        // false.
        return result == 1 || failed(QStringLiteral("encoder set-up failed: %1").arg(result));
    }

    // A new blank card from the simulated encoder; its number, empty on failure.
    QString createCard() const { return cardsim({QStringLiteral("create"), QStringLiteral("m1")}).trimmed(); }
    bool place(const QString &number) const
    {
        // An empty number, which createCard returns on failure, short-circuits without starting
        // cardsim.
        return !number.isEmpty() && cardsimOk({QStringLiteral("place"), number});
    }

    QSqlDatabase db() const { return FConnection->database(); }

private:
    static bool failed(const QString &text)
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return false;
    }
    // Runs the cardsim tool with its home set to this folder and waits at most a minute. A crash
    // reports exit code -1.
    QString cardsim(const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARYN_HOME"), FDir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(HOTEL_BIN_DIR "/cardsim"), args);
        process.waitForFinished(60000);
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    bool cardsimOk(const QStringList &args) const
    {
        int exitCode = -1;
        cardsim(args, &exitCode);
        return exitCode == 0;
    }

    QTemporaryDir FDir;
    std::unique_ptr<ScopedDbConnection> FConnection;
};

struct DatabaseStep {
    // plan, record and together are medians over the runs; slowest is the largest single
    // `together`.
    double plan = 0, record = 0, together = 0, slowest = 0;
};

// The database step alone, as the check-in runs it, with made-up card numbers.
std::optional<DatabaseStep> databaseStep(const QString &base, const Bench::Args &args)
{
    BenchFolder folder(base);
    if (!folder.open(args, QStringLiteral("bench-db")))
        return std::nullopt;
    TNoNetworkCommands network;
    // The encoder library is never initialised here, because RecordCheckIn takes the card number
    // directly and no card is read or written.
    CheckInService service(folder.db(), LibraryCardEncoder(), network, TCardPrompts{});
    QList<double> plans, records, totals;
    for (int i = 0; i < args.runs; ++i) {
        TCheckInPlan plan;
        QElapsedTimer timer;
        timer.start();
        // Plan and RecordCheckIn are timed separately: timer.start() restarts the clock between
        // them.
        if (!service.Plan(request(i, args.rooms), plan).ok()) {
            std::fprintf(stderr, "check-in %d refused\n", i);
            return std::nullopt;
        }
        const double planned = timer.nsecsElapsed() / 1e6;
        timer.start();
        try {
            service.RecordCheckIn(plan, cardNumber(i), QDateTime::currentDateTime());
        } catch (const DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return std::nullopt;
        }
        const double recorded = timer.nsecsElapsed() / 1e6;
        plans << planned;
        records << recorded;
        totals << planned + recorded;
    }
    // parseArgs guarantees runs is at least 1, so totals is never empty when max_element reads it.
    return DatabaseStep{Bench::median(plans), Bench::median(records), Bench::median(totals),
                        *std::max_element(totals.begin(), totals.end())};
}

struct WholeCheckIn {
    double whole = 0, encoder = 0, program = 0, slowestProgram = 0;
    double callsPerCheckIn[TimedEncoder::KindCount] = {};
    double erasesOfBlankCards = 0;
};

// The whole CheckIn, each on a new blank card laid on the reader beforehand (untimed).
std::optional<WholeCheckIn> wholeCheckIn(const QString &base, const Bench::Args &args)
{
    BenchFolder folder(base);
    if (!folder.open(args, QStringLiteral("bench-whole")) || !folder.initEncoder())
        return std::nullopt;
    TNoNetworkCommands network;
    TimedEncoder encoder;
    CheckInService service(folder.db(), encoder, network, TCardPrompts{});
    QList<double> wholes, encoders, programs;
    for (int i = 0; i < args.runs; ++i) {
        // Making the blank card and laying it on the reader both happen before the timer starts,
        // so cardsim's process time is left out.
        if (!folder.place(folder.createCard())) {
            std::fprintf(stderr, "cardsim could not lay a new card on the reader\n");
            return std::nullopt;
        }
        const qint64 encoderBefore = encoder.totalNs();
        QElapsedTimer timer;
        timer.start();
        const TCheckInResult result = service.CheckIn(request(i, args.rooms));
        const double whole = timer.nsecsElapsed() / 1e6;
        if (!result.ok()) {
            std::fprintf(stderr, "check-in %d failed: status %d code %d %s\n", i, int(result.status), result.code,
                         qPrintable(result.error));
            return std::nullopt;
        }
        // Own time is the whole minus the encoder: a 12.4 ms check-in with 9.1 ms in encoder calls
        // leaves 3.3 ms.
        const double inEncoder = (encoder.totalNs() - encoderBefore) / 1e6;
        wholes << whole;
        encoders << inEncoder;
        programs << whole - inEncoder;
    }
    WholeCheckIn out;
    out.whole = Bench::median(wholes);
    out.encoder = Bench::median(encoders);
    out.program = Bench::median(programs);
    out.slowestProgram = *std::max_element(programs.begin(), programs.end());
    for (int k = 0; k < TimedEncoder::KindCount; ++k)
        out.callsPerCheckIn[k] = double(encoder.calls[k]) / args.runs;
    // Every card was blank when the check-in began.
    out.erasesOfBlankCards = out.callsPerCheckIn[TimedEncoder::Erase];
    return out;
}

struct Mode {
    const char *name;
    QString base;
    std::optional<DatabaseStep> database;
    std::optional<WholeCheckIn> whole;
};

void print(const Mode &mode, const Bench::Args &args)
{
    std::printf("\n%s: program folder in %s\n", mode.name, qPrintable(mode.base));
    if (mode.database) {
        std::printf("  database step (%d two-room check-ins, %d rooms, %d older rows)\n", args.runs, args.rooms,
                    args.cards);
        std::printf("    checks before the card   median %7.3f ms\n", mode.database->plan);
        std::printf("    recording transaction    median %7.3f ms\n", mode.database->record);
        std::printf("    together                 median %7.3f ms   slowest %7.3f ms\n", mode.database->together,
                    mode.database->slowest);
    }
    if (mode.whole) {
        const WholeCheckIn &w = *mode.whole;
        std::printf("  whole CheckIn on the simulated encoder, blank card on the reader\n");
        std::printf("    whole                    median %7.3f ms\n", w.whole);
        std::printf("    encoder calls            median %7.3f ms\n", w.encoder);
        std::printf("    program's own time       median %7.3f ms   slowest %7.3f ms\n", w.program, w.slowestProgram);
        std::printf("    encoder calls per check-in: %.2f reads, %.2f erases, %.2f writes, %.2f lift/display blocks\n",
                    w.callsPerCheckIn[TimedEncoder::Read], w.callsPerCheckIn[TimedEncoder::Erase],
                    w.callsPerCheckIn[TimedEncoder::Write], w.callsPerCheckIn[TimedEncoder::Block]);
    }
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The defaults fill Args in field order: rooms 1000, locks 0, cards 20000, runs 400. Locks is
    // not offered as an option, so it stays 0.
    const Bench::Args args =
        Bench::parseArgs({1000, 0, 20000, 400}, Bench::Rooms | Bench::Cards | Bench::Runs,
                         QStringLiteral("Times a guest check-in: the database step, and the whole CheckIn on the "
                                        "simulated encoder, on a RAM disk and on disk ($TMPDIR, else /tmp)."));
    // Set once, before any folder is opened, so every check-in records under the same user and
    // group.
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;

    // The RAM disk comes first, so modes[0] and modes[1] below are RAM disk and disk respectively.
    Mode modes[] = {{"RAM disk", QStringLiteral("/dev/shm"), {}, {}}, {"disk", QDir::tempPath(), {}, {}}};
    for (Mode &mode : modes) {
        // A skipped mode keeps empty results, so the comparison and the goals below print only for
        // the modes that ran.
        if (!QFileInfo(mode.base).isDir()) {
            std::printf("\n%s: %s is missing, skipped\n", mode.name, qPrintable(mode.base));
            continue;
        }
        mode.database = databaseStep(mode.base, args);
        mode.whole = wholeCheckIn(mode.base, args);
        // A failure in either step ends the whole program with status 1, even when it happens in
        // the first mode.
        if (!mode.database || !mode.whole)
            return 1;
        print(mode, args);
    }

    const Mode &ram = modes[0];
    const Mode &disk = modes[1];
    // For example, own time of 4.2 ms on disk and 1.7 ms on the RAM disk prints 2.500 ms.
    if (ram.whole && disk.whole)
        std::printf("\ndatabase sync to disk adds %.3f ms per check-in (program's own time, disk - RAM disk)\n",
                    disk.whole->program - ram.whole->program);
    std::printf("\n");
    if (ram.whole) {
        Bench::printGoal(QStringLiteral("whole check-in, program's own time on a RAM disk"), QStringLiteral("< 5 ms"),
                         QStringLiteral("%1 ms").arg(ram.whole->program, 0, 'f', 2), ram.whole->program < 5.0);
        // The figure is the average number of erases per check-in. Since every card was blank, the
        // goal is met only when no check-in erased at all.
        Bench::printGoal(QStringLiteral("erases of a blank card before writing"), QStringLiteral("= 0"),
                         QString::number(ram.whole->erasesOfBlankCards, 'f', 2), ram.whole->erasesOfBlankCards == 0);
    }
    return 0;
}
