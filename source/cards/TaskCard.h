#pragma once

#include "cards/CardWork.h"
#include "cards/EncoderLibrary.h"
#include "cards/LockMake.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>

inline constexpr int TaskCardRooms = 224;

// The task-card kinds in the order of the language list MoreRoomCardType:
// the card type of a kind (0 for none) and the kind of a card type (-1).
int TaskCardTypeOfKind(int kind);
int TaskCardKindOfType(int type);

// One door record of an S70 staff card.
struct TVelOpenDoorRecord {
    QDateTime OpenDoorTime;
    qint16 DoorNumber = 0;
};

// The three S70 calls of the encoder library, with what they read.
class TTask {
public:
    explicit TTask(EncoderLibrary &library = Encoder());

    // Writes a task card from the record (MakeGuestS70Card).
    int CreateMoreRoomCard(const TOneCardMoreRoom &card);
    // Reads the task card on the encoder (ReadS70Card); on 1 the fields below.
    int ReadMoreRoomCard();
    // Reads an S70 staff card's door records (ReadS70StaffRecordCard); a
    // count the library claims beyond what the buffer holds is cut to it,
    // and recordsCut() says so.
    int ReadOpenDoorRecord();

    int CardType() const { return FCardType; }
    const QString &CardNumber() const { return FCardNumber; }
    const QDateTime &StartTime() const { return FStartTime; }
    const QDateTime &EndTime() const { return FEndTime; }
    const std::array<quint16, TaskCardRooms> &RoomNuber() const { return FOneCardMoreRoom.Room; }
    const TOneCardMoreRoom &OneCardMoreRoom() const { return FOneCardMoreRoom; }
    int RecordCount() const { return int(FOpenDoorRecord.size()); }
    const QList<TVelOpenDoorRecord> &OpenDoorRecord() const { return FOpenDoorRecord; }
    bool recordsCut() const { return FRecordsCut; }

private:
    EncoderLibrary &FLibrary;
    int FCardType = 0;
    QString FCardNumber;
    QDateTime FStartTime, FEndTime;
    TOneCardMoreRoom FOneCardMoreRoom;
    QList<TVelOpenDoorRecord> FOpenDoorRecord;
    bool FRecordsCut = false;
};

// A room the operator can put on a task card.
struct TMoreRoomItems {
    QString RoomName;
    int RoomNumber = 0;
    int Floor = 0;
};

// Every room of the catalogue in room-number order, for the room chooser.
// Raises DbError.
QList<TMoreRoomItems> TaskCardRoomChoices(const QSqlDatabase &db);

// What the operator chose for a task card.
struct TTaskCardRequest {
    int kind = 2;           // position in MoreRoomCardType
    QDateTime start, end;   // taken as they are (no tolerance)
    QList<int> rooms;       // room numbers, in the order chosen
};

enum class TTaskCardStatus {
    Done,
    NoRooms,
    TooManyRooms,     // more than TaskCardRooms
    EmptyPeriod,      // the end is not after the start: the card would open nothing
    NotPermitted,     // the group lacks the right of the card's kind (error), or the room limit refuses a room
    EncoderFailed,    // code; the card and its earlier rows are as they were
    DatabaseFailed,   // nothing recorded, nothing written (error)
};

// error: DatabaseFailed's message, or the new row that could not be revoked
// (EncoderFailed) or the earlier rows that were not (Done).
struct TTaskCardResult : TCardWorkResult<TTaskCardStatus> {};

// One room of a task card as the reading dialog lists it.
struct TTaskCardRoom {
    int floor = 0;
    QString name;
    int room = 0;
};

struct TTaskCardReading {
    int code = 0;    // the encoder's result (1: read)
    int kind = -1;   // position in MoreRoomCardType, -1 for none
    QString rom;
    QDateTime start, end;
    QList<TTaskCardRoom> rooms;
};

// Task cards, with no widgets. A task card is recorded as one issued-card
// row (type of its kind, its room count in the explain) before it is
// written, so it can be listed and cancelled like any card; the rows of an
// earlier task card on the same chip are revoked once the new one is
// written, and the new row is revoked when the write fails.
class TaskCardService {
public:
    explicit TaskCardService(
        const QSqlDatabase &db, EncoderLibrary &library = Encoder(),
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    TTaskCardResult Make(const TTaskCardRequest &request);
    TTaskCardReading Read();
    // The operator's text of a refusal or failure of Make.
    static QString ResultText(const TTaskCardResult &result);

private:
    QSqlDatabase FDb;
    EncoderLibrary &FLibrary;
    std::function<QDateTime()> FClock;
};

// Texts of the task cards that the message list has no number for.
namespace TaskCardTexts {
inline constexpr const char *Section = "frm_MoreRoomCard";
QString text(const char *key);
}
