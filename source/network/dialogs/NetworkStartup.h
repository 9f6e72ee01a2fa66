#pragma once

#include "network/LocalServer.h"
#include "network/NetworkMode.h"
#include "network/dm_rmt.h"

#include <memory>

// The network step of the start-up (network locks or switches on): starts
// the local lock server when the settings say so (CheckLocalServer writes
// ServerIp 127.0.0.1) into `localServer`, which ends it with the program,
// and waits up to 3 s for it to listen, makes the remote
// data module (also as the global dmrmt) and connects it to the lock server.
// When that fails the operator sees the connection failure box and the
// network settings dialog, which loops until a connection succeeds, network
// locks are switched off, or Close ends the program
// (ApplicationEndRequested()). Once connected, every networked device of the
// database is registered with the lock server. The caller keeps the module
// for the run.
std::unique_ptr<Tdmrmt> StartNetworkMode(TLocalServerProcess &localServer);

// The failure handler StartNetworkMode installs: the box, then the one
// settings dialog of the module (the same dialog again on a later failure).
void InstallConnectFailedDialog(Tdmrmt &module);

// Network mode after the logon: the command thread, with the desktop's bell
// for its success beeps. commands: where the lock server and the database
// are (default: the settings). It registers nothing itself: the program's
// wiring does, and keeps it until after the main window is gone.
std::unique_ptr<TNetworkMode> MakeNetworkMode(TOperateControl::Options commands = {});
