#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"
#include "core/ReportTypes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>

// The kinds of card a renewal accepts, in the order the dialog lists them:
// the card type code of each and its name's key in the dialog's section.
struct TRenewalKind {
    int type;
    const char *key;
};
std::span<const TRenewalKind> RenewalKinds();

// What a renewal does to a card's passage mode.
enum class TRenewalPassage : int { Unchanged = 0, Set = 1, Remove = 2 };

struct TRenewalSettings {
    QList<int> acceptedTypes;   // card type codes
    QDate expiryBefore;         // cards ending on or before this day are due
    QDate newExpiry;            // the day they end after the renewal
    TRenewalPassage passage = TRenewalPassage::Unchanged;
};

enum class TRenewalStatus {
    NoCard,         // no card, or one that cannot be read
    Unauthorized,   // no valid issued-card row
    NotAccepted,    // a type not ticked
    NotPermitted,   // the operator's group may not make this kind of card (error): nothing changed
    NotDue,         // ends after the limit
    BadEnd,         // the new end is not after the card's start
    Declined,       // the operator said no
    Renewed,
    Failed,           // the encoder refused (code): the card is as it was, unless writeBack says otherwise
    DatabaseFailed,   // nothing recorded, nothing written (error)
};

// The outcome of one renewal step, for the progress line and the list.
// code: the encoder's result (Failed); error: DatabaseFailed, or rows that
// could not be taken back; warnings: the card is renewed, but this failed.
struct TRenewalStep : TCardWorkResult<TRenewalStatus, TRenewalStatus::Renewed> {
    QString title, holder;
    int type = 0;
    QDateTime newEnd;
    int writeBack = 0;   // Failed: writing the card back (1: the card is as it was)
    TCardReach told;     // the network devices given the new end
    bool renewed() const { return ok(); }
};

// Card renewal, with no widgets: one step reads the card on the encoder and,
// when it is an accepted card that is due, writes it again with the new end
// through the one card-writing road:
//  1. in one write, under the card's locks, the card is found still valid
//     (a guest card's stay still open), the renewed card's rows (one per
//     room, rooms as numbers) are recorded, its earlier rows revoked and
//     the rooms' open stays end at the new end;
//  2. the card is erased and written with the new end; when that fails it is
//     written back as it was and the write of step 1 is undone;
//  3. once the new card exists the network devices it reaches are given
//     the new end (command 1040, common doors 1049).
// Renewed is reported only when both the write and the card succeeded.
class CardRenewalService : public TFollowedCommands {
public:
    CardRenewalService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    CardRenewalService(const CardRenewalService &) = delete;
    CardRenewalService &operator=(const CardRenewalService &) = delete;

    // One step; `confirm` (may be empty: renew unasked) is asked before an
    // accepted, due card is written.
    TRenewalStep Step(const TRenewalSettings &settings, const std::function<bool(const TRenewalStep &)> &confirm = {});
    // Called once an accepted, due card is about to be written (after the
    // question), so the window can say that the card is being encoded.
    void setWritingHandler(std::function<void(const TRenewalStep &)> handler) { FWriting = std::move(handler); }
    // Whether the card with that number still lies on the encoder.
    bool CardOnEncoder(const QString &rom);
    // The question asked before a card is renewed.
    static QString ConfirmText(const TRenewalStep &step);
    // The progress line's text of a step.
    static QString StepText(const TRenewalStep &step);

    // The valid issued cards of those types ending on or before the day
    // (columns C_Title, Rom, Holder, Building, MakeUser, Room,
    // room_str, InputTime, Floor, District, StartTime, EndTime, Explain,
    // enOverride, cardstatus). Raises DbError.
    static TReportRows AcceptList(const QSqlDatabase &db, const QList<int> &types, const QDate &expiryBefore);

    QString progressText(const TNetworkCommandNotice &notice) const;

private:
    void renew(TRenewalStep &step, TLock_Make card, TRenewalPassage passage);
    void finish(TRenewalStep &step, const TLock_Make &card, const QList<int> &rooms);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    std::function<QDateTime()> FClock;
    std::function<void(const TRenewalStep &)> FWriting;
};

// Texts of the renewal that the message list has no number for.
namespace RenewalTexts {
inline constexpr const char *Section = "frm_RenewExpiry";
QString text(const char *key);
}
