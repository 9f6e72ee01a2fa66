/*
 * Builds, sends and reads the handheld reports of the lock programmer and the meal terminal. Every
 * command is made by HandsetReport::Build (type, command, length, payload, sum), leaves through
 * TDeviceHandset::send or exchange with a bounded number of writes, and ends by reading an input
 * report whose status byte StateOf turns into the state kept in FDeviceState. TTavik moves its
 * room tables and door records as 32-byte memory blocks with three-byte addresses, and several of
 * its commands replace the check byte Build placed. TQv52 answers IMealTerminal with single
 * command or query reports. Calls on one device must not overlap, since each takes the next input
 * report as its own reply.
 */
#include "cards/Handset.h"

#include "core/DebugLog.h"

#include <QThread>

#include <algorithm>

// ---- reports ------------------------------------------------------------------------

namespace HandsetReport {

// The sum wraps modulo 256: bytes 0xF0 and 0x20 give 0x10.
quint8 Sum(std::span<const quint8> bytes)
{
    quint8 sum = 0;
    for (const quint8 b : bytes)
        sum = quint8(sum + b);
    return sum;
}

THandheldReport Build(TDeviceType type, quint8 command, std::span<const quint8> payload)
{
    // Bytes not set stay zero, byte 0 and the status byte 3 included; the payload must fit after
    // byte 5 with room for its check byte.
    THandheldReport report{};
    report[1] = quint8(type);
    report[2] = command;
    report[4] = quint8(payload.size());
    std::copy(payload.begin(), payload.end(), report.begin() + 5);
    report[5 + payload.size()] = Sum(payload);
    return report;
}

int StateOf(const std::optional<THandheldReport> &reply)
{
    if (!reply)
        return -1;
    // Status byte 3 of the reply: both 0x00 and 0x02 count as done, and any byte not listed gives
    // -1, like a missing reply.
    switch ((*reply)[3]) {
    case 0x00:
    case 0x02: return 0;
    case 0x01: return 1;
    case 0x03: return 2;
    case 0xF1: return 3;
    case 0xF2: return 4;
    default: return -1;
    }
}

bool DataValid(const THandheldReport &reply) { return reply[3] == 0 || reply[3] == 2; }

// Only the last two decimal digits survive: 24 gives 0x24, and 124 also gives 0x24.
quint8 ToBcd(int value) { return quint8(((value / 10) % 10) * 16 + value % 10); }

std::optional<int> FromBcd(quint8 value)
{
    // Each nibble must be 0-9: 0x59 gives 59, while 0x5A gives none.
    if ((value >> 4) > 9 || (value & 0x0F) > 9)
        return std::nullopt;
    return (value >> 4) * 10 + (value & 0x0F);
}

}

using namespace HandsetReport;

namespace {

// 8 (or 4) hexadecimal digits as bytes of two digits each, in text order.
std::optional<QByteArray> hexBytes(const QString &text, int digits)
{
    // The length is checked first, so "1A2B" is refused where 8 digits are asked; toUInt then
    // fails on any character that is not a hexadecimal digit. For example, "0A1B2C3D" gives the
    // bytes 0x0A, 0x1B, 0x2C, 0x3D.
    if (text.size() != digits)
        return std::nullopt;
    bool ok = false;
    text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

std::span<const quint8> bytesOf(const QByteArray &data)
{
    // The span points into the array's buffer and stays valid only while that array lives
    // unchanged.
    return {reinterpret_cast<const quint8 *>(data.constData()), size_t(data.size())};
}

}

// ---- common to both models ----------------------------------------------------------

TDeviceHandset::TDeviceHandset(IHandheldTransport &transport, TDeviceType type, quint16 vendorId, quint16 productId)
    : FTransport(transport), FType(type), FVendorId(vendorId), FProductId(productId)
{
}

bool TDeviceHandset::HasHandset() const { return FTransport.attached(FVendorId, FProductId); }

QString TDeviceHandset::ProductName() const
{
    if (!HasHandset())
        return QString();
    // A device without a product string is still named, by its USB ids.
    const QString name = FTransport.productName().trimmed();
    // A lock programmer without a product string shows as "1981:114a": both ids as four lowercase
    // hexadecimal digits.
    return name.isEmpty() ? QStringLiteral("%1:%2")
                                .arg(FVendorId, 4, 16, QLatin1Char('0'))
                                .arg(FProductId, 4, 16, QLatin1Char('0'))
                          : name;
}

// The state is both kept and returned, and a missing input report gives -1.
int TDeviceHandset::GetDeviceState() { return FDeviceState = StateOf(FTransport.readInputReport()); }

bool TDeviceHandset::send(const THandheldReport &report, int attempts)
{
    // attempts counts writes: the first accepted write ends the loop, and 0 attempts sends nothing
    // and fails.
    for (int i = 0; i < attempts; ++i)
        if (FTransport.write(report))
            return true;
    return false;
}

std::optional<THandheldReport> TDeviceHandset::exchange(const THandheldReport &report, int attempts)
{
    if (!send(report, attempts))
        return std::nullopt;
    // Exactly one input report is read as the reply, whatever the number of attempts.
    return FTransport.readInputReport();
}

// ---- lock programmer ----------------------------------------------------------------

namespace {
// Door records start at 0x10000 in banks of 0x2000 bytes, one bank per lock. Bank k begins at
// 0x10000 + k*0x2000, so bank 3 begins at 0x16000, and each bank is read as 256 blocks of 32
// bytes.
constexpr int kBankBase = 0x10000;
constexpr int kBankSize = 0x2000;
constexpr int kBlockSize = 32;
// In each bank, 9-byte records run from byte 256 for as long as a whole record fits below 7456:
// (7456-256)/9 = 800 records.
constexpr int kRecordsFrom = 256;
constexpr int kRecordSize = 9;
constexpr int kRecordsEnd = 7456;
// Room entries are 8 bytes, four to a 32-byte block.
constexpr int kRoomSize = 8;

// Where one room table lives: its write command, the address of its first block, the address of
// its control block and the most rooms it holds.
struct TableArea {
    quint8 command;
    int first;
    int control;
    int roomsMax;
};

TableArea areaOf(TRoomType type)
{
    // Each area is sized to its maximum: (0x1FA0-0x1000)/32 = 125 blocks of 4 rooms gives 500
    // guest rooms, and (0x600-0x500)/32 = 8 blocks of 4 gives 32 common doors.
    return type == TRoomType::GuestRoom ? TableArea{0x20, 0x1000, 0x1FA0, TTavik::GuestRoomsMax}
                                        : TableArea{0x21, 0x0500, 0x0600, TTavik::CommonDoorsMax};
}

QByteArray packRoom(const THdRoomInfo &room)
{
    // The room number is stored high byte first, so 1205 becomes 0x04, 0xB5; every other field
    // keeps only its low byte.
    const quint8 bytes[kRoomSize] = {quint8(room.Building), quint8(room.Roomnumber >> 8), quint8(room.Roomnumber),
                                     quint8(room.Floor),    quint8(room.District),        quint8(room.Roomparameter),
                                     quint8(room.CommDoor), quint8(room.MotorInterval)};
    return QByteArray(reinterpret_cast<const char *>(bytes), kRoomSize);
}

THdRoomInfo unpackRoom(const QByteArray &b)
{
    THdRoomInfo room;
    // Reverses packRoom; b must hold at least 8 bytes.
    room.Building = quint8(b[0]);
    room.Roomnumber = quint8(b[1]) * 256 + quint8(b[2]);
    room.Floor = quint8(b[3]);
    room.District = quint8(b[4]);
    room.Roomparameter = quint8(b[5]);
    room.CommDoor = quint8(b[6]);
    room.MotorInterval = quint8(b[7]);
    return room;
}

// One collected record; none when it is no door opening or is garbled.
std::optional<TRoomRecord> recordAt(const QByteArray &bank, int at)
{
    // at is the record's first byte. Bytes 0-3 hold the card number, byte 4 the BCD year, byte 5
    // the kind (high nibble) and the binary month (low nibble), and bytes 6-8 the BCD day, hour
    // and minute.
    const auto byte = [&](int i) { return quint8(bank[at + i]); };
    const int kind = byte(5) >> 4;
    const int month = byte(5) & 0x0F;
    if (kind < 2 || kind > 10 || month < 1 || month > 12)
        return std::nullopt;
    const auto year = FromBcd(byte(4));
    const auto day = FromBcd(byte(6));
    const auto hour = FromBcd(byte(7));
    const auto minute = FromBcd(byte(8));
    if (!year || !day || !hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    // QDate rejects days the month lacks, such as day 0x31 in month 4.
    const QDate date(2000 + *year, month, *day);
    if (!date.isValid())
        return std::nullopt;
    TRoomRecord record;
    record.OpenKind = kind;
    record.OpenTime = QDateTime(date, QTime(*hour, *minute, 0));
    // Kind 2 carries no card number. Other kinds print bytes 3 down to 0 as uppercase hexadecimal,
    // so bytes 78 56 34 12 give "12345678".
    record.CardNumber = kind == 2 ? QStringLiteral("00000000")
                                  : QStringLiteral("%1%2%3%4")
                                        .arg(byte(3), 2, 16, QLatin1Char('0'))
                                        .arg(byte(2), 2, 16, QLatin1Char('0'))
                                        .arg(byte(1), 2, 16, QLatin1Char('0'))
                                        .arg(byte(0), 2, 16, QLatin1Char('0'))
                                        .toUpper();
    return record;
}
}

TTavik::TTavik(IHandheldTransport &transport) : TDeviceHandset(transport, TDeviceType::dtQv17, VendorId, ProductId) {}

bool TTavik::commandWithState(const THandheldReport &report, int &msg)
{
    // The state is read even when every write failed, so msg always holds the latest input report;
    // true needs both a sent report and state 0.
    const bool sent = send(report, 3);
    msg = GetDeviceState();
    return sent && msg == 0;
}

bool TTavik::SetHandsetTime(const QDateTime &time, int &msg)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Each field is BCD; the third is Qt's day of week, 1 for Monday through 7 for Sunday.
    const quint8 payload[7] = {ToBcd(d.year() % 100), ToBcd(d.month()),  ToBcd(d.dayOfWeek()), ToBcd(d.day()),
                               ToBcd(t.hour()),       ToBcd(t.minute()), ToBcd(t.second())};
    return commandWithState(build(0x10, payload), msg);
}

bool TTavik::SetSystemParameter(int &msg)
{
    // An invalid hotel number returns before anything is sent.
    const std::optional<QByteArray> hotel = hexBytes(HotelNumber, 8);
    if (!hotel) {
        msg = FDeviceState = -1;
        return false;
    }
    std::array<quint8, 32> payload{};
    std::copy(hotel->begin(), hotel->end(), payload.begin());
    // The sector goes out as a plain byte, not as BCD.
    payload[4] = DataSaveMode == 1 ? 0xAA : 0;
    payload[5] = quint8(Sector);
    THandheldReport report = build(0x40, payload);
    // For these 32-byte payloads the check byte moves: the one Build placed at byte 37 is cleared
    // and the sum goes to byte 40.
    report[5 + payload.size()] = 0;
    report[40] = Sum(payload);
    return commandWithState(report, msg);
}

bool TTavik::SetSystemPassword(int &msg)
{
    std::array<quint8, 32> payload{};
    // With EmpPassword the payload stays all zero, byte 8 included.
    if (!EmpPassword) {
        bool ok = HandsetPassword.size() >= 4;
        // Each of the four characters becomes its own byte holding one digit, so "12AB" gives 1,
        // 2, 0x0A, 0x0B. A shorter text or a non-hexadecimal character fails before anything is
        // sent.
        for (int i = 0; ok && i < 4; ++i) {
            const int digit = QString(HandsetPassword[i]).toInt(&ok, 16);
            payload[i] = quint8(digit);
        }
        if (!ok) {
            msg = FDeviceState = -1;
            return false;
        }
        payload[8] = 0xAA;
    }
    THandheldReport report = build(0x41, payload);
    // The check byte is placed as in SetSystemParameter.
    report[5 + payload.size()] = 0;
    report[40] = Sum(payload);
    return commandWithState(report, msg);
}

bool TTavik::SetCardInfo(const TBoxDataType &box, int &msg)
{
    // The whole box goes out from byte 5; the length byte says 32 and the
    // sum of those 32 bytes takes the place of the box's byte 32.
    THandheldReport report{};
    report[1] = quint8(FType);
    report[2] = 0x20;
    report[4] = 32;
    // Box bytes 33-47 follow at report bytes 38-52, beyond the 32 that the length byte announces.
    std::copy(box.begin(), box.end(), report.begin() + 5);
    report[37] = Sum(std::span<const quint8>(box.data(), 32));
    return commandWithState(report, msg);
}

bool TTavik::ClearRoomNumberCount(int &msg)
{
    const quint8 payload[1] = {0x61};
    THandheldReport report = build(0x32, payload);
    // The check byte after the one-byte payload goes out as 0, not as its sum 0x61.
    report[6] = 0;
    return commandWithState(report, msg);
}

int TTavik::RoomCount()
{
    const quint8 payload[1] = {0};
    // One attempt only; the count is a single byte, 0-255, taken from reply byte 5.
    const auto reply = exchange(build(0x31, payload), 1);
    FDeviceState = StateOf(reply);
    if (!reply || !DataValid(*reply))
        return -1;
    return (*reply)[5];
}

std::optional<QByteArray> TTavik::ReadMemory(int address, int &msg)
{
    // The address goes out high byte first in bytes 5-7, so 0x16020 becomes 0x01, 0x60, 0x20.
    const quint8 payload[3] = {quint8(address >> 16), quint8(address >> 8), quint8(address)};
    THandheldReport report = build(0x30, payload);
    // The length byte states the 32 bytes asked for, and the check byte that Build put at byte 8
    // is cleared.
    report[4] = kBlockSize;
    report[8] = 0;
    // Only a missing reply (nothing written or nothing read) is retried; a reply with an unusable
    // status ends the call at once, with its state in msg.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto reply = exchange(report, 1);
        if (!reply)
            continue;
        msg = FDeviceState = StateOf(reply);
        if (!DataValid(*reply))
            return std::nullopt;
        // The block is reply bytes 8-39.
        return QByteArray(reinterpret_cast<const char *>(reply->data() + 8), kBlockSize);
    }
    msg = FDeviceState = -1;
    return std::nullopt;
}

bool TTavik::WriteMemory(quint8 command, int address, const QByteArray &block, int &msg)
{
    THandheldReport report{};
    report[1] = quint8(FType);
    report[2] = command;
    report[4] = kBlockSize;
    report[5] = quint8(address >> 16);
    report[6] = quint8(address >> 8);
    report[7] = quint8(address);
    // block should be 32 bytes: it fills bytes 8-39, with its sum at byte 40.
    std::copy(block.begin(), block.end(), report.begin() + 8);
    report[40] = Sum(bytesOf(block));
    // Up to three writes are tried. Each accepted write waits WriteSettleMs and then reads the
    // state, and a state of 0 ends with success.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!FTransport.write(report))
            continue;
        if (WriteSettleMs > 0)
            QThread::msleep(WriteSettleMs);
        msg = GetDeviceState();
        if (msg == 0)
            return true;
    }
    // When no write went out, msg still holds its value from entry; a 0 there becomes -1, so false
    // never comes with the done state.
    if (msg == 0)
        msg = FDeviceState = -1;
    return false;
}

bool TTavik::SetRoomNumber(TEnableRoom enable, TRoomType type, const TRoomList &rooms, int &msg)
{
    msg = 0;
    const TableArea area = areaOf(type);
    // The length is checked before any write, so an oversized list leaves the device's table as it
    // was.
    if (rooms.size() > area.roomsMax) {
        msg = FDeviceState = TableTooLong;
        return false;
    }
    // The control block is filled with 0xFF before any room is written and is set to zeros only
    // after the last room block.
    if (!WriteMemory(area.command, area.control, QByteArray(kBlockSize, char(0xFF)), msg))
        return false;
    // Only the common-door table can be switched off; it then ends with its control block at 0xFF
    // and no rooms written. For guest rooms, enOff writes the table just as ebOn does.
    if (enable == TEnableRoom::enOff && type == TRoomType::CommRoom)
        return true;
    QByteArray packed;
    for (const THdRoomInfo &room : rooms)
        packed += packRoom(room);
    // The blocks of the rooms and one empty block after them, as long as
    // that block still lies below the control block.
    const int blocks = int((packed.size() + kBlockSize - 1) / kBlockSize);
    // For example, 10 guest rooms take 80 bytes, or 3 blocks, and the empty block makes 4 (128
    // zero-padded bytes). 500 rooms fill all 125 slots, so no empty block follows and
    // ReadRoomTable stops at the control address. An empty list writes one zero block.
    const int slotsMax = (area.control - area.first) / kBlockSize;
    packed.resize(qMin(blocks + 1, slotsMax) * kBlockSize, 0);
    for (int at = 0; at < packed.size(); at += kBlockSize) {
        if (!WriteMemory(area.command, area.first + at, packed.mid(at, kBlockSize), msg))
            return false;
        // OnChange runs once per room block, not for the control block writes.
        if (OnChange)
            OnChange();
    }
    return WriteMemory(area.command, area.control, QByteArray(kBlockSize, 0), msg);
}

bool TTavik::ReadRoomTable(TRoomType type, TRoomList &rooms, int &msg)
{
    // rooms is cleared first; if a read fails, the rooms read before the failure stay in the list.
    rooms.clear();
    const TableArea area = areaOf(type);
    for (int at = area.first; at < area.control; at += kBlockSize) {
        const std::optional<QByteArray> block = ReadMemory(at, msg);
        if (!block)
            return false;
        for (int i = 0; i < kBlockSize; i += kRoomSize) {
            const QByteArray slot = block->mid(i, kRoomSize);
            // An all-zero 8-byte slot ends the table, so a room whose fields are all 0 cannot be
            // kept inside one.
            if (slot == QByteArray(kRoomSize, 0))
                return true;
            rooms.append(unpackRoom(slot));
        }
    }
    return true;
}

bool TTavik::GetRecordData(QList<TRoomRecord> &records, int &msg)
{
    const int count = RoomCount();
    // No lock, or no answer, returns false without setting msg; the state is left in DeviceState.
    if (count < 1)
        return false;
    if (count > BankCount)
        DebugLog.SaveLog(
            QStringLiteral("handheld reports %1 locks; its memory holds %2, those are read").arg(count).arg(BankCount));
    QList<QByteArray> banks;
    // Every bank is read before any is parsed, so a failed block read returns false with records
    // unchanged. OnChange runs after each of the 256 blocks of a bank.
    for (int k = 0; k < qMin(count, BankCount); ++k) {
        QByteArray bank;
        for (int j = 0; j < kBankSize / kBlockSize; ++j) {
            const std::optional<QByteArray> block = ReadMemory(kBankBase + k * kBankSize + j * kBlockSize, msg);
            if (!block)
                return false;
            bank += *block;
            if (OnChange)
                OnChange();
        }
        banks.append(bank);
    }
    for (const QByteArray &bank : banks) {
        // Each bank's header names its lock: building at byte 16, room number at bytes 17-18 high
        // byte first, floor at byte 19.
        const int building = quint8(bank[16]);
        const int room = quint8(bank[17]) * 256 + quint8(bank[18]);
        const int floor = quint8(bank[19]);
        for (int at = kRecordsFrom; at + kRecordSize <= kRecordsEnd; at += kRecordSize) {
            std::optional<TRoomRecord> record = recordAt(bank, at);
            if (!record)
                continue;
            record->Building = building;
            record->RoomNumber = room;
            record->Floor = floor;
            // Records are appended to whatever the list already holds.
            records.append(*record);
        }
    }
    return true;
}

// ---- meal terminal ------------------------------------------------------------------

TQv52::TQv52(IHandheldTransport &transport) : TDeviceHandset(transport, TDeviceType::dtQv52, VendorId, ProductId) {}

int TQv52::command(quint8 command, std::span<const quint8> payload, int attempts)
{
    // A failed send gives -1 without reading any state.
    if (!send(build(command, payload), attempts))
        return FDeviceState = -1;
    return GetDeviceState();
}

std::optional<THandheldReport> TQv52::query(quint8 command, std::span<const quint8> payload)
{
    const auto reply = exchange(build(command, payload), 1);
    // After the reply, the state comes from one more input report; the reply returned is judged by
    // its own status byte.
    GetDeviceState();
    if (!reply || !DataValid(*reply))
        return std::nullopt;
    return reply;
}

QDateTime TQv52::DeviceDateTime()
{
    const quint8 payload[7] = {};
    const auto reply = query(0x11, payload);
    if (!reply)
        return {};
    const auto part = [&](int i) { return FromBcd((*reply)[i]).value_or(-1); };
    // Reply bytes 5-6 and 8-11 are the BCD year, month, day and time of day, and byte 7 is not
    // used. A digit that is not decimal becomes -1, which makes the result an invalid QDateTime.
    return QDateTime(QDate(2000 + part(5), part(6), part(8)), QTime(part(9), part(10), part(11)));
}

int TQv52::SetDeviceDateTime(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // The third byte is the week of the month, not the weekday: day 15 gives (15-1)/7+1 = 3.
    const quint8 payload[7] = {ToBcd(d.year() % 100), ToBcd(d.month()), ToBcd((d.day() - 1) / 7 + 1),
                               ToBcd(d.day()),        ToBcd(t.hour()),  ToBcd(t.minute()),
                               ToBcd(t.second())};
    return command(0x10, payload, 3);
}

int TQv52::Qv52ID()
{
    const quint8 payload[1] = {0};
    const auto reply = query(0x33, payload);
    // The result is 0 both when the terminal's id is 0 and when no valid reply came.
    return reply ? (*reply)[5] : 0;
}

int TQv52::SetQv52ID(int id)
{
    const quint8 payload[1] = {quint8(id)};
    return command(0x32, payload, 3);
}

int TQv52::RecordCount()
{
    const quint8 payload[2] = {0, 0};
    const auto reply = query(0x21, payload);
    // The count is high byte first, so bytes 0x01, 0x2C give 300; without a valid reply it is 0.
    return reply ? (*reply)[5] * 256 + (*reply)[6] : 0;
}

int TQv52::ReadRecordToList(QList<TQv52Record> &records)
{
    records.clear();
    const int count = RecordCount();
    // The query in RecordCount left its state in FDeviceState.
    if (FDeviceState != 0)
        return FDeviceState;
    for (int index = 0; index < count; ++index) {
        std::array<quint8, 18> payload;
        payload.fill(0xFF);
        // The record index goes high byte first in payload bytes 0-1, and the other 16 bytes stay
        // 0xFF.
        payload[0] = quint8(index / 256);
        payload[1] = quint8(index % 256);
        const auto reply = query(0x20, payload);
        // On failure the records read so far stay in the list, and a state of 0 is reported as -1.
        if (!reply || FDeviceState != 0)
            return FDeviceState == 0 ? (FDeviceState = -1) : FDeviceState;
        const auto part = [&](int i) { return FromBcd((*reply)[i]).value_or(-1); };
        TQv52Record record;
        record.DateTime = QDateTime(QDate(2000 + part(7), part(8), part(9)), QTime(part(10), part(11), part(12)));
        record.HandsetID = (*reply)[13];
        record.RoomNumber = (*reply)[14] * 256 + (*reply)[15];
        // Card bytes 16-19 are printed in the order received, unlike the lock programmer's
        // records, which print theirs reversed.
        record.CardNumber = QByteArray(reinterpret_cast<const char *>(reply->data() + 16), 4).toHex().toUpper();
        records.append(record);
    }
    return FDeviceState;
}

int TQv52::ClearRecord()
{
    const quint8 payload[1] = {0};
    return command(0x22, payload, 3);
}

int TQv52::SetSector(int hotelSector, int cardSector)
{
    const quint8 payload[2] = {ToBcd(hotelSector), ToBcd(cardSector)};
    // Both sectors go out as BCD, in a single attempt.
    return command(0x31, payload, 1);
}

int TQv52::SetMifareCardPassword(const QString &password)
{
    const std::optional<QByteArray> bytes = hexBytes(password, 8);
    // A password that is not 8 hexadecimal digits gives state 3 without sending.
    if (!bytes)
        return FDeviceState = 3;
    // A 10-byte payload: the 4 password bytes twice, then two 0xFF.
    const QByteArray payload = *bytes + *bytes + QByteArray(2, char(0xFF));
    return command(0x30, bytesOf(payload), 3);
}
