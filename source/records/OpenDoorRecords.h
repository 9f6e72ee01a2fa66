#pragma once

#include "cards/Handset.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// One door opening an offline lock kept (table opendoorrecord).
struct TDoorRecord {
    int Room = 0;
    QString Rom;          // 8 hexadecimal digits; "00000000" for a time card
    QDateTime OpenTime;   // to the minute
    int CardType = 0;
};

// A stored door opening with the issued card that opened the door; the
// issue fields stay empty when no issued card matches.
struct TMatchedDoorRecord {
    int ida = 0;   // the record's ID
    int Room = 0;
    QString RoomStr;
    QString KeyKind;
    QString Rom;
    QDateTime OpenTime;
    QDateTime IssueTime;
    QString MakeUser, Holder, GuestCode;
};

// Door records brought in from data cards and the lock programmer, stored
// once each, and matched to the issued cards. Database failures raise
// DbError.
namespace OpenDoorRecords {

// Stores the records not stored yet (the same room, card number, time and
// card type count as stored), in one transaction. The number stored.
int Store(const QSqlDatabase &db, const QList<TDoorRecord> &records);

// Reads the door records of the data card on the encoder. The encoder's
// result (1 when the card was read); the records read so far are kept.
int ReadDataCard(QList<TDoorRecord> &records);

QList<TDoorRecord> FromHandheld(const QList<TRoomRecord> &records);

// Deletes every stored door record.
void DeleteAll(const QSqlDatabase &db);

// The stored records (opened between `from` and `to`, whole days, when
// given) in ID order, each matched:
//  - a guest card (type 4) to the latest issue of its number valid then,
//    when that issue's type has a key kind;
//  - a staff card (types 3, 5-10) to the latest issue of its number and type;
//  - a time card (2), or a guest card without such an issue, to the earliest
//    issue of the same room, number and type valid then, or to none (issue
//    fields empty).
// A staff card's record without its issue and a record of any other type
// (1, 11-15) are not listed.
QList<TMatchedDoorRecord> Match(const QSqlDatabase &db, std::optional<QDate> from = std::nullopt,
                                std::optional<QDate> to = std::nullopt,
                                const std::function<void(int done, int total)> &progress = {});

}
