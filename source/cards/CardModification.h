#pragma once

#include "cards/Card.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

// What the modification dialog offers for a card type: the daily window,
// and how many building and floor choices are shown and whether they can
// be changed (a choice that cannot be changed shows the card's own, or
// nothing when emptied).
struct TModifyPanels {
    bool timeWindow = false;
    int buildingChoices = 1;
    bool buildingsEditable = false;
    bool buildingsEmptied = false;
    int floorChoices = 1;
    bool floorsEditable = false;
    bool floorsEmptied = false;
    bool issueTimeShown = false;   // time cards: the issue time in place of the end
};

// Card modification, with no widgets: reads the card on the encoder, takes
// the end, the daily window's end, the districts, buildings or floors the
// operator changed, and writes the card again through TCard (its rows
// updated, its network locks told).
//
// The end the operator sees is the card's end less the time tolerance, and
// only an end the operator changed is widened by the tolerance again: a
// rewrite that changes only floors, buildings or the window keeps the
// card's end exactly.
class TCardModification {
public:
    // One floor a floor card may name: its number, its code on the card
    // (FloorCardCode) and its name.
    struct TFloorChoice {
        int number = 0;
        quint16 code = 0;
        QString name;
    };

    explicit TCardModification(const QSqlDatabase &db, ICardEncoder &encoder = LibraryCardEncoder(),
                               INetworkCommands &network = NetworkCommands(),
                               INetworkCommandListener *listener = nullptr);

    static TModifyPanels PanelsOf(int cardType);
    // Whether a card of that type can be written again here.
    static bool Writable(int cardType);

    // Reads the card on the encoder; the encoder's result (1: read). A card
    // that is read but describes nothing has no info().
    int Read();
    const TGuestInfo *info() const { return FCard.GuestInfo(); }
    const TShowCardInfo &shown() const { return FCard.ShowCardInfo(); }
    int cardType() const { return FCard.BCardType; }
    // The card's own end less the time tolerance, as the operator picks it.
    QDateTime ShownEnd() const { return FShownEnd; }
    // The building names offered ("0" first: none) and, for a floor card,
    // the floors of its building (none first).
    const QStringList &buildingNames() const { return FBuildingNames; }
    const QList<TFloorChoice> &floorChoices() const { return FFloors; }
    // The floor card's i-th floor as a position in floorChoices() (0: none).
    int FloorPosition(int slot) const;

    // The operator's changes; each goes straight into the card to write.
    void SetEnd(const QDateTime &picked);
    void SetWindowEnd(const QTime &end);
    void SetDistricts(const std::array<int, 4> &districts);
    // Building names as chosen; a name of no building becomes building 0.
    void SetBuildings(const std::array<QString, 4> &names);
    // Positions in floorChoices(); 0 or out of range: no floor.
    void SetFloors(const std::array<int, 4> &positions);

    // Writes the card again. Refuses with `refusal` set (nothing written)
    // when the operator's group lacks the right to change cards, for a type that is never written here (text 168 with its title) and a
    // guest card registered as a packet card (text 168 with text 174);
    // otherwise TCard's result (1: written). The rooms of a written card are
    // posted as changed.
    int Write(QString &refusal);
    // The operator's text of a result of Write (the -16 case has its own box).
    QString ResultText(int result) const;

private:
    TCard FCard;
    QSqlDatabase FDb;
    QDateTime FShownEnd;
    QStringList FBuildingNames;
    QList<TFloorChoice> FFloors;
};
