#pragma once

#include "core/ReportTypes.h"
#include "core/dialogs/TranslatedDialog.h"
#include "network/DoorRecordCollector.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>

#include <optional>
#include <memory>

namespace Ui {
class Tfrm_readcontroldata;
}

// Door records of the network locks: the rooms with TCP network locks to
// tick, the collection of their records (TDoorRecordCollector, owned here:
// Start and Close stay disabled until it has ended, and closing the window
// stops it first), and the search of the stored records by days and rooms,
// printed or exported.
class Tfrm_readcontroldata : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    // noInit: the room list starts empty (the caller gives the rooms).
    explicit Tfrm_readcontroldata(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                                  bool noInit = false);
    ~Tfrm_readcontroldata() override;

    // Fills the room list with the TCP-lock rooms; with a room number, that
    // room alone (a message when there is none).
    void FillRooms(std::optional<int> room = std::nullopt);
    // Adds a ticked room line.
    void AddRoom(int room);
    // The search of the rooms chosen elsewhere: these rooms, ticked, in place
    // of the list; these days; the collection controls out of sight.
    void SearchOnly(const QList<int> &rooms, const QDate &from, const QDate &to);
    // Starts a collection over the ticked rooms, as Start does.
    void StartReadData();
    // Stops a running collection (Stop).
    void StopReadData();
    // Searches the stored records of the chosen days and ticked rooms.
    void Search();
    bool collecting() const { return FCollector.isRunning(); }
    // The rows of the last search, as printed.
    const TReportRows &searchResult() const { return FResult; }

    // The main window's menu.
    static void Execute(QWidget *parent);

protected:
    void done(int result) override;

private:
    void SearchRoomClick();
    void PrintClick();
    void SetCollecting(bool collecting);
    void AddMemoLine(const QString &line);
    void CollectStep(int room, TCollectStep step, int value);
    void RecordCollected(const TCollectedRecord &record);
    void CollectionEnded();
    void AddRecordLine(const QStringList &cells, bool atTop);
    // The building name and floor of the room, for the record lines.
    QStringList RoomPlace(int room);

    std::unique_ptr<Ui::Tfrm_readcontroldata> ui;
    QSqlDatabase FDb;
    TDoorRecordCollector FCollector;
    TReportRows FResult;
    QHash<int, QStringList> FPlaces;   // room: building name, floor
    int FStored = 0;
    int FAlreadyStored = 0;
    int FNotStored = 0;
    bool FCloseWhenEnded = false;
};
