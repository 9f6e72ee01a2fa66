#pragma once

#include "cards/CardRenewal.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <memory>

namespace Ui {
class Tfrm_RenewExpiry;
}

// "Renew expiry": renews the cards laid on the encoder one after another
// while it runs (Start to Stop). Each card is handled once by
// CardRenewalService; the window then waits until that card is taken off
// the encoder. The progress line says what became of the last card, and the
// renewed cards are listed.
class Tfrm_RenewExpiry : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_RenewExpiry(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                              ICardEncoder &encoder = LibraryCardEncoder(),
                              INetworkCommands &network = NetworkCommands());
    ~Tfrm_RenewExpiry() override;

    static void Execute(QWidget *parent = nullptr);

    CardRenewalService &service() { return FService; }
    TRenewalSettings Settings() const;
    bool running() const { return FRunning; }
    void Start();
    void Stop();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void RunStep();
    void WaitForRemoval();
    void ShowStep(const TRenewalStep &step);
    void SetRunning(bool running);
    void CommandNotice(const TNetworkCommandNotice &notice);
    void AcceptListClick();
    bool busy() const { return FRunning || FService.commandsRunning() > 0; }

    std::unique_ptr<Ui::Tfrm_RenewExpiry> ui;
    QSqlDatabase FDb;
    CardRenewalService FService;
    QTimer FTimer;
    bool FRunning = false;
    QString FWaitingRom;   // the card handled last, until it leaves the encoder
    bool FClearOnRemoval = false;
    QString FStepText;
};
