#pragma once

#include "core/NetworkCommands.h"

class QWidget;

// The results of a card batch (message 9051) as the card dialogs show them:
// when some devices did not take the card operation, a box names them (the
// operations wait as waiting-card rows); nothing when all took it. It stands
// in for the list of waiting card operations until that window exists.
void ShowWaitingOperations(QWidget *parent, const TWaitMakeCardList &operations);
