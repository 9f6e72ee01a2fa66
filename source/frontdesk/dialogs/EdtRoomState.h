#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

namespace Ui {
class Tfrm_EdtRoomState;
}

// The room-state editor: gives the rooms selected in the main window one of
// the five states a room has without a stay, and tells the main window
// which rooms changed. Occupied and expired rooms keep their state.
class Tfrm_EdtRoomState : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_EdtRoomState(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_EdtRoomState() override;

    // The rooms to change (room numbers) and their names as shown.
    void SetRoomLists(const QList<int> &rooms, const QStringList &names);
    // The rooms the last action changed.
    const QList<int> &ChangedRooms() const { return FChanged; }

    // Opens the editor modally for the rooms; the dialog's result.
    static int Execute(const QList<int> &rooms, const QStringList &names, QWidget *parent = nullptr,
                       const QSqlDatabase &db = QSqlDatabase());

private:
    void LoadGlyphs();
    void StateClick(int state);

    std::unique_ptr<Ui::Tfrm_EdtRoomState> ui;
    QSqlDatabase FDb;
    QList<int> FRooms;
    QList<int> FChanged;
};
