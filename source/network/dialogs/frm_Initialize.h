#pragma once

#include "hotel/NetworkCommands.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

namespace Ui {
class Tfrm_Initialize;
}

// Initialisation of network locks: the ticked locks clear their parameters,
// their card records (the choice at start) or their user cards (command
// 1058), after the operator confirms. Start and Close stay off while it runs.
// Clearing user cards takes every card off the locks, guests' and staff's
// included: the question says so, and once done the window offers to load
// the valid cards into the cleared locks again (command 1047).
class Tfrm_Initialize : public TranslatedDialog, private INetworkCommandListener {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_Initialize(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                             INetworkCommands &network = NetworkCommands());
    ~Tfrm_Initialize() override;

    // 0 parameters, 1 card records, 2 user cards.
    int Option() const;
    void InitializeClick();

    // The main window's menu.
    static void Execute(QWidget *parent);

private:
    void networkCommandNotice(const TNetworkCommandNotice &notice) override;
    void FillDevices();
    void SetRunning(bool running);
    // After user cards were cleared: offers to reload the cleared locks.
    void OfferReload();

    std::unique_ptr<Ui::Tfrm_Initialize> ui;
    QSqlDatabase FDb;
    INetworkCommands &FNetwork;
    int FRunOption = -1;   // the option of the run going on
    QList<int> FCleared;   // rooms whose locks the run cleared
};
