// Issued-card records on SQLite and PostgreSQL: writing a row, revoking,
// revoke-then-record as one step, closing the stays of a card taken back,
// and the group check-out of one holder.

#include "hotel/CardLookup.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomLookup.h"
#include "support/LookupFixture.h"

#include <QtTest>

namespace {

// One fixed time shared by every row and check, so stored start, end and leave times can be
// compared exactly.
const QDateTime Now = fixtureNow();

// A valid type 4 guest row, valid from a day before Now to a day after; the holder can be given,
// for the cases that tell holders apart.
TMakeCardRow guestRow(const QString &rom, int room, const QString &holder = QStringLiteral("Guest"))
{
    TMakeCardRow row;
    row.Rom = rom;
    row.CardType = 4;
    row.Room = room;
    row.Holder = holder;
    row.Explain = QStringLiteral("OK");
    row.MakeUser = QStringLiteral("SYSTEM");
    row.StartTime = Now.addDays(-1);
    row.EndTime = Now.addDays(1);
    row.CommonDoors = QStringLiteral("01000080");
    return row;
}

// Status 0 marks a valid row; revoking and cancelling set it to 1.
int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

// A stay is open while enoverride is 0; closing it is expected to set that flag and leavetime.
int openStays(LookupFixture &f, int room)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room});
}

// Makes the engine refuse to cancel issued-card rows, so a take-back fails
// after its first steps.
void refuseRevocations(LookupFixture &f)
{
    // SQLite allows the RAISE inside the trigger itself. PostgreSQL needs a trigger function
    // first, and then a trigger that calls it for each row.
    if (f.engine() == Engine::Sqlite) {
        f.exec(QStringLiteral("CREATE TRIGGER refuse_revoke BEFORE UPDATE OF cardstatus ON makecardrecord "
                              "BEGIN SELECT RAISE(ABORT, 'revocation refused'); END"));
    } else {
        f.exec(QStringLiteral("CREATE FUNCTION refuse_revoke() RETURNS trigger AS $$ BEGIN "
                              "RAISE EXCEPTION 'revocation refused'; END $$ LANGUAGE plpgsql"));
        f.exec(QStringLiteral("CREATE TRIGGER refuse_revoke BEFORE UPDATE OF cardstatus ON makecardrecord "
                              "FOR EACH ROW EXECUTE FUNCTION refuse_revoke()"));
    }
}

}

// Every _data slot adds one row per engine, so each test runs on SQLite and on PostgreSQL against
// a freshly built hotel.
class TestCardRecords : public QObject {
    Q_OBJECT

private slots:
    void saveRow_data() { addEngineRows(); }
    void saveRow();
    void revoke_data() { addEngineRows(); }
    void revoke();
    void recordIsAtomic_data() { addEngineRows(); }
    void recordIsAtomic();
    void closeStays_data();
    void closeStays();
    void takeBackIsAtomic_data() { addEngineRows(); }
    void takeBackIsAtomic();
    void checkOutHolder_data() { addEngineRows(); }
    void checkOutHolder();
    void confirmReuse_data() { addEngineRows(); }
    void confirmReuse();
};

void TestCardRecords::saveRow()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());

    // A holder of blanks only is not written: the column keeps "empty".
    records.SaveMakeCardRecord(guestRow(QStringLiteral("0a0b0c0d"), 101, QStringLiteral("   ")), Now);
    // The rom was written in lower case and is found here in upper case, so the rom is stored in
    // upper case.
    QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = '0A0B0C0D'")).toString(),
             QStringLiteral("empty"));

    // A floor card: its daily window is a real time value, read back as such.
    TMakeCardRow floorCard;
    floorCard.Rom = QStringLiteral("0000F100");
    floorCard.CardType = 5;
    floorCard.Building = 2;
    // The floor number is stored as given, 127, next to its text "G,2"; the read-back checks that
    // LoadCardInfo returns it unchanged.
    floorCard.Floor = 127;
    floorCard.Explain = QStringLiteral("G,2");
    floorCard.TimeBegin = QTime(7, 5);
    floorCard.TimeEnd = QTime(22, 30);
    floorCard.StartTime = Now;
    floorCard.EndTime = Now.addDays(30);
    records.SaveMakeCardRecord(floorCard, Now);
    const std::optional<TGuestInfo> info = CardLookup(f.db()).LoadCardInfo(QStringLiteral("0000F100"));
    QVERIFY(info);
    QCOMPARE(info->timebegtable, QTime(7, 5));
    QCOMPARE(info->timeendtable, QTime(22, 30));
    QCOMPARE(info->Building, 2);
    QCOMPARE(info->Floor, 127);
    QCOMPARE(info->StartTime, Now);

    // A time card has a start and no end.
    TMakeCardRow timeCard;
    timeCard.Rom = QStringLiteral("0000F200");
    timeCard.CardType = 2;
    timeCard.StartTime = Now;
    records.SaveMakeCardRecord(timeCard, Now);
    QVERIFY(f.scalar(QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = '0000F200'")).isNull());

    // A packet card's room rows are cancelled from the start.
    TMakeCardRow packet = guestRow(QStringLiteral("0000F300"), 0);
    // Of the rooms 101, 0 and 102, only the two non-zero ones get a row. Each row gets type 6,
    // district 7 and the explain 'PacketId:7', whatever the type of the row passed in.
    records.SavePacketCardRecords(packet, {101, 0, 102}, 7, Now);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = '0000F300' AND cardstatus = 1 "
                                    "AND cardtype = 6 AND district = 7 AND explain = 'PacketId:7'")),
             2);
    QCOMPARE(validRows(f, QStringLiteral("0000F300")), 0);
}

void TestCardRecords::revoke()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    records.SaveMakeCardRecord(guestRow(QStringLiteral("0000A1B2"), 101), Now);
    records.SaveMakeCardRecord(guestRow(QStringLiteral("0000A1B2"), 102), Now);

    // The rom is matched regardless of case, and both valid rows are revoked in one call, which
    // returns 2. Each row's explain is replaced by "Revoke time:" followed by the given time.
    QCOMPARE(records.RevokeCardRecord(QStringLiteral("0000a1b2"), Now), 2);
    QCOMPARE(validRows(f, QStringLiteral("0000A1B2")), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE room = 101")).toString(),
             QStringLiteral("Revoke time:2024-05-10 12:00:30"));
    // Revoking a card with no valid row changes nothing.
    QCOMPARE(records.RevokeCardRecord(QStringLiteral("0000A1B2"), Now.addSecs(60)), 0);
    // The second revoke found no valid row, so the room 102 row keeps the time from the first
    // revoke and not the one a minute later.
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE room = 102")).toString(),
             QStringLiteral("Revoke time:2024-05-10 12:00:30"));
}

void TestCardRecords::recordIsAtomic()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    // RecordCard revokes the rom's valid rows before it writes the new one, so two calls leave one
    // valid row, the one for room 102.
    records.RecordCard(guestRow(QStringLiteral("0000A1B2"), 101), Now);
    records.RecordCard(guestRow(QStringLiteral("0000A1B2"), 102), Now);
    QCOMPARE(validRows(f, QStringLiteral("0000A1B2")), 1);
    QCOMPARE(CardLookup(f.db()).GetCardRooms(QStringLiteral("0000A1B2"))[0], 102);

    // A row the engine refuses (card type 13 does not exist): the earlier row stays valid.
    TMakeCardRow bad = guestRow(QStringLiteral("0000A1B2"), 103);
    bad.CardType = 13;
    QVERIFY_THROWS_EXCEPTION(DbError, records.RecordCard(bad, Now));
    // The failed insert also undoes the revoke that came before it, so revoke and write commit
    // together or not at all.
    QCOMPARE(validRows(f, QStringLiteral("0000A1B2")), 1);
    QCOMPARE(CardLookup(f.db()).GetCardRooms(QStringLiteral("0000A1B2"))[0], 102);
}

// Only "only guest" and "empty room first" expect the stay to close. Another valid guest card for
// 101, or a first row of another type, leaves the stay open.
void TestCardRecords::closeStays_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("stayClosed");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        for (const char *situation : {"only guest", "second guest card", "non-guest first row", "empty room first"})
            QTest::newRow(qPrintable(n + QStringLiteral(": ") + QLatin1String(situation)))
                << e << QString::fromLatin1(situation)
                << (QLatin1String(situation) == QLatin1String("only guest")
                    || QLatin1String(situation) == QLatin1String("empty room first"));
    }
}

void TestCardRecords::closeStays()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(bool, stayClosed);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    const QString rom = QStringLiteral("0000A1B2");
    // A type 7 row for 101 is saved before the guest row; with it the take-back still cancels
    // every row of the rom but leaves the stay and room state alone.
    if (situation == QLatin1String("non-guest first row")) {
        TMakeCardRow failSafe = guestRow(rom, 101);
        failSafe.CardType = 7;
        records.SaveMakeCardRecord(failSafe, Now);
    }
    // A row with no room at all is saved first; the stay of 101 is still closed.
    if (situation == QLatin1String("empty room first")) {
        TMakeCardRow noRoom = guestRow(rom, 0);
        noRoom.Room.reset();
        records.SaveMakeCardRecord(noRoom, Now);
    }
    records.SaveMakeCardRecord(guestRow(rom, 101), Now);
    if (situation == QLatin1String("second guest card"))
        records.SaveMakeCardRecord(guestRow(QStringLiteral("0000C3D4"), 101), Now);
    f.addStay(101, rom);
    RoomLookup rooms(f.db());
    rooms.SetRoomState(5, 101);
    // Kept so the test can check that closing a stay changes the shared UpdateFlag.
    const QVariant flagBefore = f.scalar(QStringLiteral("SELECT UpdateFlag FROM MultiUserUpdated"));

    // TakeBackCard returns true here, and false on the second call once no valid row is left; in
    // every case the rom's rows end up cancelled.
    QVERIFY(records.TakeBackCard(rom, Now));
    QCOMPARE(openStays(f, 101), stayClosed ? 0 : 1);
    QCOMPARE(rooms.GetRoomState(101), stayClosed ? 0 : 5);
    if (stayClosed) {
        // The stay's leavetime is set to the take-back time and the room state goes back to 0.
        QCOMPARE(SqlDate::fromSql(f.scalar(QStringLiteral("SELECT leavetime FROM guestinrecord WHERE room = 101"))),
                 Now);
        QVERIFY(f.scalar(QStringLiteral("SELECT UpdateFlag FROM MultiUserUpdated")) != flagBefore);
    }
    QCOMPARE(validRows(f, rom), 0);
    // Taken back already: nothing is left to take back.
    QVERIFY(!records.TakeBackCard(rom, Now));
}

void TestCardRecords::takeBackIsAtomic()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    RoomLookup rooms(f.db());
    const QString rom = QStringLiteral("0000A1B2");
    records.SaveMakeCardRecord(guestRow(rom, 101), Now);
    f.addStay(101, rom);
    rooms.SetRoomState(5, 101);

    // With the trigger in place, the cancel step throws DbError. The stay, the room state and the
    // valid row must all be unchanged, so the earlier steps are rolled back with it.
    refuseRevocations(f);
    QVERIFY_THROWS_EXCEPTION(DbError, records.TakeBackCard(rom, Now));
    QCOMPARE(openStays(f, 101), 1);
    QCOMPARE(rooms.GetRoomState(101), 5);
    QCOMPARE(validRows(f, rom), 1);

    // PostgreSQL's DROP TRIGGER needs the table name and SQLite's has none. With the trigger gone,
    // the same take-back goes through.
    f.exec(QStringLiteral("DROP TRIGGER refuse_revoke")
           + (engine == Engine::Postgres ? QStringLiteral(" ON makecardrecord") : QString()));
    records.TakeBackCard(rom, Now);
    QCOMPARE(openStays(f, 101), 0);
    QCOMPARE(rooms.GetRoomState(101), 0);
    QCOMPARE(validRows(f, rom), 0);
}

void TestCardRecords::checkOutHolder()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    records.SaveMakeCardRecord(guestRow(QStringLiteral("000000A1"), 102, QStringLiteral("Tour")), Now);
    records.SaveMakeCardRecord(guestRow(QStringLiteral("000000A2"), 102, QStringLiteral("Tour")), Now);
    records.SaveMakeCardRecord(guestRow(QStringLiteral("000000B1"), 102, QStringLiteral("Other")), Now);
    f.addStay(102, QStringLiteral("000000A1"));

    // Returns the roms whose rows in room 102 have the holder "Tour", in this order, and cancels
    // those rows. The "Other" card is left valid.
    const QStringList taken = records.CheckOutRoomHolder(102, QStringLiteral("Tour"), Now);
    QCOMPARE(taken, (QStringList{QStringLiteral("000000A1"), QStringLiteral("000000A2")}));
    QCOMPARE(validRows(f, QStringLiteral("000000A1")) + validRows(f, QStringLiteral("000000A2")), 0);
    QCOMPARE(validRows(f, QStringLiteral("000000B1")), 1);
    // The other holder's card still holds the room: its stay stays open.
    QCOMPARE(openStays(f, 102), 1);
}

void TestCardRecords::confirmReuse()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    MakeCardRecords records(f.db());
    QStringList asked;
    // Records the room list it is asked about and refuses, so a false result from
    // ConfirmValidGuestCard shows that the answer was passed on.
    const auto ask = [&](const QString &rooms) {
        asked << rooms;
        return false;
    };
    QVERIFY(records.ConfirmValidGuestCard(QStringLiteral("0000A1B2"), ask));   // no row: no question
    records.SaveMakeCardRecord(guestRow(QStringLiteral("0000A1B2"), 101), Now);
    records.SaveMakeCardRecord(guestRow(QStringLiteral("0000A1B2"), 102), Now);
    // The rom's valid guest rows are listed as their rooms joined by commas, "101,102", in a
    // single question.
    QVERIFY(!records.ConfirmValidGuestCard(QStringLiteral("0000A1B2"), ask));
    QCOMPARE(asked, QStringList{QStringLiteral("101,102")});

    TMakeCardRow master = guestRow(QStringLiteral("0000C3D4"), 0);
    master.Room.reset();
    master.CardType = 10;
    records.SaveMakeCardRecord(master, Now);
    // A type 10 card is not a guest card, so it is accepted without asking; the list still holds
    // only the earlier question.
    QVERIFY(records.ConfirmValidGuestCard(QStringLiteral("0000C3D4"), ask));   // not a guest card
    QCOMPARE(asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestCardRecords)
#include "tst_cardrecords.moc"
