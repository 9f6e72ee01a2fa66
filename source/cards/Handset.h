#pragma once

#include "cards/MealTerminal.h"

#include "HandheldTransport.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <span>

// The device-type byte every report carries.
enum class TDeviceType : quint8 { dtQv17 = 0x02, dtQv23 = 0x01, dtQv30 = 0x03, dtQv52 = 0xA8 };

// Building and reading the 65-byte reports of both handheld models.
namespace HandsetReport {
// The 8-bit sum of the bytes.
quint8 Sum(std::span<const quint8> bytes);
// A report with the command, the payload from byte 5 and the payload's sum
// as check byte at 5 + payload length.
THandheldReport Build(TDeviceType type, quint8 command, std::span<const quint8> payload);
// The device state a reply's status byte stands for: 0 done, 1-4 the
// device's failures, -1 unknown or no reply.
int StateOf(const std::optional<THandheldReport> &reply);
// Status 0 or 2: the reply's data can be used.
bool DataValid(const THandheldReport &reply);
// Two decimal digits as the device keeps them (24 -> 0x24).
quint8 ToBcd(int value);
// The reverse; none when a digit is not decimal.
std::optional<int> FromBcd(quint8 value);
}

// One handheld device model over its transport: finds the device by vendor
// and product id and sends its commands with the retries they allow. Calls
// are not reentrant; a dialog runs long transfers in a worker and keeps its
// buttons off meanwhile.
class TDeviceHandset {
public:
    TDeviceHandset(IHandheldTransport &transport, TDeviceType type, quint16 vendorId, quint16 productId);
    virtual ~TDeviceHandset() = default;

    bool HasHandset() const;
    // The product name the device reports; empty while it is absent.
    QString ProductName() const;
    int DeviceState() const { return FDeviceState; }
    // Reads the input report and returns its mapped state (kept in DeviceState).
    int GetDeviceState();
    // Run after every memory block read or written (progress).
    std::function<void()> OnChange;

protected:
    bool send(const THandheldReport &report, int attempts);
    // Sends and reads the reply; none when nothing went out or no reply came.
    std::optional<THandheldReport> exchange(const THandheldReport &report, int attempts);
    THandheldReport build(quint8 command, std::span<const quint8> payload) const
    {
        return HandsetReport::Build(FType, command, payload);
    }
    IHandheldTransport &FTransport;
    TDeviceType FType;
    quint16 FVendorId, FProductId;
    int FDeviceState = -1;
};

// One room of the room table.
struct THdRoomInfo {
    int Building = 0, Floor = 0, CommDoor = 0, MotorInterval = 0, Roomnumber = 0, Roomparameter = 0, District = 0;
};
using TRoomList = QList<THdRoomInfo>;
enum class TRoomType { GuestRoom, CommRoom };
enum class TEnableRoom { ebOn, enOff };

// The card information box of the lock programmer: 48 bytes.
using TBoxDataType = std::array<quint8, 48>;

// One door-opening record collected by the lock programmer.
struct TRoomRecord {
    QString CardNumber;
    int RoomNumber = 0, Floor = 0, Building = 0, OpenKind = 0;
    QDateTime OpenTime;
};

// The lock programmer (first model). The methods return true when done and
// put the device state into `msg`.
class TTavik : public TDeviceHandset {
public:
    static constexpr quint16 VendorId = 0x1981;
    static constexpr quint16 ProductId = 0x114A;
    static constexpr int BankCount = 10;
    static constexpr int GuestRoomsMax = 500;
    static constexpr int CommonDoorsMax = 32;
    // The state of a table too long for its area.
    static constexpr int TableTooLong = 5;

    explicit TTavik(IHandheldTransport &transport);

    int Sector = 0;
    int DataSaveMode = 0;
    QString HotelNumber;        // 8 hexadecimal digits
    bool EmpPassword = false;   // send no password
    QString HandsetPassword;    // 4 hexadecimal digits

    bool SetHandsetTime(const QDateTime &time, int &msg);
    // False (state -1, nothing sent) when the hotel number is not 8 hexadecimal digits.
    bool SetSystemParameter(int &msg);
    // False (state -1, nothing sent) when the password is not 4 hexadecimal digits.
    bool SetSystemPassword(int &msg);
    // Sends the 48-byte box (command 0x20); its byte 32 goes out as the check
    // byte of the 32 bytes before it.
    bool SetCardInfo(const TBoxDataType &box, int &msg);
    bool ClearRoomNumberCount(int &msg);
    // The number of locks whose records the device holds; -1 when it did not answer.
    int RoomCount();
    // Sends a room table; a list longer than its area holds is refused
    // (state TableTooLong) before anything is written.
    bool SetRoomNumber(TEnableRoom enable, TRoomType type, const TRoomList &rooms, int &msg);
    // Reads the room table back (the rooms up to the first empty slot).
    bool ReadRoomTable(TRoomType type, TRoomList &rooms, int &msg);
    // Collects the door records of every lock on the device. A record the
    // device holds garbled (a date digit that is not decimal, a day the month
    // lacks) is skipped, not the whole download.
    bool GetRecordData(QList<TRoomRecord> &records, int &msg);

    // One 32-byte block of device memory.
    std::optional<QByteArray> ReadMemory(int address, int &msg);
    bool WriteMemory(quint8 command, int address, const QByteArray &block, int &msg);

    // Milliseconds between a block write and the status read.
    int WriteSettleMs = 100;

private:
    bool commandWithState(const THandheldReport &report, int &msg);
};

// The meal terminal (second model) as IMealTerminal.
class TQv52 : public TDeviceHandset, public IMealTerminal {
public:
    static constexpr quint16 VendorId = 0x1981;
    static constexpr quint16 ProductId = 0x0001;

    explicit TQv52(IHandheldTransport &transport);

    bool HasHandset() const override { return TDeviceHandset::HasHandset(); }
    int DeviceState() const override { return FDeviceState; }
    QDateTime DeviceDateTime() override;
    int SetDeviceDateTime(const QDateTime &time) override;
    int Qv52ID() override;
    int SetQv52ID(int id) override;
    int RecordCount() override;
    int ReadRecordToList(QList<TQv52Record> &records) override;
    int ClearRecord() override;
    int SetSector(int hotelSector, int cardSector) override;
    int SetMifareCardPassword(const QString &password) override;

private:
    int command(quint8 command, std::span<const quint8> payload, int attempts);
    std::optional<THandheldReport> query(quint8 command, std::span<const quint8> payload);
};
