// The issued-card row of a card just made, by card type: which columns carry
// what, the common-door text of set-up cards, daily windows and times; and
// the display record of a card read from the encoder.

#include "support/LookupFixture.h"
#include "cards/CardRecords.h"
#include "cards/LockTime.h"
#include "hotel/CardLookup.h"
#include "core/LockSystemInfo.h"

#include <QtTest>

// Lets QTest data columns carry optional values, where an empty value means that the row leaves
// the column unset.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The 37 seconds are there so the row test can show that seconds are dropped.
const QDateTime Start(QDate(2024, 5, 10), QTime(14, 0, 37));
const QDateTime End(QDate(2024, 5, 12), QTime(12, 0, 0));

// Sets every field, so each row shows which fields its type keeps; the ROM bytes 0D 0C 0B 0A come
// out in the row as "0A0B0C0D".
TLock_Make cardOfType(int type)
{
    TLock_Make card;
    card.Rom = {0x0D, 0x0C, 0x0B, 0x0A};
    card.FlagBit[0] = quint16(type);
    card.StartTime = DateTimeToLockTime(Start);
    card.EndTime = DateTimeToLockTime(End);
    card.Room[0] = 7;
    // Words 8 to 11 of Room (01, 00, 00, 80) become the common-door text "01000080" of every card
    // type except set-up.
    card.Room[8] = 0x01;
    card.Room[11] = 0x80;
    card.Building = 2;
    card.TimeWindow = {8, 5, 20, 30, 0};
    card.enOverride = 1;
    card.rDeadboltoverride = 1;
    return card;
}

}

class TestCardRecordRows : public QObject {
    Q_OBJECT

private slots:
    void rowByType_data();
    void rowByType();
    void setUpCardDoors_data();
    void setUpCardDoors();
    void packetAndDisplay_data();
    void packetAndDisplay();
};

void TestCardRecordRows::rowByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<std::optional<int>>("room");
    QTest::addColumn<std::optional<int>>("building");
    QTest::addColumn<std::optional<int>>("floor");
    QTest::addColumn<std::optional<int>>("district");
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("end");
    const std::optional<int> none;
    // clang-format off
    QTest::newRow("guest: the room passed in") << 4 << std::optional(305) << none << none << none << false << true;
    QTest::newRow("fail-safe: the room passed in") << 7 << std::optional(305) << none << none << none << false << true;
    QTest::newRow("set-up: the room passed in") << 11 << std::optional(305) << none << none << none << false << true;
    QTest::newRow("floor: building and window") << 5 << none << std::optional(2) << std::optional(7) << none << true << true;
    QTest::newRow("district: window") << 6 << none << none << none << std::optional(7) << true << true;
    QTest::newRow("building: window") << 8 << none << std::optional(7) << none << none << true << true;
    QTest::newRow("time: no end") << 2 << none << none << none << none << false << false;
    QTest::newRow("master") << 10 << none << none << none << none << false << true;
    // clang-format on
}

void TestCardRecordRows::rowByType()
{
    QFETCH(int, type);
    QFETCH(std::optional<int>, room);
    QFETCH(std::optional<int>, building);
    QFETCH(std::optional<int>, floor);
    QFETCH(std::optional<int>, district);
    QFETCH(bool, window);
    QFETCH(bool, end);
    LockSystemInfo.MakeUser = QStringLiteral("Desk1");
    const TMakeCardRow row =
        MakeCardRowFromLockMake(cardOfType(type), 305, QStringLiteral("Holder"), QStringLiteral("x"));
    QCOMPARE(row.Rom, QStringLiteral("0A0B0C0D"));
    QCOMPARE(row.CardType, type);
    QCOMPARE(row.MakeUser, QStringLiteral("Desk1"));
    QCOMPARE(row.Room, room);
    QCOMPARE(row.Building, building);
    QCOMPARE(row.Floor, floor);
    QCOMPARE(row.District, district);
    QCOMPARE(row.TimeBegin.has_value(), window);
    if (window) {
        QCOMPARE(*row.TimeBegin, QTime(8, 5));
        QCOMPARE(*row.TimeEnd, QTime(20, 30));
    }
    QCOMPARE(row.StartTime, QDateTime(Start.date(), QTime(14, 0)));   // seconds dropped
    QCOMPARE(row.EndTime.isValid(), end);
    QVERIFY(row.Deadboltoverride);
    // A set-up card (type 11) reads word 8 as a door number, which setUpCardDoors checks
    // separately.
    if (type != 11)
        QCOMPARE(row.CommonDoors, QStringLiteral("01000080"));
}

void TestCardRecordRows::setUpCardDoors_data()
{
    QTest::addColumn<int>("door");
    QTest::addColumn<QString>("text");
    // Door n sets bit (n - 1) % 8 of byte (n - 1) / 8: door 9 gives byte 1 = 01, and door 32 gives
    // byte 3 = 80.
    QTest::newRow("door 1") << 1 << "01000000";
    QTest::newRow("door 9") << 9 << "00010000";
    QTest::newRow("door 32") << 32 << "00000080";
    // Doors outside 1 to 32, such as 0 and 33, set no bit.
    QTest::newRow("no door") << 0 << "00000000";
    QTest::newRow("door 33") << 33 << "00000000";
}

void TestCardRecordRows::setUpCardDoors()
{
    QFETCH(int, door);
    QFETCH(QString, text);
    TLock_Make card = cardOfType(11);
    card.Room[8] = quint16(door);
    QCOMPARE(CommonDoorText(card), text);
}

void TestCardRecordRows::packetAndDisplay_data() { addEngineRows(); }

void TestCardRecordRows::packetAndDisplay()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();

    // A packet card: one cancelled row per room of words 0-3 and 16 on.
    TLock_Make packet = cardOfType(4);
    // Room is cleared first, so only the words set below can count.
    packet.Room = {};
    packet.Room[0] = 101;
    packet.Room[3] = 102;
    packet.Room[5] = 999;   // words 4-15 are no rooms
    packet.Room[16] = 201;
    // Word 83 shows that words well past 16 still count as rooms.
    packet.Room[83] = 301;
    // Every row carries district 12 and status 1; only the four rooms make rows, and 999 in word 5
    // makes none.
    SavePacketCardRecords(f.db(), packet, QStringLiteral("Tour"), 12, Start);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = '0A0B0C0D' AND cardstatus = 1 "
                                    "AND district = 12 AND room IN (101, 102, 201, 301)")),
             4);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 4);

    // A guest card as read from the encoder: holder and issue time from its row.
    TLock_Make guest = cardOfType(4);
    guest.Room = {};
    guest.Room[0] = 205;
    guest.Room[1] = 301;
    guest.Room[4] = 101;
    // The row gives the display record its holder and issue time.
    RecordMadeCard(f.db(), guest, 205, QStringLiteral("Ann"), QStringLiteral("OK"), Start);
    const TGuestInfo info = LockMakeToGuestInfo(f.db(), guest, false);
    QCOMPARE(info.Rom, QStringLiteral("0A0B0C0D"));
    QCOMPARE(info.CardHolder, QStringLiteral("Ann"));
    QCOMPARE(info.Building, 2);
    QCOMPARE(info.Floor, 127);
    QCOMPARE(info.xBuilding.BuildingName[0], QStringLiteral("East"));
    // Room 101 in word 4 is left out of the name list, by the same rule as for packets.
    QCOMPARE(info.RoomName, QStringLiteral("R205,R301"));
    QCOMPARE(info.InputDateTime, Start);
    QCOMPARE(info.EndTime, End);

    // A floor card lists its floors, the ground floor as G.
    TLock_Make floorCard = cardOfType(5);
    // Zeros are skipped, and 127 is shown as G, so {3, 127, 0, 1} gives "3 ,G ,1 ".
    floorCard.Floor = {3, 127, 0, 1};
    const TGuestInfo floors = LockMakeToGuestInfo(f.db(), floorCard, false);
    QCOMPARE(floors.Explain, QStringLiteral("3 ,G ,1 "));
    // The window end comes from TimeWindow words 2 and 3, which are 20 and 30.
    QCOMPARE(floors.timeendtable, QTime(20, 30));
    QCOMPARE(floors.xBuilding.BuildingName[0], QStringLiteral("East"));

    // A building card names its buildings.
    TLock_Make buildingCard = cardOfType(8);
    // Building numbers, zeros skipped: 2 is East and 3 is West.
    buildingCard.Floor = {2, 0, 3, 0};
    QCOMPARE(LockMakeToGuestInfo(f.db(), buildingCard, false).Explain, QStringLiteral("East,West"));
}

QTEST_GUILESS_MAIN(TestCardRecordRows)
#include "tst_cardrecordrows.moc"
