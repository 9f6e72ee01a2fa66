/*
 * Renews the expiry of the card on the encoder, one card at a time. Step reads the card and checks
 * its holder, accepted type, service right, due date and new end. It then asks the confirm
 * callback and only after that calls renew, which records the renewal in one database write and
 * rewrites the card through WriteRecordedCard, undoing the record when the encode fails. finish
 * posts the changed rooms and, with network locks, sends the renewed card's locks and doors
 * through the followed-commands base. StepText turns each status into an operator text from
 * RenewalTexts.
 */
#include "cards/CardRenewal.h"

#include "hotel/CardTakeBack.h"
#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/CardType.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "hotel/StayRecords.h"
#include "hotel/CardReach.h"
#include "cards/Card.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>
#include <optional>

using namespace Db::Tables;

namespace {

// The kinds offered for renewal, each with the RenewalTexts key of its name.
constexpr TRenewalKind kKinds[] = {
    {ctGuest, "KindGuest"},   {ctDistrict, "KindGroup"},   {ctFloor, "KindFloor"},         {ctBuilding, "KindBuilding"},
    {ctMaster, "KindMaster"}, {ctLongOpen, "KindPassage"}, {ctEmergency, "KindEmergency"},
};

const char *const kRenewExplain = "Renew expiry";

// The rooms a guest card carries, as room numbers.
QList<int> cardRooms(const QSqlDatabase &db, const TLock_Make &card)
{
    // Only guest cards report rooms; every other type gives an empty list, so renew records a
    // single row with room 0 and sets no stay end.
    if (card.FlagBit[0] != ctGuest)
        return {};
    // The first RoomsPerExtendedCard Room words are copied, so the ID-to-number conversion works
    // on the copy and leaves the card as read.
    std::array<quint16, RoomsPerExtendedCard> words{};
    std::copy_n(card.Room.begin(), words.size(), words.begin());
    if (LockSystemInfo.UseRoomID)
        RoomLookup(db).RoomIDsToNumbers(words);
    QList<int> rooms;
    // Zero words and repeats are dropped; rooms keep the order they first appear in.
    for (quint16 room : words)
        if (room != 0 && !rooms.contains(room))
            rooms << room;
    return rooms;
}

// The passage option on the card's flag word (both option bits go with it,
// as the card makers write them) and on its rows.
void applyPassage(TRenewalPassage passage, TLock_Make &card, TMakeCardRow &row)
{
    switch (passage) {
    // Set and Remove both clear the rows' deadbolt override; Unchanged leaves card and rows as
    // they were.
    case TRenewalPassage::Unchanged: return;
    case TRenewalPassage::Set:
        card.FlagBit[1] = PassageBit;
        row.Passagemode = true;
        row.Deadboltoverride = false;
        return;
    case TRenewalPassage::Remove:
        card.FlagBit[1] = 0;
        row.Passagemode = false;
        row.Deadboltoverride = false;
        return;
    }
}

}

std::span<const TRenewalKind> RenewalKinds() { return kKinds; }

namespace RenewalTexts {

QString text(const char *key)
{
    // Built once; a key missing from this table gives an empty fallback.
    static const QHash<QString, QString> fallback{
        {QStringLiteral("NoCard"), QStringLiteral("No card or card is empty.")},
        {QStringLiteral("Unauthorized"), QStringLiteral("Card number:%s ; Card type:%s , unauthorization card!")},
        {QStringLiteral("NotAccepted"), QStringLiteral("Card number:%s ; Card type:%s , not accepted type.")},
        {QStringLiteral("NotDue"), QStringLiteral("This card is not arrived on expiry time!")},
        {QStringLiteral("BadEnd"), QStringLiteral("The new expiry date must lie after the card's start.")},
        {QStringLiteral("Declined"), QStringLiteral("Card %s was not renewed.")},
        {QStringLiteral("Encoding"), QStringLiteral("Encoding keycard...")},
        {QStringLiteral("Finished"), QStringLiteral("Renew card finish,please remove the card.")},
        {QStringLiteral("Failed"), QStringLiteral("Card %s was not renewed: %s")},
        {QStringLiteral("CardLost"),
         QStringLiteral("Card %s was not renewed (%s) and could not be written back (%s): the card is blank and "
                        "its records were cancelled; make a new card.")},
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The renewal could not be recorded, so the card was not "
                                                          "written: %s")},
        {QStringLiteral("OldRowsKept"),
         QStringLiteral("The card was renewed, but its earlier records could not be closed: %s")},
        {QStringLiteral("NoWorker"),
         QStringLiteral("The network locks could not be told the new end now; renew the card again once the lock "
                        "server is reachable.")},
        {QStringLiteral("ConfirmTitle"), QStringLiteral("Please confirm renew:")},
        {QStringLiteral("ConfirmNumber"), QStringLiteral("card number:")},
        {QStringLiteral("ConfirmType"), QStringLiteral("card type:")},
        {QStringLiteral("ConfirmHolder"), QStringLiteral("card holder:")},
        {QStringLiteral("ConfirmCaption"), QStringLiteral("Confirm")},
        {QStringLiteral("LastCard"), QStringLiteral("Last card:")},
        {QStringLiteral("KindGuest"), QStringLiteral("Guest card")},
        {QStringLiteral("KindGroup"), QStringLiteral("Group card")},
        {QStringLiteral("KindFloor"), QStringLiteral("Floor card")},
        {QStringLiteral("KindBuilding"), QStringLiteral("Building card")},
        {QStringLiteral("KindMaster"), QStringLiteral("Master card")},
        {QStringLiteral("KindPassage"), QStringLiteral("Passage card")},
        {QStringLiteral("KindEmergency"), QStringLiteral("Emergency card")},
    };
    // Looks the key up in the language file's Section, handing SectionText the built-in English
    // text as the fallback.
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

CardRenewalService::CardRenewalService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                       std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FClock(std::move(clock))
{
}

TRenewalStep CardRenewalService::Step(const TRenewalSettings &settings,
                                      const std::function<bool(const TRenewalStep &)> &confirm)
{
    TRenewalStep step;
    TLock_Make card;
    // Any encoder result but 1 returns the untouched step; the checks below run in a fixed order
    // and stop at the first failure.
    if (FEncoder.readCard(card) != 1)
        return step;
    step.rom = CardNumber::RomToHex(card.Rom);
    step.type = card.FlagBit[0];
    try {
        step.holder = CardLookup(FDb).GetCardHolderByRom(card.Rom);
    } catch (const DbError &e) {
        step.status = TRenewalStatus::DatabaseFailed;
        step.error = e.message();
        return step;
    }
    step.title = GetCardTypeTitle(step.type, FDb);
    // A holder equal to CardLookup::UnauthorizedHolder() stops the step as Unauthorized before
    // type or rights are checked.
    if (step.holder == CardLookup::UnauthorizedHolder()) {
        step.status = TRenewalStatus::Unauthorized;
        return step;
    }
    if (!settings.acceptedTypes.contains(step.type)) {
        step.status = TRenewalStatus::NotAccepted;
        return step;
    }
    // A renewal makes the card anew: it needs the right that makes its kind.
    const std::optional<TService> maker = ServiceOfCardType(step.type);
    // A type with no service that makes it is refused with the administrators-only text.
    step.error = maker ? RequireServiceRight(FDb, *maker) : VelLang.GetValue(TextAdministratorsOnly);
    if (!step.error.isEmpty()) {
        step.status = TRenewalStatus::NotPermitted;
        return step;
    }
    const QDateTime end = LockTimeToDateTime(card.EndTime);
    // An unreadable end counts as not due, like an end whose date lies after expiryBefore; an end
    // on that very date is due.
    if (!end.isValid() || end.date() > settings.expiryBefore) {
        step.status = TRenewalStatus::NotDue;
        return step;
    }
    // The new day at the card's own hour: its check-out time (and
    // tolerance) stays as it was issued.
    step.newEnd = QDateTime(settings.newExpiry, end.time());
    const QDateTime start = LockTimeToDateTime(card.StartTime);
    if (!StayPeriod::endsAfterStart(start, step.newEnd)) {
        step.status = TRenewalStatus::BadEnd;
        return step;
    }
    // Without a confirm callback the step goes on unasked.
    if (confirm && !confirm(step)) {
        step.status = TRenewalStatus::Declined;
        return step;
    }
    // FWriting, when set, sees the step just before the encoder is written.
    if (FWriting)
        FWriting(step);
    renew(step, card, settings.passage);
    return step;
}

void CardRenewalService::renew(TRenewalStep &step, TLock_Make card, TRenewalPassage passage)
{
    // One clock reading dates every row, revocation and undo of this renewal.
    const QDateTime now = FClock();
    // The card as read, kept for RewriteCard and for the scope of its reach before the renewal.
    const TLock_Make original = card;
    const TCardMaker maker = *RewriteMaker(step.type);
    std::optional<TGuestInfo> earlier;
    QList<int> rooms;
    TCardReach before;
    const bool network = LockSystemInfo.NetWorkLock != 0;
    try {
        earlier = CardLookup(FDb).LoadCardInfo(step.rom);
        rooms = cardRooms(FDb, card);
        // The earlier reach is needed only to delete the card from the locks should it end up
        // blank.
        if (network && earlier)
            before = GetCardReach(FDb, step.rom, CardScopeOf(*earlier, original));
    } catch (const DbError &e) {
        step.status = TRenewalStatus::DatabaseFailed;
        step.error = e.message();
        return;
    }
    // A number with no loadable card info is treated as unauthorized.
    if (!earlier) {
        step.status = TRenewalStatus::Unauthorized;
        return;
    }

    // The new enOverride and end are set before the row pattern is built, so the renewed rows
    // carry the new end.
    card.enOverride = 1;
    DateTimeToLockTime(card.EndTime, step.newEnd);
    // A scoped card's renewed rows keep its scope text: the one rule of
    // which locks a card reaches reads it there.
    TMakeCardRow pattern =
        MakeCardRowFromLockMake(card, 0, step.holder,
                                HasScopeExplain(step.type) ? earlier->Explain : QString::fromLatin1(kRenewExplain));
    // What the card itself does not carry comes from its earlier rows.
    pattern.Deadboltoverride = earlier->rDeadboltoverride;
    pattern.Override = earlier->rOverride;
    pattern.Passagemode = earlier->rPassagemode;
    if (!earlier->Commondoors.isEmpty())
        pattern.CommonDoors = earlier->Commondoors;
    pattern.Picture = earlier->Picture;
    pattern.GuestCourse = earlier->GuestCourse;
    // Applied last, so the operator's passage choice wins over the earlier rows' passage and
    // deadbolt flags.
    applyPassage(passage, card, pattern);

    // One write records the renewal whole, under the card's locks: the card
    // found valid (a guest card's stay still open), its renewed rows added,
    // its earlier rows revoked and its stays given the new end. The card is
    // written after; when that fails the write is undone.
    TCardRowsBefore previous;
    bool lostRevoked = false;
    TCardReach lostDeletes;
    TCardWriteJob job;
    job.maker = maker;
    job.card = card;
    // Called by WriteRecordedCard with its database; false means the card is no longer valid to
    // renew.
    job.record = [&](const QSqlDatabase &db) {
        CardStayLocks locks(db);
        const QList<TLockedCardRow> valid = locks.lockCard(step.rom, rooms);
        if (valid.isEmpty())
            return false;   // cancelled or checked out meanwhile: it must not become a working card again
        StayRecords stays(db);
        // A guest card also needs an open stay in at least one of its rooms.
        if (step.type == ctGuest
            && std::none_of(rooms.begin(), rooms.end(), [&](int room) { return stays.HasOpenStay(room); }))
            return false;
        MakeCardRecords records(db);
        // The earlier rows are captured before the new ones are added, so the revocation below
        // stops at their last ID and takes back only them.
        previous = records.RowsBefore(step.rom, rooms);
        for (int room : rooms.isEmpty() ? QList<int>{0} : rooms) {
            TMakeCardRow row = pattern;
            if (room != 0)
                row.Room = room;
            records.SaveMakeCardRecord(row, now);
        }
        // Revoking a different number of rows than were captured means they changed under the
        // lock, and the throw stops the renewal.
        if (records.RevokeCardRowsUpTo(step.rom, previous.lastRowId, now) != previous.rows.size())
            throw DbError(QStringLiteral("The records of card %1 changed while they were locked.").arg(step.rom));
        for (int room : rooms)
            stays.SetRoomStayEnd(room, step.newEnd);
        locks.moveChangeFlag();
        return true;
    };
    // step.writeBack receives the write-back result that takeBack and StepText read.
    job.encode = [&] { return RewriteCard(FEncoder, maker, job.card, original, step.writeBack); };
    job.takeBack = [&](const QSqlDatabase &db) {
        MakeCardRecords records(db);
        // With writeBack 0 or 1 the earlier rows are restored by UndoCardWrite; any other value
        // takes the blank-card path below.
        if (step.writeBack == 0 || step.writeBack == 1) {
            records.UndoCardWrite(step.rom, previous, now);
            return;
        }
        // Not even written back: the card is blank, so no row may call it
        // a working card, nor any lock keep its number: the deletes are
        // stored with it and told below.
        lostDeletes = RevokeBlankedCard(db, step.rom, before, now);
        lostRevoked = true;
    };
    const TCardWriteResult written = WriteRecordedCard(FDb, FEncoder, job, now);
    // TakeCardWrite maps the write's result onto the step using the three statuses given; false
    // ends the renewal before finish.
    if (!TakeCardWrite(step, written,
                       {TRenewalStatus::Unauthorized, TRenewalStatus::DatabaseFailed, TRenewalStatus::Failed})) {
        // The deletes stored by takeBack are sent only when the write failed, the blank-card path
        // ran and the write reported no error.
        if (written.status == TCardWriteResult::WriteFailed && lostRevoked && written.error.isEmpty())
            SendTakeBackDeletes(FFollower, lostDeletes);
        return;
    }
    finish(step, job.card, rooms);
}

void CardRenewalService::finish(TRenewalStep &step, const TLock_Make &card, const QList<int> &rooms)
{
    // Rooms are posted even when no network lock is in use.
    RoomChanges::post(rooms);
    if (LockSystemInfo.NetWorkLock == 0)
        return;
    try {
        const std::optional<TGuestInfo> renewed = CardLookup(FDb).LoadCardInfo(step.rom);
        if (!renewed)
            return;
        // The reach is read from the renewed rows, so the locks told are those the card reaches
        // now.
        step.told = GetCardReach(FDb, step.rom, CardScopeOf(*renewed, card));
    } catch (const DbError &e) {
        // A database failure here does not undo the renewal: it is logged and shown as a warning.
        DebugLog.SaveError(QStringLiteral("Renewed card %1: network locks not told: %2").arg(step.rom, e.message()));
        step.warnings << e.message();
        return;
    }
    bool sent = true;
    if (!step.told.locks.isEmpty())
        sent = FFollower.send(CmdAdderUser, step.told.locks) && sent;
    if (!step.told.doors.isEmpty())
        sent = FFollower.send(CmdAddCommonDoor, step.told.doors) && sent;
    if (!sent)
        step.warnings << RenewalTexts::text("NoWorker");
}

// True only when a card was read and its number equals rom; an empty rom never matches.
bool CardRenewalService::CardOnEncoder(const QString &rom) { return ReadCardOnEncoder(FEncoder).is(rom); }

QString CardRenewalService::ConfirmText(const TRenewalStep &step)
{
    return QStringList{RenewalTexts::text("ConfirmTitle"), RenewalTexts::text("ConfirmNumber") + step.rom,
                       RenewalTexts::text("ConfirmType") + step.title,
                       RenewalTexts::text("ConfirmHolder") + step.holder}
        .join(u'\n');
}

QString CardRenewalService::StepText(const TRenewalStep &step)
{
    switch (step.status) {
    case TRenewalStatus::NoCard: return RenewalTexts::text("NoCard");
    case TRenewalStatus::Unauthorized: return VelFormat(RenewalTexts::text("Unauthorized"), {step.rom, step.title});
    case TRenewalStatus::NotAccepted: return VelFormat(RenewalTexts::text("NotAccepted"), {step.rom, step.title});
    case TRenewalStatus::NotPermitted: return step.error;
    case TRenewalStatus::NotDue: return RenewalTexts::text("NotDue");
    case TRenewalStatus::BadEnd: return RenewalTexts::text("BadEnd");
    case TRenewalStatus::Declined: return VelFormat(RenewalTexts::text("Declined"), {step.rom});
    case TRenewalStatus::Renewed: {
        QStringList lines{RenewalTexts::text("Finished")};
        lines << step.warnings;
        return lines.join(u'\n');
    }
    case TRenewalStatus::Failed:
        // A writeBack other than 0 or 1 means the card was left blank, so the CardLost text names
        // both encoder results.
        if (step.writeBack != 0 && step.writeBack != 1)
            return VelFormat(RenewalTexts::text("CardLost"),
                             {step.rom, EncoderResultText(step.code), EncoderResultText(step.writeBack)});
        return VelFormat(RenewalTexts::text("Failed"), {step.rom, EncoderResultText(step.code)});
    case TRenewalStatus::DatabaseFailed: return VelFormat(RenewalTexts::text("DatabaseFailed"), {step.error});
    }
    return QString();
}

TReportRows CardRenewalService::AcceptList(const QSqlDatabase &db, const QList<int> &types, const QDate &expiryBefore)
{
    // One placeholder per type; no type ticked lists nothing (type 0).
    const QList<int> listed = types.isEmpty() ? QList<int>{0} : types;
    QStringList marks;
    // The first value is midnight after expiryBefore, so endtime < ? keeps every card ending on or
    // before that day; an expiryBefore of the 10th gives midnight starting the 11th.
    QVariantList values{SqlDate::toSql(QDateTime(expiryBefore.addDays(1), QTime(0, 0)))};
    for (int type : listed) {
        marks << QStringLiteral("?");
        // Each type adds one ? to the IN list and one bound value after the date.
        values << type;
    }
    const QString columns =
        QStringLiteral("C.%1 AS C_Title, M.%2 AS Rom, M.%3 AS Holder, M.%4 AS Building, M.%5 AS MakeUser, "
                       "M.%6 AS Room, M.%7 AS room_str, M.%8 AS InputTime, M.%9 AS Floor, M.%10 AS District, ")
            .arg(C::c_title, M::rom, M::holder, M::building, M::makeuser, M::room, M::room_str, M::inputtime, M::floor,
                 M::district)
        + QStringLiteral("M.%1 AS StartTime, M.%2 AS EndTime, M.%3 AS Explain, M.%4 AS enOverride, M.%5 AS cardstatus")
              .arg(M::starttime, M::endtime, M::explain, M::enoverride, M::cardstatus);
    // Only rows with status 0 are listed, joined to their card type's title and ordered by end,
    // then by row ID.
    QSqlQuery query = Sql::run(db,
                               QStringLiteral("SELECT %1 FROM %2 M INNER JOIN %3 C ON M.%4 = C.%5 WHERE M.%6 = 0 AND "
                                              "M.%7 < ? AND M.%4 IN (%8) ORDER BY M.%7, M.%9")
                                   .arg(columns, M::table, C::table, M::cardtype, C::ID, M::cardstatus, M::endtime,
                                        marks.join(u','), M::ID),
                               values);
    return TReportRows::fromQuery(query);
}

QString CardRenewalService::progressText(const TNetworkCommandNotice &notice) const
{
    // Card-add and card-delete steps each get their own texts, and whether the ticket was refused
    // is passed along.
    return CommandProgressText(notice,
                               {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, VelLang.GetValue(TextDone)},
                                {CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                               FFollower.refused(notice.ticket));
}
