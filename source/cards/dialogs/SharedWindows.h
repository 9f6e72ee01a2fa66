#pragma once

#include "core/WindowHook.h"

#include <QSqlDatabase>
#include <QString>

#include <array>

class QWidget;

// The windows that card, front-desk and record windows open although they
// live in a layer beside or above the opener's own: the room list, the staff
// editor, the issued-card query, the common-door dialog and the camera. Each
// is modal or a device, so tests stand in for them; the program's wiring
// (app/WireWindows) sets the real ones. A button whose window is not set
// stays disabled.
struct TSharedWindows {
    // The room list as a picker (single choice) on the caller's connection:
    // the chosen room, 0 when none was chosen.
    TWindowHook<int(QWidget *parent, const QSqlDatabase &db)> pickRoom{"shared.pickRoom"};
    // The staff editor; the caller reads its holder lists again afterwards.
    TWindowHook<void(QWidget *parent)> editStaff{"shared.editStaff"};
    // The issued-card query as a picker: the chosen card's number, empty
    // when none was chosen.
    TWindowHook<QString(QWidget *parent, const QSqlDatabase &db)> pickIssuedCard{"shared.pickIssuedCard"};
    // The common-door dialog on a card's door mask; editable: the operator
    // may change it. True when a mask was chosen.
    TWindowHook<bool(QWidget *parent, std::array<quint16, 4> &doors, bool editable)> cardCommonDoors{
        "shared.cardCommonDoors"};
    // The camera: takes a photo and returns the file it is in (empty when
    // the operator cancelled).
    TWindowHook<QString(QWidget *parent)> takePhoto{"shared.takePhoto"};
};

TSharedWindows &SharedWindows();
