/*
 * Simulates the handheld devices at the level of their 65-byte reports. SimulatedHandheld::write
 * checks a report against the Layout that the subclass gives for its command byte, records it,
 * lets the subclass's carryOut act on it, and keeps the reply for the next readInputReport. Test
 * hooks can fail writes, inject statuses or keep the device silent. SimulatedProgrammer models the
 * lock programmer's memory of room tables and record banks, and SimulatedMealDevice models the
 * meal terminal's clock, settings and swipes. Either can be backed by a file: deleting the file
 * makes the device look unplugged, and a file changed elsewhere is reloaded on the next attached()
 * call.
 */
#include "SimulatedHandheld.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>

// ---- framing ----------------------------------------------------------------------

SimulatedHandheld::SimulatedHandheld(quint16 vendorId, quint16 productId, quint8 deviceType)
    : FVendorId(vendorId), FProductId(productId), FDeviceType(deviceType)
{
}

bool SimulatedHandheld::attached(quint16 vendorId, quint16 productId)
{
    QMutexLocker lock(&FMutex);
    return vendorId == FVendorId && productId == FProductId && presentNow();
}

bool SimulatedHandheld::framed(const THandheldReport &report) const
{
    // Byte 2 is the command; a command with no layout is never well framed.
    const std::optional<Layout> layout = layoutOf(report[2]);
    return layout && framedAs(report, *layout);
}

bool SimulatedHandheld::framedAs(const THandheldReport &report, const Layout &layout) const
{
    // Report id 0, the device's type, the command, status byte 0, the length.
    if (report[0] != 0 || report[1] != FDeviceType || report[3] != 0 || report[4] != layout.length)
        return false;
    const bool hasCheck = layout.check != Check::None;
    // Every byte after the used ones must be zero, except the check byte itself when there is one.
    for (int i = 5 + layout.used; i < kHandheldReportSize; ++i)
        if (report[i] != 0 && !(hasCheck && i == layout.checkAt))
            return false;
    switch (layout.check) {
    case Check::Sum: return report[layout.checkAt] == sumOf(report, layout.sumFirst, layout.sumCount);
    case Check::Zero: return report[layout.checkAt] == 0;
    case Check::None: return true;
    }
    return false;
}

quint8 SimulatedHandheld::sumOf(const THandheldReport &report, int first, int count)
{
    quint8 sum = 0;
    for (int i = first; i < first + count; ++i)
        sum = quint8(sum + report[i]);
    return sum;
}

QString SimulatedHandheld::productName()
{
    QMutexLocker lock(&FMutex);
    return presentNow() ? product : QString();
}

bool SimulatedHandheld::write(const THandheldReport &report)
{
    QMutexLocker lock(&FMutex);
    if (!presentNow())
        return false;
    // A forced failure uses up one count and leaves the previous reply in place.
    if (failWrites > 0) {
        --failWrites;
        return false;
    }
    THandheldReport reply{};
    // The reply keeps report id 0, carries this device's type and echoes the command byte; byte 3
    // holds the status.
    reply[1] = FDeviceType;
    reply[2] = report[2];
    if (!framed(report)) {
        // A badly framed report is counted but neither recorded nor carried out.
        ++framingErrors;
        reply[3] = StatusFailed;
    } else if (!nextStatuses.isEmpty()) {
        // A queued status answers instead of the real handling: the report is recorded but no
        // state changes.
        reply[3] = nextStatuses.takeFirst();
        received.append(report);
    } else {
        received.append(report);
        reply[3] = carryOut(report, reply);
    }
    // The reply stays until the next successful write, so repeated reads return the same answer.
    FReply = reply;
    return true;
}

std::optional<THandheldReport> SimulatedHandheld::readInputReport()
{
    QMutexLocker lock(&FMutex);
    // Before the first write there is no reply; `silent` stands for a device that never answers.
    if (!presentNow() || silent || !FReply)
        return std::nullopt;
    return FReply;
}

// ---- lock programmer ----------------------------------------------------------------

namespace {
// Memory below 0x10000 holds the room tables. Each record bank takes 0x2000 bytes above it, with a
// header and then up to 800 nine-byte door records from offset 256 (256 + 800 × 9 = 7456 fits in
// 8192).
constexpr int kBankBase = 0x10000;
constexpr int kBankSize = 0x2000;
constexpr int kRecordsFrom = 256;
constexpr int kRecordSize = 9;
constexpr int kRecordsPerBank = 800;
}

SimulatedProgrammer::SimulatedProgrammer()
    : SimulatedHandheld(VendorId, ProductId, 0x02), memory(MemorySize, 0xFF), clock(QDate(2024, 1, 1), QTime(0, 0))
{
    product = QStringLiteral("Lock programmer (simulated)");
    // A new device holds empty room tables and erased record banks.
    std::fill(memory.begin(), memory.begin() + kBankBase, 0);
}

SimulatedProgrammer::SimulatedProgrammer(const QString &imageFile) : SimulatedProgrammer()
{
    FImage = imageFile;
    // A missing or wrongly sized image leaves the fresh contents set up by the delegated
    // constructor.
    load();
}

bool SimulatedProgrammer::presentNow() const { return present && (FImage.isEmpty() || QFileInfo::exists(FImage)); }

bool SimulatedProgrammer::save()
{
    // Without an image file the state lives only in memory and saving always succeeds.
    if (FImage.isEmpty())
        return true;
    QSaveFile file(FImage);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Image layout: one bank-count byte, then the whole memory; load() insists on exactly
    // MemorySize + 1 bytes.
    const char count = char(bankCount);
    file.write(&count, 1);
    file.write(reinterpret_cast<const char *>(memory.data()), qint64(memory.size()));
    if (!file.commit())
        return false;
    // Remembering the time of this object's own write keeps attached() from reloading what was
    // just saved.
    FImageWritten = QFileInfo(FImage).lastModified();
    return true;
}

bool SimulatedProgrammer::attached(quint16 vendorId, quint16 productId)
{
    // The locker is released at the end of this block, before the base attached() locks FMutex
    // again.
    if (!FImage.isEmpty() && QFileInfo(FImage).lastModified() != FImageWritten) {
        QMutexLocker lock(&FMutex);
        load();
    }
    return SimulatedHandheld::attached(vendorId, productId);
}

bool SimulatedProgrammer::load()
{
    QFile file(FImage);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray image = file.readAll();
    if (image.size() != MemorySize + 1)
        return false;
    bankCount = quint8(image[0]);
    std::copy(image.begin() + 1, image.end(), memory.begin());
    FImageWritten = QFileInfo(FImage).lastModified();
    return true;
}

void SimulatedProgrammer::setBankCount(int count)
{
    bankCount = count;
    // The save result is not passed on.
    save();
}

bool SimulatedProgrammer::addBank(int building, int room, int floor, const QList<TSimDoorRecord> &records)
{
    // Refused when every bank is in use or the records would not fit in one bank.
    if (bankCount >= BankCount || records.size() > kRecordsPerBank)
        return false;
    const int base = kBankBase + bankCount * kBankSize;
    // The new bank is first erased to 0xFF, so unused record slots and header bytes read as
    // erased.
    std::fill(memory.begin() + base, memory.begin() + base + kBankSize, 0xFF);
    // Header bytes 16-19 hold building, room high byte, room low byte and floor; only the low 16
    // bits of room are kept.
    memory[base + 16] = quint8(building);
    memory[base + 17] = quint8(room >> 8);
    memory[base + 18] = quint8(room);
    memory[base + 19] = quint8(floor);
    for (int i = 0; i < records.size(); ++i) {
        const TSimDoorRecord &r = records[i];
        // The hex card number is stored lowest byte first, and text that does not parse becomes 0.
        // Then follow the year since 2000, the kind in the high nibble over a plain month, the
        // day, the hour and the minute.
        const quint32 card = r.cardNumber.toUInt(nullptr, 16);
        const QDate d = r.time.date();
        const QTime t = r.time.time();
        pokeRecord(bankCount, i,
                   {quint8(card), quint8(card >> 8), quint8(card >> 16), quint8(card >> 24), bcd(d.year() - 2000),
                    quint8((r.kind << 4) | d.month()), bcd(d.day()), bcd(t.hour()), bcd(t.minute())});
    }
    ++bankCount;
    return save();
}

void SimulatedProgrammer::pokeRecord(int bank, int index, const std::array<quint8, 9> &bytes)
{
    // Record i of bank b starts at 0x10000 + b × 0x2000 + 256 + 9 × i, so bank 1, record 2 is at
    // 0x12112.
    const int at = kBankBase + bank * kBankSize + kRecordsFrom + index * kRecordSize;
    std::copy(bytes.begin(), bytes.end(), memory.begin() + at);
    // Each record is saved as it is written, so addBank saves once per record and once more at the
    // end.
    save();
}

std::optional<SimulatedHandheld::Layout> SimulatedProgrammer::layoutOf(quint8 command) const
{
    switch (command) {
    // The clock: YY MM WW DD hh mm ss, summed at byte 12.
    case 0x10: return Layout{7, 7, 12, Check::Sum, 5, 7};
    // System parameters and password: 32 bytes, their sum at byte 40.
    case 0x40:
    case 0x41: return Layout{32, 32, 40, Check::Sum, 5, 32};
    // Erasing the collected records: "a", byte 6 zero.
    case 0x32: return Layout{1, 1, 6, Check::Zero};
    // The number of locks collected: a zero byte, byte 6 zero.
    case 0x31: return Layout{1, 0, 6, Check::Zero};
    // Memory read: the 24-bit address, no check byte.
    case 0x30: return Layout{0x20, 3, 0, Check::None};
    // Memory write: the address, 32 data bytes at 8-39, their sum at byte 40.
    case 0x20:
    case 0x21: return Layout{0x20, 35, 40, Check::Sum, 8, 32};
    default: return std::nullopt;
    }
}

namespace {
// The card information: 48 box bytes from byte 5, the box's byte 32 (report
// byte 37) replaced by the sum of the 32 bytes before it.
constexpr int kCardInfoFirst = 5;
constexpr int kCardInfoCheck = 37;
// The box ends before byte 53, so bytes 53-64 must be zero.
constexpr int kCardInfoEnd = 5 + 48;
}

bool SimulatedProgrammer::isCardInfo(const THandheldReport &report) const
{
    // Only command 0x20 can carry card information; 0x21 is always a memory write.
    if (report[2] != 0x20)
        return false;
    // Bytes past the memory write's check byte belong only to a card box;
    // else the place of the check byte that holds decides.
    for (int i = 41; i < kCardInfoEnd; ++i)
        if (report[i] != 0)
            return true;
    // When bytes 41-52 are all zero the report could be either kind. It counts as card information
    // only when byte 37 is the sum of bytes 5-36 and byte 40 is not the sum of the write data in
    // bytes 8-39.
    return report[kCardInfoCheck] == sumOf(report, kCardInfoFirst, 32) && report[40] != sumOf(report, 8, 32);
}

bool SimulatedProgrammer::framed(const THandheldReport &report) const
{
    if (!isCardInfo(report))
        return SimulatedHandheld::framed(report);
    // The card box's check byte 37 lies inside its 48 used bytes.
    return framedAs(report, Layout{32, 48, kCardInfoCheck, Check::Sum, kCardInfoFirst, 32});
}

quint8 SimulatedProgrammer::carryOut(const THandheldReport &report, THandheldReport &reply)
{
    // The 24-bit address is big-endian in bytes 5-7 and matters only for memory reads and writes.
    const int address = (report[5] << 16) | (report[6] << 8) | report[7];
    if (isCardInfo(report)) {
        // All 48 box bytes, check byte included, are kept in cardInfo.
        std::copy(report.begin() + kCardInfoFirst, report.begin() + kCardInfoEnd, cardInfo.begin());
        ++cardInfoWrites;
        return StatusOk;
    }
    switch (report[2]) {
    case 0x10:
        clock = QDateTime(QDate(2000 + fromBcd(report[5]), fromBcd(report[6]), fromBcd(report[8])),
                          QTime(fromBcd(report[9]), fromBcd(report[10]), fromBcd(report[11])));
        // Byte 7 is the weekday, kept apart from the date.
        weekday = report[7];
        return clock.isValid() ? StatusOk : StatusFailed;
    // Like the clock, the parameters and password are held in memory only; the image file does not
    // include them.
    case 0x40: std::copy(report.begin() + 5, report.begin() + 37, parameters.begin()); return StatusOk;
    case 0x41: std::copy(report.begin() + 5, report.begin() + 37, password.begin()); return StatusOk;
    case 0x32:
        if (report[5] != 0x61)
            return StatusFailed;
        // Only the bank count is reset; the bank bytes stay as they are until addBank erases them.
        setBankCount(0);
        return StatusOk;
    case 0x31: reply[5] = quint8(bankCount); return StatusOk;
    case 0x30:
        // refuseReadAt lets a test make one address answer with status 0xF1.
        if (address == refuseReadAt)
            return 0xF1;
        if (address + 32 > MemorySize)
            return StatusFailed;
        // The 32 bytes read go to reply bytes 8-39.
        std::copy(memory.begin() + address, memory.begin() + address + 32, reply.begin() + 8);
        return StatusOk;
    case 0x20:
    case 0x21:
        // The write must end at or below 0x10000: address 0xFFF0 would reach 0x10010 and is
        // refused.
        if (address + 32 > kBankBase)   // the room tables lie below the record banks
            return StatusFailed;
        std::copy(report.begin() + 8, report.begin() + 40, memory.begin() + address);
        blockWrites.append({address, QByteArray(reinterpret_cast<const char *>(report.data() + 8), 32)});
        // Memory and blockWrites already hold the change when the save fails; only the status
        // reports it.
        return save() ? StatusOk : StatusFailed;
    default: return StatusFailed;
    }
}

// ---- meal terminal ------------------------------------------------------------------

SimulatedMealDevice::SimulatedMealDevice()
    : SimulatedHandheld(VendorId, ProductId, 0xA8), clock(QDate(2024, 5, 1), QTime(7, 30))
{
    product = QStringLiteral("Meal terminal (simulated)");
}

SimulatedMealDevice::SimulatedMealDevice(const QString &stateFile) : SimulatedMealDevice()
{
    FState = stateFile;
    // A missing or unreadable state file keeps the defaults from the delegated constructor.
    load();
}

bool SimulatedMealDevice::presentNow() const { return present && (FState.isEmpty() || QFileInfo::exists(FState)); }

bool SimulatedMealDevice::attached(quint16 vendorId, quint16 productId)
{
    // Same reload rule as the programmer: a state file changed since this object last wrote or
    // read it is loaded again, and the locker is released before the base call locks.
    if (!FState.isEmpty() && QFileInfo(FState).lastModified() != FStateWritten) {
        QMutexLocker lock(&FMutex);
        load();
    }
    return SimulatedHandheld::attached(vendorId, productId);
}

namespace {
// Clock and swipe times are stored to the second in this text form; text that does not match reads
// back as an invalid time.
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

bool SimulatedMealDevice::save()
{
    if (FState.isEmpty())
        return true;
    QJsonArray list;
    // Each card is written as eight upper-case hex digits, zero-padded, so 0x1A2B becomes
    // "00001A2B".
    for (const Swipe &s : swipes)
        list.append(
            QJsonObject{{QStringLiteral("time"), s.time.toString(kTime)},
                        {QStringLiteral("terminal"), s.terminal},
                        {QStringLiteral("room"), s.room},
                        {QStringLiteral("card"), QStringLiteral("%1").arg(s.card, 8, 16, QLatin1Char('0')).toUpper()}});
    // The ten password bytes go out as twenty hex characters.
    const QJsonObject state{{QStringLiteral("clock"), clock.toString(kTime)},
                            {QStringLiteral("weekOfMonth"), weekOfMonth},
                            {QStringLiteral("terminal"), terminal},
                            {QStringLiteral("hotelSector"), hotelSector},
                            {QStringLiteral("cardSector"), cardSector},
                            {QStringLiteral("cardPassword"),
                             QString::fromLatin1(
                                 QByteArray(reinterpret_cast<const char *>(cardPassword.data()), 10).toHex())},
                            {QStringLiteral("swipes"), list}};
    QSaveFile file(FState);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson());
    if (!file.commit())
        return false;
    FStateWritten = QFileInfo(FState).lastModified();
    return true;
}

bool SimulatedMealDevice::load()
{
    QFile file(FState);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    const QJsonObject state = doc.object();
    const QDateTime stateClock = QDateTime::fromString(state.value(QStringLiteral("clock")).toString(), kTime);
    // A missing or invalid clock keeps the current one. The other fields fall back to terminal 1
    // and 0 for the rest.
    if (stateClock.isValid())
        clock = stateClock;
    weekOfMonth = state.value(QStringLiteral("weekOfMonth")).toInt();
    terminal = state.value(QStringLiteral("terminal")).toInt(1);
    hotelSector = state.value(QStringLiteral("hotelSector")).toInt();
    cardSector = state.value(QStringLiteral("cardSector")).toInt();
    const QByteArray password = QByteArray::fromHex(state.value(QStringLiteral("cardPassword")).toString().toLatin1());
    cardPassword.fill(0);
    // A shorter password is padded with zeros and a longer one is cut to 10 bytes.
    std::copy_n(password.begin(), std::min<qsizetype>(password.size(), 10), cardPassword.begin());
    // The swipe list is replaced, not merged.
    swipes.clear();
    for (const QJsonValue &v : state.value(QStringLiteral("swipes")).toArray()) {
        const QJsonObject o = v.toObject();
        swipes.append({QDateTime::fromString(o.value(QStringLiteral("time")).toString(), kTime),
                       o.value(QStringLiteral("terminal")).toInt(1), o.value(QStringLiteral("room")).toInt(),
                       o.value(QStringLiteral("card")).toString().toUInt(nullptr, 16)});
    }
    FStateWritten = QFileInfo(FState).lastModified();
    return true;
}

std::optional<SimulatedHandheld::Layout> SimulatedMealDevice::layoutOf(quint8 command) const
{
    switch (command) {
    // Clock write: YY MM NN DD hh mm ss, summed at byte 12.
    case 0x10: return Layout{7, 7, 12, Check::Sum, 5, 7};
    // Clock read: seven zero bytes, byte 12 zero.
    case 0x11: return Layout{7, 0, 12, Check::Zero};
    // Terminal number write: the number, summed at byte 6.
    case 0x32: return Layout{1, 1, 6, Check::Sum, 5, 1};
    // Terminal number read and erasing the swipes: a zero byte, byte 6 zero.
    case 0x33:
    case 0x22: return Layout{1, 0, 6, Check::Zero};
    // Swipe count: two zero bytes, byte 7 zero.
    case 0x21: return Layout{2, 0, 7, Check::Zero};
    // Sectors: two BCD bytes, summed at byte 7.
    case 0x31: return Layout{2, 2, 7, Check::Sum, 5, 2};
    // Swipe read: the index (high byte first) and 16 bytes 0xFF, summed at byte 23.
    case 0x20: return Layout{18, 18, 23, Check::Sum, 5, 18};
    // Card password: 10 bytes, summed at byte 15.
    case 0x30: return Layout{10, 10, 15, Check::Sum, 5, 10};
    default: return std::nullopt;
    }
}

quint8 SimulatedMealDevice::carryOut(const THandheldReport &report, THandheldReport &reply)
{
    switch (report[2]) {
    case 0x10:
        clock = QDateTime(QDate(2000 + fromBcd(report[5]), fromBcd(report[6]), fromBcd(report[8])),
                          QTime(fromBcd(report[9]), fromBcd(report[10]), fromBcd(report[11])));
        // Byte 7 is stored as sent, without BCD decoding.
        weekOfMonth = report[7];
        // A valid clock still fails the command when the state file cannot be written.
        return clock.isValid() && save() ? StatusOk : StatusFailed;
    case 0x11: {
        const QDate d = clock.date();
        const QTime t = clock.time();
        // Reply byte 7 stays zero; weekOfMonth is not sent back.
        reply[5] = bcd(d.year() - 2000);
        reply[6] = bcd(d.month());
        reply[8] = bcd(d.day());
        reply[9] = bcd(t.hour());
        reply[10] = bcd(t.minute());
        reply[11] = bcd(t.second());
        return StatusOk;
    }
    case 0x32: terminal = report[5]; return save() ? StatusOk : StatusFailed;
    case 0x33: reply[5] = quint8(terminal); return StatusOk;
    case 0x21:
        // The count is big-endian in bytes 5-6: 300 swipes give 0x01 0x2C.
        reply[5] = quint8(swipes.size() >> 8);
        reply[6] = quint8(swipes.size());
        return StatusOk;
    case 0x20: {
        // The index is big-endian too, so bytes 0x01 0x02 ask for swipe 258; an index at or past
        // the count fails.
        const int index = report[5] * 256 + report[6];
        if (index >= swipes.size())
            return StatusFailed;
        const Swipe &s = swipes[index];
        // Reply layout: BCD date and time in bytes 7-12, terminal in 13, room big-endian in 14-15,
        // and the card in 16-19, highest byte first.
        reply[7] = bcd(s.time.date().year() - 2000);
        reply[8] = bcd(s.time.date().month());
        reply[9] = bcd(s.time.date().day());
        reply[10] = bcd(s.time.time().hour());
        reply[11] = bcd(s.time.time().minute());
        reply[12] = bcd(s.time.time().second());
        reply[13] = quint8(s.terminal);
        reply[14] = quint8(s.room >> 8);
        reply[15] = quint8(s.room);
        for (int i = 0; i < 4; ++i)
            reply[16 + i] = quint8(s.card >> (8 * (3 - i)));
        return StatusOk;
    }
    case 0x22: swipes.clear(); return save() ? StatusOk : StatusFailed;
    case 0x30:
        std::copy(report.begin() + 5, report.begin() + 15, cardPassword.begin());
        return save() ? StatusOk : StatusFailed;
    case 0x31:
        // Both sector numbers arrive BCD-coded in bytes 5 and 6.
        hotelSector = fromBcd(report[5]);
        cardSector = fromBcd(report[6]);
        return save() ? StatusOk : StatusFailed;
    default: return StatusFailed;
    }
}
