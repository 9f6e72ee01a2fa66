#pragma once

#include "cards/MakeCardService.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QTimeEdit;
class QCheckBox;
class QToolButton;
class QPushButton;

namespace Ui {
class TMakeCard_Form;
}

// "制卡": one page per special card; the pages the operator's group may
// make are shown. Encode makes the page's card on the encoder through
// MakeCardService; the status line follows the network commands.
class TMakeCard_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TMakeCard_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                            ICardEncoder &encoder = LibraryCardEncoder(),
                            INetworkCommands &network = NetworkCommands());
    ~TMakeCard_Form() override;

    // Shows the page of that card (when the operator may make it).
    void SetPage(int page);
    // Shows the loss-report page voiding the cards of that type from `from`
    // to a year later.
    void SetLossReportOfType(int cardType, const QDateTime &from);
    // Opens the dialog modally on the page.
    static void Execute(QWidget *parent, int page);

    MakeCardService &service() { return *FService; }
    // The request the active page describes.
    TSpecialCardRequest Request() const;
    // The common-door mask the next card gets.
    const std::array<quint16, 4> &commonDoors() const { return FCommonDoors; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void FormCreate();
    void LoadHolderLists();
    void LoadCardTypes();
    void ApplyRights();
    void PageChanged();
    void TimePageShown();
    void ApplyStandaloneLockOptions();
    void LossReportTypeClick();
    void DefaultDoorsClick();
    void CommonDoorClick();
    void LiftClick();
    void SelectLossCardClick();
    void CardClick();
    void StaffClick();
    void EncodeClick();
    void CommandNotice(const TNetworkCommandNotice &notice);
    void UpdateButtons();
    TSpecialCard ActiveCard() const;

    std::unique_ptr<Ui::TMakeCard_Form> ui;
    QSqlDatabase FDb;
    std::unique_ptr<MakeCardService> FService;
    std::array<QComboBox *, SpecialCardKinds> FHolders{};
    std::array<QPushButton *, SpecialCardKinds> FStaffButtons{};
    std::array<QCheckBox *, SpecialCardKinds> FApplyLoss{};
    std::array<std::array<QWidget *, 4>, SpecialCardKinds> FValidity{};   // SD_, ST_, ED_, ET_
    QList<int> FCardTypeVal;                 // the card type behind each entry of CardType_ComboBox
    std::array<quint16, 4> FCommonDoors{};   // the next card's common doors
    TLiftRights FLiftRights{};
    std::array<bool, SpecialCardKinds> FAllowed{};
    bool FMayEditStaff = false;
};
