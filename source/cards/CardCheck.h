#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "cards/Lock.h"
#include "cards/LockMake.h"
#include "hotel/CommandFollower.h"
#include "hotel/GuestInfo.h"
#include "hotel/NetworkCommands.h"
#include "hotel/RoomLookup.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

#include <array>
#include <functional>

// What the card-reading dialog shows of the card on the encoder: the card
// itself, or (with network locks on) the valid issued-card row of its number.
struct TCardCheckView {
    int code = 0;           // the encoder's result of reading (1: read)
    QString Rom;            // card number, 8 hexadecimal digits
    int CardType = 0;       // the type shown (the row's, else the card's)
    bool FromRow = false;   // the fields come from the issued-card row
    QString CardTypeText;
    QString CardHolder;
    QString RoomNumbers;   // "101,102"
    QString RoomNames;
    QString Building;        // buildings, districts or the first room's building
    int BuildingLabel = 0;   // language text for its label (97, 98; 0 leaves it)
    QString Floor;
    QString StartTime;
    QString EndTime;
    int OverrideChoice = -1;   // enOverride of the card; -1 no choice
    bool Override = false;
    bool DeadboltOverride = false;
    bool Passage = false;
    bool ShowTimeWindow = false;   // floor, district and building cards
    QTime WindowStart = QTime(0, 0, 0);
    QTime WindowEnd = QTime(23, 59, 59);
    std::array<quint16, 4> CommonDoors{};   // the card's common-door mask
    bool CardOptions = false;               // common doors and lift rights mean something for this type
};

// What the operator is asked and told while a card is cancelled. Questions
// are OK/Cancel; a question left empty counts as Cancel. `inform` shows a
// text with its icon (TNoticeIcon).
struct TCardCancelPrompts {
    std::function<bool(const QString &text)> confirmCancel;      // "cancel this card?"
    std::function<bool(const QString &text)> confirmGuestCard;   // the card is a guest card in use
    std::function<void(const QString &text, int icon)> inform;
};

enum class TCardCancelStatus {
    Cancelled,        // card erased, stays closed, rows revoked, locks told
    Refused,          // the operator answered Cancel: nothing changed
    NothingShown,     // no card was read before: nothing changed
    EncoderFailed,    // reading or erasing failed (code): nothing changed
    OtherCard,        // another card lies on the encoder than the one shown: nothing changed
    DatabaseFailed,   // the database failed (error); see erased
    NotPermitted,     // the operator's group lacks the cancelling right (error): nothing changed
};

// rom: the card cancelled; error: DatabaseFailed's message.
struct TCardCancelResult
    : TCardWorkResult<TCardCancelStatus, TCardCancelStatus::Cancelled, TCardCancelStatus::NothingShown> {
    std::array<int, 8> rooms{};   // the rooms of its rows (the main window repaints them)
    TTCPIPLockInfos roomLocks;    // network locks told to delete the card (command 1041)
    TTCPIPLockInfos doorLocks;    // network common doors told to delete it
    int queued = 0;               // deletes that could not be sent and wait in the waiting list
    bool erased = false;          // the card on the encoder was erased
};

// The card reader and canceller with no widgets: reads the card on the
// encoder into what the dialog shows, and cancels it.
//
// Cancelling works on the card just read again, and only when it is the
// card shown. The operator confirms first; then the card is erased, and only
// when the erase succeeded are its stays closed and its rows revoked (one
// transaction) and its network locks and common doors told to delete it. The
// locks are chosen by the card's issued-card row (its rooms, floors,
// districts or buildings, and its common-door mask), never by the texts
// shown. A delete that cannot be handed to the command worker waits in the
// waiting-card list (waitmakecard, "delete pending") for a later run.
class CardCheckService : public TFollowedCommands {
public:
    CardCheckService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCardCancelPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~CardCheckService();
    CardCheckService(const CardCheckService &) = delete;
    CardCheckService &operator=(const CardCheckService &) = delete;

    // Reads the card on the encoder and describes it; a failed read is shown
    // through the prompts and comes back as the view's code (fields empty).
    TCardCheckView ReadCard();
    // The number of the card last read ("" when the last read failed).
    const QString &shownRom() const { return FShownRom; }

    // Cancels the card shown (see the class comment). Every refusal and
    // failure is shown through the prompts before it returns. Reading is
    // open to whoever reaches the window; cancelling needs its own right,
    // whichever window the reader was opened from.
    TCardCancelResult CancelCard();

    // The progress line's text of a notice of command 1041; its batch ends
    // naming the places that refused the delete, if any.
    static QString ProgressText(const TNetworkCommandNotice &notice, const QStringList &refused = {});
    // The same for a command this service sent, with its refusals so far.
    QString progressText(const TNetworkCommandNotice &notice) const;

private:
    void describeRow(const TGuestInfo &row, TCardCheckView &view);
    void describeCard(const TLock_Make &card, TCardCheckView &view);
    void collectLocks(const TGuestInfo &row, const TLock_Make &card, TCardCancelResult &result);
    void tellLocks(const TTCPIPLockInfos &locks, TCardCancelResult &result);
    void queueDeletes(const TTCPIPLockInfos &locks);
    void inform(const QString &text, int icon);
    bool ask(const std::function<bool(const QString &)> &question, const QString &text);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TCardCancelPrompts FPrompts;
    std::function<QDateTime()> FClock;
    QString FShownRom;
};

// The buildings of the lift dialog's lists, in the order of their IDs
// (RoomLookup::GetBuildings). Raises DbError.
QList<TBuildingChoice> BuildingChoices(const QSqlDatabase &db);

// Reads the lift block of the card on the encoder ([Config]
// M1CommonDataSector of the settings) and hands back its four lift rows; the
// encoder's result (1: read). The shared LiftData block is left as it was.
int ReadCardLiftRights(TLiftRights &rights);

// Texts of the card-reading dialog that the message list has no number for;
// they live in the dialog's section of the language file.
namespace CardCheckTexts {
inline constexpr const char *Section = "CheckCardForm";
QString text(const char *key);
}
