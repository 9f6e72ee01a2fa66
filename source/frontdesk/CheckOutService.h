#pragma once

#include "cards/CardEncoder.h"
#include "hotel/CardReach.h"
#include "hotel/CardTakeBack.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"
#include "hotel/ServiceRights.h"
#include "core/ReportTypes.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// What the operator is asked and told during a check-out. Questions are
// OK/Cancel with the question icon; a question left empty counts as Cancel,
// so nothing changes unasked. `inform` shows a text with its icon (TNoticeIcon).
struct TCheckOutPrompts {
    std::function<bool(const QString &text)> confirm;
    std::function<void(const QString &text, int icon)> inform;
};

enum class TCheckOutStatus {
    Done,                // stays closed, cards revoked, rooms freed, change flag moved
    Waiting,             // the card's locks were told to delete it; the end follows (finished handler)
    Refused,             // the operator answered Cancel: nothing changed
    NothingChosen,       // no card given: nothing changed
    Busy,                // a check-out still waits for its locks: nothing changed
    NotGuestCard,        // the card on the encoder is no valid guest card: nothing changed
    EncoderFailed,       // reading or erasing failed (code): the stay is open, the rows valid, and
                         // the locks that deleted the card are told to add it again
    LocksRefused,        // a lock did not delete the card (refused): as EncoderFailed, and no delete waits
    DatabaseFailed,      // the database failed (error): nothing recorded
    NotPermitted,        // the operator's group lacks the right (error): nothing changed
    AlreadyCheckedOut,   // another workstation checked the card out first: nothing changed
    CardRewritten,       // the card was written again since it was shown (another guest's stay, another
                         // kind of card): nothing changed, the card named
};

// The receipt's values of a card checked out with the card, read before
// its rows are revoked.
struct TCheckOutSlip {
    QString Holder;
    QStringList Rooms;   // the card's rooms, in issue order
    QStringList RoomNames;
    QString StartTime;   // the stay's start as stored
};

struct TCheckOutResult {
    TCheckOutStatus status = TCheckOutStatus::NothingChosen;
    int code = 0;                        // the encoder's result where one applies (1 success)
    QStringList roms;                    // the cards checked out (or meant to be, or in the way)
    QList<int> rooms;                    // the rooms of their rows (the main window repaints them)
    QStringList refused;                 // LocksRefused: the places that did not delete the card
    QString error;                       // DatabaseFailed: the engine's message
    std::optional<TCheckOutSlip> slip;   // with the card: the receipt's values
    bool ok() const { return status == TCheckOutStatus::Done; }
};

// The guest check-out with no widgets: with the card on the encoder, without
// it, and of several cards at once. Each takes the cards back in one
// transaction (TakeBackCardsLocked: stays closed, rows revoked, rooms freed,
// change flag moved) and has the network locks and common doors each card
// reaches (CardReach) delete it. Without the card, those deletes are stored
// with the check-out as waiting rows and sent after it.
//
// With the card the order keeps the guest's card and record in step: the
// operator confirms first; the locks are told next and their real end is
// awaited (no waiting loop: the end arrives as a notice and the check-out
// goes on from there); a lock that did not delete the card stops the
// check-out. Then the card is erased, only when the card on the encoder is
// still the card read (the encoder refuses another), and only an erased card
// is checked out in the database. The receipt comes last. A check-out that
// stops after the locks were told leaves the guest checked in, so his card
// must stay on every lock: no delete of it waits to run later, and the
// devices that had deleted it are told to add it again.
class CheckOutService {
public:
    CheckOutService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCheckOutPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~CheckOutService();
    CheckOutService(const CheckOutService &) = delete;
    CheckOutService &operator=(const CheckOutService &) = delete;

    // The number of the card on the encoder, empty when none could be read
    // (nothing is shown).
    QString CardOnEncoder();

    // Checks out the card on the encoder (see the class comment). Waiting:
    // the outcome comes through the finished handler. Every refusal and
    // failure is shown through the prompts.
    TCheckOutResult CheckOutWithCard();
    // Checks out a card whose guest left it behind, after the operator
    // confirmed the card's rooms; the card keeps its data. The card is the
    // one the list showed (TTakeBackTarget): a card checked out since is
    // refused as AlreadyCheckedOut, and one written again since for another
    // stay or as another kind of card is left alone and named
    // (CardRewritten).
    TCheckOutResult CheckOutWithoutCard(const TTakeBackTarget &card);
    // Checks out several cards after one confirmation naming them, in one
    // transaction, all or none (as CheckOutWithoutCard); the cards keep
    // their data.
    TCheckOutResult CheckOutCards(const QList<TTakeBackTarget> &cards);
    // The same, once the operator agreed to a question of the caller's own
    // (a group's check-out asks for the whole group).
    TCheckOutResult CheckOutCardsAgreed(const QList<TTakeBackTarget> &cards);

    // Where the outcome of a check-out that was Waiting goes.
    void setFinishedHandler(std::function<void(const TCheckOutResult &)> handler) { FFinished = std::move(handler); }
    // Notices of the commands this service sent, for a progress line.
    void setProgressHandler(std::function<void(const TNetworkCommandNotice &)> handler)
    {
        FProgress = std::move(handler);
    }
    // A check-out with the card waits for its locks.
    bool waiting() const { return FPending.has_value(); }
    // Stops following the commands sent (the window closes).
    void Detach();
    int commandsRunning() const { return FFollower.running(); }
    // The progress line's text of a notice, naming the places that refused.
    QString progressText(const TNetworkCommandNotice &notice) const;

    // The receipt's fifteen texts: the captions of the check-out list of the
    // language file, the slip's values, now as check-out and print time and
    // the logged-on operator.
    static TLeaveRoom LeaveRoomSlip(const TCheckOutSlip &slip, const QDateTime &now);

protected:
    // A service that checks cards out as part of its own work (the group
    // check-in's booking): its check-outs need its own right, not the
    // check-out's.
    CheckOutService(TService service, const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                    TCheckOutPrompts prompts, std::function<QDateTime()> clock);

private:
    struct Pending {
        QString rom;
        std::array<quint16, 9> cardRom{};
        TCheckOutResult result;
        TCardReach reach;            // the devices told to delete the card
        TWaitMakeCardList outcome;   // their outcome, one per device (the batch's results)
    };

    void commandNotice(const TNetworkCommandNotice &notice);
    TCheckOutResult finishWithCard(Pending pending, const TNetworkCommandNotice &end);
    QString keepCardOnLocks(const Pending &pending);
    TCheckOutResult checkOutCardsLeftBehind(TCheckOutResult result, const QList<TTakeBackTarget> &cards);
    TCardReach reachOf(const QStringList &roms);
    QList<int> roomsOf(const QStringList &roms);
    TCheckOutSlip slipOf(const QString &rom);
    void tookBack(const TTakeBack &taken);
    TCheckOutResult notTakenBack(TCheckOutResult result, const TTakeBack &taken);
    bool sendDeletes(const TCardReach &reach);
    TCheckOutResult failed(TCheckOutResult result, const QString &error);
    bool refused(TCheckOutResult &result);
    bool ask(const QString &text);
    void inform(const QString &text, int icon);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TCheckOutPrompts FPrompts;
    std::function<QDateTime()> FClock;
    TCommandFollower FFollower;
    std::function<void(const TNetworkCommandNotice &)> FProgress;
    std::function<void(const TCheckOutResult &)> FFinished;
    std::optional<Pending> FPending;
    const TService FService;
};

// Texts of the check-out that the message list has no number for; they
// live in the check-out dialog's section of the language file.
namespace CheckOutTexts {
inline constexpr const char *Section = "GuestLeave_Form";
QString text(const char *key);
}
