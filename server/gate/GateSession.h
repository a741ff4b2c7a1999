#pragma once

#include <cstdint>
#include <deque>

#include "core/CFrameCutter.h"
#include "gate/CLoginThrottle.h"
#include "net/CConnection.h"

namespace tolvsrv {

// What the gateway keeps about one of its connections, in the connection's context slot.
struct GateSession : IConnContext {
    int64_t account = 0;
    int area = 0;
    uint32_t role = 0;
    bool loggedIn = false;
    // Replaced by a newer connection of the same role: open, but ignored.
    bool replaced = false;
    bool configSent = false;
    // A login whose password is being checked off the loop; frames that come meanwhile wait in
    // `held` so they are handled in the order they came.
    bool loginBusy = false;
    std::deque<Frame> held;
    size_t heldBytes = 0;
    CLoginThrottle::Record throttle;  // wrong passwords on this connection
    int accountsMade = 0;

    uint32_t roleid() const override { return role; }
    bool detached() const override { return replaced; }
};

}  // namespace tolvsrv
