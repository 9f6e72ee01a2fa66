#pragma once

// Simulated handheld devices for tests and demonstrations. They are the
// devices' side of the reports, written from the protocol and sharing no code
// with the program's side, so that a framing fault of either shows. Each
// checks the framing of every report it is sent (report id, device-type
// byte, length, zero bytes where the command carries nothing) and its check
// byte, answers with the status a device gives, and can be told to fail: a
// write that does not go through, a status of the tester's choosing, or no
// input report at all.

#include "HandheldTransport.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>
#include <vector>

class SimulatedHandheld : public IHandheldTransport {
public:
    SimulatedHandheld(quint16 vendorId, quint16 productId, quint8 deviceType);

    bool attached(quint16 vendorId, quint16 productId) override;
    bool write(const THandheldReport &report) override;
    std::optional<THandheldReport> readInputReport() override;
    QString productName() override;

    // The product string the device reports over USB.
    QString product;

    // Statuses a device answers with.
    static constexpr quint8 StatusOk = 0x00;
    static constexpr quint8 StatusFailed = 0x01;
    static constexpr quint8 StatusBusy = 0x03;

    // Faults, each used up as it strikes.
    int failWrites = 0;           // the next writes do not go through
    QList<quint8> nextStatuses;   // the next commands are answered so and not carried out
    bool silent = false;          // no input report can be read
    bool present = true;

    // Reports that broke the framing or the check byte (answered StatusFailed).
    int framingErrors = 0;
    // Every report that went through, in order.
    QList<THandheldReport> received;

protected:
    // How a command's report is laid out, as the device reads it: the length
    // byte, the bytes from byte 5 that carry the command's data, and its
    // check byte. Every other byte is zero. A command of another layout is
    // refused.
    enum class Check { Sum, Zero, None };
    struct Layout {
        int length = 0;             // byte 4
        int used = 0;               // bytes 5 .. 5+used-1 carry data
        int checkAt = 0;            // the check byte's place (Check::None: none)
        Check check = Check::Sum;   // Sum: the 8-bit sum of the summed bytes; Zero: 0
        int sumFirst = 5;           // summed bytes: sumFirst .. sumFirst+sumCount-1
        int sumCount = 0;
    };
    virtual std::optional<Layout> layoutOf(quint8 command) const = 0;
    // Carries out a well-framed command; returns the reply's status and
    // fills its data bytes.
    virtual quint8 carryOut(const THandheldReport &report, THandheldReport &reply) = 0;
    virtual bool presentNow() const { return present; }

    // Whether the report is a command this device takes, well framed.
    virtual bool framed(const THandheldReport &report) const;
    bool framedAs(const THandheldReport &report, const Layout &layout) const;
    static quint8 sumOf(const THandheldReport &report, int first, int count);
    static quint8 bcd(int value) { return quint8((value / 10) * 16 + value % 10); }
    static int fromBcd(quint8 value) { return (value >> 4) * 10 + (value & 0x0F); }
    mutable QMutex FMutex;

private:
    quint16 FVendorId, FProductId;
    quint8 FDeviceType;
    std::optional<THandheldReport> FReply;
};

// One collected door record as the lock programmer keeps it.
struct TSimDoorRecord {
    QString cardNumber;   // 8 hexadecimal digits, most significant first
    int kind = 4;         // 2-10 are door openings
    QDateTime time;       // seconds are not kept
};

// The lock programmer (first model): 24-bit memory with the room tables and
// the banks of collected door records, its clock, system parameters and
// password. With an image file it keeps its memory there (and counts as
// attached while the file exists), so a separate tool can load records and
// read tables back.
class SimulatedProgrammer : public SimulatedHandheld {
public:
    static constexpr quint16 VendorId = 0x1981;
    static constexpr quint16 ProductId = 0x114A;
    static constexpr int MemorySize = 0x10000 + 10 * 0x2000;
    static constexpr int BankCount = 10;

    SimulatedProgrammer();
    // Keeps memory and bank count in `imageFile`.
    explicit SimulatedProgrammer(const QString &imageFile);

    // Puts a lock's records into the next bank; false when the ten banks are full.
    bool addBank(int building, int room, int floor, const QList<TSimDoorRecord> &records);
    // The raw record bytes of a bank (for records a lock wrote wrongly).
    void pokeRecord(int bank, int index, const std::array<quint8, 9> &bytes);
    void setBankCount(int count);

    std::vector<quint8> memory;
    int bankCount = 0;
    QDateTime clock;
    int weekday = 0;
    std::array<quint8, 32> parameters{};
    std::array<quint8, 32> password{};
    // A memory read of this address is refused (status 0xF1, memory full).
    int refuseReadAt = -1;
    // Records the memory writes of the room tables, in order: (address, 32 bytes).
    QList<QPair<int, QByteArray>> blockWrites;
    // The last card-information box the device took (48 bytes, byte 32 its
    // check byte as sent), and how many it took.
    std::array<quint8, 48> cardInfo{};
    int cardInfoWrites = 0;

    bool save();
    bool load();
    // Also takes up what another process wrote into the image meanwhile.
    bool attached(quint16 vendorId, quint16 productId) override;

protected:
    std::optional<Layout> layoutOf(quint8 command) const override;
    bool framed(const THandheldReport &report) const override;
    quint8 carryOut(const THandheldReport &report, THandheldReport &reply) override;
    bool presentNow() const override;

private:
    // Command 0x20 is both the guest-room memory write and the card
    // information; the device tells them apart by where the check byte lies.
    bool isCardInfo(const THandheldReport &report) const;
    QString FImage;
    QDateTime FImageWritten;
};

// The meal terminal (second model): swipes, clock, terminal number,
// sectors and card password. With a state file it keeps all of it there
// (and counts as attached while the file exists), so a separate tool can
// load swipes and read them back.
class SimulatedMealDevice : public SimulatedHandheld {
public:
    static constexpr quint16 VendorId = 0x1981;
    static constexpr quint16 ProductId = 0x0001;
    // The swipes the terminal's memory holds.
    static constexpr int SwipesMax = 65535;

    struct Swipe {
        QDateTime time;
        int terminal = 1;
        int room = 0;
        quint32 card = 0;
    };

    SimulatedMealDevice();
    // Keeps its state in `stateFile`.
    explicit SimulatedMealDevice(const QString &stateFile);

    bool save();
    bool load();
    // Also takes up what another process wrote into the file meanwhile.
    bool attached(quint16 vendorId, quint16 productId) override;

    QList<Swipe> swipes;
    QDateTime clock;
    int weekOfMonth = 0;
    int terminal = 1;
    int hotelSector = 0, cardSector = 0;
    std::array<quint8, 10> cardPassword{};

protected:
    std::optional<Layout> layoutOf(quint8 command) const override;
    quint8 carryOut(const THandheldReport &report, THandheldReport &reply) override;
    bool presentNow() const override;

private:
    QString FState;
    QDateTime FStateWritten;
};
