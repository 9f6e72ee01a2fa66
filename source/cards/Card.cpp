#include "Card.h"

#include "CardLookup.h"
#include "CardNumber.h"
#include "CardRecords.h"
#include "DbSchema.h"
#include "DebugLog.h"
#include "Language.h"
#include "Lock.h"
#include "LockSystemInfo.h"
#include "LockTime.h"
#include "LookupSupport.h"
#include "NetworkLockLists.h"
#include "RoomLookup.h"
#include "SqlDate.h"

#include <algorithm>
#include <span>

using LookupSupport::DbError;
namespace G = Db::GuestInRecord;
namespace M = Db::MakeCardRecord;

namespace {

constexpr int TextDistrictCard = 189;
constexpr int TextPacketCard = 190;
constexpr int TextCloseOpenCard = 195;
constexpr quint16 DeadboltOverrideBit = 4;
constexpr int CardRoomWords = 8;
constexpr int FirstCardYear = 2000;
constexpr int LastCardYear = 2255;

// The maker that writes a card type again; none for the types never rewritten.
std::optional<TCardMaker> makerFor(int type)
{
    switch (type) {
    case ctEmergency: return TCardMaker::MakeEmergentCard;
    case ctGuest: return TCardMaker::MakeGuestCard;
    case ctFloor: return TCardMaker::MakeFloorCard;
    case ctDistrict: return TCardMaker::MakeCleanDistrictCard;
    case ctBuilding: return TCardMaker::MakeBuildingCard;
    case ctLongOpen: return TCardMaker::MakeLongOpenCard;
    case ctMaster: return TCardMaker::MakeChiefCard;
    case ctSetUp: return TCardMaker::MakeInstallCard;
    case ctLoss: return TCardMaker::MakeLostCard;
    case ctData: return TCardMaker::MakeDataCard;
    case ctCheckOut: return TCardMaker::MakeGuestLeaveCard;
    default: return std::nullopt;
    }
}

bool hasRooms(int type) { return type == ctGuest || type == ctFailSafe || type == ctSetUp; }

bool withinCardYears(const QDateTime &time)
{
    return time.date().year() >= FirstCardYear && time.date().year() <= LastCardYear;
}

// A loss card reads back with its target in Room[5]; the maker takes the
// target in FlagBit[0] (the lost card's number stays in Room[0..3]).
void restoreLossTarget(TLock_Make &card)
{
    if (card.FlagBit[0] != ctLoss)
        return;
    card.FlagBit[0] = card.Room[5];
    card.Room[5] = 0;
}

QString numbersExplain(const std::array<quint16, 9> &words)
{
    return QStringLiteral("%1,%2,%3,%4").arg(words[0]).arg(words[1]).arg(words[2]).arg(words[3]);
}

}

TCard::TCard(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
             INetworkCommandListener *listener)
    : FDb(db), FEncoder(encoder), FNetwork(network), FListener(listener)
{
}

QString TCard::packetName(const QString &rom)
{
    switch (CardLookup(FDb).GetPacketType(rom, 0, true)) {
    case 1: return VelLang.GetValue(TextDistrictCard);
    case 2: return VelLang.GetValue(TextPacketCard);
    default: return QString();
    }
}

int TCard::ReadCardInfo()
{
    FShowCardInfo = {};
    FGuestInfo.reset();
    FbPacketCard = false;
    TLock_Make card;
    const int code = FEncoder.readCard(card);
    if (code != 1)
        return code;
    FLock_Make = card;
    BCardType = quint8(card.FlagBit[0] & 0xFF);
    const int type = card.FlagBit[0];

    // Cards carry room IDs when the settings say so; show room numbers.
    TLock_Make shown = card;
    RoomLookup rooms(FDb);
    if (LockSystemInfo.UseRoomID && hasRooms(type))
        rooms.RoomIDsToNumbers(std::span<quint16>(shown.Room.data(), CardRoomWords));
    if (type >= 1 && type <= ctCheckOut)
        FGuestInfo = LockMakeToGuestInfo(FDb, shown, LockSystemInfo.RoomExtension == 1);

    if (FGuestInfo) {
        const TGuestInfo &info = *FGuestInfo;
        FShowCardInfo.InputDateTime = SqlDate::toText(info.InputDateTime);
        FShowCardInfo.CheckInDateTime = SqlDate::toText(info.StartTime);
        if (type >= ctEmergency && type <= ctCheckOut)
            FShowCardInfo.CheckOutDateTime = SqlDate::toText(info.EndTime);
        FShowCardInfo.GuestName = info.CardHolder;
        FShowCardInfo.CardNumber = info.Rom;
        FShowCardInfo.CardType = type == ctDistrict ? packetName(info.Rom) : GetCardTypeTitle(type, FDb);
        if (type == ctGuest || type == ctDistrict || type == ctFailSafe || type == ctSetUp) {
            FShowCardInfo.RoomName = info.RoomName;
            FShowCardInfo.Floor = QString::number(info.Floor);
            FShowCardInfo.Building = rooms.GetBuildingName(info.Building);
        } else if (type == ctFloor) {
            FShowCardInfo.Building = rooms.GetBuildingName(info.Building);
            FShowCardInfo.Floor = info.Explain;
        } else if (type == ctBuilding) {
            FShowCardInfo.Building = info.Explain;
        }
    }

    if (type == ctGuest && CardLookup(FDb).GetCardType(CardNumber::RomToHex(card.Rom)) == ctDistrict) {
        FShowCardInfo.CardType = packetName(CardNumber::RomToHex(card.Rom));
        FbPacketCard = true;
    } else if (type == ctDistrict) {
        FShowCardInfo.CardType = VelLang.GetValue(TextDistrictCard);
    } else if (type == ctLoss && card.Room[5] == ltCloseOpenCard) {
        FShowCardInfo.CardType = VelLang.GetValue(TextCloseOpenCard);
    }
    return 1;
}

int TCard::WriteCardInfo()
{
    FLastError.clear();
    if (!FGuestInfo)
        return CardNotValid;
    const std::optional<TCardMaker> maker = makerFor(BCardType);
    if (!maker)
        return 0;   // time, fail-safe and unknown cards are never rewritten here
    const TGuestInfo &info = *FGuestInfo;
    const QDateTime end = info.EndTime;
    if (!end.isValid() || !withinCardYears(end) || (info.StartTime.isValid() && end <= info.StartTime))
        return erBadArgument;

    const QString rom = CardNumber::RomToHex(FLock_Make.Rom);
    try {
        if (CardLookup(FDb).GetCardType(rom) == 0)
            return CardNotValid;   // a card no row records must not become a working card
    } catch (const DbError &e) {
        FLastError = e.message();
        return DatabaseFailed;
    }

    TLock_Make onEncoder;
    const int read = FEncoder.readCard(onEncoder);
    if (read != 1)
        return read;
    if (!std::equal(onEncoder.Rom.begin(), onEncoder.Rom.begin() + 4, FLock_Make.Rom.begin()))
        return OtherCardOnEncoder;

    TLock_Make original = FLock_Make;
    restoreLossTarget(original);
    TLock_Make card = original;
    DateTimeToLockTime(card.EndTime, end);
    if (info.timeendtable.isValid()) {
        card.TimeWindow[2] = quint16(info.timeendtable.hour());
        card.TimeWindow[3] = quint16(info.timeendtable.minute());
    }
    QString explain;
    switch (BCardType) {
    case ctFloor:
        std::copy(info.xFloor.begin(), info.xFloor.end(), card.Floor.begin());
        explain = numbersExplain(card.Floor);
        break;
    case ctDistrict:
        std::copy(info.AreaNumber.begin(), info.AreaNumber.end(), card.District.begin());
        explain = QStringLiteral("%1,%2,%3,%4").arg(card.District[0]).arg(card.District[1]).arg(card.District[2]).arg(
            card.District[3]);
        break;
    case ctBuilding: {
        std::copy(info.xBuilding.BuildingID.begin(), info.xBuilding.BuildingID.end(), card.Floor.begin());
        QStringList buildings;
        for (int i = 0; i < 4; ++i)
            if (card.Floor[size_t(i)] != 0)
                buildings << QString::number(card.Floor[size_t(i)]);
        explain = buildings.join(u',');
        break;
    }
    default:
        break;
    }

    // The library writes only blank cards: erase, write, and on a failure
    // write the card back as it was read.
    const int erased = FEncoder.clearCard(card.Rom);
    if (erased != 1)
        return erased;
    const int made = FEncoder.make(*maker, card);
    if (made != 1) {
        writeBack(*maker, original);
        return made;
    }
    try {
        updateRows(BCardType, card, rom, explain);
    } catch (const DbError &e) {
        FLastError = e.message();
        DebugLog.SaveError(QStringLiteral("Card %1 not rewritten: %2").arg(rom, FLastError));
        writeBack(*maker, original);
        return DatabaseFailed;
    }
    FLock_Make = card;
    if (BCardType == ctLoss) {
        FLock_Make.Room[5] = card.FlagBit[0];
        FLock_Make.FlagBit[0] = ctLoss;
    }
    if (LockSystemInfo.NetWorkLock != 0)
        tellLocks(BCardType, card, rom);
    return made;
}

void TCard::writeBack(TCardMaker maker, const TLock_Make &original)
{
    TLock_Make card = original;
    FEncoder.clearCard(card.Rom);
    FEncoder.make(maker, card);
}

void TCard::updateRows(int type, const TLock_Make &card, const QString &rom, const QString &explain)
{
    using LookupSupport::run;
    const QVariant end = SqlDate::toSql(FGuestInfo->EndTime);
    LookupSupport::Transaction transaction(FDb);
    if (type == ctGuest)
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 0 AND %4 = ?").arg(G::table, G::guestleaveTime, G::enoverride, G::rom),
            {end, rom});
    if (type == ctFloor || type == ctDistrict || type == ctBuilding) {
        const QTime windowEnd(card.TimeWindow[2], card.TimeWindow[3]);
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ? AND %6 = 0")
                .arg(M::table, M::endtime, M::explain, M::timeendtable, M::rom, M::cardstatus),
            {end, explain, windowEnd.isValid() ? SqlDate::timeToSql(windowEnd) : QVariant(), rom});
    } else {
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 0 AND %4 = ?").arg(M::table, M::endtime, M::cardstatus, M::rom),
            {end, rom});
    }
    transaction.commit();
}

void TCard::tellLocks(int type, const TLock_Make &card, const QString &rom)
{
    NetworkLockLists lists(FDb);
    const std::span<const quint16> scope(card.Floor.data(), 4);
    const std::span<const quint16> districts(card.District.data(), 4);
    const int deadbolt = (card.FlagBit[1] & DeadboltOverrideBit) || FGuestInfo->rDeadboltoverride ? 1 : 0;
    TTCPIPLockInfos locks;
    int userCardType = type;
    int deadboltId = deadbolt;
    try {
        switch (type) {
        case ctEmergency:
        case ctLongOpen:
        case ctMaster:
            locks = lists.GetNetworkLockRooms();
            deadboltId = 1;
            break;
        case ctGuest:
            locks = lists.GetCardNetworkLocks(rom);
            userCardType = ctGuest;
            break;
        case ctFloor: locks = lists.GetFloorLocksForCard(rom, card.Building, scope); break;
        case ctDistrict: locks = lists.GetDistrictLocksForCard(rom, districts); break;
        case ctBuilding: locks = lists.GetBuildingLocksForCard(rom, scope); break;
        default: return;
        }
    } catch (const DbError &e) {
        FLastError = e.message();
        return;
    }
    if (locks.isEmpty())
        return;
    for (TNetworkLockInfo &entry : locks) {
        entry.CardNumber = NetworkLockLists::LockCardNumber(rom);
        entry.BegDateTime = FGuestInfo->StartTime;
        entry.EndDateTime = FGuestInfo->EndTime;
        entry.UserCardType = userCardType;
        entry.DeadboltId = deadboltId;
        if (type == ctGuest) {
            entry.CardType = ctGuest;
            entry.DoorNumber = 1;
        }
    }
    FNetwork.doIt(CmdAdderUser, locks, FListener);
}
