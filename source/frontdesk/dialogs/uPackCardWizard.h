#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/Packets.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>

#include <array>
#include <memory>

class QComboBox;
class QSpinBox;
class QTableWidget;

namespace Ui {
class TfmPackCardWizard;
}

// "包向导": adds a packet or changes one, page by page (name, kind, rooms,
// options, then common doors and lift access where the settings use them),
// and stores it through PacketStore when OK is pressed.
class TfmPackCardWizard : public TranslatedDialog {
    Q_OBJECT
public:
    enum TAddOrModify { amAdd, amModify };

    // db: the connection to use (the data module's when invalid).
    explicit TfmPackCardWizard(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TfmPackCardWizard() override;

    // Loads the packet for a change; false when it is gone.
    bool LoadPacket(int packetInfoId);
    // Opens the wizard for a new packet (0) or a change; the stored packet's
    // packetInfoId on OK, 0 on Cancel.
    static int Execute(QWidget *parent, int packetInfoId = 0, const QSqlDatabase &db = QSqlDatabase());

    TAddOrModify FAddOrModify = amAdd;
    int FPacketIndex = 0;   // packet_info_id of the packet changed or stored
    TPacketRoomFilter FFilter;

    // The packet the pages describe.
    TPacket Packet() const;
    // The rooms chosen, in order.
    const QList<int> &ChosenRooms() const { return FChosen; }
    // Adds rooms to the chosen list (text 144 when one did not fit).
    void AddRooms(const QList<int> &rooms);
    // Re-reads the room grid with the filter.
    void RefreshRooms();
    // Checks and stores the packet; closes with OK when stored.
    bool Save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void LoadDoors();
    QList<int> Pages() const;
    void ShowPage(int index);
    void Move(int step);
    void UpdateButtons();
    void ShowChosen();
    void RoomFilterClick();
    void RemoveSelected();
    void MoveDoors(QTableWidget *from, QTableWidget *to, bool all);
    void MoveDoorRows(QTableWidget *from, QTableWidget *to, const QList<int> &rows);
    void SetDoors(const TCommonDoorMask &mask);
    TCommonDoorMask ChosenDoors() const;
    void Refuse(int text, int page, QWidget *focus);

    std::unique_ptr<Ui::TfmPackCardWizard> ui;
    QSqlDatabase FDb;
    TPacket FPacket;   // what the pages do not show (validity, holder)
    QList<TPacketRoomChoice> FChoices;
    QList<int> FChosen;
    QHash<int, QString> FRoomNames;
    std::array<QComboBox *, 4> FBuildings{};
    std::array<QSpinBox *, 4> FStarts{}, FEnds{};
};
