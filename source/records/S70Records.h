#pragma once

#include "cards/EncoderLibrary.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One door opening kept on an S70 staff card.
struct TS70DoorRecord {
    int room = 0;
    QDateTime time;
    bool operator==(const TS70DoorRecord &) const = default;
};

// The door records of an S70 staff card's data area: 120 blocks of 16 words,
// two records to a block (year within 2000, month, day, hour, minute, room
// high and low part), word 15 the low 8 bits of the sum of words 0 to 14.
// A block whose sum does not match is skipped whole; a record that is no
// date (an empty slot of zeros) is skipped alone.
QList<TS70DoorRecord> DecodeS70StaffRecords(const TS70CardData &data);

// A door record as the S70 record window lists it.
struct TS70RecordRow {
    int id = 0;   // its opendoorrecord row; 0 when not stored
    int room = 0;
    QString roomName;
    int cardType = 0;
    QString kind;   // the card kind's name
    QString rom;
    QString holder;
    QDateTime time;
};

struct TS70Reading {
    int code = 0;   // the encoder's result (1: read)
    QString rom;
    int cardType = 0;
    QList<TS70RecordRow> rows;   // every record on the card, in card order
    int stored = 0;              // how many of them were new and stored
};

// What the search asks for. Days are whole: [from 00:00, to + 1 day 00:00).
struct TS70Search {
    std::optional<QDate> from, to;
    bool byHolder = false;   // the card number or the holder's name
    QString cardNumber;      // the chosen staff member's card
    QString holder;          // the name typed or chosen
};

// The door records of S70 staff cards, with no widgets: reads a card on the
// encoder, stores each record once in opendoorrecord (the card number, room
// and time make a record), searches the stored door records and deletes
// those listed. A record whose card has no issued-card row stays findable,
// with the staff member holding that card number, else without a holder. Database failures raise DbError.
class S70RecordService {
public:
    explicit S70RecordService(const QSqlDatabase &db, EncoderLibrary &library = Encoder());

    TS70Reading Read();
    QList<TS70RecordRow> Search(const TS70Search &search);
    // Deletes the stored records of those IDs (the rows the window lists);
    // how many went.
    int Delete(const QList<int> &ids);

    // The name of a card kind: the packet's for a district card issued for a
    // packet, else the card type's own.
    QString KindName(int cardType, const QString &rom);
    // Who holds the card: its valid issue's holder, else the staff member
    // whose card number it is (a staff card is often given out by saving its
    // number on the staff member), else CardLookup::UnauthorizedHolder().
    QString HolderName(const QString &rom);

private:
    // The staff member whose saved card number this is; empty when none.
    QString staffName(const QString &rom);

    struct TStored {
        int id = 0;   // the record's row, new or found
        bool isNew = false;
    };
    TStored storeOnce(const TS70DoorRecord &record, const QString &rom, int cardType, const QString &roomName);

    QSqlDatabase FDb;
    EncoderLibrary &FLibrary;
};
