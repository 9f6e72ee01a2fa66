// The simulated handheld devices on their own, against reports written out
// byte by byte as the devices' protocol lays them down (none made by the
// program's code): what each device takes, what it refuses as badly framed,
// where its replies put their data; and the handheldsim tool, which reads
// back through the device's memory reads what such reports wrote.

#include "HidPlugMonitor.h"
#include "SimulatedHandheld.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <initializer_list>
#include <utility>

namespace {

// A report from hexadecimal pieces, each put at its byte; the rest is zero.
THandheldReport reportOf(std::initializer_list<std::pair<int, const char *>> pieces)
{
    THandheldReport report{};
    for (const auto &[at, hex] : pieces) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        std::copy(bytes.begin(), bytes.end(), report.begin() + at);
    }
    return report;
}

QByteArray bytesOf(const THandheldReport &report, int first, int count)
{
    return QByteArray(reinterpret_cast<const char *>(report.data() + first), count);
}

// Sends one report; the device's reply (which must come).
THandheldReport sendReport(SimulatedHandheld &device, const THandheldReport &report)
{
    [&] { QVERIFY(device.write(report)); }();
    const std::optional<THandheldReport> reply = device.readInputReport();
    [&] { QVERIFY(reply.has_value()); }();
    return reply.value_or(THandheldReport{});
}

// clang-format off
// The first lock programmer's reports.
const THandheldReport kClock = reportOf({{0, "00021000072403051514070965"}});  // 2024-03-15 14:07:09, a Friday
const THandheldReport kParameters = reportOf({{0, "0002400020" "12345678aa03"}, {40, "c1"}});
const THandheldReport kEraseRecords = reportOf({{0, "00023200016100"}});
const THandheldReport kLockCount = reportOf({{0, "00023100010000"}});
const THandheldReport kReadGuestRooms = reportOf({{0, "0002300020001000"}});
// Guest rooms 101 and 102 (building 1 and 2, floor 2, district 3, parameter
// 0xE6, motor interval 0x45) at 0x1000, and the table's control block.
const THandheldReport kWriteGuestRooms =
    reportOf({{0, "0002200020001000" "0100650203e60045" "0200660203e60045"}, {40, "2e"}});
const THandheldReport kGuestControlOff = reportOf({{0, "0002200020001fa0" "ffffffffffffffffffffffffffffffff"
                                                      "ffffffffffffffffffffffffffffffff"}, {40, "e0"}});
const THandheldReport kGuestControlOn = reportOf({{0, "0002200020001fa0"}});

// The meal terminal's reports.
const THandheldReport kMealClock = reportOf({{0, "00a8100007" "24060315080001" "4b"}});  // 2024-06-15 08:00:01
const THandheldReport kMealClockRead = reportOf({{0, "00a8110007"}});
const THandheldReport kMealCount = reportOf({{0, "00a8210002"}});
const THandheldReport kMealSwipe1 = reportOf({{0, "00a8200012" "0001" "ffffffffffffffffffffffffffffffff" "f1"}});
const THandheldReport kMealPassword = reportOf({{0, "00a830000a" "1234567812345678ffff" "26"}});
const THandheldReport kMealSectors = reportOf({{0, "00a8310002" "0102" "03"}});
const THandheldReport kMealTerminal = reportOf({{0, "00a83200010707"}});
const THandheldReport kMealTerminalRead = reportOf({{0, "00a8330001"}});
const THandheldReport kMealErase = reportOf({{0, "00a8220001"}});
// clang-format on

THandheldReport changed(THandheldReport report, int at, quint8 value)
{
    report[at] = value;
    return report;
}

}

Q_DECLARE_METATYPE(THandheldReport)

class TestHandheld : public QObject {
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void programmerCarriesOutItsCommands();
    void mealTerminalRepliesWhereTheProtocolSays();
    void toolReadsTheRoomTableBack();
    void toolLoadsRecordsAsLocksWriteThem();
    void plugMonitorOnlyWhereUdevRuns();
};

void TestHandheld::framing_data()
{
    QTest::addColumn<bool>("mealTerminal");
    QTest::addColumn<THandheldReport>("report");
    QTest::addColumn<bool>("accepted");

    const auto programmer = [](const char *name, const THandheldReport &report, bool accepted) {
        QTest::newRow(name) << false << report << accepted;
    };
    const auto meal = [](const char *name, const THandheldReport &report, bool accepted) {
        QTest::newRow(name) << true << report << accepted;
    };
    // clang-format off
    programmer("clock", kClock, true);
    programmer("clock, wrong sum", changed(kClock, 12, 0x66), false);
    programmer("clock, report id not 0", changed(kClock, 0, 0x01), false);
    programmer("clock, meal terminal's type", changed(kClock, 1, 0xA8), false);
    programmer("clock, status byte set", changed(kClock, 3, 0x01), false);
    programmer("clock, length 8", changed(kClock, 4, 0x08), false);
    programmer("clock, a byte past the check", changed(kClock, 13, 0x01), false);
    programmer("clock, the last byte", changed(kClock, 64, 0x01), false);
    programmer("unknown command", changed(kClock, 2, 0x55), false);
    programmer("parameters, sum at byte 40", kParameters, true);
    programmer("parameters, sum right after the payload",
               reportOf({{0, "0002400020" "12345678aa03"}, {37, "c1"}}), false);
    programmer("parameters, byte 38 set", changed(kParameters, 38, 0x01), false);
    programmer("erase records, byte 6 zero", kEraseRecords, true);
    programmer("erase records, the sum as check", changed(kEraseRecords, 6, 0x61), false);
    programmer("lock count", kLockCount, true);
    programmer("memory read, no check byte", kReadGuestRooms, true);
    programmer("memory read, a byte past the address", changed(kReadGuestRooms, 8, 0x01), false);
    programmer("memory write", kWriteGuestRooms, true);
    programmer("memory write, wrong sum", changed(kWriteGuestRooms, 40, 0x2F), false);
    programmer("memory write, sum of address and data", changed(kWriteGuestRooms, 40, 0x3E), false);
    programmer("card information", reportOf({{0, "0002200020" "0102030405"}, {37, "0f" "aabbccdd"}}), true);
    programmer("card information, box byte 32 as sent",
               reportOf({{0, "0002200020" "0102030405"}, {37, "00" "aabbccdd"}}), false);
    meal("clock", kMealClock, true);
    meal("clock, lock programmer's type", changed(kMealClock, 1, 0x02), false);
    meal("clock read", kMealClockRead, true);
    meal("clock read, payload not zero", changed(kMealClockRead, 5, 0x24), false);
    meal("swipe count", kMealCount, true);
    meal("swipe read", kMealSwipe1, true);
    meal("swipe read, wrong sum", changed(kMealSwipe1, 23, 0xF0), false);
    meal("card password", kMealPassword, true);
    meal("card password, length 8", changed(kMealPassword, 4, 0x08), false);
    meal("sectors", kMealSectors, true);
    meal("terminal number", kMealTerminal, true);
    meal("terminal number read", kMealTerminalRead, true);
    meal("erase swipes", kMealErase, true);
    meal("erase swipes, check byte set", changed(kMealErase, 6, 0x01), false);
    // clang-format on
}

// A well framed report is carried out (every one here succeeds); a badly
// framed one is answered with status 1 and changes nothing. The reply names
// the device and the command.
void TestHandheld::framing()
{
    QFETCH(bool, mealTerminal);
    QFETCH(THandheldReport, report);
    QFETCH(bool, accepted);
    SimulatedProgrammer programmer;
    SimulatedMealDevice meal;
    meal.swipes = {{QDateTime(QDate(2024, 5, 2), QTime(7, 45, 12)), 3, 1203, 0x1A2B3C4D},
                   {QDateTime(QDate(2024, 5, 2), QTime(8, 1, 59)), 4, 0x0102, 0xDEADBEEF}};
    SimulatedHandheld &device = mealTerminal ? static_cast<SimulatedHandheld &>(meal) : programmer;

    const THandheldReport reply = sendReport(device, report);
    QCOMPARE(device.framingErrors, accepted ? 0 : 1);
    QCOMPARE(device.received.size(), accepted ? 1 : 0);
    QCOMPARE(int(reply[0]), 0);
    QCOMPARE(int(reply[1]), mealTerminal ? 0xA8 : 0x02);
    QCOMPARE(int(reply[2]), int(report[2]));
    QCOMPARE(int(reply[3]), accepted ? 0x00 : 0x01);
    if (!accepted) {
        QCOMPARE(programmer.clock, SimulatedProgrammer().clock);
        QCOMPARE(programmer.blockWrites.size(), 0);
        QCOMPARE(programmer.cardInfoWrites, 0);
        QCOMPARE(meal.clock, SimulatedMealDevice().clock);
    }
}

void TestHandheld::programmerCarriesOutItsCommands()
{
    SimulatedProgrammer device;
    sendReport(device, kClock);
    QCOMPARE(device.clock, QDateTime(QDate(2024, 3, 15), QTime(14, 7, 9)));
    QCOMPARE(device.weekday, 5);

    sendReport(device, kParameters);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(device.parameters.data()), 6),
             QByteArray::fromHex("12345678aa03"));

    // The room table: blocks of four 8-byte rooms, read back at bytes 8-39.
    QCOMPARE(int(sendReport(device, kWriteGuestRooms)[3]), 0x00);
    QCOMPARE(device.blockWrites.size(), 1);
    QCOMPARE(device.blockWrites[0].first, 0x1000);
    const THandheldReport read = sendReport(device, kReadGuestRooms);
    QCOMPARE(int(read[3]), 0x00);
    QCOMPARE(bytesOf(read, 8, 32), bytesOf(kWriteGuestRooms, 8, 32));
    QCOMPARE(bytesOf(read, 40, kHandheldReportSize - 40), QByteArray(kHandheldReportSize - 40, 0));
    // A write may not reach the record banks from 0x10000.
    // clang-format off
    QCOMPARE(int(sendReport(device, reportOf({{0, "000220002000fff0" "01"}, {40, "01"}}))[3]), 0x01);

    // The card information keeps all 48 box bytes as sent.
    const THandheldReport box = reportOf({{0, "0002200020" "0102030405"}, {37, "0f" "aabbccdd"}});
    // clang-format on
    QCOMPARE(int(sendReport(device, box)[3]), 0x00);
    QCOMPARE(device.cardInfoWrites, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(device.cardInfo.data()), 48), bytesOf(box, 5, 48));
    QCOMPARE(device.blockWrites.size(), 1);

    // The lock count in byte 5; erasing sets it to zero.
    QVERIFY(device.addBank(1, 101, 1, {}));
    QVERIFY(device.addBank(1, 102, 1, {}));
    QCOMPARE(int(sendReport(device, kLockCount)[5]), 2);
    QCOMPARE(int(sendReport(device, kEraseRecords)[3]), 0x00);
    QCOMPARE(int(sendReport(device, kLockCount)[5]), 0);
    // Anything but "a" erases nothing.
    QVERIFY(device.addBank(1, 101, 1, {}));
    QCOMPARE(int(sendReport(device, changed(kEraseRecords, 5, 0x62))[3]), 0x01);
    QCOMPARE(device.bankCount, 1);
}

void TestHandheld::mealTerminalRepliesWhereTheProtocolSays()
{
    SimulatedMealDevice device;
    device.swipes = {{QDateTime(QDate(2024, 5, 2), QTime(7, 45, 12)), 3, 1203, 0x1A2B3C4D},
                     {QDateTime(QDate(2024, 5, 2), QTime(8, 1, 59)), 4, 0x0102, 0xDEADBEEF}};

    QCOMPARE(int(sendReport(device, kMealClock)[3]), 0x00);
    QCOMPARE(device.clock, QDateTime(QDate(2024, 6, 15), QTime(8, 0, 1)));
    QCOMPARE(device.weekOfMonth, 3);
    // The clock read: YY MM at 5-6, DD hh mm ss at 8-11.
    // clang-format off
    QCOMPARE(bytesOf(sendReport(device, kMealClockRead), 3, 9), QByteArray::fromHex("00" "0024" "06" "00" "15080001"));

    QCOMPARE(bytesOf(sendReport(device, kMealCount), 3, 4), QByteArray::fromHex("00" "00" "0002"));
    // The second swipe: date and time from byte 7, terminal, room high byte
    // first, card number.
    QCOMPARE(bytesOf(sendReport(device, kMealSwipe1), 3, 17),
             QByteArray::fromHex("00" "00" "0000" "240502080159" "04" "0102" "deadbeef"));
    // clang-format on
    QCOMPARE(int(sendReport(device, changed(changed(kMealSwipe1, 6, 0x02), 23, 0xF2))[3]), 0x01);

    sendReport(device, kMealPassword);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(device.cardPassword.data()), 10),
             QByteArray::fromHex("1234567812345678ffff"));
    sendReport(device, kMealSectors);
    QCOMPARE(device.hotelSector, 1);
    QCOMPARE(device.cardSector, 2);
    sendReport(device, kMealTerminal);
    QCOMPARE(int(sendReport(device, kMealTerminalRead)[5]), 7);
    sendReport(device, kMealErase);
    QCOMPARE(int(sendReport(device, kMealCount)[6]), 0);
}

namespace {
// Runs handheldsim; its standard output, empty when it failed.
QString handheldsim(const QStringList &args, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral(HOTEL_BIN_DIR "/handheldsim"), args);
    if (!tool.waitForStarted())
        return QString();
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}
}

void TestHandheld::toolReadsTheRoomTableBack()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("TESSARYN_HOME", home.path().toLocal8Bit());
    QVERIFY(handheldsim({QStringLiteral("rooms")}).isEmpty());
    QVERIFY(handheldsim({QStringLiteral("attach")}).contains(QStringLiteral("attached")));
    const QString image = home.filePath(QStringLiteral("Handheld/programmer.img"));
    QVERIFY(QFileInfo::exists(image));
    {
        SimulatedProgrammer device(image);
        QCOMPARE(int(sendReport(device, kGuestControlOff)[3]), 0x00);
        QCOMPARE(int(sendReport(device, kWriteGuestRooms)[3]), 0x00);
    }
    const QString header = QStringLiteral("room  door  building  floor  district  parameter  motor\n");
    const QString rows = QStringLiteral(" 101     0         1      2         3  0xe6  0x45\n"
                                        " 102     0         2      2         3  0xe6  0x45\n");
    QCOMPARE(handheldsim({QStringLiteral("rooms")}),
             QStringLiteral("Guest rooms: 2 (table switched off)\n") + header + rows);
    {
        SimulatedProgrammer device(image);
        sendReport(device, kGuestControlOn);
    }
    QCOMPARE(handheldsim({QStringLiteral("rooms"), QStringLiteral("guest")}),
             QStringLiteral("Guest rooms: 2\n") + header + rows);
    QCOMPARE(handheldsim({QStringLiteral("rooms"), QStringLiteral("common")}),
             QStringLiteral("Common doors: 0\n") + header);
    QVERIFY(handheldsim({QStringLiteral("detach")}).contains(QStringLiteral("detached")));
    QVERIFY(!QFileInfo::exists(image));
    qunsetenv("TESSARYN_HOME");
}

// A bank as the locks leave it: building, room (high byte first) and floor
// at bytes 16-19; from byte 256 nine-byte records: the card number least
// significant byte first, year, kind and month, day, hour, minute in BCD.
void TestHandheld::toolLoadsRecordsAsLocksWriteThem()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("TESSARYN_HOME", home.path().toLocal8Bit());
    QVERIFY(!handheldsim({QStringLiteral("attach")}).isEmpty());
    const QString loaded =
        handheldsim({QStringLiteral("load-records"), QStringLiteral("-"), QStringLiteral("--building"),
                     QStringLiteral("2"), QStringLiteral("--floor"), QStringLiteral("3")},
                    "# room,kind,time,card\n"
                    "305,4,2024-11-28 09:05,1A2B3C4D\n"
                    "305,2,2024-11-28 23:59,00000000\n");
    QVERIFY2(loaded.contains(QStringLiteral("Records of 1 locks loaded")), qPrintable(loaded));

    SimulatedProgrammer device(home.filePath(QStringLiteral("Handheld/programmer.img")));
    QCOMPARE(int(sendReport(device, kLockCount)[5]), 1);
    QCOMPARE(bytesOf(sendReport(device, reportOf({{0, "0002300020010000"}})), 8 + 16, 4),
             QByteArray::fromHex("02013103"));
    // clang-format off
    QCOMPARE(bytesOf(sendReport(device, reportOf({{0, "0002300020010100"}})), 8, 20),
             QByteArray::fromHex("4d3c2b1a" "24" "4b" "28" "09" "05"
                                 "00000000" "24" "2b" "28" "23" "59" "ff" "ff"));
    // clang-format on
    qunsetenv("TESSARYN_HOME");
}

// Without udev running nothing would announce a device: there is no
// monitor, and the program looks for its devices. With it (on Linux) the
// monitor listens.
void TestHandheld::plugMonitorOnlyWhereUdevRuns()
{
    QTemporaryDir dir;
    QVERIFY(!HidPlugMonitor::open([] {}, dir.filePath(QStringLiteral("control"))));
#ifdef Q_OS_LINUX
    QFile control(dir.filePath(QStringLiteral("control")));
    QVERIFY(control.open(QIODevice::WriteOnly));
    control.close();
    QVERIFY(HidPlugMonitor::open([] {}, control.fileName()));
#endif
}

QTEST_GUILESS_MAIN(TestHandheld)
#include "tst_handheld.moc"
