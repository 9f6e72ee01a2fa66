// The encoder library through the program's boundary, on temporary card
// images: every card type round-trips, and each failure has its own code and
// leaves the card as it was.

#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "core/Language.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace {

// Exercises the encoder library through Encoder() and ReadCardToLockMake against a
// SimulatedEncoder, which keeps the card images, the reader file and the settings under a
// temporary home. Each slot gets a fresh simulator from init and lays a card on the reader with
// createCard. It then makes, reads, clears or tampers with that card, and compares the return
// codes with the image bytes taken before and after. The makerCases table drives one round-trip
// row per card maker. The other slots cover file modes, sector settings, data and S70 cards,
// result texts and library loading, with cardsim used to load records or print a card decoded.
const TLockTime kStart = {2025, 3, 1, 14, 0, 0};
// Times run year, month, day, hour, minute, second, as the cardsim show check prints kStart as
// 2025-03-01 14:00:00. The end-before-start row replaces kEnd with a date earlier than kStart.
const TLockTime kEnd = {2025, 3, 3, 12, 0, 0};
// The hotel code A1B2C3D4 as the card's Pass words (word 3 first in the text).
const std::array<quint16, 5> kPass = {0xD4, 0xC3, 0xB2, 0xA1, 0};

// One round-trip row: the maker to call, the type code the read must report in FlagBit word 0, and
// a fill that sets the fields of a default TLock_Make.
struct MakerCase {
    const char *name;
    TCardMaker maker;
    int type;   // read back in FlagBit word 0
    std::function<void(TLock_Make &)> fill;
};

// Sets the validity window and turns enOverride on, so a case that wants it off must clear it
// after calling this, as the two-room guest case does.
void withTimes(TLock_Make &c)
{
    c.StartTime = kStart;
    c.EndTime = kEnd;
    c.enOverride = 1;
}

// Built once on first call, so the data function and the test index the very same vector and a
// row's index stays valid.
const std::vector<MakerCase> &makerCases()
{
    static const std::vector<MakerCase> cases = {
        {"guest, two rooms, common doors", TCardMaker::MakeGuestCard, ctGuest,
         [](TLock_Make &c) {
             withTimes(c);
             c.Room[0] = 101;
             c.Room[1] = 102;
             // Words beyond the room numbers go in the same Room array, and the round trip demands
             // every Room word come back unchanged.
             c.Room[8] = 1;
             c.Room[9] = 2;
             c.Room[11] = 0x80;
             c.FlagBit[1] = 2 | 4;
             // Cleared after withTimes set it, so one row checks that an enOverride of 0 survives
             // as well.
             c.enOverride = 0;
         }},
        {"guest, eight rooms", TCardMaker::MakeGuestCard, ctGuest,
         [](TLock_Make &c) {
             withTimes(c);
             for (int i = 0; i < 8; ++i)
                 c.Room[i] = static_cast<quint16>(1101 + i);
             c.Room[8] = 0xFF;
             c.Room[12] = 3;
         }},
        {"packet guest card, 68 packet rooms", TCardMaker::MakeGuestCard, ctGuest,
         [](TLock_Make &c) {
             withTimes(c);
             // Fills words 16 to 83 inclusive, 68 words. Word 83 is the last that fits, since the
             // refusal row that sets word 84 expects erCardFull.
             for (int i = 16; i <= 83; ++i)
                 c.Room[i] = static_cast<quint16>(2000 + i);
         }},
        {"time card, seconds and no end", TCardMaker::MakeTimeCard, ctTime,
         [](TLock_Make &c) { c.StartTime = {2024, 5, 6, 7, 8, 9}; }},
        {"emergency", TCardMaker::MakeEmergentCard, ctEmergency, withTimes},
        {"floor", TCardMaker::MakeFloorCard, ctFloor,
         [](TLock_Make &c) {
             withTimes(c);
             c.Building = 2;
             c.Floor = {3, 127, 200, 1};
             c.TimeWindow = {8, 30, 18, 0, 0};
             c.FlagBit[1] = 2;
         }},
        {"district", TCardMaker::MakeCleanDistrictCard, ctDistrict,
         [](TLock_Make &c) {
             withTimes(c);
             c.District = {1, 250, 3, 0, 0};
             c.TimeWindow = {0, 0, 23, 59, 0};
         }},
        {"fail-safe", TCardMaker::MakeFailSafeCard, ctFailSafe,
         [](TLock_Make &c) {
             withTimes(c);
             c.Room[0] = 305;
             c.Room[10] = 4;
             c.FlagBit[1] = 4;
         }},
        {"building", TCardMaker::MakeBuildingCard, ctBuilding,
         [](TLock_Make &c) {
             withTimes(c);
             c.Floor = {2, 5, 0, 0};
             c.TimeWindow = {7, 0, 19, 30, 0};
         }},
        {"long-open", TCardMaker::MakeLongOpenCard, ctLongOpen, withTimes},
        {"master", TCardMaker::MakeChiefCard, ctMaster, withTimes},
        {"set-up", TCardMaker::MakeInstallCard, ctSetUp,
         [](TLock_Make &c) {
             withTimes(c);
             c.Building = 3;
             c.Floor[0] = 7;
             c.Room[0] = 701;
             c.District[0] = 4;
             c.FlagBit[1] = 0xE6;
             c.FlagBit[2] = 0x45;
         }},
        {"loss, one card by number", TCardMaker::MakeLostCard, ctLoss,
         [](TLock_Make &c) {
             withTimes(c);
             // For a loss card FlagBit[0] names the target, not the card type. The read reports
             // ctLoss there and moves the target to Room[5], which is how the expected record is
             // built below.
             c.FlagBit[0] = ltOneCard;
             // The lost card's four number bytes go from Room[3] down to Room[0]; these words and
             // Room[4] must come back unchanged.
             c.Room[3] = 0x0A;
             c.Room[2] = 0x0B;
             c.Room[1] = 0x0C;
             c.Room[0] = 0x0D;
             c.Room[4] = 1;
         }},
        {"loss, the close/open card", TCardMaker::MakeLostCard, ctLoss,
         [](TLock_Make &c) {
             withTimes(c);
             c.FlagBit[0] = ltCloseOpenCard;
         }},
        {"loss, every fail-safe card", TCardMaker::MakeLostCard, ctLoss,
         [](TLock_Make &c) {
             withTimes(c);
             // A card type value is accepted as a loss target here, while 99 is refused with
             // erBadArgument in lossCardRefusesAnUnknownTarget.
             c.FlagBit[0] = ctFailSafe;
         }},
        {"data", TCardMaker::MakeDataCard, ctData, withTimes},
        {"check-out", TCardMaker::MakeGuestLeaveCard, ctCheckOut, withTimes},
    };
    return cases;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so the result compares directly with 0600 or 0700. A failed stat gives -1, which matches
// no expected mode.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The card used by the failure tests. Room[1] = 102 is the value checked afterwards to show the
// card was neither erased nor rewritten.
TLock_Make guestCard()
{
    TLock_Make card;
    withTimes(card);
    card.Room[0] = 101;
    card.Room[1] = 102;
    return card;
}

}

class TestEncoder : public QObject {
    Q_OBJECT

private:
    // Owned per test: init replaces it and cleanup resets it, so no slot sees another's cards,
    // settings or secrets.
    std::unique_ptr<SimulatedEncoder> enc;

private slots:
    void init()
    {
        enc = std::make_unique<SimulatedEncoder>();
        // A return of 1 means the simulator's library initialisation succeeded; every later code
        // in the slot assumes this.
        QCOMPARE(enc->initResult(), 1);
    }
    void cleanup() { enc.reset(); }

    void everyCardTypeRoundTrips_data()
    {
        QTest::addColumn<int>("index");
        // One row per case, named after it, carrying only the index into makerCases.
        for (size_t i = 0; i < makerCases().size(); ++i)
            QTest::newRow(makerCases()[i].name) << static_cast<int>(i);
    }
    void everyCardTypeRoundTrips()
    {
        QFETCH(int, index);
        const MakerCase &c = makerCases()[index];
        // Lays a blank card on the reader and returns its number as text, the same form numberOf
        // gives for a Rom array.
        const QString number = enc->createCard();

        TLock_Make made;
        c.fill(made);
        // Taken before Make so the loss target is known whatever Make leaves in made; it is
        // expected back in Room[5].
        const int target = made.FlagBit[0];
        // Besides returning 1, Make fills made.Rom with the card's number and made.Pass with the
        // hotel code, as the next two checks show.
        QCOMPARE(Encoder().Make(c.maker, made), 1);
        QCOMPARE(SimulatedEncoder::numberOf(made.Rom), number);
        QCOMPARE(made.Pass, kPass);

        TLock_Make read;
        read.Room.fill(0xEEEE);   // every word is overwritten
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Rom, made.Rom);
        QCOMPARE(read.Pass, kPass);
        QCOMPARE(read.FlagBit[0], quint16(c.type));
        // The expected record is what was made, except that word 0 becomes the card type and, for
        // a loss card, Room[5] holds the target taken before Make.
        TLock_Make expected = made;
        expected.FlagBit[0] = static_cast<quint16>(c.type);
        if (c.type == ctLoss)
            expected.Room[5] = static_cast<quint16>(target);
        QCOMPARE(read.Room, expected.Room);
        QCOMPARE(read.FlagBit, expected.FlagBit);
        QCOMPARE(read.Building, made.Building);
        QCOMPARE(read.Floor, made.Floor);
        QCOMPARE(read.District, made.District);
        QCOMPARE(read.enOverride, made.enOverride);
        QCOMPARE(read.TimeWindow, made.TimeWindow);
        QCOMPARE(read.StartTime, made.StartTime);
        QCOMPARE(read.EndTime, made.EndTime);
    }

    void blankCardReadsEmpty()
    {
        const QString number = enc->createCard();
        TLock_Make read;
        // Non-zero values placed beforehand, so the zero checks below prove the read clears the
        // fields rather than leaving them alone.
        read.Room[0] = 55;
        read.FlagBit[0] = 4;
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(SimulatedEncoder::numberOf(read.Rom), number);
        QCOMPARE(read.Room[0], quint16(0));
        QCOMPARE(read.FlagBit[0], quint16(0));
        QCOMPARE(read.StartTime, TLockTime{});
    }

    void cardsimShowsTheCardDecoded()
    {
        const QString number = enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        // The show output is matched line by line, including the padding spaces after each label,
        // so a change in column width fails these checks.
        const QString shown = enc->cardsim({QStringLiteral("show")});
        QVERIFY2(shown.contains(QStringLiteral("Card %1").arg(number)), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("guest card (type 4)")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Rooms          101, 102")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Start          2025-03-01 14:00:00")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("End            2025-03-03 12:00:00")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Hotel code     A1B2C3D4")), qPrintable(shown));
    }

    void makerRefusesACardStillInUseUntilErased()
    {
        enc->createCard();
        TLock_Make first = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(first), 1);
        TLock_Make second = guestCard();
        second.Room[0] = 999;
        // The card already holds a guest card, so the second make is refused. It still reports the
        // card's number, which the erase below relies on.
        QCOMPARE(Encoder().MakeGuestCard(second), int(erCardNotEmpty));
        QCOMPARE(second.Rom, first.Rom);   // the number is there for the erase

        // Erasing by that number blanks the card (type 0 on reading), after which the same second
        // card is accepted and Room[0] reads 999.
        QCOMPARE(Encoder().ClearCardData(second.Rom), 1);
        TLock_Make blank;
        QCOMPARE(ReadCardToLockMake(blank), 1);
        QCOMPARE(blank.FlagBit[0], quint16(0));
        QCOMPARE(Encoder().MakeGuestCard(second), 1);
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Room[0], quint16(999));
    }

    void clearWithoutNumberErasesTheCardOnTheReader()
    {
        const QString number = enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        // An all-zero number asks to erase whichever card lies on the reader; the call writes that
        // card's number back into rom.
        std::array<quint16, 9> rom{};
        QCOMPARE(Encoder().ClearCardData(rom), 1);
        QCOMPARE(SimulatedEncoder::numberOf(rom), number);
    }

    void wrongKeyNeitherReadsNorWrites()
    {
        const QString number = enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        // Snapshot compared after the three refused calls to show none of them wrote to the image.
        const QByteArray before = enc->image(number);

        // Only the sector key changes and the hotel code stays. Read, clear and make all return
        // erWrongKey; restoring the key below reads the card intact.
        enc->writeSecrets(QStringLiteral("B0B1B2B3B4B5"), QLatin1String(SimulatedEncoder::kHotelCode));
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), int(erWrongKey));
        QCOMPARE(Encoder().ClearCardData(card.Rom), int(erWrongKey));
        QCOMPARE(Encoder().MakeGuestCard(card), int(erWrongKey));
        QCOMPARE(enc->image(number), before);

        enc->writeSecrets(QLatin1String(SimulatedEncoder::kSectorKey), QLatin1String(SimulatedEncoder::kHotelCode));
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Room[1], quint16(102));
    }

    void foreignAndOtherHotelCardsHaveTheirOwnCodes()
    {
        const QString number = enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);

        // Right key, other hotel code: read and clear both return erOtherHotel instead of
        // erWrongKey.
        enc->writeSecrets(QLatin1String(SimulatedEncoder::kSectorKey), QStringLiteral("01020304"));
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), int(erOtherHotel));
        QCOMPARE(Encoder().ClearCardData(card.Rom), int(erOtherHotel));
        enc->writeSecrets(QLatin1String(SimulatedEncoder::kSectorKey), QLatin1String(SimulatedEncoder::kHotelCode));

        // Another application's bytes in the card-data sector (sector 1, block 4).
        QByteArray image = enc->image(number);
        // Blocks are 16 bytes, so offset 64 is the first byte of block 4. One changed byte there
        // makes the sector foreign, and the refused clear leaves the image byte for byte as
        // written.
        image[4 * 16] = 'X';
        enc->writeImage(number, image);
        QCOMPARE(ReadCardToLockMake(read), int(erForeignCard));
        QCOMPARE(Encoder().ClearCardData(card.Rom), int(erForeignCard));
        QCOMPARE(enc->image(number), image);
    }

    void noCardAndCardRemovedBetweenReadAndWrite()
    {
        const QString first = enc->createCard();
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        // Taken off the reader after a successful read, so read.Rom still holds the first card's
        // number for the erase attempts below.
        enc->remove();

        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), int(erNoCard));
        QCOMPARE(ReadCardToLockMake(read), int(erNoCard));
        QCOMPARE(Encoder().ClearCardData(read.Rom), int(erNoCard));

        // Another card laid down in its place is not erased by the first card's number.
        const QString second = enc->createCard();
        TLock_Make other = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(other), 1);
        const QByteArray before = enc->image(second);
        // The reader now holds a different card, so erasing by the first card's number returns
        // erOtherCard and leaves the second image unchanged.
        QCOMPARE(Encoder().ClearCardData(read.Rom), int(erOtherCard));
        QCOMPARE(enc->image(second), before);
        QVERIFY(first != second);
    }

    void failedWriteLeavesTheCardAsItWas()
    {
        const QString number = enc->createCard();
        TLock_Make first = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(first), 1);
        const QByteArray before = enc->image(number);
        // The temporary file cannot be made: a folder stands in its place.
        QVERIFY(QDir().mkpath(enc->imagePath(number) + QStringLiteral(".tmp")));
        // The write goes through a .tmp file beside the image. With a folder in its place the
        // write fails with erWriteFailed, and the old image survives and still reads back.
        QCOMPARE(Encoder().ClearCardData(first.Rom), int(erWriteFailed));
        QCOMPARE(enc->image(number), before);
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Room[1], quint16(102));
    }

    void refusesWhatDoesNotFitOrIsNoTime_data()
    {
        QTest::addColumn<int>("word");    // Room word set, -1 for none
        QTest::addColumn<int>("month");   // start month
        QTest::addColumn<bool>("endBeforeStart");
        QTest::addColumn<int>("expected");
        // Word 84 is one past the packet range filled by the 68-room case.
        QTest::newRow("room past word 83") << 84 << 3 << false << int(erCardFull);
        // Word 256 lies inside the Room array, since the test writes it, but it is refused just
        // like word 84.
        QTest::newRow("room in word 256") << 256 << 3 << false << int(erCardFull);
        QTest::newRow("month 13") << -1 << 13 << false << int(erBadArgument);
        // EndTime becomes 2025-02-28, the day before kStart.
        QTest::newRow("end before start") << -1 << 3 << true << int(erBadArgument);
    }
    void refusesWhatDoesNotFitOrIsNoTime()
    {
        QFETCH(int, word);
        QFETCH(int, month);
        QFETCH(bool, endBeforeStart);
        QFETCH(int, expected);
        const QString number = enc->createCard();
        const QByteArray before = enc->image(number);
        TLock_Make card = guestCard();
        if (word >= 0)
            card.Room[word] = 1;
        // Word 1 of a TLockTime is the month, so 13 makes the start date impossible; the untouched
        // image shows the refusal comes before any write.
        card.StartTime[1] = static_cast<quint16>(month);
        if (endBeforeStart)
            card.EndTime = {2025, 2, 28, 12, 0, 0};
        QCOMPARE(Encoder().MakeGuestCard(card), expected);
        QCOMPARE(enc->image(number), before);
    }

    // The images carry the sector key: the folders are the owner's alone and
    // every file is written 0600, by the library and by cardsim alike.
    void cardFilesAreTheOwnersOnly()
    {
        const QString number = enc->createCard();
        QCOMPARE(modeOf(enc->home().file(QStringLiteral("Encoder"))), 0700);
        QCOMPARE(modeOf(enc->home().file(QStringLiteral("Encoder/cards"))), 0700);
        QCOMPARE(modeOf(enc->imagePath(number)), 0600);
        // The reader file is held to 0600 too, like the card images.
        QCOMPARE(modeOf(enc->home().file(QStringLiteral("Encoder/reader"))), 0600);
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        QCOMPARE(modeOf(enc->imagePath(number)), 0600);
    }

    // An older installation's open folders are narrowed at EncodeInit, and a
    // card it wrote 0644 is 0600 once rewritten, even past a stale temporary.
    void widerModesOfAnOlderInstallationAreNarrowed()
    {
        const QString number = enc->createCard();
        const QString encoder = enc->home().file(QStringLiteral("Encoder"));
        const QString stale = enc->imagePath(number) + QStringLiteral(".tmp");
        // A leftover 0644 temporary; the rewrite below must still end with the image at 0600.
        QFile(stale).open(QIODevice::WriteOnly);
        QCOMPARE(::chmod(QFile::encodeName(stale).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(enc->imagePath(number)).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(encoder + QStringLiteral("/cards")).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(encoder).constData(), 0755), 0);

        // Narrowing the folders happens at EncodeInit, before any card is touched, as the two mode
        // checks that follow show.
        QCOMPARE(Encoder().EncodeInit(enc->iniPath()), 1);
        QCOMPARE(modeOf(encoder), 0700);
        QCOMPARE(modeOf(encoder + QStringLiteral("/cards")), 0700);
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        QCOMPARE(modeOf(enc->imagePath(number)), 0600);
    }

    // A huge file or a FIFO where a card image or the reader file belongs is
    // refused at once, before anything is read.
    void oversizeOrSpecialFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("file");   // "card" or "reader"
        QTest::addColumn<bool>("fifo");      // else a 2 GB file
        QTest::addColumn<int>("expected");
        QTest::newRow("card image of 2 GB") << "card" << false << int(erReadFailed);
        QTest::newRow("card image is a FIFO") << "card" << true << int(erNoCard);
        QTest::newRow("reader file of 2 GB") << "reader" << false << int(erNotReady);
        QTest::newRow("reader file is a FIFO") << "reader" << true << int(erNotReady);
    }
    void oversizeOrSpecialFilesAreRefusedAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        QFETCH(int, expected);
        const QString number = enc->createCard();
        const QString path =
            file == QLatin1String("card") ? enc->imagePath(number) : enc->home().file(QStringLiteral("Encoder/reader"));
        // The existing file is removed first so the FIFO or the large file can take its path.
        QVERIFY(QFile::remove(path));
        if (fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Sparse: two gigabytes on the reader without filling the disk.
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            if (file == QLatin1String("reader"))
                big.write(number.toUtf8() + ".mfd\n");
            // Resizing an empty file leaves it sparse: two gigabytes in size with no data written.
            QVERIFY(big.resize(qint64(2) * 1024 * 1024 * 1024));
        }
        QElapsedTimer clock;
        clock.start();
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), expected);
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), expected);
        // Both calls together must finish within two seconds, which a blocking open of the FIFO or
        // a read through 2 GB would exceed.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void lossCardRefusesAnUnknownTarget()
    {
        enc->createCard();
        TLock_Make card = guestCard();
        card.FlagBit[0] = 99;
        QCOMPARE(Encoder().MakeLostCard(card), int(erBadArgument));
    }

    void unusableSettingsMeanNotReady()
    {
        enc->createCard();
        // Sector 0 is not accepted, and a key that is not hex digits is not either; both give
        // erNotReady before any card access.
        enc->writeIni("[Config]\nSector=0\n");
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), int(erNotReady));
        enc->writeIni("[Config]\nSector=1\n");
        enc->writeSecrets(QStringLiteral("not a key"), QString());
        QCOMPARE(ReadCardToLockMake(read), int(erNotReady));
    }

    void cardsInAnotherSectorAreReadThere()
    {
        // The sector is set before the card is made, so the card data lands in sector 9.
        enc->writeIni("[Config]\nSector=9\n");
        enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        std::array<quint16, 5> system{};
        QCOMPARE(Encoder().ReadSystemPas(system), 1);
        // ReadSystemPas returns the hotel code words with the sector number in the last word, here
        // 9.
        QCOMPARE(system, (std::array<quint16, 5>{0xD4, 0xC3, 0xB2, 0xA1, 9}));
        enc->writeIni("[Config]\nSector=1\n");
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);   // sector 1 is blank
        QCOMPARE(read.FlagBit[0], quint16(0));
    }

    void readSystemPasOnABlankCardFindsNothing()
    {
        enc->createCard();
        std::array<quint16, 5> system{};
        // A blank card holds no system data, so the result is erNoData, not a failure to read.
        QCOMPARE(Encoder().ReadSystemPas(system), int(erNoData));
    }

    void dataCardDeliversItsDoorRecordsOnce()
    {
        const QString number = enc->createCard();
        TLock_Make card;
        withTimes(card);
        QCOMPARE(Encoder().MakeDataCard(card), 1);
        int exitCode = -1;
        // load-records takes CSV from standard input ("-"). The line starting with # is skipped,
        // and the columns are room, type, time and card number.
        const QString loaded = enc->cardsim({QStringLiteral("load-records"), QStringLiteral("-")}, &exitCode,
                                            "# room,type,time,card\n"
                                            "1203,4,2025-03-02 08:15,0A0B0C0D\n"
                                            "305,2,2025-03-02 09:00,\n");
        QVERIFY2(exitCode == 0, qPrintable(loaded));

        TCardHeader header{};
        QCOMPARE(Encoder().ReadDataCard(header), 1);
        QCOMPARE(SimulatedEncoder::numberOf(header), number);
        TDataCardDoorRecord r;
        QCOMPARE(Encoder().ReadOneOpenDoorRecord(r), 1);
        // The room number is split into two words, high byte first: 1203 = 4 * 256 + 179.
        QCOMPARE(r.Room[0] * 256 + r.Room[1], 1203);
        QCOMPARE(r.CardType, quint16(4));
        QCOMPARE(r.Time, (std::array<quint16, 5>{2025, 3, 2, 8, 15}));
        QCOMPARE(SimulatedEncoder::numberOf(r.CardNumber), QStringLiteral("0A0B0C0D"));
        QCOMPARE(r.CardNumber[4], quint16(0));
        QCOMPARE(Encoder().ReadOneOpenDoorRecord(r), 1);
        QCOMPARE(r.CardType, quint16(2));
        // An empty card field reads back as the all-zero number.
        QCOMPARE(SimulatedEncoder::numberOf(r.CardNumber), QStringLiteral("00000000"));
        // A third call finds no record left: each door record is delivered once.
        QCOMPARE(Encoder().ReadOneOpenDoorRecord(r), int(erNoData));
    }

    void onlyADataCardIsReadAsOne()
    {
        enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        TCardHeader header{};
        // A guest card is refused as a data card with erWrongKind, and no door records become
        // available.
        QCOMPARE(Encoder().ReadDataCard(header), int(erWrongKind));
        TDataCardDoorRecord r;
        QCOMPARE(Encoder().ReadOneOpenDoorRecord(r), int(erNoData));
    }

    void erasingTheLockMemory()
    {
        int exitCode = -1;
        // With --lock the records go into the simulated lock's memory instead of onto the card.
        enc->cardsim({QStringLiteral("load-records"), QStringLiteral("-"), QStringLiteral("--lock")}, &exitCode,
                     "101,4,2025-03-02 08:15,0A0B0C0D\n");
        QCOMPARE(exitCode, 0);
        QVERIFY(
            enc->cardsim({QStringLiteral("show"), QStringLiteral("--lock")}).contains(QLatin1String("holds 1 door")));
        // The erase empties the lock memory that cardsim shows.
        QCOMPARE(Encoder().MF_EraseA1208Eep(), 1);
        QVERIFY(enc->cardsim({QStringLiteral("show"), QStringLiteral("--lock")})
                    .contains(QLatin1String("no door records")));
    }

    void taskCardRoundTripsOnS70Only()
    {
        // true lays an S70 card, which is needed for task and staff cards. The later
        // createCard(false) lays a card of the other kind, which both S70 calls refuse with
        // erWrongKind.
        enc->createCard(true);
        TOneCardMoreRoom task;
        for (int i = 0; i < 224; ++i)
            task.Room[i] = static_cast<quint16>(3000 + i);
        task.FlagBit[0] = ctSetUp;
        task.StartTime = kStart;
        task.EndTime = kEnd;
        QCOMPARE(Encoder().MakeGuestS70Card(task), 1);
        TOneCardMoreRoom read;
        QCOMPARE(Encoder().ReadS70Card(read), 1);
        QCOMPARE(read.Room, task.Room);
        QCOMPARE(read.FlagBit[0], quint16(ctSetUp));
        QCOMPARE(read.EndTime, task.EndTime);
        QCOMPARE(read.Rom, task.Rom);

        // A task card is rewritten in place; the general reader sees its header only.
        task.Room.fill(0);
        task.Room[0] = 77;
        QCOMPARE(Encoder().MakeGuestS70Card(task), 1);
        TLock_Make general;
        QCOMPARE(ReadCardToLockMake(general), 1);
        QCOMPARE(general.FlagBit[0], quint16(ctSetUp));
        QCOMPARE(general.Room[0], quint16(0));
        QCOMPARE(Encoder().ReadS70Card(read), 1);
        QCOMPARE(read.Room[0], quint16(77));
        QCOMPARE(read.Room[1], quint16(0));

        enc->createCard(false);
        QCOMPARE(Encoder().ReadS70Card(read), int(erWrongKind));
        QCOMPARE(Encoder().MakeGuestS70Card(task), int(erWrongKind));
    }

    void staffCardDoorRecords()
    {
        const QString number = enc->createCard(true);
        int exitCode = -1;
        // The type and card-number fields are left empty; a staff record keeps only the time and
        // the room.
        enc->cardsim({QStringLiteral("load-records"), QStringLiteral("-")}, &exitCode,
                     "1203,,2025-03-02 08:15,\n601,,2025-03-04 23:59,\n42,,2025-03-05 00:00,\n");
        QCOMPARE(exitCode, 0);

        TCardHeader header{};
        quint16 count = 0;
        auto records = std::make_unique<TS70StaffRecords>();
        // Zero-filled first, so the zero at index 18 proves nothing was written past the third
        // record.
        records->fill(0);
        QCOMPARE(Encoder().ReadS70StaffRecordCard(header, count, *records), 1);
        QCOMPARE(SimulatedEncoder::numberOf(header), number);
        QCOMPARE(count, quint16(3));
        // Each record is six words: year, month, day, hour, minute, room. The second record's room
        // is therefore at index 6 + 5.
        QCOMPARE((std::array<quint16, 6>{(*records)[0], (*records)[1], (*records)[2], (*records)[3], (*records)[4],
                                         (*records)[5]}),
                 (std::array<quint16, 6>{2025, 3, 2, 8, 15, 1203}));
        QCOMPARE((*records)[6 + 5], quint16(601));
        // Index 18 is the first word of a fourth record.
        QCOMPARE((*records)[18], quint16(0));   // nothing past the third record

        // The raw blocks: two records a block, byte 15 the sum of bytes 0-14.
        auto data = std::make_unique<TS70CardData>();
        QCOMPARE(Encoder().ReadS70StaffCardData(header, *data), 1);
        int sum = 0;
        // The checksum covers bytes 0 to 14 of the first raw block, and only its low eight bits
        // are stored in byte 15.
        for (int i = 0; i < 15; ++i)
            sum += (*data)[i];
        QCOMPARE((*data)[15], quint16(sum & 0xFF));
        // The raw year is kept as its last two digits: 2025 is stored as 25.
        QCOMPARE((*data)[0], quint16(25));
        // A raw record takes seven bytes, so the second begins at byte 7, with its room in bytes
        // 12 and 13, high first: 601 = 2 * 256 + 89.
        QCOMPARE((*data)[7 + 5] * 256 + (*data)[7 + 6], 601);
    }

    void everyResultHasItsOwnText()
    {
        // The language resources must be registered and loaded before EncoderResultText can return
        // the texts being compared.
        RegisterLanguageResources();
        VelLang.Reload();
        QSet<QString> texts;
        // Codes -15 to 1 without 0 are 16 codes, and the size check demands 16 distinct non-empty
        // texts.
        for (int code = -15; code <= 1; ++code) {
            if (code == 0)
                continue;
            const QString text = EncoderResultText(code);
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(code)));
            texts.insert(text);
        }
        QCOMPARE(texts.size(), 16);
        // 0, -16 and 100000 all get the same text, the one used for an unknown result.
        QCOMPARE(EncoderResultText(0), EncoderResultText(-16));   // the unknown-result text
        QCOMPARE(EncoderResultText(100000), EncoderResultText(0));
    }

    void missingLibraryOrFunctionGivesMinus15()
    {
        // After a failed load, every call returns erNoLibrary instead of failing in some other
        // way.
        QVERIFY(!Encoder().load(enc->home().file(QStringLiteral("no-such-library.so"))));
        TLock_Make card;
        QCOMPARE(ReadCardToLockMake(card), int(erNoLibrary));
        QCOMPARE(Encoder().MakeGuestCard(card), int(erNoLibrary));

        // The setting names the library; a relative path is taken in the program folder.
        const QString copy = enc->home().file(QStringLiteral("lib/") + EncoderLibrary::libraryFileName());
        QDir().mkpath(enc->home().file(QStringLiteral("lib")));
        QVERIFY(QFile::copy(SimulatedEncoder::libraryPath(), copy));
        // The setting uses a backslash separator and a relative path. configuredPath turns it into
        // the copy under the program folder, and the copy then loads with every function found.
        enc->writeIni(QByteArray("[Config]\nEncoderLibrary=lib\\") + EncoderLibrary::libraryFileName().toUtf8() + "\n");
        QCOMPARE(EncoderLibrary::configuredPath(), copy);
        QVERIFY(Encoder().load());
        QVERIFY(Encoder().missingFunctions().isEmpty());
        QCOMPARE(Encoder().EncodeInit(enc->iniPath()), 1);
        enc->createCard();
        QCOMPARE(ReadCardToLockMake(card), 1);
        // Unloads the library that was loaded from the copy.
        Encoder().unload();
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestEncoder)
#include "tst_encoder.moc"
