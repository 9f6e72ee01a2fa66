#pragma once

#include "cards/CardCheck.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QRadioButton;
class QWidget;

namespace Ui {
class TCheckCardForm;
}

// "卡片操作": shows what the card on the encoder carries (read when the
// dialog opens and with the read button) and cancels it through
// CardCheckService: erased, its stays closed, its rows revoked, its network
// locks told. The close box and button wait while a network delete runs.
class TCheckCardForm : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TCheckCardForm(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                            ICardEncoder &encoder = LibraryCardEncoder(),
                            INetworkCommands &network = NetworkCommands());
    ~TCheckCardForm() override;

    // Opens the dialog modally; true when it cancelled a card (the opener
    // then shows its rooms afresh).
    static bool Execute(QWidget *parent = nullptr);

    CardCheckService &service() { return *FService; }
    // Cards cancelled while the dialog was open.
    int cancelledCards() const { return FCancelled; }

    // Esc and the close box wait while a network delete runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void FormCreate();
    void ClearFields();
    void ShowView(const TCardCheckView &view);
    void ReadCardClick();
    void RegisterClick();
    void CommonDoorClick();
    void LiftVerifyClick();
    void CommandNotice(const TNetworkCommandNotice &notice);
    void UpdateButtons();
    bool busy() const;

    std::unique_ptr<Ui::TCheckCardForm> ui;
    QSqlDatabase FDb;
    std::unique_ptr<CardCheckService> FService;
    std::array<quint16, 4> FCommonDoors{};
    QString FBuildingCaption;   // Label8 as designed (translated)
    int FCancelled = 0;
    bool FShown = false;
    std::array<QRadioButton *, 2> FOverrideChoices{};
};
