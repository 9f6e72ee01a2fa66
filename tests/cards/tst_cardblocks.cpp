// The lift and display blocks written after a card: which sector they may
// go to (never the card's own data), and that no block carries one holder's
// rights or name into the next card.

#include "cards/Lock.h"
#include "core/LockSystemInfo.h"
#include "support/SimulatedEncoder.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
// A guest card over fixed dates for rooms 101 onward; tests that need more rooms fill Room
// directly.
TLock_Make guestCard(int rooms = 2)
{
    TLock_Make card;
    card.StartTime = {2025, 3, 1, 14, 0, 0};
    card.EndTime = {2025, 3, 3, 12, 0, 0};
    for (int i = 0; i < rooms; ++i)
        card.Room[i] = static_cast<quint16>(101 + i);
    return card;
}

// The display sector's name as cardsim shows it ("" when nothing is shown).
QString shownName(const SimulatedEncoder &enc)
{
    const QString shown = enc.cardsim({QStringLiteral("show")});
    // No display section gives an empty string; a section with no quoted name gives "empty", as
    // after a blank name or a cleared card.
    const int at = shown.indexOf(QLatin1String("Display (sector"));
    if (at < 0)
        return QString();
    const int open = shown.indexOf(u'"', at), close = shown.indexOf(u'"', open + 1);
    return open < 0 || close < 0 ? QStringLiteral("empty") : shown.mid(open + 1, close - open - 1);
}
}

// Each test starts from a fresh simulated encoder, default settings with lifts on, and zeroed
// LiftData and LcdData.
class TestCardBlocks : public QObject {
    Q_OBJECT

private:
    // Made in init and dropped in cleanup, so no card or ini of one test is seen by the next.
    std::unique_ptr<SimulatedEncoder> enc;

private slots:
    void init()
    {
        enc = std::make_unique<SimulatedEncoder>();
        LockSystemInfo = TLockSystemInfo();
        LockSystemInfo.LockType = 4;
        LockSystemInfo.Lift = 1;
        // These process-wide blocks feed WriteLiftDataToCard and the name write; zeroing them
        // keeps one test's contents out of the next.
        LiftData.fill(0);
        LcdData.fill(0);
    }
    void cleanup() { enc.reset(); }

    void displaySectorRules_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("lockType");
        QTest::addColumn<bool>("written");
        // Each row gives the ini lines, the lock type and whether the name should appear; a
        // refused sector still lets the name write return 1.
        QTest::newRow("sector 3") << QByteArray("Sector=1\nM1LCDDataSector=3\n") << 4 << true;
        QTest::newRow("no display sector") << QByteArray("Sector=1\n") << 4 << false;
        QTest::newRow("the card-data sector") << QByteArray("Sector=2\nM1LCDDataSector=2\n") << 4 << false;
        // Without a Sector key the card data sits in sector 1: display sector 1 is refused.
        QTest::newRow("sector 1, Sector key absent") << QByteArray("M1LCDDataSector=1\n") << 4 << false;
        QTest::newRow("sector 15") << QByteArray("M1LCDDataSector=15\n") << 4 << false;
        QTest::newRow("not a Mifare lock") << QByteArray("M1LCDDataSector=3\n") << 1 << false;
    }
    void displaySectorRules()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, lockType);
        QFETCH(bool, written);
        enc->writeIni("[Config]\n" + config);
        LockSystemInfo.LockType = lockType;
        enc->createCard();
        TLock_Make card = guestCard();
        // The card is made first, so the display block goes onto an encoded card whose own data
        // can be checked afterwards.
        QCOMPARE(Encoder().MakeGuestCard(card), 1);

        // This returns 1 whether or not the name is written; only the shown card tells the rows
        // apart.
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("Ada Lovelace")), 1);
        const QString shown = enc->cardsim({QStringLiteral("show")});
        QCOMPARE(shown.contains(QLatin1String("\"Ada Lovelace\"")), written);
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);   // the card's own data is intact
        QCOMPARE(read.Room[1], quint16(102));
    }

    void liftSectorRules_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("written");
        // Only a lift sector that is set and differs from the card-data sector (1 when the Sector
        // key is absent) gets written.
        QTest::newRow("sector 2") << QByteArray("M1CommonDataSector=2\n") << true;
        QTest::newRow("no lift sector") << QByteArray("") << false;
        QTest::newRow("the card-data sector, Sector key absent") << QByteArray("M1CommonDataSector=1\n") << false;
        QTest::newRow("the card-data sector") << QByteArray("Sector=5\nM1CommonDataSector=5\n") << false;
    }
    void liftSectorRules()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, written);
        enc->writeIni("[Config]\n" + config);
        enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);

        TCardBlock lift{};
        // Word 1, word 16 and the rights are set so the written copy can be compared; word 0 stays
        // 0.
        lift[1] = 119;
        lift[16] = 2025;   // a year is kept as its last two digits
        SetLiftRights(lift, {1, 2, 9, 0, 0, 0, 0, 0, 0, 3, 1, 1});
        // Success is returned even when no lift sector is configured.
        QCOMPARE(WriteCardCommonData(lift), 1);
        QCOMPARE(lift[0], quint16(0));   // the caller's block is not changed

        TCardBlock back{};
        // Word 0 of a block names the sector to read or write; 2 is the lift sector of the first
        // row.
        back[0] = 2;
        if (written) {
            QCOMPARE(Encoder().M1ReadCommonData(back), 1);
            QCOMPARE(LiftRights(back), LiftRights(lift));
            // The year 2025 in word 16 comes back as 25.
            QCOMPARE(back[16], quint16(25));
        }
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Room[0], quint16(101));
    }

    void libraryRefusesTheCardsOwnSectors_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("expected");
        // The library refuses the card's own sectors and sector 0 with erSectorReserved, and
        // sector 16 with erBadArgument, whatever the ini allows.
        QTest::newRow("card-data sector") << 1 << int(erSectorReserved);
        QTest::newRow("extension sector of the packet card") << 2 << int(erSectorReserved);
        QTest::newRow("sector 0") << 0 << int(erSectorReserved);
        QTest::newRow("past the card") << 16 << int(erBadArgument);
        QTest::newRow("a free sector") << 14 << 1;
    }
    void libraryRefusesTheCardsOwnSectors()
    {
        QFETCH(int, sector);
        QFETCH(int, expected);
        enc->createCard();
        TLock_Make card = guestCard();
        for (int i = 16; i <= 83; ++i)   // spills into the sectors after sector 1
            card.Room[i] = static_cast<quint16>(400 + i);
        QCOMPARE(Encoder().MakeGuestCard(card), 1);

        TCardBlock block{};
        // Word 0 names the target sector, and word 1 carries a marker value.
        block[0] = static_cast<quint16>(sector);
        block[1] = 'A';
        // The display and lift writes refuse the same sectors with the same codes.
        QCOMPARE(Encoder().M1WriteLCDData(block), expected);
        QCOMPARE(Encoder().M1WriteCommonData(block), expected);
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        // Every room, those in the extension sectors included, survives the attempt.
        QCOMPARE(read.Room, card.Room);
    }

    void extensionSectorsAvoidTheConfiguredBlocks()
    {
        // Display sector 2 and lift sector 3 are configured, and sector 2 is one the packet card's
        // extension uses; the card's rooms must still read back whole.
        enc->writeIni("[Config]\nM1LCDDataSector=2\nM1CommonDataSector=3\n");
        enc->createCard();
        TLock_Make card = guestCard();
        for (int i = 16; i <= 83; ++i)
            card.Room[i] = static_cast<quint16>(400 + i);
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("Grace")), 1);
        // A lift block with only word 1 set.
        QCOMPARE(WriteCardCommonData(TCardBlock{0, 119}), 1);
        TLock_Make read;
        QCOMPARE(ReadCardToLockMake(read), 1);
        QCOMPARE(read.Room, card.Room);
        QCOMPARE(shownName(*enc), QStringLiteral("Grace"));
    }

    void nameAndLiftRightsNeverReachTheNextCard()
    {
        enc->writeIni("[Config]\nM1LCDDataSector=3\nM1CommonDataSector=2\n");
        enc->createCard();
        TLock_Make first = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(first), 1);
        // The rights and word 26 go into the shared LiftData, which WriteLiftDataToCard writes
        // out.
        SetLiftRights(LiftData, {1, 2, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        LiftData[26] = 4;
        QCOMPARE(WriteLiftDataToCard(), 1);
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("Alexandra Longname")), 1);
        QCOMPARE(shownName(*enc), QStringLiteral("Alexandra Longn"));   // 15 characters
        // Once written, the rights in LiftData and all of LcdData are cleared, so the next card
        // starts empty.
        QCOMPARE(LiftRights(LiftData), TLiftRights{});
        QCOMPARE(LcdData, TCardBlock{});

        // The next card: a short name and no lift rights of its own.
        enc->createCard();
        TLock_Make second = guestCard();
        QCOMPARE(Encoder().MakeTimeCard(second), 1);
        // The second card sets only word 26; reading back shows that word and none of the first
        // holder's rights.
        LiftData[26] = 2;
        QCOMPARE(WriteLiftDataToCard(), 1);
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("Bo")), 1);
        QCOMPARE(shownName(*enc), QStringLiteral("Bo"));
        TCardBlock back{};
        back[0] = 2;
        QCOMPARE(Encoder().M1ReadCommonData(back), 1);
        QCOMPARE(LiftRights(back), TLiftRights{});
        QCOMPARE(back[26], quint16(2));
    }

    void blankNameWritesNothing()
    {
        enc->writeIni("[Config]\nM1LCDDataSector=3\n");
        enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        // A name of only spaces returns 1 yet leaves the display section without a name.
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("   ")), 1);
        QCOMPARE(shownName(*enc), QStringLiteral("empty"));
    }

    void clearingTheCardTakesLiftAndNameWithIt()
    {
        enc->writeIni("[Config]\nM1LCDDataSector=3\nM1CommonDataSector=2\n");
        enc->createCard();
        TLock_Make card = guestCard();
        QCOMPARE(Encoder().MakeGuestCard(card), 1);
        QCOMPARE(WriteCardCommonData(TCardBlock{0, 119, 1}), 1);
        QCOMPARE(WriteHolderNameToCard(QStringLiteral("Ada")), 1);

        // Clearing zeroes the lift block on the card, so word 1 reads back as 0.
        QCOMPARE(ClearCardCommonData(), 1);
        TCardBlock back{};
        back[0] = 2;
        QCOMPARE(Encoder().M1ReadCommonData(back), 1);
        QCOMPARE(back[1], quint16(0));

        // Clearing the card data takes the display name with it.
        QCOMPARE(Encoder().ClearCardData(card.Rom), 1);
        QCOMPARE(shownName(*enc), QStringLiteral("empty"));
    }

    void clearCommonDataOnlyOnMifareLocks()
    {
        enc->writeIni("[Config]\nM1CommonDataSector=2\n");
        LockSystemInfo.LockType = 1;
        QCOMPARE(ClearCardCommonData(), 1);   // no card needed: nothing is written
        LockSystemInfo.LockType = 4;
        // With lock type 4 a card is needed, and none was created here, so the result is erNoCard.
        QCOMPARE(ClearCardCommonData(), int(erNoCard));
    }

    void cardTypeTitleFromTheDatabase()
    {
        {
            // A named in-memory SQLite connection keeps this table apart from any other
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("titles"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("create table cardtype (ID int primary key, C_Title varchar(100))")));
            QVERIFY(query.exec(QStringLiteral("insert into cardtype values (4, 'Guest card')")));
            QString title = QStringLiteral("old");
            // The out-parameter form always overwrites the title: an unknown ID leaves it empty
            // rather than "old".
            GetCardTypeTitle(4, title, db);
            QCOMPARE(title, QStringLiteral("Guest card"));
            GetCardTypeTitle(13, title, db);
            QCOMPARE(title, QString());
            // The returning form gives an empty title for an invalid database.
            QCOMPARE(GetCardTypeTitle(4, QSqlDatabase()), QString());
        }
        // The connection is removed only after db and query have left the scope, because Qt
        // expects no handle to it to remain.
        QSqlDatabase::removeDatabase(QStringLiteral("titles"));
    }

    void defaultCommonDoorsComeFromTheIniFile()
    {
        // D1 is written with a $ hex prefix, and D2 and D4 are absent.
        enc->writeIni("[Default Common doors]\nD0=1\nD1=$80\nD3=255\n");
        DefaultCommonDoors.fill(7);
        ReadDefaultCommonDoors();
        // The absent D2 reads as 0 while the fifth entry keeps its earlier 7, so only four entries
        // come from the file.
        QCOMPARE(DefaultCommonDoors, (std::array<quint16, 5>{1, 0x80, 0, 255, 7}));
    }
};

QTEST_GUILESS_MAIN(TestCardBlocks)
#include "tst_cardblocks.moc"
