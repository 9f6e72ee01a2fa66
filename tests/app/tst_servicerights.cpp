// The table of which right each service needs, walked on SQLite and
// PostgreSQL: every service that writes or removes a card, a stay, a
// setting or a catalogue row is driven for real, by an operator whose group
// holds every right but its own (refused, nothing done) and by one whose
// group holds that right alone (done). Services the administrators alone
// may use are driven by a group holding every right (refused) and by
// group 1 (done). One hotel per engine serves every run: the rows it was
// built with are put back and the two groups' rights set before each.

#include "cards/CardCheck.h"
#include "cards/CardClearing.h"
#include "cards/CardModification.h"
#include "cards/CardRenewal.h"
#include "cards/FailSafeCard.h"
#include "cards/MakeCardService.h"
#include "cards/PacketCard.h"
#include "cards/SetupCards.h"
#include "cards/WaitingCardOperations.h"
#include "hotel/CardType.h"
#include "hotel/ServiceRights.h"
#include "hotel/SystemSettings.h"
#include "core/PasswordHash.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "frontdesk/CatalogueTables.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/CommonDoors.h"
#include "frontdesk/GroupCheckIn.h"
#include "frontdesk/Packets.h"
#include "frontdesk/RoomInfoTable.h"
#include "frontdesk/StayExtension.h"
#include "network/NetworkLockParameters.h"
#include "records/OldDataClearing.h"
#include "records/Operators.h"
#include "records/PermissionGroups.h"
#include "records/Staff.h"
#include "support/CheckInSupport.h"
#include "support/HotelCache.h"
#include "support/SimulatedEncoder.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Taken once, when the file's statics are set up. The services below get a clock lambda that
// returns it, and the requests build their dates from it, so stored times and checked times agree
// in every run and on both engines.
const QDateTime Now = fixtureNow();
// The operator name that become() writes into LockSystemInfo.MakeUser. The refusal text expected
// in everyServiceChecksItsRight is built for this name in group 2.
const QString Clerk = QStringLiteral("clerk");

// What one run of a service came to.
struct Outcome {
    // Read together with done. A held run must end with done set and refused clear. A run without
    // the right must end the other way round. A driver that sets both, or neither, fails either
    // way.
    bool refused = false;   // refused for the operator's right
    bool done = false;      // the work was done
    // Compared with ServiceRefusal only when it is not empty, so drivers whose service gives no
    // refusal text leave it empty. Drivers may also put a failure note here, such as "not read",
    // which shows up in the failure message.
    QString text;           // the refusal the service gave, where it gives one
};

// The hotel, the encoder with a card on it, and the operator under test.
struct Bench {
    // Keeps references only. In everyServiceChecksItsRight the fixture and the encoder come from
    // OPEN_RIGHTS_HOTEL in the same loop body, so both outlive the Bench.
    Bench(LookupFixture &fixture, SimulatedEncoder &simulated) : f(fixture), encoder(simulated) {}

    LookupFixture &f;
    SimulatedEncoder &encoder;
    // Stays 0 until the test picks 2, 3 or AdministratorGroup. become() copies it into the global
    // LockSystemInfo.GroupID.
    int group = 0;
    RecordingNetwork network;
    // Supplies the services' prompts and collects the texts they show in texts. The test joins
    // those texts into the failure message.
    Desk desk;

    QSqlDatabase db() const { return f.db(); }
    // From here on the operator under test works.
    void become() const
    {
        // These are globals. Everything a driver does before calling become() runs under whatever
        // settings OPEN_RIGHTS_HOTEL's reset left, and everything after runs as the clerk in this
        // group.
        LockSystemInfo.MakeUser = Clerk;
        LockSystemInfo.GroupID = group;
    }
    // A guest card of room 102 on the encoder, checked in by an administrator.
    QString guestCard()
    {
        // A blank card must sit on the encoder before the check-in can write to it.
        encoder.createCard();
        // Drivers call this before become(), so the check-in is not judged against the group under
        // test.
        CheckInService service(db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
        const TCheckInResult result = service.CheckIn(stayRequest({102}));
        // Gives the card's rom, or an empty string when the check-in failed. CheckOut passes the
        // rom on to shownCard. The other drivers ignore it and notice a failure when their own
        // Read finds no card.
        return result.ok() ? result.rom : QString();
    }
};

using Driver = std::function<Outcome(Bench &)>;

// Answers every confirmation with yes, so no service stops halfway to ask.
bool yes(const QString &) { return true; }

// One request filled for every special card kind, so each kind gets the same fields whether it
// reads them or not. For example, validity runs from Now's date at 08:00 to 30 days later at
// 18:00, and the clock time is Now plus 300 seconds.
TSpecialCardRequest specialRequest(TSpecialCard kind)
{
    TSpecialCardRequest r;
    r.kind = kind;
    r.holder = QStringLiteral("Housekeeping");
    r.startDate = Now.date();
    r.startTime = QTime(8, 0);
    r.endDate = Now.date().addDays(30);
    r.endTime = QTime(18, 0);
    r.clockTime = Now.addSecs(5 * 60);
    r.windowStart = QTime(7, 0);
    r.windowEnd = QTime(19, 30);
    r.buildings = {2, 0, 0, 0};
    r.floorBuilding = 1;
    r.floors = {1, 127, 0, 0};
    r.lossCardType = ctGuest;
    return r;
}

// Builds one driver per special card kind. All of them share the request above and differ only in
// kind.
Driver specialCard(TSpecialCard kind)
{
    return [kind](Bench &b) {
        // The blank card goes on the encoder before the clerk takes over.
        b.encoder.createCard();
        b.become();
        TSpecialCardPrompts prompts;
        prompts.confirmReuse = prompts.confirmOverwrite = prompts.confirmLostCard = yes;
        // Texts the service shows through inform land in desk.texts, so a refusal shown only as a
        // message still reaches the failure report.
        prompts.inform = [&b](const QString &text, const QString &, int) { b.desk.texts << text; };
        MakeCardService service(b.db(), LibraryCardEncoder(), b.network, prompts, [] { return Now; });
        const TSpecialCardResult result = service.Make(specialRequest(kind));
        // Counts as refused only for the NotPermitted status. Any other failure leaves both flags
        // clear.
        return Outcome{result.status == TSpecialCardStatus::NotPermitted, result.ok(), result.error};
    };
}

// Drives a catalogue table: it saves the first row of the kind's table back as it was read.
Driver catalogue(TCatalogue kind)
{
    return [kind](Bench &b) {
        // Group rows are added by the fixture before become(), so rows() has something to save.
        if (kind == TCatalogue::Groups)
            b.f.exec(QStringLiteral("INSERT INTO group_info (group_name) VALUES ('Team')"));
        // Gives every room type a logogram before the save. This runs as the fixture, not as the
        // clerk.
        if (kind == TCatalogue::RoomTypes)
            b.f.exec(QStringLiteral("UPDATE roomtype SET logogram = 'STD'"));
        b.become();
        TCatalogueTable table(kind, b.db());
        QList<TCatalogueRow> rows = table.rows();
        // With no row to save, both flags stay clear, so the held run and the unheld run both
        // fail, with "no row".
        if (rows.isEmpty())
            return Outcome{false, false, QStringLiteral("no row")};
        const TEditRefusal refusal = table.save(rows.first());
        // A refusal counts as the right's only when it carries a dbError text. Done means no
        // refusal at all.
        return Outcome{refusal.refused() && !refusal.dbError.isEmpty(), !refusal.refused(), refusal.message()};
    };
}

// Services that raise their refusal: done when nothing was raised.
Driver raising(std::function<void(Bench &)> work)
{
    // For services that throw TServiceRefused. The test's catch turns the throw into a refused
    // outcome with the exception's message. Reaching the end of the work means done.
    return [work](Bench &b) {
        b.become();
        work(b);
        return Outcome{false, true, QString()};
    };
}

// The personnel services refuse a missing right with a text of their own.
Outcome personnel(const TPersonnelOutcome &outcome)
{
    // The key is checked for null before qstrcmp. Only the "NoRight" key counts as a refusal for
    // the right.
    const bool noRight = outcome.key && qstrcmp(outcome.key, "NoRight") == 0;
    // A refusal for the right returns no text, so the ServiceRefusal comparison is skipped. Any
    // other failure keeps its message for the report.
    return Outcome{noRight, outcome.ok(), noRight ? QString() : outcome.message()};
}

const std::map<TService, Driver> &drivers()
{
    using S = TService;
    // Built once, on the first call, and keyed by TService. everyServiceHasOneRow checks that this
    // map and ServiceRightTable match one to one.
    static const std::map<TService, Driver> table{
        {S::CheckIn,
         [](Bench &b) {
             b.encoder.createCard();
             b.become();
             CheckInService service(b.db(), LibraryCardEncoder(), b.network, b.desk.prompts(), [] { return Now; });
             const TCheckInResult r = service.CheckIn(stayRequest({102}));
             // A NotPermitted status with an empty error text is not counted as refused.
             return Outcome{r.status == TCheckInStatus::NotPermitted && !r.error.isEmpty(), r.ok(), r.error};
         }},
        // A booking's cards are the group check-in's own: encoding one and
        // checking the booking out need its right, not the check-in's or the
        // check-out's.
        {S::GroupCheckIn,
         [](Bench &b) {
             // The fixture adds a guest group and takes the highest group_id, which is the row
             // just added, as the booking's group.
             b.f.exec(QStringLiteral("INSERT INTO group_info (group_name) VALUES ('Team')"));
             const int group = b.f.scalar(QStringLiteral("SELECT MAX(group_id) FROM group_info")).toInt();
             GroupCheckInService service(b.db(), LibraryCardEncoder(), b.network,
                                         TGroupCheckInPrompts{b.desk.prompts(), yes}, [] { return Now; });
             // This booking for room 102 is stored before become(), so it exists whichever group
             // runs next. If 0 comes back, the run ends with both flags clear.
             const int stored = service.CreateBooking(group, {102}, Now, Now.addDays(1));
             if (stored == 0)
                 return Outcome{false, false, QStringLiteral("not stored")};
             b.become();
             // The clerk's own booking, for room 101. A result of 0 is read as refused.
             const int recId = service.CreateBooking(group, {101}, Now, Now.addDays(1));
             b.encoder.createCard();
             const TCheckInResult card = service.Encode(stored, 102, false);
             // Checks out only when the card was encoded. Otherwise a default result stands in its
             // place.
             const TCheckOutResult out = card.ok() ? service.CheckOut(stored) : TCheckOutResult{};
             // Counts as refused only when both the new booking and the encoding were refused. It
             // counts as done only when the booking, the card and the check-out all succeed.
             const bool refused = recId == 0 && card.status == TCheckInStatus::NotPermitted;
             return Outcome{refused, recId > 0 && card.ok() && out.ok(), card.error};
         }},
        {S::StayExtension,
         [](Bench &b) {
             b.guestCard();
             b.become();
             TStayExtension extension(b.db(), LibraryCardEncoder(), b.network, [] { return Now; });
             // Read must return 1, meaning the guest card was found. Otherwise the run reports
             // "not read".
             if (extension.Read() != 1)
                 return Outcome{false, false, QStringLiteral("not read")};
             // Extends the stay to the end the service itself proposes, so the write has a valid
             // end date.
             extension.SetEnd(extension.ProposedEnd());
             QString refusal;
             const int result = extension.Write(refusal);
             // Write returns 1 when it is done. It returns 0 with a refusal text when it is
             // refused, and any other result leaves both flags clear.
             return Outcome{result == 0 && !refusal.isEmpty(), result == 1, refusal};
         }},
        {S::CheckOut,
         [](Bench &b) {
             const QString rom = b.guestCard();
             b.become();
             CheckOutService service(b.db(), LibraryCardEncoder(), b.network,
                                     TCheckOutPrompts{yes, [](const QString &, int) {}}, [] { return Now; });
             // shownCard builds the card from the database row for the rom that guestCard
             // returned. This check-out needs no physical card.
             const TCheckOutResult r = service.CheckOutWithoutCard(shownCard(b.db(), rom));
             return Outcome{r.status == TCheckOutStatus::NotPermitted, r.ok(), r.error};
         }},
        {S::CardCancelling,
         [](Bench &b) {
             b.guestCard();
             b.become();
             CardCheckService service(b.db(), LibraryCardEncoder(), b.network,
                                      TCardCancelPrompts{yes, yes, [](const QString &, int) {}}, [] { return Now; });
             // Reading is everybody's.
             if (service.ReadCard().code != 1)
                 return Outcome{false, false, QStringLiteral("not read")};
             const TCardCancelResult r = service.CancelCard();
             return Outcome{r.status == TCardCancelStatus::NotPermitted, r.ok(), r.error};
         }},
        {S::CardModification,
         [](Bench &b) {
             b.guestCard();
             b.become();
             TCardModification modification(b.db(), LibraryCardEncoder(), b.network);
             if (modification.Read() != 1)
                 return Outcome{false, false, QStringLiteral("not read")};
             QString refusal;
             // Writes back what Read found, unchanged. The check on the right is all that is being
             // tested.
             const int result = modification.Write(refusal);
             return Outcome{result == 0 && !refusal.isEmpty(), result == 1, refusal};
         }},
        {S::FailSafeCards,
         [](Bench &b) {
             // Puts a blank card on the encoder for the fail-safe card of room 101, valid for 30
             // days.
             b.encoder.createCard();
             b.become();
             TCardPrompts prompts{yes, yes, [](const QString &, const QString &, int) {}};
             FailSafeCardService service(b.db(), LibraryCardEncoder(), b.network, prompts, [] { return Now; });
             TFailSafeRequest request;
             request.room = 101;
             request.holder = QStringLiteral("Housekeeping");
             request.startDate = Now.date();
             request.startTime = QTime(8, 0);
             request.endDate = Now.date().addDays(30);
             request.endTime = QTime(18, 0);
             const TFailSafeResult r = service.Make(request);
             return Outcome{r.status == TFailSafeStatus::NotPermitted && !r.error.isEmpty(), r.ok(), r.error};
         }},
        {S::PacketCards,
         [](Bench &b) {
             b.encoder.createCard();
             b.become();
             TPacketCardPrompts prompts{{yes, yes, [](const QString &, const QString &, int) {}},
                                        [](const QList<TAffectedCard> &) { return true; }};
             PacketCardService service(b.db(), LibraryCardEncoder(), b.network, prompts, [] { return Now; });
             TPacketCardRequest request;
             request.packetId = 7;
             request.packetType = 1;
             request.rooms = {101, 102};
             request.holder = QStringLiteral("Housekeeping");
             request.startDate = Now.date();
             request.startTime = QTime(8, 0);
             request.endDate = Now.date().addDays(30);
             request.endTime = QTime(18, 0);
             request.windowStart = QTime(0, 0);
             request.windowEnd = QTime(23, 59);
             const TPacketCardResult r = service.Make(request);
             return Outcome{r.status == TPacketCardStatus::NotPermitted, r.ok(), r.error};
         }},
        {S::Packets, raising([](Bench &b) {
             TPacketListRow row;
             row.name = QStringLiteral("Floor one");
             // Saves one list row for packet "7". Only a throw counts as refusal here.
             PacketStore(b.db()).SaveListRow(row, QStringLiteral("7"));
         })},
        {S::SetupCards,
         [](Bench &b) {
             b.encoder.createCard();
             b.become();
             TSetupCardRequest request;
             request.commonDoor = 1;
             request.start = Now;
             request.end = Now.addDays(30);
             request.holder = QStringLiteral("Engineer");
             TCardReusePrompts prompts;
             prompts.confirmReuse = prompts.confirmOverwrite = yes;
             // Uses its own TCommandFollower rather than the bench's network, because
             // MakeSetupCard takes that kind of network.
             TCommandFollower network;
             const TSetupCardResult r = MakeSetupCard(b.db(), LibraryCardEncoder(), network, request, prompts, Now);
             // Code 0 together with an error text counts as refused.
             return Outcome{r.code == 0 && !r.error.isEmpty(), r.ok(), r.error};
         }},
        {S::TimeCards, specialCard(TSpecialCard::Time)},
        {S::CheckOutCards, specialCard(TSpecialCard::CheckOut)},
        {S::DataCards, specialCard(TSpecialCard::Data)},
        {S::LossCards, specialCard(TSpecialCard::Loss)},
        {S::MasterCards, specialCard(TSpecialCard::Master)},
        {S::BuildingCards, specialCard(TSpecialCard::Building)},
        {S::FloorCards, specialCard(TSpecialCard::Floor)},
        {S::LongOpenCards, specialCard(TSpecialCard::LongOpen)},
        {S::EmergencyCards, specialCard(TSpecialCard::Emergency)},
        // District cards are made on no page of their own: their renewal needs the right.
        {S::DistrictCards,
         [](Bench &b) {
             // Issued by the fixture before become(). The card is valid from yesterday to
             // tomorrow, so it falls inside the renewal window below.
             if (IssueCard(b.encoder, b.f,
                           {TCardMaker::MakeCleanDistrictCard, ctDistrict, {}, Now.addDays(-1), Now.addDays(1), {}},
                           Now)
                     .isEmpty())
                 return Outcome{false, false, QStringLiteral("not issued")};
             b.become();
             CardRenewalService service(b.db(), LibraryCardEncoder(), b.network, [] { return Now; });
             TRenewalSettings settings;
             settings.acceptedTypes = {ctDistrict};
             // The card ends at Now plus one day, which is before Now's date plus 10 days. That
             // makes it due, and the step renews it to Now plus 100 days.
             settings.expiryBefore = Now.date().addDays(10);
             settings.newExpiry = Now.date().addDays(100);
             const TRenewalStep step = service.Step(settings, {});
             // NotPermitted counts as refused. Done means the step renewed a card.
             return Outcome{step.status == TRenewalStatus::NotPermitted, step.renewed(), step.error};
         }},
        {S::RoomTypes, catalogue(TCatalogue::RoomTypes)},
        {S::Buildings, catalogue(TCatalogue::Buildings)},
        {S::Floors, catalogue(TCatalogue::Floors)},
        {S::GuestGroups, catalogue(TCatalogue::Groups)},
        {S::RoomInformation,
         [](Bench &b) {
             b.become();
             TRoomInfoTable table(b.db());
             // With no row for room 102, both flags stay clear and the report says "no room".
             std::optional<TRoomInfoRow> row = table.row(102);
             if (!row)
                 return Outcome{false, false, QStringLiteral("no room")};
             // The edit settings are taken from LockSystemInfo after become(), so they reflect the
             // clerk's group.
             const TEditRefusal refusal = table.save(*row, TRoomEditSettings::from(LockSystemInfo));
             return Outcome{refusal.refused() && !refusal.dbError.isEmpty(), !refusal.refused(), refusal.message()};
         }},
        {S::CommonDoors, raising([](Bench &b) {
             TCommonDoorModel doors(b.db());
             QString error;
             QVERIFY2(doors.Load(&error), qPrintable(error));
             // Saves door 0 exactly as it was loaded. Only a throw counts as refusal.
             doors.SaveDoor(doors.door(0));
         })},
        {S::DefaultCommonDoors,
         [](Bench &b) {
             b.become();
             QString error;
             // Saving fails with an error text when refused. Done means it was saved.
             const bool saved = SaveDefaultCommonDoors(b.db(), {1, 0, 0, 0}, &error);
             return Outcome{!saved && !error.isEmpty(), saved, saved ? QString() : error};
         }},
        // The personnel services are made before the operator under test
        // logs on, as by a window opened for someone else: each change asks
        // whoever is logged on then.
        {S::Departments,
         [](Bench &b) {
             // Made before become(), so the right is judged when save is called, not when the
             // service is built.
             DepartmentService departments(b.db());
             b.become();
             // Passed by reference to save, starting at 0.
             int id = 0;
             return personnel(departments.save(id, QStringLiteral("Housekeeping")));
         }},
        {S::Staff,
         [](Bench &b) {
             StaffService staff(b.db(), b.network);
             b.become();
             TStafferRow row;
             row.staffername = QStringLiteral("Ann");
             // The row carries Now as its input time, so the stored time is the same in every run.
             row.InputDateTime = Now;
             return personnel(staff.save(row));
         }},
        {S::SystemSettings,
         [](Bench &b) {
             b.become();
             // Loads the settings as the window would show them and applies them unchanged, with
             // the same values before and after. Only the right decides the outcome.
             const TSystemSettings shown = LoadSystemSettings(LockSystemInfo, RoomColors);
             const TSettingsApplyResult r = ApplySystemSettings(shown, shown, false, b.db());
             // An error with no listed problems counts as refused.
             return Outcome{r.problems.isEmpty() && !r.error.isEmpty(), r.ok(), r.error};
         }},
        {S::DeviceInitialisation, raising([](Bench &b) {
             QList<int> skipped;
             // Initialises the entries for room 101 only. skipped is passed in to receive whatever
             // the call reports back.
             NetworkLockParameters(b.db()).InitializeEntries({101}, 0, &skipped);
         })},
        {S::LockParameters, raising([](Bench &b) {
             TLockParameterRow row;
             row.Room = 201;
             row.DoorDelayTime = 5;
             row.HostilityBrushCard = 10;
             // A refusal must come as a throw. A returned value fails the test inside this lambda.
             QVERIFY(!NetworkLockParameters(b.db()).Save(row).has_value());
         })},
        {S::WaitingCardOperations, raising([](Bench &b) { WaitingCardOperations(b.db(), b.network).Drop({}); })},
        {S::OldDataClearing, raising([](Bench &b) {
             TOldDataChoice choice;
             // Clears only data older than one year before Now.
             choice.upTo = Now.date().addYears(-1);
             OldDataClearing(b.db()).clear(choice);
         })},
        // The personnel editors add their own rules (TPersonnelRights): a
        // new operator goes into the clerk's own group, whose every right
        // and room he holds.
        {S::Operators,
         [](Bench &b) {
             OperatorService operators(b.db());
             b.become();
             TOperatorRow row;
             row.ID = QStringLiteral("porter");
             // The new operator goes into the clerk's own group, so the personnel rules described
             // above are met. The group's rooms are set up by buildRightsHotel.
             row.GroupId = b.group;
             // The password is hashed at the lowest cost set in initTestCase.
             return personnel(operators.save(row, QString(), QStringLiteral("pw")));
         }},
        {S::PermissionGroups,
         [](Bench &b) {
             PermissionGroupService groups(b.db(), false);
             b.become();
             // Renames group 2, which is the not-held group itself. Its rights columns are set
             // again by grant before each run.
             return personnel(groups.renameGroup(2, QStringLiteral("Front desk"), QString()));
         }},
    };
    return table;
}

// Every room for the group's members.
void allowRooms(LookupFixture &f, int group)
{
    QSqlQuery rooms = Sql::run(f.db(), QStringLiteral("SELECT room FROM roominfo"));
    QVariantList numbers;
    while (rooms.next())
        numbers << rooms.value(0);
    // Frees the SELECT before the inserts run on the same connection. Every room number is read
    // first.
    rooms.finish();
    for (const QVariant &room : std::as_const(numbers))
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (Room, GroupID) VALUES (?, ?)"), {room, group});
}

// The group holds the rights `holds` says it holds, and no other.
void grant(LookupFixture &f, int id, const std::function<bool(Db::Name)> &holds)
{
    QStringList assignments;
    QVariantList values;
    for (const TGroupRight &right : GroupRightTable()) {
        // Every right column is assigned on each call, so no right set by an earlier run survives.
        // For rights a, b and c with only b held, the statement is "UPDATE groups SET a = ?, b =
        // ?, c = ? WHERE ID = ?", bound to 0, 1, 0 and the id.
        assignments << QStringLiteral("%1 = ?").arg(Db::fieldName(right.column));
        values << (holds(right.column) ? 1 : 0);
    }
    // The id goes last, to match the placeholder in the WHERE clause that follows the SET list.
    values << id;
    f.exec(QStringLiteral("UPDATE groups SET %1 WHERE ID = ?").arg(assignments.join(QStringLiteral(", "))), values);
}

// Compares column names without regard to case. This is how the rights columns are matched
// throughout the file.
bool sameName(Db::Name a, Db::Name b) { return Db::fieldName(a).compare(Db::fieldName(b), Qt::CaseInsensitive) == 0; }

// The tables in an order where every table a foreign key names comes before
// the table holding the key.
QList<const Db::TableDef *> tablesParentsFirst()
{
    const Db::SchemaDef &schema = Db::LockSchema();
    QList<const Db::TableDef *> ordered, left;
    for (const Db::TableDef &table : schema.tables)
        left << &table;
    // Each pass takes the first table left whose foreign keys name no table still left. For a
    // schema listed as B then A, where B has a key on A, A is taken first and B second.
    while (!left.isEmpty()) {
        const auto ready = std::find_if(left.begin(), left.end(), [&](const Db::TableDef *table) {
            const QList<Db::ForeignKeyDef> keys = schema.foreignKeysOf(table->name);
            return std::none_of(keys.begin(), keys.end(), [&](const Db::ForeignKeyDef &key) {
                // A key on its own table finds that table still in left. Such a table is never
                // ready, and the loop ends in qFatal.
                return std::any_of(left.begin(), left.end(),
                                   [&](const Db::TableDef *parent) { return sameName(parent->name, key.refTable); });
            });
        });
        // If no table is ready, the keys form a cycle and the run stops at once.
        if (ready == left.end())
            qFatal("the foreign keys run in a circle");
        ordered << *ready;
        left.erase(ready);
    }
    return ordered;
}

// Groups 2 and 3 with every room (their rights are set for each run), and a
// copy of every table as it then stands, kept beside it on the connection.
void buildRightsHotel(LookupFixture &f)
{
    f.buildHotel();
    // The two test groups are made once per hotel, each with every room. Their rights columns are
    // overwritten by grant before each run.
    for (int id : {2, 3}) {
        f.exec(QStringLiteral("INSERT INTO groups (ID, groupname) VALUES (?, ?)"),
               {id, QStringLiteral("Desk %1").arg(id)});
        allowRooms(f, id);
    }
    for (const Db::TableDef &table : Db::LockSchema().tables)
        f.exec(QStringLiteral("CREATE TEMPORARY TABLE kept_%1 AS SELECT * FROM %1").arg(table.name));
}

// Every table back as buildRightsHotel left it, whatever a run wrote.
void restoreRightsHotel(LookupFixture &f)
{
    const QList<const Db::TableDef *> tables = tablesParentsFirst();
    const SqlDialect &dialect = *SqlDialect::forDriver(f.db().driverName());
    Sql::Transaction transaction(f.db());
    // Children are deleted before their parents, in reverse order, so no foreign key blocks a
    // delete.
    for (auto table = tables.crbegin(); table != tables.crend(); ++table)
        f.exec(QStringLiteral("DELETE FROM %1").arg((*table)->name));
    for (const Db::TableDef *table : tables) {
        // Parents are refilled before their children, so each row's key already has its target.
        f.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM kept_%1").arg(table->name));
        // Runs the dialect's moveCounterPastRows statements for this table once its rows are back.
        for (const QString &sql : dialect.moveCounterPastRows(*table))
            f.exec(sql);
    }
    // Everything from the deletes to the refills is committed together. A DbError thrown before
    // this point reaches the catch in OPEN_RIGHTS_HOTEL.
    transaction.commit();
}

}

class TestServiceRights : public QObject {
    Q_OBJECT

private slots:
    // Throwaway databases: hashes at the cheapest cost.
    void initTestCase() { PasswordHash::setHashCost(TPasswordHashCost::lowest()); }
    // Resets before and after each test function, so LockSystemInfo values written by become() do
    // not carry into the next test.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    // Releases the cached hotels once every test has run.
    void cleanupTestCase() { FHotels.clear(); }

    void everyServiceHasOneRow();
    void everyServiceChecksItsRight_data();
    void everyServiceChecksItsRight();
    // Uses only the engine rows. The renewal test is run once per engine.
    void renewalNeedsTheRightOfTheCardsKind_data() { addEngineRows(); }
    void renewalNeedsTheRightOfTheCardsKind();

private:
    // OPEN_RIGHTS_HOTEL asks this cache for the engine's hotel. buildRightsHotel is the builder it
    // was given.
    HotelCache FHotels{&buildRightsHotel};
};

// Inside a test function: `f` is the engine's hotel as it was built, the
// settings reset and `encoder` a new simulated encoder, whatever an
// earlier run left.
#define OPEN_RIGHTS_HOTEL(f, engine)                                       \
    REQUIRE_ENGINE(engine);                                                \
    resetSettings();                                                       \
    SimulatedEncoder encoder;                                              \
    QCOMPARE(encoder.initResult(), 1);                                     \
    LookupFixture *f##Hotel = FHotels.hotel(engine);                       \
    QVERIFY(f##Hotel);                                                     \
    LookupFixture &f = *f##Hotel;                                          \
    try {                                                                  \
        restoreRightsHotel(f);                                             \
    } catch (const DbError &e) {                                           \
        QFAIL(qPrintable(QStringLiteral("not restored: ") + e.message())); \
    }

void TestServiceRights::everyServiceHasOneRow()
{
    QSet<int> seen;
    for (const TServiceRight &row : ServiceRightTable()) {
        // A service seen twice fails the test, with the row's name.
        QVERIFY2(!seen.contains(int(row.service)), row.name);
        seen.insert(int(row.service));
        // Each row must have exactly one driver in the map.
        QVERIFY2(drivers().count(row.service) == 1, row.name);
        // A right of the table is a column of the groups' rights.
        if (row.need == TServiceNeed::Right) {
            bool known = false;
            for (const TGroupRight &right : GroupRightTable())
                known = known || Db::fieldName(right.column) == Db::fieldName(row.column);
            QVERIFY2(known, row.name);
        }
    }
    // No duplicates and one driver per row, together with equal sizes, mean that no driver lacks a
    // row.
    QCOMPARE(seen.size(), int(drivers().size()));
    // Every card kind the program makes is made under some right.
    for (int type : {ctTime, ctEmergency, ctGuest, ctFloor, ctDistrict, ctFailSafe, ctBuilding, ctLongOpen, ctMaster,
                     ctSetUp, ctLoss, ctData, ctCheckOut})
        QVERIFY(ServiceOfCardType(type).has_value());
    // Type 1, which is not in the list, maps to no service.
    QVERIFY(!ServiceOfCardType(1).has_value());
}

void TestServiceRights::everyServiceChecksItsRight_data()
{
    QTest::addColumn<int>("service");
    addEngineColumn();
    for (Engine engine : AllEngines)
        for (const TServiceRight &row : ServiceRightTable())
            QTest::addRow("%s %s", engineName(engine), row.name) << int(row.service) << engine;
}

void TestServiceRights::everyServiceChecksItsRight()
{
    QFETCH(int, service);
    QFETCH(Engine, engine);
    const TServiceRight &row = ServiceRightOf(TService(service));
    // std::map::at throws if a service has no driver. everyServiceHasOneRow checks for that case.
    const Driver &drive = drivers().at(row.service);
    const bool administrators = row.need == TServiceNeed::Administrator;
    // The unheld run comes first. Each run reopens and restores the hotel, so the held run sees
    // none of the first run's writes.
    for (const bool held : {false, true}) {
        // Declares encoder and f in this loop body. A QFAIL or QVERIFY inside the macro ends the
        // whole test function.
        OPEN_RIGHTS_HOTEL(f, engine);
        // Group 2 holds every right but the service's, group 3 that one alone.
        grant(f, 2, [&](Db::Name column) { return administrators || !sameName(column, row.column); });
        grant(f, 3, [&](Db::Name column) { return sameName(column, row.column); });
        Bench bench(f, encoder);
        // For example: held and administrator-only gives AdministratorGroup, held with a right
        // gives 3, and not held gives 2.
        bench.group = held ? (administrators ? AdministratorGroup : 3) : 2;
        Outcome outcome;
        try {
            outcome = drive(bench);
        } catch (const TServiceRefused &e) {
            // A thrown refusal counts as refused and not done. Any DbError fails the test
            // outright.
            outcome = Outcome{true, false, e.message()};
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Builds the failure report: the service name, whether the right was held, the outcome
        // text, and every text the desk showed, joined by '|'.
        const QString why =
            QStringLiteral("%1 (%2): %3 | %4")
                .arg(QLatin1String(row.name), held ? QStringLiteral("held") : QStringLiteral("not held"), outcome.text,
                     bench.desk.texts.join(u'|'));
        if (held) {
            QVERIFY2(outcome.done && !outcome.refused, qPrintable(why));
        } else {
            QVERIFY2(outcome.refused && !outcome.done, qPrintable(why));
            // The refusal names the right the group lacks.
            if (!outcome.text.isEmpty())
                QCOMPARE(outcome.text, ServiceRefusal(f.db(), row.service, Clerk, 2));
        }
    }
}

void TestServiceRights::renewalNeedsTheRightOfTheCardsKind()
{
    QFETCH(Engine, engine);
    OPEN_RIGHTS_HOTEL(f, engine);
    // A desk that may check guests in and read cards, nothing else.
    grant(f, 2, [](Db::Name column) {
        return sameName(column, Db::Groups::checkin) || sameName(column, Db::Groups::VerifyCard);
    });
    RecordingNetwork network;
    TRenewalSettings settings;
    // Both guest and master cards are due when they expire before Now's date plus 10 days. Renewal
    // moves them to one year on.
    settings.acceptedTypes = {ctGuest, ctMaster};
    settings.expiryBefore = Now.date().addDays(10);
    settings.newExpiry = Now.date().addYears(1);

    const QString master =
        IssueCard(encoder, f, {TCardMaker::MakeChiefCard, ctMaster, {}, Now.addDays(-1), Now.addDays(1), {}}, Now);
    QVERIFY(!master.isEmpty());
    // A copy of the card's bytes before the step, used to show the refused step left the card
    // untouched.
    const QByteArray before = encoder.image(master);
    LockSystemInfo.MakeUser = Clerk;
    LockSystemInfo.GroupID = 2;
    CardRenewalService service(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    const TRenewalStep refused = service.Step(settings, {});
    // Group 2 lacks the right of master cards, so the step is refused.
    QCOMPARE(refused.status, TRenewalStatus::NotPermitted);
    QCOMPARE(CardRenewalService::StepText(refused), ServiceRefusal(f.db(), TService::MasterCards, Clerk, 2));
    QCOMPARE(encoder.image(master), before);
    // After the refusal there must still be exactly one record for this rom with cardstatus 0.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {master}),
             1);

    // A guest card is the check-in's: this desk renews it.
    const QString guest =
        IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, {102}, Now.addDays(-1), Now.addDays(1), {}}, Now);
    QVERIFY(!guest.isEmpty());
    // The same service and settings are stepped again, and this step must report renewed().
    const TRenewalStep renewed = service.Step(settings, {});
    QVERIFY2(renewed.renewed(), qPrintable(CardRenewalService::StepText(renewed)));
}

// Creates the application and runs every private slot above in order.
QTEST_MAIN(TestServiceRights)
#include "tst_servicerights.moc"
