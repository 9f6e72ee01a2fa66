#pragma once

#include "cards/Card.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// A guest's stay extended, with no widgets: reads the card on the encoder
// and writes it again with a later end through TCard, which moves the
// card's issued-card rows, its stay and its network locks along.
//
// The operator sees and picks the end without the time tolerance; the
// tolerance is added once, to the end picked. The default is one day after
// the card's own end.
class TStayExtension {
public:
    // The language file's section of this window's texts.
    static inline const QString TextSection = QStringLiteral("GuestChangeValidDate_Form");

    explicit TStayExtension(
        const QSqlDatabase &db, ICardEncoder &encoder = LibraryCardEncoder(),
        INetworkCommands &network = NetworkCommands(),
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // Reads the card on the encoder; the encoder's result (1: read). A card
    // that is read but describes nothing has no info().
    int Read();
    const TGuestInfo *info() const { return FCard.GuestInfo(); }
    const TShowCardInfo &shown() const { return FCard.ShowCardInfo(); }
    // The card's end as the operator entered it (without the tolerance).
    QDateTime EnteredEnd() const { return FEnteredEnd; }
    // The end proposed for the extension: one day after EnteredEnd().
    QDateTime ProposedEnd() const;

    // The new end as the operator picks it.
    void SetEnd(const QDateTime &picked);
    // Writes the card with the new end. Refuses with `refusal` set (nothing
    // written) for a type that is never written again and a packet card
    // (text 168), and for an end not after both the card's start and now;
    // otherwise TCard's result (1: written).
    int Write(QString &refusal);
    // The operator's text of a result of Write (the -16 case has its own box).
    QString ResultText(int result) const { return FCard.ResultText(result); }

private:
    TCard FCard;
    QSqlDatabase FDb;
    std::function<QDateTime()> FClock;
    QDateTime FEnteredEnd;   // the card's end as read, without the tolerance
    QDateTime FPicked;
};
