#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "cards/Lock.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"
#include "hotel/ServiceRights.h"
#include "core/DbSchema.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <optional>
#include <utility>

// The special cards, in the order of the special-card dialog's pages (the
// page index is what the main window's card menu opens).
enum class TSpecialCard : int { Time = 0, CheckOut, Data, Master, Building, Floor, LongOpen, Emergency, Loss };
inline constexpr int SpecialCardKinds = 9;

// What a loss-report card voids.
enum class TLossReport : int { ByCardType = 0, ByCardNumber = 1, CloseOpen = 2 };

// What the operator entered for one special card.
struct TSpecialCardRequest {
    TSpecialCard kind = TSpecialCard::Master;
    QString holder;
    QDate startDate;   // validity (every card but the time card)
    QTime startTime;
    QDate endDate;
    QTime endTime;
    QDateTime clockTime;      // time card: the time the locks are set to
    bool applyLoss = false;   // "apply loss" box: the card obeys loss reports
    // Building and floor cards.
    std::array<int, 4> buildings{};   // building IDs, 0: none
    int floorBuilding = 0;            // the building of the floors
    std::array<int, 4> floors{};      // floor numbers (127 is "G"), 0: none
    QTime windowStart, windowEnd;     // daily time window
    bool passage = false;
    bool deadbolt = false;
    // Cards that open doors of several rooms: the common doors (with the data
    // extension) and the lift rights they carry.
    std::array<quint16, 4> commonDoors{};
    TLiftRights liftRights{};
    // Loss-report card.
    TLossReport lossReport = TLossReport::ByCardType;
    int lossCardType = 0;     // ByCardType: the card type code voided
    QString lossCardNumber;   // ByCardNumber: 8 hexadecimal digits
    bool lossVoided = true;   // ByCardNumber: "Voided" rather than "Not voided"
};

enum class TSpecialCardStatus {
    Done,
    NotPermitted,       // the operator's group lacks the card's right (or has no row)
    NoHolder,           // language text 55
    ClockTooFarAhead,   // language text 56
    BadCardNumber,      // the loss card's number is not 8 hexadecimal digits
    BadLossType,        // the loss card's card type is none a loss card can void
    NoBuilding,         // the floor card's building is unknown
    EncoderFailed,      // reading or writing failed (code); see recordKept
    Refused,            // the operator kept the card on the encoder as it was
    DatabaseFailed,     // nothing recorded, and the card was not written
};

struct TSpecialCardResult : TCardWorkResult<TSpecialCardStatus> {
    TCardReach told;              // devices handed the card (add, or clock for the time card)
    TCardReach lostCardDeletes;   // loss card: devices told to forget the lost card
};

// The card prompts, and whether to void a lost card that is a guest card
// in use (empty counts as Cancel).
struct TSpecialCardPrompts : TCardPrompts {
    std::function<bool(const QString &text)> confirmLostCard;
};

// The special-card makers, one pattern for every kind, with no widgets:
//  1. the operator's right and the entries are checked;
//  2. the card record is prepared from the entries;
//  3. the card on the encoder is read and prepared: a registered card is
//     taken back after the operator agreed, unless the settings say to
//     overwrite directly (EncodeDirectly 1: the card is erased unasked);
//  4. the issued-card row is recorded and the card written through the one
//     card-writing road (WriteRecordedCard), which takes the row back when
//     the write fails; the lift block follows when lifts are in use;
//  5. with network locks on, the locks and common doors the card reaches
//     (CardReach's rule) are told; the time card sets the locks' clocks; a
//     loss card by card number revokes the lost card and deletes it from
//     its locks;
//  6. the encoder's result is always shown, with what else failed.
class MakeCardService : public TFollowedCommands {
public:
    static constexpr int HolderWidth = 50;
    static constexpr int ClockAheadMinutes = 60;

    MakeCardService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TSpecialCardPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~MakeCardService();
    MakeCardService(const MakeCardService &) = delete;
    MakeCardService &operator=(const MakeCardService &) = delete;

    // The right (groups column) a kind needs.
    static TService ServiceOf(TSpecialCard kind);
    static Db::Name RightOf(TSpecialCard kind);
    // Whether the logged-on operator's group may make the kind; none when
    // the group has no row. Raises DbError.
    std::optional<bool> MayMake(TSpecialCard kind) const;
    // Whether the apply-loss and passage options mean anything here: only
    // standalone locks (lock type 0) read them, so some room must have one.
    // Raises DbError.
    bool OffersStandaloneLockOptions() const;

    // Makes the card on the encoder. Every refusal and failure is shown
    // through the prompts before it returns.
    TSpecialCardResult Make(const TSpecialCardRequest &request);

    // The operator's text of a notice of a command this service sent.
    QString progressText(const TNetworkCommandNotice &notice) const;

private:
    struct Plan;
    TSpecialCardResult plan(const TSpecialCardRequest &request, Plan &plan) const;
    void tellLocks(const Plan &plan, TSpecialCardResult &result);
    void voidLostCard(const Plan &plan, TSpecialCardResult &result, const QDateTime &now);
    QStringList writeLift(const Plan &plan);
    TSpecialCardResult refuse(TSpecialCardResult result);
    bool send(int command, const TTCPIPLockInfos &devices);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TSpecialCardPrompts FPrompts;
    std::function<QDateTime()> FClock;
};

// Texts of the special cards that the message list has no number for; they
// live in the special-card dialog's section of the language file.
namespace SpecialCardTexts {
inline constexpr const char *Section = "MakeCard_Form";
QString text(const char *key);
}
