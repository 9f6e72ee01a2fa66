#pragma once

class QAbstractItemView;
class QLabel;

// Keeps `label` at "Record: current/count" of the view's list.
void ShowListPosition(QAbstractItemView *view, QLabel *label);
