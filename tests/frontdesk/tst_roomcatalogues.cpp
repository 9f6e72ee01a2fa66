// The room catalogues and the room table as their editors store them, on
// SQLite and PostgreSQL: the checks before a row is stored, refused
// duplicates, rows that are still in use and cannot be deleted or
// renumbered, and the series append of rooms with their device codes.

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"
#include "frontdesk/CatalogueTables.h"
#include "frontdesk/RoomInfoTable.h"
#include "support/HotelCache.h"
#include "support/TestSupport.h"

#include <QtTest>

// Registering both types with the meta-type system lets them sit in QTest data columns and come
// back out through QFETCH; without it the `_data` functions below would not compile.
Q_DECLARE_METATYPE(TCatalogue)
Q_DECLARE_METATYPE(TRoomInfoRow)

namespace {

// Inserts a group and reads its generated id back through RETURNING, so no second query is needed
// to find it. It yields 0 when the query gives no row. The test then links stays to that id.
int addGroup(LookupFixture &f, const QString &name)
{
    QSqlQuery q =
        Sql::run(f.db(), QStringLiteral("INSERT INTO group_info (group_name) VALUES (?) RETURNING group_id"), {name});
    return q.next() ? q.value(0).toInt() : 0;
}

// A null key stands for a row not yet stored. After a save, the row passed in carries the key it
// was given, which catalogueRowsInUse reads back as `row.key`.
TCatalogueRow catalogueRow(const QVariant &key, const QVariantList &values) { return {key, values}; }

// Both flags default to true, so `networked()` checks lock and switch fields alike.
// `networked(false, false)` is used where only the room number matters. The three trailing numbers
// are the same for every call.
TRoomEditSettings networked(bool locks = true, bool switches = true) { return {locks, switches, 5, 1, 10}; }

// A TCP/IP lock room that passes every check.
TRoomInfoRow tcpRoom(int room, const QString &ip, const QString &mac)
{
    // Door delay 5 lies inside the accepted 1 to 25 and invalid cards 10 inside 4 to 200, the
    // ranges the roomChecks rows probe at 0/25/26 and 3/200/201. So only the field a row changes
    // can cause a refusal.
    TRoomInfoRow r;
    r.Room = room;
    r.LockType = NetworkLockRule::TcpIpLock;
    r.IpAdder = ip;
    r.Mac = mac;
    r.DoorDelayTime = 5;
    r.HostilityBrushCard = 10;
    r.DataSaveMode = 1;
    return r;
}

}

// Data-driven checks of the catalogue and room tables without any window. Each engine gets its own
// rows, and a test whose engine is missing is skipped through REQUIRE_ENGINE or OPEN_FIXTURE.
class TestRoomCatalogues : public QObject {
    Q_OBJECT
private slots:
    // Language 1033 is set once for the whole run because several rows look for English phrases
    // inside refusal messages, such as "number cannot be changed" or "already used by room".
    void initTestCase()
    {
        VelLang.SetLanguageID(1033);
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    }

    void catalogueChecks_data();
    void catalogueChecks();
    void catalogueRowsInUse_data();
    void catalogueRowsInUse();
    void roomChecks_data();
    void roomChecks();
    void freshSettingsSaveANetworkRoom_data() { addEngineRows(); }
    void freshSettingsSaveANetworkRoom();
    void roomsInUse_data();
    void roomsInUse();
    void nextInSeries_data();
    void nextInSeries();
    void seriesAppend_data();
    void seriesAppend();
    // Drops the per-engine hotels the cache kept across rows, once the last test is done.
    void cleanupTestCase() { FHotels.clear(); }

private:
    // Builds a hotel for an engine the first time it is asked for one and hands the same fixture
    // back afterwards. Tests that share it must first delete what earlier rows stored, which is
    // why they remove rooms from 800 up.
    HotelCache FHotels{[](LookupFixture &f) { f.buildHotel(); }};
};

// A text of 0 means the row must be stored, and `stored` then lists the values expected back.
// Building 2 and floor 3 already exist in the built hotel, so reusing those numbers is refused.
// Floor 127 reads back as "G" whatever name is entered.
void TestRoomCatalogues::catalogueChecks_data()
{
    addEngineColumn();
    QTest::addColumn<TCatalogue>("kind");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("text");              // refusal text number, 0 when stored
    QTest::addColumn<QVariantList>("stored");   // the values read back when stored
    for (Engine e : AllEngines) {
        const QByteArray n = engineName(e);
        // clang-format off
        QTest::newRow(n + " building without number") << e << TCatalogue::Buildings << QVariant() << QVariantList{QString(), QStringLiteral("North")} << int(TextBuildingNumberMissing) << QVariantList{};
        QTest::newRow(n + " building without name") << e << TCatalogue::Buildings << QVariant() << QVariantList{7, QStringLiteral(" ")} << int(TextBuildingNameMissing) << QVariantList{};
        QTest::newRow(n + " building number taken") << e << TCatalogue::Buildings << QVariant() << QVariantList{2, QStringLiteral("North")} << int(TextBuildingNotSaved) << QVariantList{};
        QTest::newRow(n + " building added") << e << TCatalogue::Buildings << QVariant() << QVariantList{7, QStringLiteral("North")} << 0 << QVariantList{7, QStringLiteral("North")};
        QTest::newRow(n + " floor 127 is G") << e << TCatalogue::Floors << QVariant(127) << QVariantList{127, QStringLiteral("Lobby")} << 0 << QVariantList{127, QStringLiteral("G")};
        QTest::newRow(n + " floor renumbered onto another") << e << TCatalogue::Floors << QVariant(127) << QVariantList{3, QStringLiteral("G")} << int(TextFloorNotSaved) << QVariantList{};
        QTest::newRow(n + " room type without abbreviation") << e << TCatalogue::RoomTypes << QVariant() << QVariantList{QStringLiteral("Suite"), 2, 300, QStringLiteral("  "), 2, 0} << int(TextAbbreviationMissing) << QVariantList{};
        QTest::newRow(n + " room type added") << e << TCatalogue::RoomTypes << QVariant() << QVariantList{QStringLiteral("Suite"), 2, 300, QStringLiteral("STE"), 2, 0} << 0 << QVariantList{QStringLiteral("Suite"), 2, 300, QStringLiteral("STE"), 2, 0};
        // clang-format on
    }
}

// A refusal must name the field it rejects and leave the row count as it was. On success the new
// row is found by its key. Keys are compared as text, so a key held as another integer type still
// matches.
void TestRoomCatalogues::catalogueChecks()
{
    QFETCH(Engine, engine);
    QFETCH(TCatalogue, kind);
    QFETCH(QVariant, key);
    QFETCH(QVariantList, values);
    QFETCH(int, text);
    QFETCH(QVariantList, stored);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    TCatalogueTable table(kind, f.db());
    // Snapshot taken before the save, so a refused save can be shown to have added nothing.
    const QList<TCatalogueRow> before = table.rows();

    TCatalogueRow row = catalogueRow(key, values);
    // save() may fill in `row.key` for a new row, and the search below relies on that key.
    const TEditRefusal refusal = table.save(row);
    QCOMPARE(refusal.text, text);
    if (text) {
        QVERIFY(!refusal.field.isEmpty());
        QCOMPARE(table.rows().size(), before.size());
        return;
    }
    QVERIFY2(!refusal.refused(), qPrintable(refusal.message()));
    bool found = false;
    for (const TCatalogueRow &r : table.rows()) {
        if (r.key.toString() != row.key.toString())
            continue;
        found = true;
        // Values are compared as text for the same reason as the key. Only as many columns as
        // `stored` lists are checked.
        for (int i = 0; i < stored.size(); ++i)
            QCOMPARE(r.values[i].toString(), stored[i].toString());
    }
    QVERIFY(found);
}

// Negative keys ask for a new group: -1 with an open stay, -2 with a closed one. 103 (3 + 100)
// asks for a room type created by the test itself. The refusal column holds a substring of the
// message, and it is empty when the row must be deleted.
void TestRoomCatalogues::catalogueRowsInUse_data()
{
    addEngineColumn();
    QTest::addColumn<TCatalogue>("kind");
    QTest::addColumn<int>("key");           // -1: a new group with an open stay, -2: with a closed one
    QTest::addColumn<QString>("refusal");   // what the message names; empty when deleted
    for (Engine e : AllEngines) {
        const QByteArray n = engineName(e);
        // clang-format off
        QTest::newRow(n + " building with rooms") << e << TCatalogue::Buildings << 2 << QStringLiteral("Building East is used by rooms 202, 203, 204, 205");
        QTest::newRow(n + " floor with rooms") << e << TCatalogue::Floors << 127 << QStringLiteral("Floor G is used by rooms 204, 205");
        QTest::newRow(n + " room type with rooms") << e << TCatalogue::RoomTypes << 2 << QStringLiteral("rooms 102");
        QTest::newRow(n + " unused room type") << e << TCatalogue::RoomTypes << 3 + 100 << QString();
        QTest::newRow(n + " group with an open stay") << e << TCatalogue::Groups << -1 << QStringLiteral("Group Tour is used by the open stays or bookings of rooms 301");
        QTest::newRow(n + " group whose stay ended") << e << TCatalogue::Groups << -2 << QString();
        // clang-format on
    }
}

// Deleting a row still used by rooms or open stays must be refused with a message naming the
// users. Rows used only by ended stays must go.
void TestRoomCatalogues::catalogueRowsInUse()
{
    QFETCH(Engine, engine);
    QFETCH(TCatalogue, kind);
    QFETCH(int, key);
    QFETCH(QString, refusal);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    QVariant id = key;
    // The unused room type is saved first, and its generated key replaces 103 as the id to delete.
    if (key == 103) {
        // A room type no room uses.
        TCatalogueTable types(TCatalogue::RoomTypes, f.db());
        TCatalogueRow row = catalogueRow(QVariant(), {QStringLiteral("Spare"), 1, 0, QStringLiteral("SP"), 1, 1});
        QVERIFY(!types.save(row).refused());
        id = row.key;
    }
    // addStay's third argument decides whether the stay is still open. The UPDATE has no WHERE, so
    // every row of guestinrecord gets the new group.
    if (key < 0) {
        id = addGroup(f, QStringLiteral("Tour"));
        f.addStay(301, QStringLiteral("0000C001"), key == -1);
        f.exec(QStringLiteral("UPDATE guestinrecord SET group_id = ?"), {id});
    }
    TCatalogueTable table(kind, f.db());
    const int before = table.rows().size();
    const TEditRefusal result = table.remove(id);
    if (refusal.isEmpty()) {
        QVERIFY2(!result.refused(), qPrintable(result.message()));
        QCOMPARE(table.rows().size(), before - 1);
        return;
    }
    QVERIFY(result.refused());
    QVERIFY2(result.message().contains(refusal), qPrintable(result.message()));
    QCOMPARE(table.rows().size(), before);
    // A building in use may not be renumbered either. Saving its row with number 9 must be
    // refused, and all four rooms must still point at building 2.
    if (kind == TCatalogue::Buildings) {
        // Nor may its number change under its rooms.
        TCatalogueRow row = catalogueRow(id, {9, QStringLiteral("East")});
        const TEditRefusal renumber = table.save(row);
        QVERIFY2(renumber.message().contains(QStringLiteral("number cannot be changed")),
                 qPrintable(renumber.message()));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo WHERE building = 2")), 4);
    }
}

// `field` picks which member of room 802 receives `value`. A row is refused either by a text
// number or by a message containing `named`, and it is stored when both are empty. "0000a0f1"
// collides with room 801's "0000A0F1", so letter case does not separate lock codes. An empty
// switch code is accepted.
void TestRoomCatalogues::roomChecks_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("text");        // refusal text number
    QTest::addColumn<QString>("named");   // or what a named refusal says; both empty when stored
    for (Engine e : AllEngines) {
        const QByteArray n = engineName(e);
        // clang-format off
        QTest::newRow(n + " stored") << e << QString() << QVariant() << 0 << QString();
        QTest::newRow(n + " room number taken") << e << "room" << QVariant(101) << int(TextRoomNotSaved) << QString();
        QTest::newRow(n + " no room number") << e << "room" << QVariant(0) << int(TextRoomNumberMissing) << QString();
        QTest::newRow(n + " door delay 26") << e << "delay" << QVariant(26) << int(TextDoorDelayRange) << QString();
        QTest::newRow(n + " door delay 0") << e << "delay" << QVariant(0) << int(TextDoorDelayRange) << QString();
        QTest::newRow(n + " door delay 25") << e << "delay" << QVariant(25) << 0 << QString();
        QTest::newRow(n + " invalid cards 3") << e << "cards" << QVariant(3) << int(TextInvalidCardCountRange) << QString();
        QTest::newRow(n + " invalid cards 201") << e << "cards" << QVariant(201) << int(TextInvalidCardCountRange) << QString();
        QTest::newRow(n + " invalid cards 200") << e << "cards" << QVariant(200) << 0 << QString();
        QTest::newRow(n + " address 192.168.1.256") << e << "ip" << QVariant("192.168.1.256") << int(TextInvalidAddress) << QString();
        QTest::newRow(n + " code of 7 digits") << e << "mac" << QVariant("0000A0F") << 0 << QStringLiteral("exactly 8 hexadecimal");
        QTest::newRow(n + " code not hexadecimal") << e << "mac" << QVariant("0000A0FG") << 0 << QStringLiteral("exactly 8 hexadecimal");
        QTest::newRow(n + " code of another room") << e << "mac" << QVariant("0000a0f1") << 0 << QStringLiteral("0000A0F1 is already used by room 801");
        QTest::newRow(n + " switch code of 7") << e << "switch" << QVariant("5000001") << int(TextSwitchCodeLength) << QString();
        QTest::newRow(n + " switch code of another room") << e << "switch" << QVariant("50000001") << 0 << QStringLiteral("50000001 is already used by room 801");
        QTest::newRow(n + " no switch code") << e << "switch" << QVariant("") << 0 << QString();
        // clang-format on
    }
}

// Room 801 is stored first so that a room's lock and switch codes have something to collide with.
void TestRoomCatalogues::roomChecks()
{
    QFETCH(Engine, engine);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, text);
    QFETCH(QString, named);
    // One hotel per engine for all rows: each row starts from its rooms alone.
    REQUIRE_ENGINE(engine);
    LookupFixture *hotel = FHotels.hotel(engine);
    QVERIFY(hotel);
    LookupFixture &f = *hotel;
    // The hotel is shared by every row of this engine, so rooms from 800 up left by the previous
    // row are removed here.
    f.exec(QStringLiteral("DELETE FROM roominfo WHERE room >= ?"), {800});
    TRoomInfoTable table(f.db());
    TRoomInfoRow first = tcpRoom(801, QStringLiteral("127.0.0.81"), QStringLiteral("0000A0F1"));
    first.SwitchMac = QStringLiteral("50000001");
    QVERIFY2(!table.save(first, networked()).refused(), "the first room");

    TRoomInfoRow row = tcpRoom(802, QStringLiteral("127.0.0.82"), QStringLiteral("0000a0f2"));
    // An empty field, as in the "stored" row, changes nothing, so room 802 is saved as built.
    if (field == QLatin1String("room"))
        row.Room = value.toInt();
    else if (field == QLatin1String("delay"))
        row.DoorDelayTime = value;
    else if (field == QLatin1String("cards"))
        row.HostilityBrushCard = value;
    else if (field == QLatin1String("ip"))
        row.IpAdder = value.toString();
    else if (field == QLatin1String("mac"))
        row.Mac = value.toString();
    else if (field == QLatin1String("switch"))
        row.SwitchMac = value.toString();
    // Counted before the save so a refusal can be shown to have stored nothing. The seven-digit
    // and non-hexadecimal code rows are refused with text 0 and only a message, so this check
    // covers them too.
    const int rooms = f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo"));
    const TEditRefusal refusal = table.save(row, networked());
    QCOMPARE(refusal.text, text);
    if (!named.isEmpty())
        QVERIFY2(refusal.message().contains(named), qPrintable(refusal.message()));
    if (refusal.refused()) {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo")), rooms);
        return;
    }
    // A stored row shows the lock code in upper case, "0000a0f2" read back as "0000A0F2". Its name
    // is filled in from the number as "802".
    const std::optional<TRoomInfoRow> stored = table.row(802);
    QVERIFY(stored);
    QCOMPARE(stored->Mac, QStringLiteral("0000A0F2"));
    QCOMPARE(stored->RoomStr, QStringLiteral("802"));
}

// On a fresh installation (no settings file, or one whose lock parameters
// the rule refuses) a room with a network lock takes parameters the rule takes.
void TestRoomCatalogues::freshSettingsSaveANetworkRoom()
{
    // Runs the same save twice: once with an empty settings file and once with one that sets the
    // door delay and invalid-card count to 0.
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    LookupFixture *hotel = FHotels.hotel(engine);
    QVERIFY(hotel);
    LookupFixture &f = *hotel;
    f.exec(QStringLiteral("DELETE FROM roominfo WHERE room >= ?"), {800});
    TempProgramFolder folder;
    // Each pass rewrites the settings file before reading it, so the second pass does not see the
    // first pass's values.
    for (const QByteArray &ini : {QByteArray(), QByteArray("[SystemInfo]\nDoorDelayTime=0\nHostilityBrushCard=0\n")}) {
        folder.writeFile(QStringLiteral("Tessaryn.ini"), ini);
        TLockSystemInfo info;
        ReadLockSystemInfo(info);
        info.NetWorkLock = 1;
        // Whatever the file held, the values read must fall inside the rule's ranges. Otherwise
        // applyLockType would copy refused numbers into the room.
        QVERIFY(NetworkLockRule::doorDelayAccepted(info.DoorDelayTime));
        QVERIFY(NetworkLockRule::invalidCardsAccepted(info.HostilityBrushCard));
        TRoomInfoRow row;
        row.Room = 803;
        row.IpAdder = QStringLiteral("127.0.0.83");
        row.Mac = QStringLiteral("0000A0F3");
        TRoomInfoTable::applyLockType(row, NetworkLockRule::TcpIpLock, TRoomEditSettings::from(info));
        TRoomInfoTable table(f.db());
        const TEditRefusal refusal = table.save(row, TRoomEditSettings::from(info));
        QVERIFY2(!refusal.refused(), qPrintable(refusal.message()));
        // Room 803 is deleted after each pass so the second pass can store it again without a
        // duplicate number.
        f.exec(QStringLiteral("DELETE FROM roominfo WHERE room = ?"), {803});
    }
}

// `use` names what keeps room 301 in use. `named` is the part of the refusal that must name it,
// and it is empty when the room may be deleted.
void TestRoomCatalogues::roomsInUse_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("named");
    for (Engine e : AllEngines) {
        const QByteArray n = engineName(e);
        QTest::newRow(n + " unused") << e << QString() << QString();
        QTest::newRow(n + " open stay") << e << "stay" << QStringLiteral("an open stay");
        QTest::newRow(n + " valid card") << e << "card" << QStringLiteral("valid cards 0000D001");
        QTest::newRow(n + " packet") << e << "packet" << QStringLiteral("packets 12");
        QTest::newRow(n + " staff right") << e << "staff" << QStringLiteral("staff rights of Ann");
    }
}

// Every row first gives room 301 an expired card and a closed stay, including the "unused" row.
// That row then proves that past use alone never blocks deletion.
void TestRoomCatalogues::roomsInUse()
{
    QFETCH(Engine, engine);
    QFETCH(QString, use);
    QFETCH(QString, named);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    const QDateTime now = fixtureNow();
    // What no longer holds a room never stops its deletion.
    f.addCard(QStringLiteral("0000D009"), 4, 301, now.addDays(-2), now.addDays(-1), 1);
    f.addStay(301, QStringLiteral("0000D009"), false);
    if (use == QLatin1String("stay"))
        f.addStay(301, QStringLiteral("0000D001"));
    if (use == QLatin1String("card"))
        f.addCard(QStringLiteral("0000D001"), 4, 301, now.addDays(-1), now.addDays(1));
    if (use == QLatin1String("packet")) {
        f.exec(QStringLiteral("INSERT INTO Packet_Info (packet_info_id, packet_id, packet_name) VALUES (?, ?, ?)"),
               {5, 12, QStringLiteral("Floor 3")});
        f.exec(QStringLiteral("INSERT INTO Packet_Rooms (packet_info_id, room) VALUES (?, ?)"), {5, 301});
    }
    if (use == QLatin1String("staff"))
        f.exec(QStringLiteral("INSERT INTO stafferroom (stafferid, staffername, room) VALUES (?, ?, ?)"),
               {1, QStringLiteral("Ann"), 301});

    // The message must name both the room and what holds it, for example "Room 301" together with
    // "packets 12".
    TRoomInfoTable table(f.db());
    const TEditRefusal refusal = table.remove(301);
    const int left = f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo WHERE room = 301"));
    if (named.isEmpty()) {
        QVERIFY2(!refusal.refused(), qPrintable(refusal.message()));
        QCOMPARE(left, 0);
        return;
    }
    QVERIFY2(refusal.message().contains(QStringLiteral("Room 301")) && refusal.message().contains(named),
             qPrintable(refusal.message()));
    QCOMPARE(left, 1);
    // Nor can another number take it over by renumbering.
    TRoomInfoRow row = *table.row(301);
    row.Room = 399;
    QVERIFY(table.save(row, networked(false, false)).message().contains(named));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo WHERE room = 301")), 1);
}

void TestRoomCatalogues::nextInSeries_data()
{
    QTest::addColumn<TRoomInfoRow>("last");
    QTest::addColumn<bool>("locks");
    QTest::addColumn<bool>("switches");
    QTest::addColumn<QStringList>("expected");   // room, name, IP, lock code, switch code, lock type; empty: refused
    TRoomInfoRow r801 = tcpRoom(801, QStringLiteral("192.168.1.254"), QStringLiteral("0000A0FF"));
    r801.RoomStr = QStringLiteral("801");
    r801.SwitchMac = QStringLiteral("5000000F");
    QTest::newRow("address carries into the third part")
        << r801 << true << true << QStringList{"802", "802", "192.168.2.1", "0000A100", "50000010", "1"};
    TRoomInfoRow named = r801;
    named.RoomStr = QStringLiteral("A801");
    named.IpAdder = QStringLiteral("192.168.1.20");
    QTest::newRow("a lettered name is copied")
        << named << true << false << QStringList{"802", "A801", "192.168.1.21", "0000A100", "", "1"};
    TRoomInfoRow rs485 = r801;
    rs485.LockType = NetworkLockRule::Rs485Lock;
    rs485.IpAdder = QStringLiteral("10.0.0.9");
    QTest::newRow("other lock types copy the address")
        << rs485 << true << false << QStringList{"802", "802", "10.0.0.9", "0000A100", "", "2"};
    QTest::newRow("switches alone give no lock fields")
        << r801 << false << true << QStringList{"802", "802", "", "", "50000010", "0"};
    TRoomInfoRow lastCode = r801;
    lastCode.Mac = QStringLiteral("FFFFFFFF");
    // FFFFFFFF has no successor. The switch row below shows that the lower-case spelling is
    // refused the same way.
    QTest::newRow("no code after FFFFFFFF") << lastCode << true << false << QStringList{};
    TRoomInfoRow lastSwitch = r801;
    lastSwitch.SwitchMac = QStringLiteral("ffffffff");
    QTest::newRow("no switch code after FFFFFFFF") << lastSwitch << false << true << QStringList{};
    TRoomInfoRow lastNet = r801;
    lastNet.IpAdder = QStringLiteral("192.168.255.254");
    // The third part would have to pass 255, so no address is left.
    QTest::newRow("no address past 255") << lastNet << true << false << QStringList{};
}

// nextInSeries is static and touches no database. It either returns the next room or leaves it
// empty and fills the refusal with a message. A new room always starts in room state 0 and stays
// in the building of the last one.
void TestRoomCatalogues::nextInSeries()
{
    QFETCH(TRoomInfoRow, last);
    QFETCH(bool, locks);
    QFETCH(bool, switches);
    QFETCH(QStringList, expected);
    TEditRefusal refusal;
    const std::optional<TRoomInfoRow> next = TRoomInfoTable::nextInSeries(last, networked(locks, switches), &refusal);
    if (expected.isEmpty()) {
        QVERIFY(!next);
        QVERIFY2(refusal.refused() && !refusal.message().isEmpty(), qPrintable(refusal.message()));
        return;
    }
    QVERIFY(next);
    QCOMPARE((QStringList{QString::number(next->Room), next->RoomStr, next->IpAdder, next->Mac, next->SwitchMac,
                          QString::number(next->LockType)}),
             expected);
    QCOMPARE(next->RoomState, 0);
    QCOMPARE(next->Building, last.Building);
}

// Adds both engines by hand rather than through addEngineRows.
void TestRoomCatalogues::seriesAppend_data()
{
    addEngineColumn();
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgres") << Engine::Postgres;
}

void TestRoomCatalogues::seriesAppend()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    TRoomInfoTable table(f.db());
    TRoomInfoRow first = tcpRoom(801, QStringLiteral("127.0.0.250"), QStringLiteral("0000A0FE"));
    QVERIFY(!table.save(first, networked()).refused());
    for (int i = 0; i < 10; ++i) {
        const TEditRefusal refusal = table.appendSeries(networked());
        QVERIFY2(!refusal.refused(), qPrintable(refusal.message()));
    }
    const std::optional<TRoomInfoRow> last = table.row(811);
    QVERIFY(last);
    QCOMPARE(last->Mac, QStringLiteral("0000A108"));
    QCOMPARE(last->IpAdder, QStringLiteral("127.0.1.6"));
    QCOMPARE(last->RoomStr, QStringLiteral("811"));

    // A code that another room already has stops the series.
    f.exec(QStringLiteral("UPDATE roominfo SET mac = ? WHERE room = ?"), {QStringLiteral("0000A109"), 301});
    const TEditRefusal refused = table.appendSeries(networked());
    QVERIFY2(refused.message().contains(QStringLiteral("already used by room 301")), qPrintable(refused.message()));
    QVERIFY(!table.row(812));
}

// No widgets are used, so the test runs on a core application without a GUI.
QTEST_GUILESS_MAIN(TestRoomCatalogues)
#include "tst_roomcatalogues.moc"
