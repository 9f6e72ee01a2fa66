#pragma once

// The simulated encoder of one temporary program folder, for card tests: the
// real encoder library loaded through the program's boundary, and the
// cardsim tool to create, place and remove cards.

#include "cards/CardEncoder.h"
#include "cards/EncoderLibrary.h"
#include "support/LookupFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

class SimulatedEncoder {
public:
    // Installation key and hotel code the tests run under (not the defaults,
    // so claiming a blank card and the hotel check are exercised).
    static constexpr const char *kSectorKey = "A0A1A2A3A4A5";
    static constexpr const char *kHotelCode = "A1B2C3D4";

    static QString libraryPath();
    static QString cardsimPath();

    // Loads the real library (once per test program) and hands it this folder.
    SimulatedEncoder();

    int initResult() const { return FInitResult; }
    const TempProgramFolder &home() const { return *FHome; }
    QString iniPath() const { return FHome->file(QStringLiteral("Tessaryn.ini")); }

    void writeIni(const QByteArray &text) const { FHome->writeFile(QStringLiteral("Tessaryn.ini"), text); }
    void writeSecrets(const QString &key, const QString &hotelCode) const;

    // Runs cardsim in this program folder; its standard output.
    QString cardsim(const QStringList &args, int *exitCode = nullptr, const QByteArray &input = QByteArray()) const;

    // A new blank card, laid on the reader unless told otherwise; its number.
    QString createCard(bool s70 = false, bool place = true) const;
    void place(const QString &number) const { cardsim({QStringLiteral("place"), number}); }
    void remove() const { cardsim({QStringLiteral("remove")}); }

    QString imagePath(const QString &number) const;
    QByteArray image(const QString &number) const;
    void writeImage(const QString &number, const QByteArray &bytes) const;

    // Card number text of a record's Rom (word 3 first).
    static QString numberOf(const std::array<quint16, 9> &rom);

private:
    std::unique_ptr<TempProgramFolder> FHome;
    int FInitResult = 0;
};

// An issued card as a card maker leaves it: written on a new blank card laid
// on the encoder (valid from `start` to `end`, `fill` setting the rest) and
// recorded with one row per room (none: one row without a room) for the
// holder "Holder", made at `now`; a guest card also opens a stay per room.
// Its number, empty when it could not be written.
struct TIssuedCard {
    TCardMaker maker = TCardMaker::MakeGuestCard;
    int type = 4;
    QList<int> rooms;
    QDateTime start, end;
    std::function<void(TLock_Make &)> fill;
};
QString IssueCard(SimulatedEncoder &encoder, LookupFixture &f, const TIssuedCard &card, const QDateTime &now);

// Inside a data-driven test: the simulated encoder `encoder` and the fixture
// `f` holding a small hotel in the row's engine.
#define OPEN_ENCODER_HOTEL(f, engine)  \
    SimulatedEncoder encoder;          \
    QCOMPARE(encoder.initResult(), 1); \
    LookupFixture f;                   \
    OPEN_FIXTURE(f, engine);           \
    f.buildHotel()

// The same over the network-lock hotel (NetworkLockHotel.h).
#define OPEN_ENCODER_NETWORK_HOTEL(f, engine) \
    SimulatedEncoder encoder;                 \
    QCOMPARE(encoder.initResult(), 1);        \
    OPEN_NETWORK_LOCK_HOTEL(f, engine)

// The program's library encoder with a count of each kind of call, so a test
// sees how often a service reads, erases and writes the card.
class CountingEncoder : public ICardEncoder {
public:
    int reads = 0, clears = 0, makes = 0, blocks = 0;

    int readCard(TLock_Make &card) override
    {
        ++reads;
        return LibraryCardEncoder().readCard(card);
    }
    int make(TCardMaker maker, TLock_Make &card) override
    {
        ++makes;
        return LibraryCardEncoder().make(maker, card);
    }
    int clearCard(std::array<quint16, 9> &rom) override
    {
        ++clears;
        return LibraryCardEncoder().clearCard(rom);
    }
    int writeCommonData(const TCardBlock &block) override
    {
        ++blocks;
        return LibraryCardEncoder().writeCommonData(block);
    }
    int writeLcdData(const TCardBlock &block) override
    {
        ++blocks;
        return LibraryCardEncoder().writeLcdData(block);
    }
};
