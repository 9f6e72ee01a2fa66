#pragma once

#include "cards/PacketCard.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <memory>

namespace Ui {
class TfmEffectCards;
}

// "受影响的卡": the valid cards a packet card made with Override cancels;
// OK goes on encoding, Cancel stops. The list can be exported as text.
class TfmEffectCards : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TfmEffectCards(QWidget *parent = nullptr);
    ~TfmEffectCards() override;

    void Add(const TAffectedCard &card);
    // The list as a text file: the column titles, then one line a card,
    // fields separated by tabs, lines ended by CR LF.
    QByteArray ExportText() const;
    // Asks whether to go on with these cards.
    static bool Confirm(QWidget *parent, const QList<TAffectedCard> &cards);

private:
    void ExportClick();

    std::unique_ptr<Ui::TfmEffectCards> ui;
};
