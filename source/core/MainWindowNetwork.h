#pragma once

// The network side of the main window, as one seam: the device-event
// listener, the one long-lived online check of TCP network locks and the
// power-switch commands. Header only and in core, so the network library can
// implement it with no link dependency on the rooms.
// Nothing here is made while network locks and switches are off
// (IsNetworkEnabled() false): the main window then works from the database
// alone.

#include "core/RoomDeviceSeams.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class IMainWindowNetwork {
public:
    virtual ~IMainWindowNetwork() = default;

    // Starts the listener and the online check for these rooms. A failure
    // (the event port taken, say) comes back as text: the window reports it
    // and runs on without live events. Called once, on the user-interface
    // thread, after the rooms exist.
    virtual bool start(IRoomDeviceEvents &rooms, QString *error) = 0;
    // Where the rooms' switch commands go; null when switches are off.
    virtual IRoomNetwork *roomNetwork() = 0;
    // The TCP network locks the online check watches from now on; it keeps
    // running and takes the new list (an empty list: nothing to watch).
    virtual void setOnlineCheckTargets(const QList<TLockTarget> &targets) = 0;
    // Stops every thread that calls the rooms; when it returns, none does.
    virtual void stop() = 0;
};

using TMainWindowNetworkMaker = std::function<std::unique_ptr<IMainWindowNetwork>()>;

namespace MainWindowNetwork {

// The network layer registers its maker here (main.cpp wires it); none
// registered means the window has no network side.
inline TMainWindowNetworkMaker &maker()
{
    static TMainWindowNetworkMaker instance;
    return instance;
}
inline void setMaker(TMainWindowNetworkMaker make) { maker() = std::move(make); }

}
