#pragma once

#include "records/RecordQueryModel.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

// One entry of the card-type choice of the issued-card query.
struct TCardTypeChoice {
    enum Kind { CardType, StaffPacket, GuestPacket, AllTypes };
    Kind kind = AllTypes;
    int cardType = 0;   // for CardType: the type's ID
    QString title;
};

// What the issued-card query lists: cards issued on the days from..to
// (whole days, both included) and, where set, of one card type, one room
// (an empty room: cards without a room), one guest code or one card number.
struct TCardRecordFilter {
    QDate from, to;
    TCardTypeChoice type;
    bool staffOnly = false;   // every card but guest cards, whatever the type says
    std::optional<QString> room;
    std::optional<QString> guestCode;
    std::optional<QString> cardNo;
};

namespace CardRecordQuery {

// The card types to choose from: the types of the catalogue in its order
// (without the authorisation card, the plain "CARD" title and the packet
// card, which is chosen by its two kinds), the two packet kinds, and last
// the entry that filters nothing. Raises DbError.
QList<TCardTypeChoice> CardTypeChoices(const QSqlDatabase &db);

// The statement of the issued-card rows of the filter, with the room names.
TBoundSql Statement(const TCardRecordFilter &filter);

}

// The issued-card rows of a filter. The first column, CardTypeString, is
// the card's type as shown: a packet card's kind, the loss report of the
// close/open card, or the catalogue's title.
class TCardRecordModel : public TRecordQueryModel {
    Q_OBJECT
public:
    explicit TCardRecordModel(QObject *parent = nullptr) : TRecordQueryModel(parent) {}

    // Runs the filter's query on db; raises DbError.
    void setFilter(const QSqlDatabase &db, const TCardRecordFilter &filter);
    QString rom(int row) const;

protected:
    QVariant shownValue(const TRowValues &row, int column) const override;
    bool computesColumn(int column) const override { return column == 0; }

private:
    QString cardTypeText(const TRowValues &row) const;

    QSqlDatabase FDb;
};
