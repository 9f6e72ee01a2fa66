#pragma once

#include "hotel/NetworkCommands.h"
#include "core/dialogs/TranslatedDialog.h"
#include "network/NetworkLockParameters.h"

#include <QList>
#include <QSqlDatabase>

#include <optional>
#include <memory>

namespace Ui {
class Tfrm_networklockparameterset;
}

// The parameters of the TCP network locks: the chosen lock's door open time,
// record keeping mode and foreign-card count are stored and sent to the lock
// (command 1045), or the cards its room needs are loaded into it again
// (command 1047). The window follows its commands while it is open and no
// longer once it has closed.
class Tfrm_networklockparameterset : public TranslatedDialog, private INetworkCommandListener {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_networklockparameterset(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                          INetworkCommands &network = NetworkCommands());
    ~Tfrm_networklockparameterset() override;

    // Reads the locks and the record keeping modes again.
    void Refresh();
    // Stores the values in the editors and sends them to the chosen lock.
    void SetControlInfoClick();
    // Loads the chosen room's cards into its lock again.
    void BarterLockClick();

    // The main window's menu.
    static void Execute(QWidget *parent);

private:
    void networkCommandNotice(const TNetworkCommandNotice &notice) override;
    void RowChosen();
    // The chosen row with the editors' values; nullopt when none is chosen.
    std::optional<TLockParameterRow> EditedRow() const;
    bool Send(int command, const TTCPIPLockInfos &locks);

    std::unique_ptr<Ui::Tfrm_networklockparameterset> ui;
    QSqlDatabase FDb;
    INetworkCommands &FNetwork;
    QList<TLockParameterRow> FRows;
};
