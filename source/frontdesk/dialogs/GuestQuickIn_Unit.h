#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/CheckInService.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QDateTimeEdit;
class QSpinBox;
class QWidget;

namespace Ui {
class TGuestQuickIn_Form;
}

// The guest check-in dialog: rooms, stay, guest and card options; Confirm
// encodes the card on the encoder through CheckInService and records it.
// For an occupied first room it lists the holders of the room's cards, so a
// further key for a holder (or "Add new" for a new holder) is made at once.
class TGuestQuickIn_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TGuestQuickIn_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                ICardEncoder &encoder = LibraryCardEncoder(),
                                INetworkCommands &network = NetworkCommands());
    ~TGuestQuickIn_Form() override;

    // The rooms selected by the opener, in order: the room fields are filled
    // (at most four, or eight with the room extension) and more rooms is
    // ticked when there is more than one.
    void SetRooms(const QList<int> &rooms);

    // Opens the dialog modally for the rooms; the dialog's result.
    static int Execute(const QList<int> &rooms, QWidget *parent = nullptr);

    CheckInService &service() { return *FService; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    // The card window of the card button; true when it closed with Yes.
    virtual bool ReadCard();

private:
    void buildForm();
    void FormCreate();
    void FormShow();
    void ResetDates();
    void LoadCard(const TGuestInfo &card);
    void LockForm(bool locked);
    void ShowOccupiedRoom(int room);
    void GuestChosen(int index);
    void ConfirmClick();
    void RoomChanged(int tag);
    void RoomNameEdited(int tag);
    void RefreshRoomNames();
    void MoreRoomToggled();
    void DaysChanged();
    void DatesChanged();
    void PickRoom();
    void CommonDoorClick();
    void DefaultDoorsClick();
    void LiftClick();
    void CardClick();
    void AddPicture();
    void LoadPictureFile(const QString &fileName);
    void ClearPicture();
    void CapturePicture();
    void ViewPicture();
    void CommandNotice(const TNetworkCommandNotice &notice);
    void UpdateCommandButtons();
    QList<int> EnteredRooms() const;
    int RoomField(int tag) const;

    std::unique_ptr<Ui::TGuestQuickIn_Form> ui;
    QSqlDatabase FDb;
    INetworkCommands &FNetwork;
    std::unique_ptr<CheckInService> FService;

    std::array<QSpinBox *, 8> se_Room{};
    QList<QDateTimeEdit *> FDateTimeFields;   // Tab leaves them whole
    std::array<QLineEdit *, 8> RoomName_Edit{};
    QSpinBox *CurrRoomEdt = nullptr;          // the room field the room list fills
    std::optional<TGuestInfo> CurrentGuest;   // the holder's card shown in the occupied view
    TGuestCardList FRoomCards;                // the occupied room's cards, in the name list's order
    bool FReadCommonDoor = true;              // the door dialog may edit (new holder)
    std::array<quint16, 4> FCommonDoors{};
    TLiftRights FLiftRights{};
    QByteArray FPicture;      // JPEG of the photo shown
    bool FUpdating = false;   // fields being filled by the program
    bool FShown = false;
};
