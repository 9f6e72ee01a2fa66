#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/GuestLeaveList.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TGuestLeave_Form;
}
class CheckOutRowColours;

// The guest check-out: the valid guest cards, optionally of one room, and
// check-out with the card on the encoder, without the card for the current
// row, or of the selected rows at once. The card on the encoder is the
// current row when the window opens and after it was checked out.
class TGuestLeave_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TGuestLeave_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                              ICardEncoder &encoder = LibraryCardEncoder(),
                              INetworkCommands &network = NetworkCommands());
    ~TGuestLeave_Form() override;

    // Opens the window modally over the parent.
    static void Execute(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    // Loads the list with the room filter shown.
    void FindGuestInData();
    TGuestLeaveModel &model() { return FModel; }
    CheckOutService &service() { return *FService; }
    // Whether the row is drawn in the highlight colours as the card's row.
    bool CardRowHighlighted(int row) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The receipt question (Yes/No); tests answer it instead.
    virtual bool askForSlip(const QString &text);
    // Prints the receipt; false with the reason when it was not printed.
    virtual bool printSlip(const TLeaveRoom &slip, QString *error);

private:
    void FormCreate();
    void CardConfirmClick();
    void NoCardConfirmClick();
    void MultiCheckOutClick();
    void RowClicked(const QModelIndex &index);
    void CheckedOut(const TCheckOutResult &result);
    void PrintReceipt(const TCheckOutSlip &slip);
    void CommandNotice(const TNetworkCommandNotice &notice);
    void UpdateButtons();
    void ShowCardRow();
    QList<TTakeBackTarget> SelectedCards() const;

    std::unique_ptr<Ui::TGuestLeave_Form> ui;
    QSqlDatabase FDb;
    TGuestLeaveModel FModel;
    std::unique_ptr<CheckOutService> FService;
    QString FCardNumer;   // the card on the encoder, or of the row last clicked
    CheckOutRowColours *FColours = nullptr;
};
