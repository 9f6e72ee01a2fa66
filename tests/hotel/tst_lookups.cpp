// Card and stay lookups and card quotas on a small hotel, on SQLite and on
// PostgreSQL: valid, expired and revoked cards, validity at the minute,
// suffix searches, quotas, fail-safe counters, power-switch checks.

#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "support/HotelCache.h"

#include <QThread>
#include <QtTest>

namespace {

// Now is the fixture's clock. The card comments place it at 12:00:30, so checks made at minute
// precision fall in the 12:00 minute.
const QDateTime Now = fixtureNow();

// The cards of the hotel that the lookup cases read.
void addCards(LookupFixture &f)
{
    // A valid guest card for room 101 that ends a day after Now. The searches and the power-switch
    // checks expect to find it.
    f.addCard(QStringLiteral("0000A1B2"), 4, 101, Now.addDays(-1), Now.addDays(1));
    // Ends in the current minute (12:00:00, now is 12:00:30): not expired yet.
    f.addCard(QStringLiteral("0000C3D4"), 4, 102, Now.addDays(-1), QDateTime(Now.date(), QTime(12, 0, 0)), 0,
              QStringLiteral("Ann"));
    // Ended one second before the current minute: expired.
    f.addCard(QStringLiteral("0000E5F6"), 4, 102, Now.addDays(-1), QDateTime(Now.date(), QTime(11, 59, 59)), 0,
              QStringLiteral("Bob"));
    // Status 1 revokes this card: it stays in the table, but no lookup may return it.
    f.addCard(QStringLiteral("00ABCDEF"), 4, 201, Now.addDays(-1), Now.addDays(1), 1, QStringLiteral("Gone"));
    // A card of type 10 with no room, which the master-card cases read.
    f.addCard(QStringLiteral("00123456"), 10, QVariant(), Now.addDays(-1), Now.addDays(10), 0,
              QStringLiteral("Master"));
    // This card shares the ending C3D4 with room 102's card, which makes a search for C3D4
    // ambiguous.
    f.addCard(QStringLiteral("1111C3D4"), 9, QVariant(), Now.addDays(-1), Now.addDays(10), 0, QStringLiteral("Open"));
    // Cards that the power-switch cases read.
    f.addCard(QStringLiteral("00000104"), 4, 104, Now.addDays(-1), Now.addDays(1));
    f.addCard(QStringLiteral("00000203"), 4, 203, Now.addDays(-1), Now.addDays(1));
    // Card number 00000000 on room 203; the power-switch check is expected to refuse it.
    f.addCard(QStringLiteral("00000000"), 4, 203, Now.addDays(-1), Now.addDays(1));
}

}

class TestLookups : public QObject {
    Q_OBJECT

private slots:
    // Frees the cached hotels once every test of the class has run.
    void cleanupTestCase() { FHotels.clear(); }
    void cardByNumber_data();
    void cardByNumber();
    void roomCounts_data();
    void roomCounts();
    void quota_data();
    void quota();
    void suffixSearch_data();
    void suffixSearch();
    void networkLockRooms_data();
    void networkLockRooms();
    void cardRoomsAndInfo_data() { addEngineRows(); }
    void cardRoomsAndInfo();
    void powerSwitch_data();
    void powerSwitch();
    void failSafeCards_data() { addEngineRows(); }
    void failSafeCards();
    void workerThread_data() { addEngineRows(); }
    void workerThread();

private:
    // The hotel with its cards, made once per engine for the cases that only read.
    HotelCache FHotels{[](LookupFixture &f) {
        f.buildHotel();
        addCards(f);
    }};
    // Returns the hotel built for the engine; each test QVERIFYs the pointer before using it.
    LookupFixture *hotel(Engine engine) { return FHotels.hotel(engine); }
};

void TestLookups::cardByNumber_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("rom");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("expired");
    struct Case {
        const char *name;
        const char *rom;
        int type;
        const char *holder;
        bool expired;
    };
    // A revoked card and an unknown card both read as type 0 with the holder "Unauthorization
    // card". The lower-case row shows that numbers match without regard to case.
    const Case cases[] = {
        {"valid guest", "0000A1B2", 4, "Guest", false},
        {"lower-case number", "0000a1b2", 4, "Guest", false},
        {"ends this minute", "0000C3D4", 4, "Ann", false},
        {"ended last minute", "0000E5F6", 4, "Bob", true},
        {"revoked", "00ABCDEF", 0, "Unauthorization card", false},
        {"unknown", "FFFFFFFF", 0, "Unauthorization card", false},
        {"master card never a guest expiry", "00123456", 10, "Master", false},
    };
    for (Engine e : AllEngines)
        for (const Case &c : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), c.name)))
                << e << QString::fromLatin1(c.rom) << c.type << QString::fromLatin1(c.holder) << c.expired;
}

void TestLookups::cardByNumber()
{
    QFETCH(Engine, engine);
    QFETCH(QString, rom);
    QFETCH(int, type);
    QFETCH(QString, holder);
    QFETCH(bool, expired);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    CardLookup lookup(f.db());
    QCOMPARE(lookup.GetCardType(rom), type);
    QCOMPARE(lookup.GetCardHolder(rom), holder);
    // Expiry is compared by the minute. 0000C3D4 ends at 12:00:00, in Now's minute, and is still
    // valid; 0000E5F6 ended at 11:59:59 and is expired.
    QCOMPARE(lookup.HasExpiredGuestCard(rom, Now), expired);
    quint16 words[4];
    // The word-based lookups run only when the number parses into four words, and they must then
    // agree with the type found by text.
    if (CardNumber::HexToRom(rom, words)) {
        QCOMPARE(lookup.GetCardTypeByRom(words), type);
        QCOMPARE(lookup.IsGuestCard(words), type == 4);
    }
}

void TestLookups::roomCounts_data()
{
    addEngineColumn();
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("guestCards");
    QTest::addColumn<int>("expiredCards");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        QTest::newRow(qPrintable(n + ": one valid card")) << e << 101 << 1 << 0;
        // Room 102 counts both of its cards as guest cards, the expired one included, and only
        // 0000E5F6 is counted as expired.
        QTest::newRow(qPrintable(n + ": one current, one expired")) << e << 102 << 2 << 1;
        // A revoked card is not counted as a guest card of its room.
        QTest::newRow(qPrintable(n + ": only a revoked card")) << e << 201 << 0 << 0;
        QTest::newRow(qPrintable(n + ": no card")) << e << 301 << 0 << 0;
    }
}

void TestLookups::roomCounts()
{
    QFETCH(Engine, engine);
    QFETCH(int, room);
    QFETCH(int, guestCards);
    QFETCH(int, expiredCards);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    CardLookup lookup(f.db());
    QCOMPARE(lookup.GetGuestCardCount(room), guestCards);
    QCOMPARE(lookup.GetExpiredGuestCardCount(room, Now), expiredCards);
    const TGuestCardList cards = lookup.LoadRoomGuestCards(room);
    QCOMPARE(cards.size(), guestCards);
    if (room == 102) {
        // Cards come back in issue order, so 0000C3D4 comes before 0000E5F6.
        QCOMPARE(cards[0].Rom, QStringLiteral("0000C3D4"));   // issue order
        QCOMPARE(cards[1].CardHolder, QStringLiteral("Bob"));
    }
}

// On refusal the check names the first room that fails and that room's card count; Allowed reports
// room 0 and a count of 0.
void TestLookups::quota_data()
{
    addEngineColumn();
    QTest::addColumn<QList<int>>("rooms");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("cardCount");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": no limit")) << e << QList<int>{101} << int(TCardQuotaCheck::Allowed) << 0 << 0;
        QTest::newRow(qPrintable(n + ": quota of two reached"))
            << e << QList<int>{102} << int(TCardQuotaCheck::QuotaReached) << 102 << 2;
        // A quota of 0 refuses the first card too, although the count is 0.
        QTest::newRow(qPrintable(n + ": quota 0, no card yet"))
            << e << QList<int>{103} << int(TCardQuotaCheck::QuotaReached) << 103 << 0;
        QTest::newRow(qPrintable(n + ": unset limits take the defaults"))
            << e << QList<int>{104} << int(TCardQuotaCheck::Allowed) << 0 << 0;
        QTest::newRow(qPrintable(n + ": unknown room")) << e << QList<int>{999} << int(TCardQuotaCheck::UnknownRoom) << 999 << 0;
        // Room 301 is made typeless for this row: no quota holds it, so it is refused.
        QTest::newRow(qPrintable(n + ": room without a room type"))
            << e << QList<int>{101, 301} << int(TCardQuotaCheck::NoRoomType) << 301 << 0;
        // The list is walked in order: 101 passes, zeros are skipped, 301 passes with its room
        // type, and 102 is the first room to hit its quota.
        QTest::newRow(qPrintable(n + ": first refused room of eight"))
            << e << QList<int>{101, 0, 301, 102, 103, 0, 0, 0} << int(TCardQuotaCheck::QuotaReached) << 102 << 2;
        // Zero slots are empty and are skipped, so a list of only zeros is allowed.
        QTest::newRow(qPrintable(n + ": empty slots only")) << e << QList<int>(8, 0) << int(TCardQuotaCheck::Allowed) << 0 << 0;
        // clang-format on
    }
}

void TestLookups::quota()
{
    QFETCH(Engine, engine);
    QFETCH(QList<int>, rooms);
    QFETCH(int, status);
    QFETCH(int, room);
    QFETCH(int, cardCount);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    // The shared hotel is changed for this one row and restored before any QCOMPARE, because a
    // failing compare returns at once and would leave 301 without a room type for later rows.
    const bool typeless = status == TCardQuotaCheck::NoRoomType;
    if (typeless)
        f.exec(QStringLiteral("UPDATE roominfo SET roomtype = NULL WHERE room = 301"));
    const TCardQuotaCheck check = CardLookup(f.db()).CheckGuestCardLimit(rooms);
    if (typeless)
        f.exec(QStringLiteral("UPDATE roominfo SET roomtype = 1 WHERE room = 301"));
    QCOMPARE(int(check.status), status);
    QCOMPARE(check.refused(), status != TCardQuotaCheck::Allowed);
    QCOMPARE(check.room, room);
    QCOMPARE(check.cardCount, cardCount);
}

void TestLookups::suffixSearch_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("rom");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": ending found")) << e << "A1B2" << false << int(TCardSearchResult::Found) << "0000A1B2";
        QTest::newRow(qPrintable(n + ": lower case")) << e << "a1b2" << false << int(TCardSearchResult::Found) << "0000A1B2";
        QTest::newRow(qPrintable(n + ": empty finds nothing")) << e << "" << false << int(TCardSearchResult::NotFound) << "";
        // C3D4 ends both 0000C3D4 and 1111C3D4, so the result is Ambiguous and lists both
        // candidates.
        QTest::newRow(qPrintable(n + ": two cards share it")) << e << "C3D4" << false << int(TCardSearchResult::Ambiguous) << "";
        // The characters _ and % are matched literally, not as SQL LIKE wildcards.
        QTest::newRow(qPrintable(n + ": wildcards are plain characters"))
            << e << "_3D4" << false << int(TCardSearchResult::NotFound) << "";
        QTest::newRow(qPrintable(n + ": percent is a plain character"))
            << e << "%" << false << int(TCardSearchResult::NotFound) << "";
        QTest::newRow(qPrintable(n + ": revoked cards are not found"))
            << e << "ABCDEF" << false << int(TCardSearchResult::NotFound) << "";
        // A reported number drops its first two characters before the search: XXA1B2 looks for
        // A1B2, and XX leaves nothing, which finds no card.
        QTest::newRow(qPrintable(n + ": reported with two leading characters"))
            << e << "XXA1B2" << true << int(TCardSearchResult::Found) << "0000A1B2";
        // Six characters, as a lock reports them after its own first byte,
        // go through the index on the numbers' ends: the same answers.
        QTest::newRow(qPrintable(n + ": indexed ending, lower case"))
            << e << "00a1b2" << false << int(TCardSearchResult::Found) << "0000A1B2";
        // FF00A1B2 loses FF and becomes the six-character ending 00A1B2.
        QTest::newRow(qPrintable(n + ": reported eight digits")) << e << "FF00A1B2" << true
                                                                 << int(TCardSearchResult::Found) << "0000A1B2";
        QTest::newRow(qPrintable(n + ": indexed ending of nobody's card"))
            << e << "FF00A1B3" << true << int(TCardSearchResult::NotFound) << "";
        QTest::newRow(qPrintable(n + ": reported, nothing after the prefix"))
            << e << "XX" << true << int(TCardSearchResult::NotFound) << "";
        // clang-format on
    }
}

void TestLookups::suffixSearch()
{
    QFETCH(Engine, engine);
    QFETCH(QString, input);
    QFETCH(bool, reported);
    QFETCH(int, status);
    QFETCH(QString, rom);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    CardLookup lookup(f.db());
    // The reported flag selects the lookup that strips the lock's two leading characters first.
    const TCardSearchResult result = reported ? lookup.LookupReportedCard(input) : lookup.FindCardByNumber(input);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.card.Rom, rom);
    if (status == TCardSearchResult::Ambiguous)
        QCOMPARE(result.candidates, (QStringList{QStringLiteral("0000C3D4"), QStringLiteral("1111C3D4")}));
    // Every Found row points at 0000A1B2, so the full record of that card is checked.
    if (status == TCardSearchResult::Found) {
        QCOMPARE(result.card.RoomNo, 101);
        QCOMPARE(result.card.CardType, 4);
        QCOMPARE(result.card.EndTime, Now.addDays(1));
    }
}

void TestLookups::networkLockRooms_data()
{
    addEngineColumn();
    QTest::addColumn<QList<int>>("rooms");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("offline");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // HasNetworkLockRoom is true for a TCP/IP or RS-485 room; HasOfflineLockRoom is true only
        // for a room with lock type 0.
        QTest::newRow(qPrintable(n + ": stand-alone lock")) << e << QList<int>{101} << false << true;
        QTest::newRow(qPrintable(n + ": TCP/IP lock")) << e << QList<int>{201} << true << false;
        QTest::newRow(qPrintable(n + ": RS-485 lock")) << e << QList<int>{202} << true << false;
        // Only lock type 0 is a stand-alone lock: a network lock still
        // without its device code, or a lock of another kind, is none.
        QTest::newRow(qPrintable(n + ": network lock without device code")) << e << QList<int>{203} << false << false;
        QTest::newRow(qPrintable(n + ": other lock kind")) << e << QList<int>{204} << false << false;
        // Either flag is set by any one room in the list, so a mixed list sets both.
        QTest::newRow(qPrintable(n + ": stand-alone among network locks"))
            << e << QList<int>{203, 204, 201, 102} << true << true;
        QTest::newRow(qPrintable(n + ": network room in the last of eight slots"))
            << e << QList<int>{0, 0, 0, 0, 0, 0, 0, 201} << true << false;
        // Zeros are empty slots and match neither check.
        QTest::newRow(qPrintable(n + ": empty slots")) << e << QList<int>(8, 0) << false << false;
    }
}

void TestLookups::networkLockRooms()
{
    QFETCH(Engine, engine);
    QFETCH(QList<int>, rooms);
    QFETCH(bool, network);
    QFETCH(bool, offline);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    CardLookup lookup(f.db());
    QCOMPARE(lookup.HasNetworkLockRoom(rooms), network);
    QCOMPARE(lookup.HasOfflineLockRoom(rooms), offline);
}

void TestLookups::cardRoomsAndInfo()
{
    QFETCH(Engine, engine);
    // This test uses a fresh fixture rather than the cached hotel, because it writes cards.
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // One card for nine rooms: the ninth row is left out of the eight entries.
    const QList<int> rooms{101, 102, 103, 104, 201, 202, 203, 204, 205};
    for (int room : rooms)
        f.addCard(QStringLiteral("00FEDCBA"), 4, room, Now.addDays(-1), Now.addDays(2));
    // A cancelled row for room 301, which must not appear in any of the lists below.
    f.addCard(QStringLiteral("00FEDCBA"), 4, 301, Now.addDays(-1), Now.addDays(2), 1);
    f.exec(QStringLiteral("UPDATE makecardrecord SET timebegintable = ? WHERE room = 101"),
           {SqlDate::timeToSql(QTime(8, 30))});

    CardLookup lookup(f.db());
    const std::array<int, 8> expected{101, 102, 103, 104, 201, 202, 203, 204};
    // Only the first eight live rows fit, so 205, the ninth, is left out. The lower-case number
    // still matches.
    QCOMPARE(lookup.GetCardRooms(QStringLiteral("00fedcba")), expected);
    QCOMPARE(lookup.CountCardLocks(1, QStringLiteral("00FEDCBA")), 3);       // 201, 203, 205
    QCOMPARE(lookup.CountCardNetworkLocks(QStringLiteral("00FEDCBA")), 3);   // 201, 202, 205

    // The record takes its building, floor and start time from the first room, 101, whose
    // timebegintable was set to 8:30. Its room name lists all nine rooms.
    const std::optional<TGuestInfo> info = lookup.LoadCardInfo(QStringLiteral("00FEDCBA"));
    QVERIFY(info);
    QCOMPARE(info->RoomNo, 101);
    QCOMPARE(info->Building, 1);
    QCOMPARE(info->Floor, 1);
    QCOMPARE(info->timebegtable, QTime(8, 30));
    QCOMPARE(info->RoomName, QStringLiteral("R101,R102,R103,R104,R201,R202,R203,R204,R205"));
    QVERIFY(!lookup.LoadCardInfo(QStringLiteral("00000001")));

    // A card's room words: 0-3 without the room extension, 0-7 with it.
    std::array<quint16, 257> words{};
    // Zero words are skipped when the names are built.
    words = {101, 102, 0, 103, 201, 0, 0, 202};
    QCOMPARE(lookup.RoomListToNames(words, false), QStringLiteral("R101,R102,R103"));
    QCOMPARE(lookup.RoomListToNames(words, true), QStringLiteral("R101,R102,R103,R201,R202"));
    words[16] = 301;
    // Once word 16 is set, the names come from words 0 to 3 and word 16, and words 4 to 7 are no
    // longer read.
    QCOMPARE(lookup.RoomListToNames(words, true), QStringLiteral("R101,R102,R103,R301"));

    // The packet kind of a packet, and of a packet card by its number.
    f.exec(QStringLiteral("INSERT INTO Packet_Info (packet_id, packet_name, PacketType) VALUES (?, ?, ?)"),
           {12, QStringLiteral("Tour"), 2});
    // This card row keeps the packet id 12 in district and has cardstatus 1, which makes it a
    // cancelled row.
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, district, cardstatus, makeuser, inputtime) "
                          "VALUES ('0000BEEF', 6, 12, 1, 'SYSTEM', ?)"),
           {SqlDate::toSql(Now)});
    // With no card number, the packet id given is looked up directly.
    QCOMPARE(lookup.GetPacketType(QString(), 12, true), 2);
    // By card number, the packet id comes from the card's row. With the last argument true only
    // live rows count, and this row is cancelled, so the type is 0 and the name is empty.
    QCOMPARE(lookup.GetPacketType(QStringLiteral("0000BEEF"), 0, false), 2);
    QCOMPARE(lookup.GetPacketType(QStringLiteral("0000BEEF"), 0, true), 0);   // only a cancelled row
    QCOMPARE(lookup.GetPacketTypeName(QStringLiteral("0000BEEF"), 0, true), QString());
}

void TestLookups::powerSwitch_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("switchMac");
    QTest::addColumn<QString>("rom");
    QTest::addColumn<bool>("valid");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": guest card in its room's switch")) << e << "SW1" << "0000A1B2" << true;
        // SW1 serves rooms 101 and 104, so a guest card for either room may power it.
        QTest::newRow(qPrintable(n + ": switch shared by two rooms")) << e << "SW1" << "00000104" << true;
        QTest::newRow(qPrintable(n + ": another room's card")) << e << "SW1" << "00000203" << false;
        // A blank code matches no room, and a single space does not match rooms whose switch code
        // is empty.
        QTest::newRow(qPrintable(n + ": blank switch code")) << e << "" << "00000203" << false;
        QTest::newRow(qPrintable(n + ": rooms without a switch do not match a blank code")) << e << " " << "00000203" << false;
        QTest::newRow(qPrintable(n + ": expired guest card")) << e << "SW1" << "0000E5F6" << false;
        // A master card is accepted on any switch, even one whose code names no room.
        QTest::newRow(qPrintable(n + ": master card anywhere")) << e << "SWX" << "00123456" << true;
        QTest::newRow(qPrintable(n + ": number zero")) << e << "SW1" << "00000000" << false;
        QTest::newRow(qPrintable(n + ": unknown card")) << e << "SW1" << "12345678" << false;
        // clang-format on
    }
}

void TestLookups::powerSwitch()
{
    QFETCH(Engine, engine);
    QFETCH(QString, switchMac);
    QFETCH(QString, rom);
    QFETCH(bool, valid);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    LookupFixture &f = *hotelFixture;

    QCOMPARE(CardLookup(f.db()).IsCardValidForSwitch(switchMac, rom, Now), valid);
}

void TestLookups::failSafeCards()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    CardLookup lookup(f.db());
    QVERIFY(!lookup.HasNewFailSafeCards());
    // With no fail-safe card, nothing is new and the days-left value reads -2.
    QCOMPARE(lookup.GetFailSafeCardDaysLeft(Now), -2);

    // Ending in exactly 60 days (to the minute) is not counted.
    const QDateTime minute = QDateTime(Now.date(), QTime(12, 0));
    // This card ends at 12:00 sixty days on, exactly 60 days from Now's minute, so it falls
    // outside the count.
    f.addCard(QStringLiteral("0000F001"), 7, 101, Now.addDays(-5), minute.addDays(60));
    QVERIFY(lookup.HasNewFailSafeCards());
    QCOMPARE(lookup.GetFailSafeCardDaysLeft(Now), -2);
    QCOMPARE(lookup.GetFailSafeCardCount(101), 1);

    f.addCard(QStringLiteral("0000F002"), 7, 102, Now.addDays(-5), Now.addDays(3).addSecs(3600));
    // This card ends 3 days and an hour after Now; the part day counts as a whole one, which gives
    // 4.
    QCOMPARE(lookup.GetFailSafeCardDaysLeft(Now), 4);

    // Ending in this very minute counts as expired.
    f.addCard(QStringLiteral("0000F003"), 7, 103, Now.addDays(-5), minute);
    // A card that ends in the current minute is already expired, and that turns the answer to -1
    // even though other cards are still running.
    QCOMPARE(lookup.GetFailSafeCardDaysLeft(Now), -1);

    // A loss report that cancels fail-safe cards, made after all of them.
    f.addCard(QStringLiteral("0000F00F"), 12, QVariant(), Now.addDays(-1), Now.addDays(1), 0, QStringLiteral("Loss"),
              QStringLiteral("FailSafeCardFlag"));
    // After the loss report nothing is new, because every fail-safe card was issued before it.
    QVERIFY(!lookup.HasNewFailSafeCards());
    // A fail-safe card made in the minute of the report is not newer; one a minute later is.
    f.addCard(QStringLiteral("0000F004"), 7, 104, Now.addDays(-1).addSecs(20), Now.addDays(5));
    QVERIFY(!lookup.HasNewFailSafeCards());
    f.addCard(QStringLiteral("0000F005"), 7, 104, Now.addDays(-1).addSecs(60), Now.addDays(5));
    QVERIFY(lookup.HasNewFailSafeCards());
}

// The power-switch check runs on the event listener's thread: there it uses
// a connection of its own, never the user-interface thread's.
void TestLookups::workerThread()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotelFixture = hotel(engine);
    QVERIFY(hotelFixture);
    const DbSettings settings = hotelFixture->settings();
    bool valid = false;
    QString error;
    // The worker opens its own named connection from the fixture's settings. It records any
    // failure as text, and the test thread checks that text after the worker finishes.
    QThread *worker = QThread::create([&] {
        ScopedDbConnection connection(settings, QStringLiteral("switch-events"));
        if (!connection.isOpen()) {
            error = connection.error();
            return;
        }
        try {
            valid = CardLookup(connection.database())
                        .IsCardValidForSwitch(QStringLiteral("SW1"), QStringLiteral("0000A1B2"), Now);
        } catch (const DbError &e) {
            error = e.message();
        }
    });
    worker->start();
    // The wait is capped at 30 s, so a hung query fails the test instead of blocking it.
    QVERIFY(worker->wait(30000));
    delete worker;
    // The error is checked before valid, so a failed connection reports its message rather than a
    // bare false.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(valid);
}

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
