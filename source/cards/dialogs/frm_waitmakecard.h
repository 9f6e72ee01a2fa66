#pragma once

#include "hotel/NetworkCommands.h"
#include "core/WindowHook.h"
#include "core/dialogs/TranslatedDialog.h"
#include "cards/WaitingCardOperations.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include <optional>
#include <memory>

class QStandardItemModel;

namespace Ui {
class Tfrm_waitmakecard;
}

// How a card batch's outcome reaches the screen: the program's wiring sets
// it to ShowWaitingOperations; a test stands in for the modal list here.
struct TWaitingListHooks {
    TWindowHook<void(QWidget *parent, const TWaitMakeCardList &operations)> showBatchResults{
        "waitingList.showBatchResults"};
};

// The waiting card operations: the open rows of the waiting-card table,
// which the operator runs again or drops; or the outcome of one card batch,
// only shown.
class Tfrm_waitmakecard : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_waitmakecard(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                               INetworkCommands &network = NetworkCommands());
    ~Tfrm_waitmakecard() override;

    // Shows a card batch's outcome instead of the table: nothing to run or
    // drop (the run-again button and menu item are hidden).
    void SetWaitMakeCardList(const TWaitMakeCardList &operations);
    // Another batch's outcome while the window is open: its new entries are
    // added, an operation shown already shows its latest outcome. A window
    // of the table reads the table again (the batch's failures wait there).
    void AddWaitMakeCardList(const TWaitMakeCardList &operations);
    // Fills the list from its source again.
    void FillList();
    // The result column of a row that is not done names its cause: the
    // lock's refusal with its code, a lost connection or an unreachable
    // server (rows of earlier runs: as far as this window learnt it).
    // The table rows in the list's order (empty while a batch is shown).
    const QList<int> &rowIds() const { return FRowIds; }
    WaitingCardOperations &operations() { return FOperations; }

    // The main window's menu: the open rows.
    static void ShowWaitingCards(QWidget *parent);
    // A card batch's outcome (a card dialog's 9051, the main window's batch
    // end): shown when some lock did not take its operation (such
    // operations wait in the table); an open window takes it instead.
    static void ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations);
    // What a card window calls with its batch's outcome (through the seam
    // above; nothing when it is not set).
    static void ShowBatchResults(QWidget *parent, const TWaitMakeCardList &operations);
    static TWaitingListHooks &Hooks();
    // The waiting-card window on the screen, if any.
    static Tfrm_waitmakecard *OpenWindow();

protected:
    void done(int result) override;

private:
    void btnExecuteClick();
    void ReadCard_BtClick();
    void CommandNotice(const TNetworkCommandNotice &notice);
    QList<int> SelectedIds() const;
    void AddLine(const TGuestInfo &operation);
    // What the result column says of an operation not done: its cause when known.
    QString FailureText(const TGuestInfo &operation) const;
    static QString OperationKey(const TGuestInfo &operation);

    std::unique_ptr<Ui::Tfrm_waitmakecard> ui;
    QSqlDatabase FDb;
    WaitingCardOperations FOperations;
    QStandardItemModel *FModel = nullptr;
    std::optional<TWaitMakeCardList> FResults;
    QList<int> FRowIds;
    // Causes learnt from the batches run from this window, by operation.
    QHash<QString, int> FCauses;
    // Places that refused in the batches of the last "Run again" (adds and
    // deletes go as two commands): the line names them all.
    QStringList FRefused;
};
