#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/GroupCheckIn.h"

#include <QSqlDatabase>
#include <QStandardItemModel>

#include <memory>

namespace Ui {
class TGroupCheckIn_Form;
}

// "Group check-in": the open group bookings, the rooms of the current one,
// a new booking built from the room list and a chosen or typed group, a card
// for the current room, and the whole booking checked out. The work is done
// by GroupCheckInService.
class TGroupCheckIn_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TGroupCheckIn_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                ICardEncoder &encoder = LibraryCardEncoder(),
                                INetworkCommands &network = NetworkCommands());
    ~TGroupCheckIn_Form() override;

    // Opens the window modally over the parent.
    static void Execute(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    // New: a fresh booking, its rooms from the room list.
    void NewBooking();
    // The steps behind the buttons, after their pickers chose.
    void StartBooking(const QList<int> &rooms);
    void ChooseGroup(int groupId);
    void SaveBooking();
    void AddRoom(int room);
    void DeleteRoom();
    void EncodeRoom();
    void CheckOutBooking();
    // Loads the bookings and keeps the one with that number current.
    void FindGroupBooked(int recId = 0);

    GroupCheckInService &service() { return *FService; }
    int currentRecId() const;
    int currentRoom() const;

protected:
    void done(int result) override;

private:
    void FindGroupRooms();
    void BookingChanged();
    void UpdateButtons();
    void GroupNameEdited();
    // The rooms chosen in the room list; empty when it was cancelled.
    QList<int> PickRooms();
    QDateTime enteredStart() const;
    QDateTime enteredEnd() const;
    template <typename Work>
    void guarded(Work work);

    std::unique_ptr<Ui::TGroupCheckIn_Form> ui;
    QSqlDatabase FDb;
    std::unique_ptr<GroupCheckInService> FService;
    QStandardItemModel FBookings;
    QStandardItemModel FRooms;
    bool FNewBooking = false;   // a booking is being built (not stored yet)
    QList<int> FNewRooms;       // its rooms
    int FGroupId = 0;           // the group chosen for the current or new booking; 0: none, or a typed name
};
