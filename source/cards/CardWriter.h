#pragma once

#include "cards/CardEncoder.h"
#include "cards/LockMake.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// One card to write, as its maker hands it over. The card record is the
// card as read from the encoder and completed by the maker, so its number
// is known before anything is written.
struct TCardWriteJob {
    TCardMaker maker = TCardMaker::MakeGuestCard;
    TLock_Make card;
    // Writes the card's rows inside the writing transaction, after it made
    // every check that decides them again (locking first what the checks
    // read, through CardStayLocks, so that no other workstation changes it
    // meanwhile). Returns false when a check no longer holds: then nothing
    // is written at all. Raises DbError on a database
    // failure. Runs once more from the start when the server undid the
    // transaction in a deadlock (RunCardStayWrite).
    std::function<bool(const QSqlDatabase &db)> record;
    // Writes the card's extra blocks (lift rights, holder name) once the
    // card is written; the texts of those that failed. May be empty.
    std::function<QStringList()> extras;
    // Writes the card in place of encoder.make(maker, card), for a card that
    // is not written by one maker call (a card written again, a task card).
    // Returns the encoder's result (1: written). May be empty.
    std::function<int()> encode;
    // Takes the rows back when the write failed, in place of taking back
    // every row of the card number (for a card whose earlier rows stay
    // valid because the card still holds it), in a write of its own.
    // Raises DbError. May be empty.
    std::function<void(const QSqlDatabase &db)> takeBack;
};

struct TCardWriteResult {
    enum Status {
        Written,        // recorded, then written; warnings name failed extra blocks
        Refused,        // the record step's check no longer held: nothing recorded, nothing written
        RecordFailed,   // the database failed (error): nothing recorded, nothing written
        WriteFailed,    // the encoder failed (code): the rows were taken back, unless error says why not
    };
    Status status = Written;
    int code = 0;           // the encoder's result of the write (1: written)
    QString error;          // RecordFailed: the engine's message; WriteFailed: why the rows stay
    QStringList warnings;   // Written: the extra blocks that failed
    bool ok() const { return status == Written; }
    // WriteFailed and the rows could not be taken back: the card is recorded
    // but blank (the card query or check-out clears it).
    bool recordedButUnwritten() const { return status == WriteFailed && !error.isEmpty(); }
};

// The one road by which every card maker writes a card, in the order that
// errs only on the safe side:
//  1. the card's rows are written and committed in one transaction (the
//     job's record step);
//  2. the card is written on the encoder;
//  3. when that fails, its rows are taken back again (its stays closed,
//     its rows revoked);
//  4. the extra blocks follow; their failures are warnings only.
// A crash or power cut at any moment therefore leaves at worst a recorded
// card that was never written, which the card query and check-out clear;
// never a working card that no record, quota or check-out knows.
TCardWriteResult WriteRecordedCard(const QSqlDatabase &db, ICardEncoder &encoder, TCardWriteJob &job,
                                   const QDateTime &now);
