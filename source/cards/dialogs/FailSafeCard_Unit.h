#pragma once

#include "cards/FailSafeCard.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>

#include <array>
#include <memory>

namespace Ui {
class TFailSafeCard_Form;
}

// "制备份卡": fail-safe cards of one room for a member of staff, made
// through FailSafeCardService. Closing offers a loss report when fail-safe
// cards were made since the last one.
class TFailSafeCard_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TFailSafeCard_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                ICardEncoder &encoder = LibraryCardEncoder(),
                                INetworkCommands &network = NetworkCommands());
    ~TFailSafeCard_Form() override;

    // Opens the window modally over the parent, on the room when one is given.
    static void Execute(QWidget *parent, int room = 0);

    FailSafeCardService &service() { return FService; }
    // The card the form describes.
    TFailSafeRequest Request() const;
    // Puts the room into the room field (0 leaves it as it is).
    void SetRoom(int room);
    void RoomEntered();
    void ConfirmClick();
    // Offers the loss report when it is due, then closes.
    void CloseClick();

protected:
    void done(int result) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ApplySettings();
    void CommonDoorClick();
    void LiftClick();
    void ReadCardClick();
    void SelectRoomClick();
    void StafferClick();

    std::unique_ptr<Ui::TFailSafeCard_Form> ui;
    QSqlDatabase FDb;
    FailSafeCardService FService;
    std::array<quint16, 4> FCommonDoors{};
    TLiftRights FLiftRights{};
    bool FClosing = false;
};
