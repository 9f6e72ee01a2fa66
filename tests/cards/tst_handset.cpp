// The handheld devices' reports and commands, against our simulated devices:
// every report they are sent is checked for its framing and check byte, and
// faults (lost writes, refusing statuses, no reply) are injected.

#include "cards/Handset.h"

#include "SimulatedHandheld.h"

#include <QtTest>

// Exercises the handheld programmer driver (TTavik) and the meal terminal driver (TQv52) against
// simulated devices. The devices record every report they receive, count framing errors, and can
// lose writes, answer with queued statuses or stay silent. Each test builds a fresh device, wraps
// it in a driver, drives one command path, then checks both the driver's result and message code
// and what the device recorded. Local helpers build status-only replies and room lists. The
// metatype declaration lets an optional report pass through a QTest data column, and zeroing
// WriteSettleMs keeps the retried and multi-block writes fast.
Q_DECLARE_METATYPE(std::optional<THandheldReport>)

namespace {

// Builds an all-zero report with only index 3 set. In the rows below, that byte is the only one
// that differs, so it is the status StateOf and DataValid read.
THandheldReport replyWithStatus(quint8 status)
{
    THandheldReport reply{};
    reply[3] = status;
    return reply;
}

// Builds count entries with the same field values. Without commDoor, the third field is 0 and room
// numbers run 101, 102, … so rooms(5) ends at 105. With commDoor, the third field counts from 1
// and the room number is 0.
TRoomList rooms(int count, int commDoor = 0)
{
    TRoomList list;
    for (int i = 0; i < count; ++i)
        list.append({1, 2, commDoor ? i + 1 : 0, 0x45, commDoor ? 0 : 101 + i, 0xE6, 3});
    return list;
}

}

// Each private slot is one QTest case; a slot ending in _data supplies the rows for the slot of
// the same name, and init/cleanup are not used here.
class TestHandset : public QObject {
    Q_OBJECT
private slots:
    void statusMapsToState_data();
    void statusMapsToState();
    void bcd_data();
    void bcd();
    void handsetTimeReport();
    void mealTerminalWeekOfMonth();
    void parametersAndPassword();
    void commandsRetryLostWrites_data();
    void commandsRetryLostWrites();
    void roomTableWrittenAndReadBack();
    void commonDoorTableOffMarksOnlyTheControlBlock();
    void roomTableTooLongIsRefusedUnwritten_data();
    void roomTableTooLongIsRefusedUnwritten();
    void roomTableStopsAtARefusedBlock_data();
    void roomTableStopsAtARefusedBlock();
    void recordsCollectedAndGarbledOnesSkipped();
    void recordsWithoutLocksLeaveStateAlone();
    void recordCountAboveTenReadsTenBanks();
    void mealTerminalOverTheReports();
    void mealTerminalRecordReadStopsAtFailure();
    void absentDeviceFailsEverything();
    void cardInfoReport_data();
    void cardInfoReport();
    void cardInfoAndRoomTableShareTheirCommand();
    void productNameWhilePresent();
    void mealTerminalKeptInItsStateFile();
};

// Statuses 0 and 2 both mean done with valid data, while 1, 3, 0xF1 and 0xF2 map to states 1 to 4.
// Any other status, or no reply at all, gives -1.
void TestHandset::statusMapsToState_data()
{
    QTest::addColumn<std::optional<THandheldReport>>("reply");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0 done") << std::optional(replyWithStatus(0)) << 0 << true;
    QTest::newRow("2 done") << std::optional(replyWithStatus(2)) << 0 << true;
    QTest::newRow("1") << std::optional(replyWithStatus(1)) << 1 << false;
    QTest::newRow("3") << std::optional(replyWithStatus(3)) << 2 << false;
    QTest::newRow("F1") << std::optional(replyWithStatus(0xF1)) << 3 << false;
    QTest::newRow("F2") << std::optional(replyWithStatus(0xF2)) << 4 << false;
    QTest::newRow("other") << std::optional(replyWithStatus(0x7E)) << -1 << false;
    QTest::newRow("no reply") << std::optional<THandheldReport>() << -1 << false;
}

void TestHandset::statusMapsToState()
{
    QFETCH(std::optional<THandheldReport>, reply);
    QFETCH(int, state);
    QFETCH(bool, valid);
    QCOMPARE(HandsetReport::StateOf(reply), state);
    // DataValid needs a report, so the no-reply row checks StateOf alone.
    if (reply)
        QCOMPARE(HandsetReport::DataValid(*reply), valid);
}

// Each decimal digit becomes one nibble, so 59 becomes 0x59 and back again.
void TestHandset::bcd_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("byte");
    QTest::newRow("24") << 24 << 0x24;
    QTest::newRow("0") << 0 << 0x00;
    QTest::newRow("59") << 59 << 0x59;
    QTest::newRow("99") << 99 << 0x99;
}

void TestHandset::bcd()
{
    QFETCH(int, value);
    QFETCH(int, byte);
    QCOMPARE(int(HandsetReport::ToBcd(value)), byte);
    QCOMPARE(HandsetReport::FromBcd(quint8(byte)), std::optional<int>(value));
    // A nibble above 9, in the low place (0x3A) or the high place (0xA3), has no BCD value and
    // must give an empty optional rather than a number.
    QCOMPARE(HandsetReport::FromBcd(0x3A), std::optional<int>());
    QCOMPARE(HandsetReport::FromBcd(0xA3), std::optional<int>());
}

void TestHandset::handsetTimeReport()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    // Starting msg at -9 shows that a successful call overwrote it with 0 rather than leaving it
    // alone; later tests use the same pattern.
    int msg = -9;
    QVERIFY(tavik.SetHandsetTime(QDateTime(QDate(2024, 3, 15), QTime(14, 7, 9)), msg));
    QCOMPARE(msg, 0);
    QCOMPARE(device.framingErrors, 0);
    const THandheldReport &sent = device.received.last();
    const QByteArray expected = QByteArray::fromHex("000210000724030515140709");
    // The first twelve bytes must match exactly, and byte 12 is checked on its own against the
    // expected check byte.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.data()), 12), expected);
    QCOMPARE(int(sent[12]), 0x65);
    QCOMPARE(device.clock, QDateTime(QDate(2024, 3, 15), QTime(14, 7, 9)));
    // The device decoded the sent time back to the same clock, and 15 March 2024 is a Friday,
    // stored as weekday 5.
    QCOMPARE(device.weekday, 5);
}

void TestHandset::mealTerminalWeekOfMonth()
{
    SimulatedMealDevice device;
    TQv52 terminal(device);
    // SetDeviceDateTime returns 0 on success; the reading back through DeviceDateTime confirms the
    // device decoded the same moment.
    QCOMPARE(terminal.SetDeviceDateTime(QDateTime(QDate(2024, 6, 15), QTime(8, 0, 1))), 0);
    QCOMPARE(device.framingErrors, 0);
    QCOMPARE(int(device.received.last()[7]), 0x03);
    QCOMPARE(terminal.DeviceDateTime(), QDateTime(QDate(2024, 6, 15), QTime(8, 0, 1)));
}

void TestHandset::parametersAndPassword()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    int msg = -9;
    tavik.HotelNumber = QStringLiteral("1A2B3C4D");
    tavik.DataSaveMode = 1;
    tavik.Sector = 5;
    QVERIFY(tavik.SetSystemParameter(msg));
    // The eight hex digits of HotelNumber go out as four bytes, two digits each, so byte 0 is 0x1A
    // and byte 3 is 0x4D. DataSaveMode 1 shows as 0xAA in byte 4, and Sector lands in byte 5.
    QCOMPARE(device.parameters[0], quint8(0x1A));
    QCOMPARE(device.parameters[3], quint8(0x4D));
    QCOMPARE(device.parameters[4], quint8(0xAA));
    QCOMPARE(device.parameters[5], quint8(5));

    tavik.HandsetPassword = QStringLiteral("12aF");
    QVERIFY(tavik.SetSystemPassword(msg));
    // The password goes out one hex digit per byte, so '1' is 1 and 'F' is 15, with 0xAA at byte
    // 8.
    QCOMPARE(device.password[0], quint8(1));
    QCOMPARE(device.password[3], quint8(15));
    QCOMPARE(device.password[8], quint8(0xAA));
    tavik.EmpPassword = true;
    QVERIFY(tavik.SetSystemPassword(msg));
    // With EmpPassword set, the whole 32-byte password arrives as zeros whatever HandsetPassword
    // holds.
    QCOMPARE(device.password, (std::array<quint8, 32>{}));
    QCOMPARE(device.framingErrors, 0);

    // Texts that are no hexadecimal numbers send nothing.
    const qsizetype sent = device.received.size();
    tavik.HotelNumber = QStringLiteral("1A2B3C4G");
    QVERIFY(!tavik.SetSystemParameter(msg));
    tavik.EmpPassword = false;
    tavik.HandsetPassword = QStringLiteral("12x4");
    QVERIFY(!tavik.SetSystemPassword(msg));
    QCOMPARE(device.received.size(), sent);
}

void TestHandset::commandsRetryLostWrites_data()
{
    // The device drops the first lostWrites writes. Two lost writes still succeed on the third
    // attempt and three do not, so each command is tried three times.
    QTest::addColumn<int>("lostWrites");
    QTest::addColumn<bool>("done");
    QTest::newRow("third attempt succeeds") << 2 << true;
    QTest::newRow("all three lost") << 3 << false;
}

void TestHandset::commandsRetryLostWrites()
{
    QFETCH(int, lostWrites);
    QFETCH(bool, done);
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    device.failWrites = lostWrites;
    int msg = -9;
    QCOMPARE(tavik.SetHandsetTime(QDateTime::currentDateTime(), msg), done);
    // The first command used up the lost writes, so the count is set again for the memory write.
    device.failWrites = lostWrites;
    QCOMPARE(tavik.WriteMemory(0x20, 0x1000, QByteArray(32, 7), msg), done);
    QCOMPARE(device.framingErrors, 0);
}

void TestHandset::roomTableWrittenAndReadBack()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    int progress = 0;
    // OnChange fires once per table block, so five rooms give three calls.
    tavik.OnChange = [&] { ++progress; };
    int msg = -9;
    QVERIFY(tavik.SetRoomNumber(TEnableRoom::ebOn, TRoomType::GuestRoom, rooms(5), msg));
    QCOMPARE(msg, 0);
    QCOMPARE(device.framingErrors, 0);
    // 0xFF control block, three table blocks (the last all zero), zero control block.
    QCOMPARE(device.blockWrites.size(), 5);
    // The control block at 0x1FA0 is set to all 0xFF before any table block and cleared to zero
    // after the last.
    QCOMPARE(device.blockWrites[0], qMakePair(0x1FA0, QByteArray(32, char(0xFF))));
    QCOMPARE(device.blockWrites[1].first, 0x1000);
    QCOMPARE(device.blockWrites[2].first, 0x1020);
    // Entries take eight bytes each, four to a 32-byte block. The fifth room fills only the first
    // eight bytes of the block at 0x1020, and a whole zero block at 0x1040 follows.
    QCOMPARE(device.blockWrites[2].second.mid(8), QByteArray(24, 0));
    QCOMPARE(device.blockWrites[3], qMakePair(0x1040, QByteArray(32, 0)));
    QCOMPARE(device.blockWrites[4], qMakePair(0x1FA0, QByteArray(32, 0)));
    QCOMPARE(progress, 3);
    // The first room's eight bytes are compared exactly against the encoding of rooms(5)'s first
    // entry.
    QCOMPARE(device.blockWrites[1].second.left(8), QByteArray::fromHex("0100650203e60045"));

    TRoomList back;
    // Reading back yields exactly the five entries written, with the field values rooms() filled
    // in.
    QVERIFY(tavik.ReadRoomTable(TRoomType::GuestRoom, back, msg));
    QCOMPARE(back.size(), 5);
    QCOMPARE(back[4].Roomnumber, 105);
    QCOMPARE(back[4].Roomparameter, 0xE6);
    QCOMPARE(back[4].MotorInterval, 0x45);
    QCOMPARE(back[4].District, 3);
}

void TestHandset::commonDoorTableOffMarksOnlyTheControlBlock()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    int msg = -9;
    QVERIFY(tavik.SetRoomNumber(TEnableRoom::enOff, TRoomType::CommRoom, rooms(32, 1), msg));
    // Switching the common-door table off writes only the 0xFF control block at 0x0600 and no
    // table blocks.
    QCOMPARE(device.blockWrites.size(), 1);
    QCOMPARE(device.blockWrites[0], qMakePair(0x0600, QByteArray(32, char(0xFF))));
    QCOMPARE(int(device.received.last()[2]), 0x21);

    device.blockWrites.clear();
    QVERIFY(tavik.SetRoomNumber(TEnableRoom::ebOn, TRoomType::CommRoom, rooms(32, 1), msg));
    // Control, eight full blocks (no room for an empty one), control.
    QCOMPARE(device.blockWrites.size(), 10);
    // Thirty-two doors fill eight blocks ending at 0x05E0, directly below the control block at
    // 0x0600, so no zero block is written.
    QCOMPARE(device.blockWrites[8].first, 0x05E0);
    QCOMPARE(device.blockWrites.last().first, 0x0600);
    QCOMPARE(device.framingErrors, 0);
}

void TestHandset::roomTableTooLongIsRefusedUnwritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    // Each row is one entry past its table's limit: 500 guest rooms, 32 common doors.
    QTest::newRow("501 guest rooms") << int(TRoomType::GuestRoom) << 501;
    QTest::newRow("33 common doors") << int(TRoomType::CommRoom) << 33;
}

void TestHandset::roomTableTooLongIsRefusedUnwritten()
{
    QFETCH(int, type);
    QFETCH(int, count);
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    int msg = 0;
    QVERIFY(!tavik.SetRoomNumber(TEnableRoom::ebOn, TRoomType(type), rooms(count), msg));
    QCOMPARE(msg, TTavik::TableTooLong);
    // The length check runs before any report, so the device received nothing at all.
    QVERIFY(device.received.isEmpty());
}

void TestHandset::roomTableStopsAtARefusedBlock_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("state");
    QTest::newRow("refused three times") << false << 4;
    QTest::newRow("no status") << true << -1;
}

void TestHandset::roomTableStopsAtARefusedBlock()
{
    QFETCH(bool, silent);
    QFETCH(int, state);
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    // OnChange fires after the first block is accepted. From then on, the device either refuses
    // three times with 0xF2, which maps to state 4, or gives no status, which maps to -1.
    tavik.OnChange = [&] {
        device.silent = silent;
        if (!silent)
            device.nextStatuses = {0xF2, 0xF2, 0xF2};
    };
    int msg = 0;
    QVERIFY(!tavik.SetRoomNumber(TEnableRoom::ebOn, TRoomType::GuestRoom, rooms(20), msg));
    QCOMPARE(msg, state);
    // The zero control block that arms the table was never written.
    QCOMPARE(device.blockWrites.last().first, silent ? 0x1020 : 0x1000);
    QCOMPARE(device.framingErrors, 0);
}

void TestHandset::recordsCollectedAndGarbledOnesSkipped()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    const QDateTime at(QDate(2024, 2, 29), QTime(23, 59));
    // Bank 1 is room 305 on floor 3, in building 1, holding two swipes, each a card, a kind and a
    // time. The time is 29 February 2024, a valid leap day.
    QVERIFY(device.addBank(1, 305, 3, {{QStringLiteral("0A1B2C3D"), 4, at}, {QStringLiteral("12345678"), 2, at}}));
    QVERIFY(device.addBank(2, 1201, 12, {{QStringLiteral("DEADBEEF"), 10, at}}));
    // Garbled and foreign records in the first bank: each is skipped alone.
    device.pokeRecord(0, 2, {1, 2, 3, 4, 0x24, 0x13, 0x01, 0x10, 0x00});   // month 13
    device.pokeRecord(0, 3, {1, 2, 3, 4, 0x24, 0x41, 0x01, 0x10, 0x60});   // minute 60
    device.pokeRecord(0, 4, {1, 2, 3, 4, 0x24, 0x11, 0x01, 0x10, 0x00});   // kind 1
    device.pokeRecord(0, 5, {1, 2, 3, 4, 0x24, 0xB1, 0x01, 0x10, 0x00});   // kind 11
    device.pokeRecord(0, 6, {1, 2, 3, 4, 0x2A, 0x41, 0x01, 0x10, 0x00});   // year digit A
    device.pokeRecord(0, 7, {1, 2, 3, 4, 0x23, 0x42, 0x29, 0x10, 0x00});   // 29 Feb 2023
    // Slot 8 holds a well-formed record. Its card bytes come out reversed as "12345678", and it
    // becomes records[2], with kind 5 at 08:30 on 2 January 2024.
    device.pokeRecord(0, 8, {0x78, 0x56, 0x34, 0x12, 0x24, 0x51, 0x02, 0x08, 0x30});
    int blocks = 0;
    tavik.OnChange = [&] { ++blocks; };
    QList<TRoomRecord> records;
    int msg = -9;
    QVERIFY(tavik.GetRecordData(records, msg));
    // Every bank is read as 256 blocks, so the two banks give 512 OnChange calls.
    QCOMPARE(blocks, 2 * 256);
    // Only four records survive the skipping, and bank 2's room 1201 comes last.
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0].CardNumber, QStringLiteral("0A1B2C3D"));
    QCOMPARE(records[0].RoomNumber, 305);
    QCOMPARE(records[0].Building, 1);
    QCOMPARE(records[0].Floor, 3);
    QCOMPARE(records[0].OpenTime, at);
    QCOMPARE(records[0].OpenKind, 4);
    QCOMPARE(records[1].CardNumber, QStringLiteral("00000000"));
    QCOMPARE(records[2].CardNumber, QStringLiteral("12345678"));
    QCOMPARE(records[2].OpenKind, 5);
    QCOMPARE(records[2].OpenTime, QDateTime(QDate(2024, 1, 2), QTime(8, 30)));
    QCOMPARE(records[3].RoomNumber, 1201);
    QCOMPARE(device.framingErrors, 0);

    // A block that cannot be read fails the download with the device's state.
    device.nextStatuses = {0xF1};
    records.clear();
    QVERIFY(!tavik.GetRecordData(records, msg));
    QCOMPARE(msg, 0);   // the refused command was the room count: nothing read, state untouched
}

void TestHandset::recordsWithoutLocksLeaveStateAlone()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    QList<TRoomRecord> records;
    int msg = 77;
    // With no banks on the device, the download fails but msg keeps its 77.
    QVERIFY(!tavik.GetRecordData(records, msg));
    QCOMPARE(msg, 77);

    QVERIFY(device.addBank(1, 101, 1, {{QStringLiteral("0A1B2C3D"), 4, QDateTime(QDate(2024, 1, 1), QTime(1, 1))}}));
    // Every read of a block is then refused three times with 0xF1, so msg becomes 3, as in the
    // 0xF1 row of statusMapsToState. No partial records are returned.
    tavik.OnChange = [&] { device.nextStatuses = {0xF1, 0xF1, 0xF1}; };
    QVERIFY(!tavik.GetRecordData(records, msg));
    QCOMPARE(msg, 3);
    QVERIFY(records.isEmpty());
}

void TestHandset::recordCountAboveTenReadsTenBanks()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    for (int k = 0; k < 10; ++k)
        QVERIFY(device.addBank(1, 100 + k, 1,
                               {{QStringLiteral("0A1B2C3D"), 4, QDateTime(QDate(2024, 1, 1), QTime(1, k))}}));
    // The device reports twelve banks but holds ten, and only ten are read, giving ten records.
    device.setBankCount(12);
    QList<TRoomRecord> records;
    int msg = -9;
    QVERIFY(tavik.GetRecordData(records, msg));
    QCOMPARE(records.size(), 10);
    QCOMPARE(device.framingErrors, 0);

    int cleared = -9;
    // Clearing the count makes RoomCount read zero afterwards.
    QVERIFY(tavik.ClearRoomNumberCount(cleared));
    QCOMPARE(tavik.RoomCount(), 0);
}

void TestHandset::mealTerminalOverTheReports()
{
    SimulatedMealDevice device;
    TQv52 terminal(device);
    QVERIFY(terminal.HasHandset());
    device.swipes = {{QDateTime(QDate(2024, 5, 1), QTime(7, 5, 9)), 3, 1201, 0x0A1B2C3Du},
                     {QDateTime(QDate(2024, 5, 1), QTime(7, 6, 0)), 3, 305, 0x12345678u}};
    // RecordCount and ReadRecordToList see the queued swipes in order, with the card number given
    // as eight hex digits.
    QCOMPARE(terminal.RecordCount(), 2);
    QList<TQv52Record> list;
    QCOMPARE(terminal.ReadRecordToList(list), 0);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].DateTime, QDateTime(QDate(2024, 5, 1), QTime(7, 5, 9)));
    QCOMPARE(list[0].HandsetID, 3);
    QCOMPARE(list[0].RoomNumber, 1201);
    QCOMPARE(list[0].CardNumber, QStringLiteral("0A1B2C3D"));
    QCOMPARE(terminal.SetQv52ID(7), 0);
    QCOMPARE(terminal.Qv52ID(), 7);
    QCOMPARE(terminal.SetSector(12, 3), 0);
    QCOMPARE(device.hotelSector, 12);
    QCOMPARE(device.cardSector, 3);
    QCOMPARE(terminal.SetMifareCardPassword(QStringLiteral("1A2B3C4D")), 0);
    // Eight hex digits fill the 10-byte card password as the four bytes twice followed by two 0xFF
    // bytes. A four-digit password is refused with 3.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(device.cardPassword.data()), 10),
             QByteArray::fromHex("1A2B3C4D1A2B3C4DFFFF"));
    QCOMPARE(terminal.SetMifareCardPassword(QStringLiteral("1A2B")), 3);
    QCOMPARE(terminal.ClearRecord(), 0);
    QVERIFY(device.swipes.isEmpty());
    QCOMPARE(device.framingErrors, 0);
}

void TestHandset::mealTerminalRecordReadStopsAtFailure()
{
    SimulatedMealDevice device;
    TQv52 terminal(device);
    for (int i = 0; i < 3; ++i)
        device.swipes.append({QDateTime(QDate(2024, 5, 1), QTime(7, i)), 1, 100 + i, quint32(i)});
    device.silent = true;
    QList<TQv52Record> list;
    // When the device goes silent, the read returns -1 and leaves the list empty, not partly
    // filled; Qv52ID then reads 0.
    QCOMPARE(terminal.ReadRecordToList(list), -1);
    QVERIFY(list.isEmpty());
    QCOMPARE(terminal.Qv52ID(), 0);
}

void TestHandset::absentDeviceFailsEverything()
{
    SimulatedProgrammer device;
    device.present = false;
    TTavik tavik(device);
    QVERIFY(!tavik.HasHandset());
    int msg = 0;
    QVERIFY(!tavik.SetHandsetTime(QDateTime::currentDateTime(), msg));
    // An absent programmer fails every command with -1, and RoomCount reports -1 as well.
    QCOMPARE(msg, -1);
    QCOMPARE(tavik.RoomCount(), -1);
    SimulatedMealDevice meal;
    meal.present = false;
    TQv52 terminal(meal);
    QVERIFY(!terminal.HasHandset());
    QCOMPARE(terminal.ClearRecord(), -1);
    // Each model answers only to its own ids.
    SimulatedProgrammer other;
    QVERIFY(!other.attached(TQv52::VendorId, TQv52::ProductId));
}

void TestHandset::cardInfoReport_data()
{
    // statuses are answers queued for the device, and failWrites is how many writes it drops
    // first.
    QTest::addColumn<QList<quint8>>("statuses");   // the device's answers
    QTest::addColumn<int>("failWrites");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("state");
    QTest::newRow("taken") << QList<quint8>{} << 0 << true << 0;
    QTest::newRow("taken at the third write") << QList<quint8>{} << 2 << true << 0;
    QTest::newRow("busy") << QList<quint8>{SimulatedHandheld::StatusBusy} << 0 << false << 2;
    QTest::newRow("no write goes through") << QList<quint8>{} << 3 << false << -1;
}

void TestHandset::cardInfoReport()
{
    QFETCH(QList<quint8>, statuses);
    QFETCH(int, failWrites);
    QFETCH(bool, done);
    QFETCH(int, state);
    SimulatedProgrammer device;
    device.nextStatuses = statuses;
    device.failWrites = failWrites;
    TTavik tavik(device);
    TBoxDataType box{};
    // Distinct bytes 0xC0+i make any moved, dropped or duplicated byte visible in the comparisons
    // below.
    for (int i = 0; i < 48; ++i)
        box[size_t(i)] = quint8(0xC0 + i);
    int msg = -9;
    QCOMPARE(tavik.SetCardInfo(box, msg), done);
    QCOMPARE(msg, state);
    QCOMPARE(device.framingErrors, 0);
    // Three lost writes mean no report ever arrived, so there is nothing to inspect.
    if (failWrites >= 3) {
        QVERIFY(device.received.isEmpty());
        return;
    }
    // The whole box from byte 5, the sum of its first 32 bytes in place of
    // its byte 32, nothing after it.
    const THandheldReport &sent = device.received.last();
    QCOMPARE(int(sent[1]), 0x02);
    QCOMPARE(int(sent[2]), 0x20);
    QCOMPARE(int(sent[4]), 32);
    quint8 sum = 0;
    for (int i = 0; i < 32; ++i)
        sum = quint8(sum + box[size_t(i)]);
    for (int i = 0; i < 48; ++i)
        QCOMPARE(int(sent[size_t(5 + i)]), i == 32 ? int(sum) : int(box[size_t(i)]));
    // The box ends at index 53 (5 + 48), and every byte after it must be zero.
    for (size_t i = 53; i < sent.size(); ++i)
        QCOMPARE(int(sent[i]), 0);
    // A busy answer leaves cardInfoWrites at 0, so the device keeps the box only when it accepts
    // it. Byte 40, past the check-byte position, arrives intact.
    QCOMPARE(device.cardInfoWrites, done ? 1 : 0);
    if (done)
        QCOMPARE(int(device.cardInfo[40]), int(box[40]));
}

// The device tells a card box from a guest-room block by where its check
// byte lies: neither is taken for the other.
void TestHandset::cardInfoAndRoomTableShareTheirCommand()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    int msg = -9;
    TBoxDataType box{};
    box[47] = 1;
    // A card box sent first must not be taken for a room block by the later table write and read.
    QVERIFY(tavik.SetCardInfo(box, msg));
    QVERIFY(tavik.SetRoomNumber(TEnableRoom::ebOn, TRoomType::GuestRoom, rooms(5), msg));
    QCOMPARE(device.framingErrors, 0);
    QCOMPARE(device.cardInfoWrites, 1);
    QCOMPARE(device.blockWrites.size(), 5);   // control, 3 blocks, control
    TRoomList back;
    QVERIFY(tavik.ReadRoomTable(TRoomType::GuestRoom, back, msg));
    QCOMPARE(back.size(), 5);
}

void TestHandset::productNameWhilePresent()
{
    SimulatedProgrammer device;
    TTavik tavik(device);
    // ProductName returns the device's product text; it falls back to the fixed text below when
    // that is empty, and returns an empty string once the device is absent.
    QCOMPARE(tavik.ProductName(), device.product);
    device.product.clear();
    QCOMPARE(tavik.ProductName(), QStringLiteral("1981:114a"));
    device.present = false;
    QCOMPARE(tavik.ProductName(), QString());
}

// The meal terminal kept in a file: another process's swipes are taken up,
// the program's erase reaches the file, and the terminal is there only
// while the file is.
void TestHandset::mealTerminalKeptInItsStateFile()
{
    // The temporary directory and its state file are removed when the test ends.
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("mealterminal.json"));
    SimulatedMealDevice program(state);
    TQv52 terminal(program);
    // No state file exists yet, so the program's terminal reports no handset.
    QVERIFY(!terminal.HasHandset());

    SimulatedMealDevice tool(state);
    tool.swipes = {{QDateTime(QDate(2024, 5, 1), QTime(7, 5, 9)), 3, 1201, 0x0A1B2C3Du}};
    QVERIFY(tool.save());
    // Another instance saved the file, and the program's terminal now sees it, so the device reads
    // the file on each query.
    QVERIFY(terminal.HasHandset());
    QCOMPARE(terminal.RecordCount(), 1);
    QCOMPARE(terminal.SetQv52ID(9), 0);
    QCOMPARE(terminal.ClearRecord(), 0);

    // A third instance loads the file afresh: the erase and the new id 9 were both written back.
    const SimulatedMealDevice after(state);
    QVERIFY(after.swipes.isEmpty());
    QCOMPARE(after.terminal, 9);
    QVERIFY(QFile::remove(state));
    QVERIFY(!terminal.HasHandset());
}

// No widgets are needed, so the tests run under a core application without a GUI.
QTEST_GUILESS_MAIN(TestHandset)
#include "tst_handset.moc"
