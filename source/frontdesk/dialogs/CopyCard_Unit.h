#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/CardCopy.h"

#include <QSqlDatabase>
#include <QStandardItemModel>
#include <memory>

namespace Ui {
class TCopyCard_Form;
}

// "复制宾客卡": the open stays, of one room when a room is entered, and one
// more guest card for the current stay's room through CardCopyService.
class TCopyCard_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TCopyCard_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                            ICardEncoder &encoder = LibraryCardEncoder(),
                            INetworkCommands &network = NetworkCommands());
    ~TCopyCard_Form() override;

    // Opens the window modally over the parent.
    static void Execute(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    void FindStays();
    void MakeCopy();
    CardCopyService &service() { return FService; }

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TCopyCard_Form> ui;
    QSqlDatabase FDb;
    CardCopyService FService;
    QStandardItemModel FStays;
    QList<TOpenStay> FRows;
};
