#include "cards/dialogs/SharedWindows.h"

namespace {

// Made as the program loads, so that every hook is listed before the wiring.
TSharedWindows sharedWindows;

}

TSharedWindows &SharedWindows() { return sharedWindows; }
