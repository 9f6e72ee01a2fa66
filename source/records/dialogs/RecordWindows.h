#pragma once

#include "core/WindowHook.h"

class QAbstractItemView;
class QLabel;
class QWidget;

// What the record windows need from the front desk beside them; the
// program's wiring (app/WireWindows) sets it. A picker that is not set
// leaves its button disabled.
struct TRecordWindowHooks {
    // The room list as a picker: the chosen room, 0 when none.
    TWindowHook<int(QWidget *parent)> pickRoom{"records.pickRoom"};
};
TRecordWindowHooks &RecordWindowHooks();

// Keeps `label` at "Record: current/count" of the view's list.
void ShowListPosition(QAbstractItemView *view, QLabel *label);
