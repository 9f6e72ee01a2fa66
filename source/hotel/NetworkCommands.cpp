/*
 * Holds the registered command worker and falls back to a do-nothing implementation while none is
 * registered.
 */
#include "hotel/NetworkCommands.h"

namespace {
TNoNetworkCommands NoCommands;
INetworkCommands *Registered = nullptr;
}

INetworkCommands &NetworkCommands() { return Registered ? *Registered : NoCommands; }

void SetNetworkCommands(INetworkCommands *commands) { Registered = commands; }
