#pragma once

#include "cards/CardModification.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>

#include <array>
#include <memory>

class QComboBox;
class QSpinBox;

namespace Ui {
class Tfrm_ModifyCard;
}

// "修改卡": reads the card on the encoder (when it opens and with the read
// button), lets the operator change its end and, by its type, the end of
// its daily window, its floors or its buildings, and writes it again
// through TCardModification.
class Tfrm_ModifyCard : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_ModifyCard(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                             ICardEncoder &encoder = LibraryCardEncoder(),
                             INetworkCommands &network = NetworkCommands());
    ~Tfrm_ModifyCard() override;

    // Opens the dialog modally.
    static void Execute(QWidget *parent = nullptr);

    TCardModification &modification() { return FModify; }
    void ReadCard();
    void WriteCard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ClearFields();
    void ShowCard();
    void ApplyPanels(int cardType);
    void EndChanged();
    void BuildingsChanged();
    void FloorsChanged();

    std::unique_ptr<Ui::Tfrm_ModifyCard> ui;
    QSqlDatabase FDb;
    TCardModification FModify;
    std::array<QComboBox *, 4> FBuildings{};
    std::array<QComboBox *, 4> FFloors{};
    std::array<QSpinBox *, 4> FDistricts{};
    bool FDistrictIsVerify = false;   // the form fills its fields: their change handlers do nothing
    bool FShown = false;
};
