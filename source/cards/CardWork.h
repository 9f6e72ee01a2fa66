#pragma once

#include "cards/CardClearing.h"
#include "cards/CardWriter.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// What every card service reports of one piece of card work: its own
// status, the encoder's code, the card's number, what failed and what only
// warns. A service's result derives from it and adds what is its own.
// `Done` is the status of work that was done; a result starts at `Start`,
// the first value of its status unless named.
template <typename Status, Status Done = Status::Done, Status Start = Status{}>
struct TCardWorkResult {
    Status status = Start;
    int code = 0;              // the encoder's result where one applies (1 success)
    QString rom;               // the card's number, 8 hexadecimal digits
    QString error;             // the database's message; with recordKept why the rows stayed
    QStringList warnings;      // the card works and is recorded, but this failed
    bool recordKept = false;   // the write failed and its rows could not be taken back (error)
    bool ok() const { return status == Done; }
};

// The statuses a service reports for the outcomes of WriteRecordedCard
// other than a card written.
template <typename Status>
struct TCardWriteStatuses {
    Status refused;        // the record step's check no longer held: nothing recorded, nothing written
    Status recordFailed;   // the database failed: nothing recorded, nothing written
    Status writeFailed;    // the encoder failed: the rows were taken back, unless recordKept
};

// How every card service reads the outcome of writing its card, in one
// place: the encoder's code always; a card written is Done with the extra
// blocks' failures as warnings; any other outcome takes the service's
// status for it and the write's message, and a failed write says whether
// its rows stayed. Returns whether the card was written.
template <typename Status, Status Done, Status Start>
bool TakeCardWrite(TCardWorkResult<Status, Done, Start> &result, const TCardWriteResult &written,
                   const TCardWriteStatuses<Status> &statuses)
{
    result.code = written.code;
    switch (written.status) {
    case TCardWriteResult::Written:
        result.status = Done;
        result.warnings = written.warnings;
        return true;
    case TCardWriteResult::Refused: result.status = statuses.refused; break;
    case TCardWriteResult::RecordFailed: result.status = statuses.recordFailed; break;
    case TCardWriteResult::WriteFailed:
        result.status = statuses.writeFailed;
        result.recordKept = written.recordedButUnwritten();
        break;
    }
    result.error = written.error;
    return false;
}

// What the operator is asked and told while a card service prepares and
// writes a card. Questions are OK/Cancel; one left empty counts as Cancel,
// so nothing is destroyed unasked. `inform` shows a text with its caption
// (empty: the window's own) and icon (TNoticeIcon, 0 for none).
struct TCardPrompts {
    std::function<bool(const QString &text)> confirmReuse;       // the card still holds a guest card
    std::function<bool(const QString &text)> confirmOverwrite;   // the card is registered as another kind
    std::function<void(const QString &text, const QString &caption, int icon)> inform;

    // The questions of preparing a card for writing, an encoder failure
    // shown through `inform` as an error under `caption`.
    TCardReusePrompts reuse(const QString &caption = QString()) const;
    // Shows a text through `inform` when it is set; nothing otherwise.
    void tell(const QString &text, int icon, const QString &caption = QString()) const;
};

// The card on the encoder made ready for a service's new card, or why not.
struct TCardPrepared {
    enum Outcome {
        Ready,
        Refused,          // the operator kept the card, or clearing it failed: the preparation showed why
        EncoderFailed,    // reading the card failed (code)
        DatabaseFailed,   // the database failed (error)
    };
    Outcome outcome = Ready;
    int code = 0;   // the encoder's result
    QString error;
    // Ready: the type of a valid issued-card row the number still has (one
    // recorded meanwhile at another desk); 0 for none. A service whose card
    // must start on a free number refuses it.
    int registeredType = 0;
    TCardReach deletes;   // with network locks on: the devices told to forget the card taken back
};

// Where services make their cards ready in different ways.
struct TCardPreparation {
    explicit TCardPreparation(QString noWorkerText = {}, QString failureCaption = {},
                              TReuseQuestions reuseQuestions = TReuseQuestions::UnlessEncodingDirectly)
        : noWorker(std::move(noWorkerText)), caption(std::move(failureCaption)), questions(reuseQuestions)
    {
    }

    // Told when the deletes of the card taken back could not be handed to
    // the command thread; empty: nothing is told (they wait in the
    // waiting-card list all the same).
    QString noWorker;
    // The caption of an encoder failure the preparation shows; empty: the window's own.
    QString caption;
    TReuseQuestions questions;
};

// How every card service makes the card on the encoder ready for its new
// card, in one place: ReadCardForWriting reads it into `card` and takes a
// registered card back (asked through the prompts, or unasked with
// EncodeDirectly 1 unless the preparation always asks); with network locks
// on, the locks and common doors that knew it are told to delete it (1041).
// The card read again is looked up for a valid row its number still has.
TCardPrepared PrepareCardOnEncoder(const QSqlDatabase &db, ICardEncoder &encoder, TLock_Make &card,
                                   const TCardPrompts &prompts, TCommandFollower &follower,
                                   const TCardPreparation &preparation, const QDateTime &now);

// The statuses a service reports for a card that could not be made ready.
template <typename Status>
struct TCardPrepareStatuses {
    Status refused;
    Status encoderFailed;
    Status databaseFailed;
};

// Reads the preparation's outcome into a service's result: the encoder's
// code always; a card not ready takes the service's status for why and the
// database's message. Returns whether the card is ready.
template <typename Status, Status Done, Status Start>
bool TakeCardPrepared(TCardWorkResult<Status, Done, Start> &result, const TCardPrepared &prepared,
                      const TCardPrepareStatuses<Status> &statuses)
{
    result.code = prepared.code;
    switch (prepared.outcome) {
    case TCardPrepared::Ready: return true;
    case TCardPrepared::Refused: result.status = statuses.refused; break;
    case TCardPrepared::EncoderFailed: result.status = statuses.encoderFailed; break;
    case TCardPrepared::DatabaseFailed: result.status = statuses.databaseFailed; break;
    }
    result.error = prepared.error;
    return false;
}
