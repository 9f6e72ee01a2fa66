#pragma once

#include "cards/LockMake.h"
#include "hotel/CardReach.h"
#include "hotel/GuestInfo.h"
#include "hotel/MakeCardRecord.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <span>

// The issued-card row of a card just made, from its card record: the record
// keeps the card's own fields, the row adds the holder, the explain text and
// the operator, and for guest, fail-safe and set-up cards the room the
// caller made it for (passed in: a card maker's room never comes from
// shared state another thread writes).
TMakeCardRow MakeCardRowFromLockMake(const TLock_Make &card, int room, const QString &holder, const QString &explain);

// The common-door text of a card: Room words 8-11 as two hexadecimal digits
// each; a set-up card instead names one door 1-32 in word 8 (any other value
// gives "00000000").
QString CommonDoorText(const TLock_Make &card);

// The staff names a card's holder is picked from, sorted, each once.
// Raises DbError.
QStringList StafferNames(const QSqlDatabase &db);

// Appends the row of a card just made (MakeCardRecords::SaveMakeCardRecord).
void SaveMakeCardRecord(const QSqlDatabase &db, const TLock_Make &card, int room, const QString &holder,
                        const QString &explain, const QDateTime &now = QDateTime::currentDateTime());
// Revokes the card number's earlier rows and appends the new one in one
// transaction: what every card maker does after a successful encode.
void RecordMadeCard(const QSqlDatabase &db, const TLock_Make &card, int room, const QString &holder,
                    const QString &explain, const QDateTime &now = QDateTime::currentDateTime());
// One cancelled row per room of a packet card (Room words 0-3 and 16-256).
void SavePacketCardRecords(const QSqlDatabase &db, const TLock_Make &card, const QString &holder, int packetId,
                           const QDateTime &now = QDateTime::currentDateTime());
void RevokeCardByRom(const QSqlDatabase &db, std::span<const quint16> rom,
                     const QDateTime &now = QDateTime::currentDateTime());

// The display record of a card just read from the encoder: its holder and
// issue time from its valid rows, the rest from the card itself.
TGuestInfo LockMakeToGuestInfo(const QSqlDatabase &db, const TLock_Make &card, bool roomExtension);

// The scope of a registered card (CardScopeOfRow of its valid row), with the
// floors, districts or buildings that the card itself carries where the row
// names none.
TCardScope CardScopeOf(const TGuestInfo &row, const TLock_Make &card);
