#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/StayExtension.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TGuestChangeValidDate_Form;
}

// "宾客续住": reads the guest card on the encoder (when it opens and with
// the read button), proposes one day more, and writes the card again with
// the end the operator picked through TStayExtension.
class TGuestChangeValidDate_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TGuestChangeValidDate_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                        ICardEncoder &encoder = LibraryCardEncoder(),
                                        INetworkCommands &network = NetworkCommands());
    ~TGuestChangeValidDate_Form() override;

    // Opens the dialog modally over the parent.
    static void Execute(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    void ReadCard();
    void WriteCard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ClearFields();
    void EndChanged();

    std::unique_ptr<Ui::TGuestChangeValidDate_Form> ui;
    QSqlDatabase FDb;
    TStayExtension FExtension;
    bool FFilling = false;   // the form fills its fields: their change handlers do nothing
    bool FShown = false;
};
