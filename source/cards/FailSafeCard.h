#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "cards/Lock.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>

// What the operator entered for one fail-safe card.
struct TFailSafeRequest {
    int room = 0;
    QString holder;   // the staff member who keeps the card
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;
    bool override = false;   // the card opens a room whose guest locked it from inside
    bool passage = false;
    bool deadbolt = false;
    // With the data extension: the common doors; the defaults of the
    // settings when autoCommonDoors is set.
    bool autoCommonDoors = true;
    std::array<quint16, 4> commonDoors{};
    TLiftRights liftRights{};
};

enum class TFailSafeStatus {
    Done,
    UnknownRoom,           // language text 142
    NoHolder,              // language text 55
    NotPermitted,          // the operator's group lacks the right (error), or may not work on the room (text 114)
    EncoderFailed,         // reading or writing failed (code); see recordKept
    CardStillRegistered,   // code: the type of the card's valid row (texts 105/106)
    Refused,               // the operator kept the card on the encoder as it was
    DatabaseFailed,        // nothing recorded, and the card was not written
};

struct TFailSafeResult : TCardWorkResult<TFailSafeStatus> {
    TCardReach oldCardDeletes;   // a reused card: the devices told to forget it
};

// Fail-safe cards, with no widgets: backup keys of one room that staff keep,
// each recorded as an issued card of the room.
//  1. the room must exist, the holder be named and the operator may work
//     on the room;
//  2. the card on the encoder is prepared: a registered card is taken back
//     after the operator agreed, and the network locks it opened are told
//     to forget it before anything is written;
//  3. a card that still has a valid row is refused;
//  4. the card's row is recorded and the card written through the one
//     card-writing road (WriteRecordedCard), which takes the row back when
//     the write fails; the lift and display blocks follow, and their
//     failures are reported beside the card, never undoing it.
class FailSafeCardService : public TFollowedCommands {
public:
    FailSafeCardService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCardPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // Raise DbError.
    int CardCount(int room) const;
    QString RoomName(int room) const;
    // Valid fail-safe cards newer than the last loss report that voided them.
    bool HasUnreportedCards() const;
    // Where a loss report of the fail-safe cards starts: an hour after the
    // newest valid one started; now when there is none.
    QDateTime LossReportStart() const;

    // Makes the card on the encoder. Every refusal and failure is shown
    // through the prompts before it returns.
    TFailSafeResult Make(const TFailSafeRequest &request);

    QString progressText(const TNetworkCommandNotice &notice) const;

private:
    TFailSafeResult check(const TFailSafeRequest &request) const;
    TLock_Make cardFor(const TFailSafeRequest &request, const TLock_Make &read) const;
    QStringList writeExtras(const TFailSafeRequest &request, const TLock_Make &card);
    TFailSafeResult refuse(TFailSafeResult result);
    void inform(const QString &text, int icon);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TCardPrompts FPrompts;
    std::function<QDateTime()> FClock;
};

// Texts of the fail-safe cards that the message list has no number for.
namespace FailSafeTexts {
inline constexpr const char *Section = "FailSafeCard_Form";
QString text(const char *key);
}
