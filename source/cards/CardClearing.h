#pragma once

#include "cards/CardEncoder.h"
#include "cards/LockMake.h"
#include "hotel/CardReach.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>

// What the operator is asked, and how encoder failures reach him, while a
// card is prepared for rewriting. The dialog that starts the work supplies
// the questions (OK/Cancel, question icon, language text 0 as caption); a
// question left empty counts as Cancel, so nothing is destroyed unasked.
struct TCardReusePrompts {
    // The card still holds a guest card: the text asks whether to take it back.
    std::function<bool(const QString &text)> confirmReuse;
    // The card is registered as another kind of card: whether to overwrite it.
    std::function<bool(const QString &text)> confirmOverwrite;
    // An encoder failure (MakeCardMsgBox); shown through the language object unless replaced.
    std::function<void(int code)> showEncoderResult;
};

// The outcome of clearing or preparing the card on the encoder.
struct TCardClearResult {
    int code = 0;                 // 1: the card may be written; -1: the operator refused; else the encoder's failure
    bool refused = false;         // the operator refused (the encoder's "no card" is -1 too)
    QString rom;                  // the card's number, when it was read
    bool tookBack = false;        // the card was registered: its stays are closed and its rows revoked
    std::array<int, 8> rooms{};   // the rooms of its rows: the main window refreshes them (message 9048)
    TCardReach reach;             // network locks and common doors that must delete the card (command 1041)
    bool ok() const { return code == 1; }
};

// Whether a card that reads blank is erased all the same: an explicit
// clearing does (it also blanks the lift and display sectors); preparing a
// card for writing does not, since the write that follows fills the card.
enum class TBlankCardErase { Erase, Skip };

// Makes the card on the encoder free for reuse. A card that still holds a
// registered card is taken back after the operator agreed: the card is
// erased first, and only when that succeeded are its stays closed and its
// rows revoked (in one transaction), and the main window is told which
// rooms changed. With network locks on, the result names the locks and
// common doors that must delete it. Database failures raise
// DbError (the card is then already blank; doing it again
// finishes the take-back).
TCardClearResult ClearCardOnEncoder(const QSqlDatabase &db, ICardEncoder &encoder, const TCardReusePrompts &prompts,
                                    const QDateTime &now = QDateTime::currentDateTime(),
                                    TBlankCardErase blank = TBlankCardErase::Erase);

// Called by every dialog that writes a card, after reading it into
// `lockMake` and before writing it: asks before a card registered as
// another kind of card is overwritten, clears it (ClearCardOnEncoder; a
// card that reads blank is not erased again) and takes back whatever valid
// rows the number still has, in the one card and stay lock order; the
// devices those rows reach join `reach`. Anything but code 1 ends the
// caller's action without a further message.
TCardClearResult PrepareCardForWriting(const QSqlDatabase &db, ICardEncoder &encoder, const TLock_Make &lockMake,
                                       const TCardReusePrompts &prompts,
                                       const QDateTime &now = QDateTime::currentDateTime());

// A card on the encoder made ready to be written.
struct TCardReady {
    int code = 0;           // 1: the card may be written (read again into the record); else the failure
    bool prepared = true;   // false: the preparation refused or failed, and showed why
    TCardReach reach;       // network locks and common doors that knew the taken-back card (command 1041)
};

// Whether the settings' EncodeDirectly 1 leaves the questions of reusing a
// registered card out, or they are always asked.
enum class TReuseQuestions { UnlessEncodingDirectly, Always };

// Reads the card on the encoder into `card` and makes it ready for a new
// card through PrepareCardForWriting, which takes a registered card back
// (its stays closed, its rows revoked, its locks in `reach`); with the
// settings' EncodeDirectly 1 it does so unasked, unless `questions` says
// Always. The card is then read again. Raises DbError.
TCardReady ReadCardForWriting(const QSqlDatabase &db, ICardEncoder &encoder, TLock_Make &card,
                              const TCardReusePrompts &prompts, const QDateTime &now,
                              TReuseQuestions questions = TReuseQuestions::UnlessEncodingDirectly);
