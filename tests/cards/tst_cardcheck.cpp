// Reading and cancelling the card on the simulated encoder (the real
// library on temporary card images), on SQLite and PostgreSQL: every card
// type described, a registered card cancelled with its stays, rows and
// network locks, and every way a cancel must leave the card registered.

#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardCheck.h"
#include "cards/CardRecords.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QSet>
#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();
// The validity window every encoded card starts with: noon one day before and noon two days after
// the fixture date; fill may overwrite it, and deletesWaitWithoutWorker expects exactly these two
// times in the queued delete row.
const QDateTime Start = QDateTime(Now.date().addDays(-1), QTime(12, 0, 0));
const QDateTime End = QDateTime(Now.date().addDays(2), QTime(12, 0, 0));

// Picks the maker call for a card type; ctLoss and ltCloseOpenCard both make a lost card, and any
// type not listed, ctGuest included, makes a guest card.
TCardMaker makerOf(int type)
{
    switch (type) {
    case ctTime: return TCardMaker::MakeTimeCard;
    case ctEmergency: return TCardMaker::MakeEmergentCard;
    case ctFloor: return TCardMaker::MakeFloorCard;
    case ctDistrict: return TCardMaker::MakeCleanDistrictCard;
    case ctFailSafe: return TCardMaker::MakeFailSafeCard;
    case ctBuilding: return TCardMaker::MakeBuildingCard;
    case ctLongOpen: return TCardMaker::MakeLongOpenCard;
    case ctMaster: return TCardMaker::MakeChiefCard;
    case ctSetUp: return TCardMaker::MakeInstallCard;
    case ctLoss:
    case ltCloseOpenCard: return TCardMaker::MakeLostCard;
    case ctData: return TCardMaker::MakeDataCard;
    case ctCheckOut: return TCardMaker::MakeGuestLeaveCard;
    default: return TCardMaker::MakeGuestCard;
    }
}

// Encodes the blank card on the encoder as a card of `type` (fill sets its
// fields) and, unless told otherwise, records it as the card makers do.
// Guest cards also get an open stay in their first room (occupied).
QString encode(LookupFixture &f, int type, const std::function<void(TLock_Make &)> &fill,
               const QString &explain = QString(), bool record = true)
{
    // The blank card is read first so that the card keeps the Rom of whatever card lies on the
    // encoder; a read result other than 1 returns an empty string, which every caller rejects with
    // QVERIFY(!rom.isEmpty()).
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        return QString();
    card.StartTime = DateTimeToLockTime(Start);
    card.EndTime = DateTimeToLockTime(End);
    card.enOverride = 1;
    // The first flag word carries the card type on the card itself.
    card.FlagBit[0] = quint16(type);
    if (fill)
        fill(card);
    // A failed write also yields an empty string, so a card that was never made can't be mistaken
    // for a registered one.
    if (Encoder().Make(makerOf(type), card) != 1)
        return QString();
    const QString rom = CardNumber::RomToHex(card.Rom);
    // Only the recorded copy is retyped: a close/open loss card is written with ltCloseOpenCard
    // but registered as ctLoss, which is the CardType the read case expects.
    card.FlagBit[0] = quint16(type == ltCloseOpenCard ? ctLoss : type);
    if (record) {
        // The row is registered under the first room word with holder "Holder", the name the guest
        // read case expects; explain carries the scope text the card makers store, such as "G,3"
        // for floors.
        RecordMadeCard(f.db(), card, card.Room[0], QStringLiteral("Holder"), explain, Now);
        // Only guest cards get an open stay and room state 5; the cancel tests expect these to
        // drop to no stay and state 0, and cardStaysRegistered expects them unchanged.
        if (type == ctGuest) {
            f.addStay(card.Room[0], rom);
            RoomLookup(f.db()).SetRoomState(5, card.Room[0]);
        }
    }
    return rom;
}

QString guestCard(LookupFixture &f, int room)
{
    return encode(f, ctGuest, [room](TLock_Make &c) { c.Room[0] = quint16(room); });
}

// Counts the rows with cardstatus 0, the still-valid registrations of a card; a successful cancel
// must take this from 1 to 0.
int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

// Counts the stays of a room that are still open, taken as those with enoverride 0.
int openStays(LookupFixture &f, int room)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room});
}

// Keeps the order of the locks, so comparing against an expected list checks the order in which
// rooms were sent as well as which.
QList<int> roomsOf(const TTCPIPLockInfos &locks)
{
    QList<int> rooms;
    for (const TNetworkLockInfo &lock : locks)
        rooms << lock.Room;
    return rooms;
}

// The read result is ignored; callers compare the fields, so a failed read shows up as a wrong Rom
// or room.
TLock_Make cardOnEncoder()
{
    TLock_Make card;
    ReadCardToLockMake(card);
    return card;
}

// The operator at the desk: answers, and keeps what was asked and shown.
struct Operator {
    // Both questions append here in the order they are asked, so first() is the cancel question
    // and [1] the guest-card one.
    QStringList questions;
    QStringList texts;
    // The answers the two questions return; each test row turns one of them off to refuse.
    bool cancelAgrees = true;
    bool guestAgrees = true;
    // Runs inside the guest question before its answer, so a test can take the card away or swap
    // it between asking and erasing.
    std::function<void()> whileAskedAboutGuest;

    // The three callbacks in the order TCardCancelPrompts takes them: the cancel question, the
    // guest question, then the message display, whose int argument is dropped.
    TCardCancelPrompts prompts()
    {
        return {[this](const QString &text) {
                    questions << text;
                    return cancelAgrees;
                },
                [this](const QString &text) {
                    questions << text;
                    if (whileAskedAboutGuest)
                        whileAskedAboutGuest();
                    return guestAgrees;
                },
                [this](const QString &text, int) { texts << text; }};
    }
};

// The simulated encoder whose erase fails.
class EraseFailingEncoder : public TLibraryCardEncoder {
public:
    // Reports a write failure without touching the card, so the card and its registration must
    // both survive the cancel.
    int clearCard(std::array<quint16, 9> &) override { return erWriteFailed; }
};

// One card of the read cases: how it is made, what the settings are, and
// what the dialog must show of it.
struct ReadCase {
    // Also the second half of the data-row name.
    const char *name;
    // Makes the card on the encoder and returns the rom the view must show.
    std::function<QString(LookupFixture &)> make;
    std::function<void(const TCardCheckView &, LookupFixture &, const QString &rom)> check;
    // Copied into NetWorkLock, RoomExtension and UseRoomID before make runs.
    int network = 0;
    int roomExtension = 0;
    bool useRoomId = false;
};

// The type title the view is expected to show, looked up the same way from the database.
QString title(LookupFixture &f, int type) { return GetCardTypeTitle(type, f.db()); }

const QList<ReadCase> &readCases()
{
    // Static so it is built once; the data function and the test both index into the same list.
    static const QList<ReadCase> cases{
        {"blank card", [](LookupFixture &) { return CardNumber::RomToHex(cardOnEncoder().Rom); },
         [](const TCardCheckView &v, LookupFixture &, const QString &rom) {
             QCOMPARE(v.Rom, rom);
             QCOMPARE(v.CardType, 0);
             QVERIFY(v.CardTypeText.isEmpty() && v.StartTime.isEmpty() && v.RoomNumbers.isEmpty());
             // Nothing registered the blank card, so its holder is the unauthorized one.
             QCOMPARE(v.CardHolder, CardLookup::UnauthorizedHolder());
             QVERIFY(!v.CardOptions);
         }},
        {"time card keeps its seconds",
         [](LookupFixture &f) {
             // The start carries 17 seconds, which the time card must show in full.
             return encode(f, ctTime, [](TLock_Make &c) { c.StartTime = DateTimeToLockTime(Start.addSecs(17)); });
         },
         [](const TCardCheckView &v, LookupFixture &f, const QString &) {
             QCOMPARE(v.CardTypeText, title(f, ctTime));
             // Time cards use an explicit seconds format, unlike the SqlDate::toText used for the
             // others.
             QCOMPARE(v.StartTime, Start.addSecs(17).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
             // The end was written like every other card's, yet a time card shows none.
             QVERIFY(v.EndTime.isEmpty());
             QVERIFY(!v.CardOptions);
         }},
        {"guest card with options",
         [](LookupFixture &f) {
             return encode(f, ctGuest, [](TLock_Make &c) {
                 c.Room[0] = 101;
                 c.Room[1] = 102;
                 // Option bits 2 and 4 in the second flag word must show as override and deadbolt
                 // override, and enOverride 0 as choice 0.
                 c.FlagBit[1] = 2 | 4;
                 c.enOverride = 0;
             });
         },
         [](const TCardCheckView &v, LookupFixture &f, const QString &) {
             QCOMPARE(v.CardTypeText, title(f, ctGuest));
             QCOMPARE(v.CardHolder, QStringLiteral("Holder"));
             QCOMPARE(v.RoomNumbers, QStringLiteral("101,102"));
             QCOMPARE(v.RoomNames, QStringLiteral("R101,R102"));
             QCOMPARE(v.Building, QStringLiteral("Main"));
             QCOMPARE(v.Floor, QStringLiteral("1"));
             QCOMPARE(v.StartTime, SqlDate::toText(Start));
             QCOMPARE(v.EndTime, SqlDate::toText(End));
             QCOMPARE(v.OverrideChoice, 0);
             QVERIFY(v.Override && v.DeadboltOverride);
             QVERIFY(!v.Passage);   // passage mode is shown only where it is in use
             QVERIFY(!v.FromRow && !v.ShowTimeWindow && v.CardOptions);
         }},
        {"at most four rooms without the room extension",
         [](LookupFixture &f) {
             // Six rooms are written; with no room extension only the first four are listed.
             return encode(f, ctGuest, [](TLock_Make &c) {
                 for (int i = 0; i < 6; ++i)
                     c.Room[size_t(i)] = quint16(101 + i);
             });
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             QCOMPARE(v.RoomNumbers, QStringLiteral("101,102,103,104"));
         }},
        {"eight rooms with the room extension",
         [](LookupFixture &f) {
             return encode(f, ctGuest, [](TLock_Make &c) {
                 for (int i = 0; i < 6; ++i)
                     c.Room[size_t(i)] = quint16(101 + i);
             });
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             // The same six rooms with RoomExtension 1 are all listed.
             QCOMPARE(v.RoomNumbers, QStringLiteral("101,102,103,104,105,106"));
         },
         0, 1},
        {"packet rooms from word 16",
         [](LookupFixture &f) {
             // Word 0, word 16 and word 40 are listed in that order while word 5 is skipped.
             return encode(f, ctGuest, [](TLock_Make &c) {
                 c.Room[0] = 101;
                 c.Room[5] = 999;   // outside the range of a packet card
                 c.Room[16] = 201;
                 c.Room[40] = 301;
             });
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             QCOMPARE(v.RoomNumbers, QStringLiteral("101,201,301"));
         },
         0, 1},
        {"room IDs shown as room numbers",
         [](LookupFixture &f) {
             // The card carries the room's database ID; with UseRoomID the view maps it back to
             // room 205 and its building and floor.
             const int id = f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = ?"), {205}).toInt();
             return encode(f, ctGuest, [id](TLock_Make &c) { c.Room[0] = quint16(id); });
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             QCOMPARE(v.RoomNumbers, QStringLiteral("205"));
             QCOMPARE(v.Building, QStringLiteral("East"));
             QCOMPARE(v.Floor, QStringLiteral("G"));
         },
         0, 0, true},
        {"floor card",
         [](LookupFixture &f) {
             return encode(
                 f, ctFloor,
                 [](TLock_Make &c) {
                     // Building 2 with floor words 127 and 3; the view joins floors with a comma
                     // and a space, while the record's explain uses a bare comma.
                     c.Building = 2;
                     c.Floor[0] = 127;
                     c.Floor[1] = 3;
                     // Hours and minutes of the window must come back as 8:30 and 17:45; the fifth
                     // field is not checked.
                     c.TimeWindow = {8, 30, 17, 45, 0};
                 },
                 QStringLiteral("G,3"));
         },
         [](const TCardCheckView &v, LookupFixture &f, const QString &) {
             QCOMPARE(v.CardTypeText, title(f, ctFloor));
             QCOMPARE(v.Building, QStringLiteral("East"));
             QCOMPARE(v.Floor, QStringLiteral("G, 3"));
             QCOMPARE(v.BuildingLabel, TextBuildingFloors);
             QVERIFY(v.ShowTimeWindow);
             QCOMPARE(v.WindowStart, QTime(8, 30));
             QCOMPARE(v.WindowEnd, QTime(17, 45));
         }},
        {"district card",
         [](LookupFixture &f) {
             return encode(
                 f, ctDistrict,
                 [](TLock_Make &c) {
                     // Districts in words 0 and 2: the view lists only the set ones ("2, 5"),
                     // while the explain text lists all four words.
                     c.District[0] = 2;
                     c.District[2] = 5;
                 },
                 QStringLiteral("2,0,5,0"));
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             // The district type text comes from the language table, not from the database title.
             QCOMPARE(v.CardTypeText, VelLang.GetValue(189));
             QCOMPARE(v.Building, QStringLiteral("2, 5"));
             QCOMPARE(v.BuildingLabel, TextDistricts);
             QVERIFY(v.ShowTimeWindow && v.CardOptions);
         }},
        {"building card",
         [](LookupFixture &f) {
             return encode(
                 f, ctBuilding,
                 [](TLock_Make &c) {
                     // For a building card the floor words hold building numbers; 1 and 3 show as
                     // "Main, West" and the floor stays empty.
                     c.Floor[0] = 1;
                     c.Floor[2] = 3;
                 },
                 QStringLiteral("1,3"));
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             QCOMPARE(v.Building, QStringLiteral("Main, West"));
             QCOMPARE(v.BuildingLabel, TextBuildingFloors);
             QVERIFY(v.Floor.isEmpty());
         }},
        {"set-up card", [](LookupFixture &f) { return encode(f, ctSetUp, [](TLock_Make &c) { c.Room[0] = 301; }); },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             // A set-up card is read through its room, which also gives building and floor.
             QCOMPARE(v.RoomNumbers, QStringLiteral("301"));
             QCOMPARE(v.Building, QStringLiteral("West"));
             QCOMPARE(v.Floor, QStringLiteral("3"));
             QVERIFY(v.CardOptions);
         }},
        {"master card", [](LookupFixture &f) { return encode(f, ctMaster, nullptr); },
         [](const TCardCheckView &v, LookupFixture &f, const QString &) {
             QCOMPARE(v.CardTypeText, title(f, ctMaster));
             QCOMPARE(v.EndTime, SqlDate::toText(End));
             QVERIFY(v.Building.isEmpty() && !v.CardOptions);
         }},
        {"loss card of the close/open card", [](LookupFixture &f) { return encode(f, ltCloseOpenCard, nullptr); },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             // The card was written as ltCloseOpenCard, yet the view reports the loss type and its
             // text.
             QCOMPARE(v.CardType, int(ctLoss));
             QCOMPARE(v.CardTypeText, VelLang.GetValue(195));
         }},
        {"network mode: the issued-card row",
         [](LookupFixture &f) {
             // The stored common doors "05000080" are read as four two-digit hex words: 05, 00,
             // 00, 80 give {5, 0, 0, 0x80}.
             const QString rom = guestCard(f, 201);
             f.exec(QStringLiteral("UPDATE makecardrecord SET CommonDoors = ? WHERE rom = ?"),
                    {QStringLiteral("05000080"), rom});
             return rom;
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             // With a network lock the view is built from the registered row, and then the
             // override choice is reported as -1.
             QVERIFY(v.FromRow);
             QCOMPARE(v.CardType, int(ctGuest));
             QCOMPARE(v.RoomNumbers, QStringLiteral("201"));
             QCOMPARE(v.RoomNames, QStringLiteral("R201"));
             QCOMPARE(v.Building, QStringLiteral("Main"));
             QCOMPARE(v.Floor, QStringLiteral("2"));
             QCOMPARE(v.OverrideChoice, -1);
             QCOMPARE(v.CommonDoors, (std::array<quint16, 4>{5, 0, 0, 0x80}));
         },
         1},
        {"network mode without a row: the card itself",
         [](LookupFixture &f) {
             // record is false, so no row exists; the view falls back to the card and the
             // unauthorized holder.
             return encode(
                 f, ctGuest, [](TLock_Make &c) { c.Room[0] = 102; }, QString(), false);
         },
         [](const TCardCheckView &v, LookupFixture &, const QString &) {
             QVERIFY(!v.FromRow);
             QCOMPARE(v.RoomNumbers, QStringLiteral("102"));
             QCOMPARE(v.CardHolder, CardLookup::UnauthorizedHolder());
         },
         1},
    };
    return cases;
}

}

class TestCardCheck : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    // RoomsChanged is a global that a cancel sets; resetting it keeps one test's cancel from
    // failing the next test's check that it stayed false.
    void cleanup()
    {
        resetSettings();
        RoomsChanged = false;
    }
    void readEachCardType_data();
    void readEachCardType();
    void cancelRegisteredCard_data();
    void cancelRegisteredCard();
    void cardStaysRegistered_data();
    void cardStaysRegistered();
    void deletesWaitWithoutWorker_data() { addEngineRows(); }
    void deletesWaitWithoutWorker();
    void progressTexts();
    void liftRightsFromTheCard();
};

// One row per engine and read case, named "engine: case" and carrying the index into readCases().
void TestCardCheck::readEachCardType_data()
{
    addEngineColumn();
    QTest::addColumn<int>("index");
    for (Engine e : AllEngines)
        for (int i = 0; i < readCases().size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), readCases()[i].name))) << e << i;
}

void TestCardCheck::readEachCardType()
{
    QFETCH(Engine, engine);
    QFETCH(int, index);
    const ReadCase &c = readCases()[index];
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // A blank card must lie on the encoder before make reads and encodes it.
    encoder.createCard();
    LockSystemInfo.NetWorkLock = c.network;
    LockSystemInfo.RoomExtension = c.roomExtension;
    LockSystemInfo.UseRoomID = c.useRoomId;
    const QString rom = c.make(f);
    QVERIFY(!rom.isEmpty());

    Operator desk;
    RecordingNetwork network;
    // The clock lambda returns the same Now the records were stamped with.
    CardCheckService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const TCardCheckView view = service.ReadCard();
    QCOMPARE(view.code, 1);
    QCOMPARE(view.Rom, rom);
    QCOMPARE(service.shownRom(), rom);
    c.check(view, f, rom);
    QVERIFY(desk.texts.isEmpty());

    // Nothing on the encoder: the failure is shown and nothing is left to cancel.
    encoder.remove();
    // An empty encoder fails the read with erNoCard and clears the shown rom, so the cancel
    // refuses with NothingShown before any question.
    QCOMPARE(service.ReadCard().code, int(erNoCard));
    QCOMPARE(desk.texts, QStringList{EncoderResultText(erNoCard)});
    QVERIFY(service.shownRom().isEmpty());
    QCOMPARE(service.CancelCard().status, TCardCancelStatus::NothingShown);
    QVERIFY(desk.questions.isEmpty());
}

void TestCardCheck::cancelRegisteredCard_data()
{
    addEngineColumn();
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("networkLock");
    QTest::addColumn<QList<int>>("lockRooms");   // the rooms in scope that have a network lock
    QTest::addColumn<QList<int>>("doorIds");
    for (Engine e : AllEngines) {
        // Returns the new row so each following line can stream its columns into it.
        const auto row = [e](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)));
        };
        *row("stand-alone guest card") << e << int(ctGuest) << 0 << QList<int>{} << QList<int>{};
        *row("guest card on a network lock") << e << int(ctGuest) << 1 << QList<int>{201} << QList<int>{};
        *row("guest card with common doors") << e << int(ctGuest) << 1 << QList<int>{201} << QList<int>{1, 9};
        *row("floor card") << e << int(ctFloor) << 1 << QList<int>{205} << QList<int>{};
        *row("district card") << e << int(ctDistrict) << 1 << QList<int>{201} << QList<int>{};
        *row("building card") << e << int(ctBuilding) << 1 << QList<int>{202, 205} << QList<int>{};
        *row("master card") << e << int(ctMaster) << 1 << QList<int>{201, 202, 205} << QList<int>{};
    }
}

void TestCardCheck::cancelRegisteredCard()
{
    QFETCH(Engine, engine);
    QFETCH(int, type);
    QFETCH(int, networkLock);
    QFETCH(QList<int>, lockRooms);
    QFETCH(QList<int>, doorIds);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // Common doors 1 and 9 become network doors with this address, which their delete commands
    // must carry.
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, ipaddress = ?, mac = ? WHERE ID IN (1, 9)"),
           {QStringLiteral("127.0.0.9"), QStringLiteral("D00R")});
    encoder.createCard();
    LockSystemInfo.NetWorkLock = networkLock;

    // The card's scope is on the card and in its row; the view shows names.
    const int room = networkLock ? 201 : 101;
    QString rom;
    switch (type) {
    case ctGuest:
        rom = encode(f, ctGuest, [&](TLock_Make &c) {
            c.Room[0] = quint16(room);
            if (!doorIds.isEmpty()) {
                c.Room[8] = 0x01;   // door 1
                c.Room[9] = 0x01;   // door 9
            }
        });
        break;
    case ctFloor:
        rom = encode(
            f, ctFloor,
            [](TLock_Make &c) {
                c.Building = 2;
                c.Floor[0] = 127;
            },
            QStringLiteral("G"));
        break;
    case ctDistrict:
        rom = encode(
            f, ctDistrict, [](TLock_Make &c) { c.District[0] = 2; }, QStringLiteral("2,0,0,0"));
        break;
    case ctBuilding:
        rom = encode(
            f, ctBuilding, [](TLock_Make &c) { c.Floor[0] = 2; }, QStringLiteral("2"));
        break;
    // The master card needs no scope fields.
    default: rom = encode(f, type, nullptr); break;
    }
    QVERIFY(!rom.isEmpty());
    // Exactly one valid registration before the cancel, so the zero afterwards proves it was
    // revoked.
    QCOMPARE(validRows(f, rom), 1);

    Operator desk;
    RecordingNetwork network;
    CardCheckService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QCOMPARE(service.ReadCard().code, 1);
    // Created before the cancel so it receives the room repaints, which arrive only once
    // processEvents runs.
    RoomChangeLog mainWindow;
    const TCardCancelResult result = service.CancelCard();
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, rom);
    QVERIFY(result.erased);
    // The main window repaints the card's rooms (posted, as 9048 is).
    QCoreApplication::processEvents();
    // Only a guest card names rooms to repaint.
    QCOMPARE(mainWindow.rooms, type == ctGuest ? QList<int>{room} : QList<int>{});

    // Asked first, and about the rooms of a guest card in use.
    QCOMPARE(desk.questions.first(), VelLang.GetValue(TextCancelCard));
    QCOMPARE(desk.questions.size(), type == ctGuest ? 2 : 1);
    if (type == ctGuest)
        QVERIFY2(desk.questions[1].contains(QString::number(room)), qPrintable(desk.questions[1]));

    // The card is blank, its rows revoked, a guest's stay closed and the room free.
    const TLock_Make after = cardOnEncoder();
    QCOMPARE(CardNumber::RomToHex(after.Rom), rom);
    QCOMPARE(int(after.FlagBit[0]), 0);
    QCOMPARE(validRows(f, rom), 0);
    QVERIFY(RoomsChanged);
    if (type == ctGuest) {
        QCOMPARE(openStays(f, room), 0);
        QCOMPARE(RoomLookup(f.db()).GetRoomState(room), 0);
        QCOMPARE(result.rooms[0], room);
    }

    // The network locks of its scope, then its common doors, told to delete this card.
    QList<int> expectedCommands;
    if (!lockRooms.isEmpty())
        expectedCommands << int(CmdDeleteUser);
    if (!doorIds.isEmpty())
        expectedCommands << int(CmdDeleteUser);
    QCOMPARE(network.sent.size(), expectedCommands.size());
    if (!lockRooms.isEmpty()) {
        const RecordingNetwork::Sent &sent = network.sent.first();
        QCOMPARE(sent.command, int(CmdDeleteUser));
        QCOMPARE(roomsOf(sent.locks), lockRooms);
        // A listener is attached so the service hears the command's progress and end.
        QVERIFY(sent.listener);
        for (const TNetworkLockInfo &lock : sent.locks) {
            QCOMPARE(lock.CardNumber, NetworkLockLists::LockCardNumber(rom));
            QCOMPARE(lock.UserCardType, type);
        }
    }
    if (!doorIds.isEmpty()) {
        const RecordingNetwork::Sent &doors = network.sent.last();
        QCOMPARE(roomsOf(doors.locks), doorIds);
        for (const TNetworkLockInfo &lock : doors.locks) {
            QCOMPARE(lock.CardNumber, NetworkLockLists::LockCardNumber(rom));
            QCOMPARE(lock.IpAdder, QStringLiteral("127.0.0.9"));
        }
    }
    // Each sent command counts as running until a CommandEnded notice for it arrives.
    QCOMPARE(service.commandsRunning(), int(expectedCommands.size()));
    // The service follows the commands it sent: their ends count them done.
    for (const RecordingNetwork::Sent &command : std::as_const(network.sent))
        network.notify(command, CommandNotice::CommandEnded, 0);
    QCOMPARE(service.commandsRunning(), 0);
    // With locks to tell, their progress follows; without, the erase's outcome is shown.
    QCOMPARE(desk.texts, expectedCommands.isEmpty() ? QStringList{EncoderResultText(1)} : QStringList{});
    // Each delete was stored with the take-back and waits until its device
    // confirms it (this road never runs the commands): one open row for the
    // card on each device code (doors 1 and 9 share one).
    QSet<int> stored;
    // The set removes duplicate waiting IDs, so doors sharing a device code count once; the table
    // total must equal the distinct IDs, leaving no extra rows.
    for (const RecordingNetwork::Sent &command : std::as_const(network.sent))
        for (const TNetworkLockInfo &device : command.locks) {
            stored << device.WaitingId;
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE ID = ? AND cardstatus = 1 "
                                            "AND cardrom = ?"),
                             {device.WaitingId, rom}),
                     1);
        }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), int(stored.size()));
}

void TestCardCheck::cardStaysRegistered_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    for (Engine e : AllEngines) {
        // The situation name doubles as the setup switch in cardStaysRegistered.
        const auto row = [e](const char *name, TCardCancelStatus status, int code) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << int(status) << code;
        };
        row("operator keeps the card", TCardCancelStatus::Refused, 1);
        row("operator keeps the guest card", TCardCancelStatus::Refused, 1);
        // Removing the card during the guest question makes the erase find none.
        row("card taken away while asked", TCardCancelStatus::EncoderFailed, int(erNoCard));
        row("other card laid on while asked", TCardCancelStatus::EncoderFailed, int(erOtherCard));
        row("erase fails", TCardCancelStatus::EncoderFailed, int(erWriteFailed));
        row("other card than the one shown", TCardCancelStatus::OtherCard, int(erOtherCard));
    }
}

void TestCardCheck::cardStaysRegistered()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, status);
    QFETCH(int, code);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    LockSystemInfo.NetWorkLock = 1;
    // Two registered guest cards, other in 101 and first in 201; first was created last and stays
    // on the encoder, so it is the card shown.
    const QString other = encoder.createCard();
    const QString otherRom = guestCard(f, 101);
    const QString first = encoder.createCard();
    const QString rom = guestCard(f, 201);
    QVERIFY(!rom.isEmpty() && !otherRom.isEmpty());

    Operator desk;
    desk.cancelAgrees = situation != QLatin1String("operator keeps the card");
    desk.guestAgrees = situation != QLatin1String("operator keeps the guest card");
    if (situation == QLatin1String("card taken away while asked"))
        desk.whileAskedAboutGuest = [&] { encoder.remove(); };
    if (situation == QLatin1String("other card laid on while asked"))
        desk.whileAskedAboutGuest = [&] { encoder.place(other); };
    // Only the erase row uses the failing encoder; every other row uses the library one.
    EraseFailingEncoder failing;
    ICardEncoder &device =
        situation == QLatin1String("erase fails") ? static_cast<ICardEncoder &>(failing) : LibraryCardEncoder();
    RecordingNetwork network;
    CardCheckService service(f.db(), device, network, desk.prompts(), [] { return Now; });
    QCOMPARE(service.ReadCard().code, 1);
    // Swapping the card after the read makes the cancel refuse with OtherCard after only the first
    // question.
    if (situation == QLatin1String("other card than the one shown"))
        encoder.place(other);

    const TCardCancelResult result = service.CancelCard();
    QCOMPARE(int(result.status), status);
    QVERIFY(!result.erased);
    // A refusal shows nothing; every other failure shows the encoder's text for its code.
    if (status == int(TCardCancelStatus::Refused))
        QVERIFY(desk.texts.isEmpty());
    else
        QCOMPARE(desk.texts, QStringList{EncoderResultText(code)});
    if (result.status != TCardCancelStatus::Refused)
        QCOMPARE(result.code, code);
    if (situation == QLatin1String("other card than the one shown"))
        QCOMPARE(desk.questions.size(), 1);   // refused before the guest card's question

    // Both cards still work, are registered and hold their stays; no lock was told.
    for (const auto &[number, room] : {std::pair{first, 201}, std::pair{other, 101}}) {
        encoder.place(number);
        QCOMPARE(int(cardOnEncoder().Room[0]), room);
        QCOMPARE(openStays(f, room), 1);
        QCOMPARE(RoomLookup(f.db()).GetRoomState(room), 5);
    }
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(validRows(f, otherRom), 1);
    // No lock was told and no room repaint was flagged.
    QVERIFY(network.sent.isEmpty());
    QVERIFY(!RoomsChanged);
}

void TestCardCheck::deletesWaitWithoutWorker()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    const QString rom = guestCard(f, 201);

    Operator desk;
    // With no command worker the delete cannot be sent; the service must queue it, report one
    // queued and show the queued text.
    TNoNetworkCommands noWorker;
    CardCheckService service(f.db(), LibraryCardEncoder(), noWorker, desk.prompts(), [] { return Now; });
    QCOMPARE(service.ReadCard().code, 1);
    const TCardCancelResult result = service.CancelCard();
    QVERIFY(result.ok());
    QCOMPARE(result.queued, 1);
    QCOMPARE(validRows(f, rom), 0);
    QCOMPARE(desk.texts, QStringList{CardCheckTexts::text("DeletesQueued")});

    // One delete waits for lock 201, under the number the lock knows and
    // with the card's own number beside it.
    QSqlQuery q = Sql::run(f.db(), QStringLiteral("SELECT room, rom, cardtype, cardstatus, ipaddress, mac, "
                                                  "starttime, endtime, cardrom FROM waitmakecard"));
    // The rom column holds the number the lock knows, while cardrom holds the card's normalized
    // number; the address column is not checked.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 201);
    QCOMPARE(q.value(1).toString(), NetworkLockLists::LockCardNumber(rom));
    QCOMPARE(q.value(2).toInt(), int(ctGuest));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(5).toString(), QStringLiteral("A1B2C3"));
    QCOMPARE(SqlDate::fromSql(q.value(6)), Start);
    QCOMPARE(SqlDate::fromSql(q.value(7)), End);
    QCOMPARE(q.value(8).toString(), CardNumber::normalized(rom));
    QVERIFY(!q.next());
}

void TestCardCheck::progressTexts()
{
    // Builds delete-step notices and checks the text chosen for each wParam and lParam.
    TNetworkCommandNotice notice;
    notice.command = CmdDeleteUser;
    notice.message = CommandNotice::CardDeleteStep;
    notice.room = 201;
    notice.wParam = 0;
    // wParam 0 prefixes the room; lParam 0 and 1 choose different texts.
    QCOMPARE(CardCheckService::ProgressText(notice), QStringLiteral("201 ") + VelLang.GetValue(20));
    notice.lParam = 1;
    QCOMPARE(CardCheckService::ProgressText(notice), QStringLiteral("201 ") + VelLang.GetValue(46));
    notice.wParam = 1;
    QCOMPARE(CardCheckService::ProgressText(notice), QStringLiteral("201 ") + VelLang.GetValue(72));
    // From lParam 0x00050007 only the low word, 7, picks the control message.
    notice.wParam = 2;
    notice.lParam = 0x00050007;
    QCOMPARE(CardCheckService::ProgressText(notice), VelLang.ControlMsg(7));
    // wParam 3 gives its text plus a space and no room.
    notice.wParam = 3;
    QCOMPARE(CardCheckService::ProgressText(notice), VelLang.GetValue(44) + u' ');
    // Add steps give no text during a cancel.
    notice.message = CommandNotice::CardAddStep;
    QVERIFY(CardCheckService::ProgressText(notice).isEmpty());
}

void TestCardCheck::liftRightsFromTheCard()
{
    SimulatedEncoder encoder;
    // The ini moves the common data to sector 3 before the encoder is set up.
    encoder.writeIni("[Config]\nM1CommonDataSector=3\n");
    QCOMPARE(Encoder().EncodeInit(encoder.iniPath()), 1);
    encoder.createCard();
    const TLiftRights rights{7, 2, 9, 1, 0, 255, 0, 0, 0, 3, 1, 1};
    TCardBlock block{};
    SetLiftRights(block, rights);
    // Byte 1 is overwritten after the rights are set, yet the rights must read back unchanged.
    block[1] = 119;
    QCOMPARE(WriteCardCommonData(block), 1);
    // A marker in the global block, which reading the rights must leave alone.
    LiftData[1] = 42;

    TLiftRights read{};
    QCOMPARE(ReadCardLiftRights(read), 1);
    QCOMPARE(read, rights);
    QCOMPARE(int(LiftData[1]), 42);   // the shared block is not touched

    encoder.remove();
    QCOMPARE(ReadCardLiftRights(read), int(erNoCard));
    // Clears the global block for later tests; reached only if the comparisons above passed.
    LiftData.fill(0);
}

// No widgets are needed, but queued events still run through the core event loop.
QTEST_GUILESS_MAIN(TestCardCheck)
#include "tst_cardcheck.moc"
