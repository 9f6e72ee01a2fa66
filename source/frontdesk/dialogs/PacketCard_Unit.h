#pragma once

#include "cards/CardEncoder.h"
#include "cards/PacketCard.h"
#include "hotel/NetworkCommands.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/Packets.h"

#include <QList>
#include <QSqlDatabase>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TPacketCard_Form;
}

// "包卡": the packets with their rooms, kept here and in the packet wizard,
// and the packet cards encoded for them through PacketCardService.
class TPacketCard_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TPacketCard_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                              ICardEncoder &encoder = LibraryCardEncoder(),
                              INetworkCommands &network = NetworkCommands());
    ~TPacketCard_Form() override;

    static void Execute(QWidget *parent);

    // Reloads the packet list (positioned on the packet when given) and the rooms.
    void FindPacketBooked(int packetInfoId = 0);
    void FindPacketRooms();
    // The packet shown, none when there is none.
    const std::optional<TPacket> &CurrentPacket() const { return FPacket; }
    // The card request the window describes.
    TPacketCardRequest Request() const;
    PacketCardService &service() { return *FService; }
    // Adds the rooms to the current packet (texts 144 and 145 as they apply).
    void AddRooms(const QList<int> &rooms);

protected:
    void done(int result) override;

private:
    void buildForm();
    void LoadHolders();
    void ShowPacket();
    void AddPacketClick();
    void ModifyPacketClick();
    void DeletePacketClick();
    void AddRoomClick();
    void DeleteRoomClick();
    void CommonDoorsClick();
    void ElevatorClick();
    void StaffClick();
    void EncodeClick();
    void UpdateButtons();
    int CurrentPacketInfoId() const;
    void ShowError(const QString &text);

    std::unique_ptr<Ui::TPacketCard_Form> ui;
    QSqlDatabase FDb;
    std::unique_ptr<PacketCardService> FService;
    QList<TPacketListRow> FPackets;
    std::optional<TPacket> FPacket;
    TCommonDoorMask FCommonDoors{};
    TLiftRights FLift{};
};
