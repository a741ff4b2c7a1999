#pragma once

#include <cstdint>

#include "net/CConnection.h"

namespace tolvsrv {

// What the game server keeps about one of its connections, in the connection's context slot.
struct GameSeat : IConnContext {
    uint32_t role = 0;
    // Replaced by a newer connection for the same seat: open, but ignored.
    bool replaced = false;

    uint32_t roleid() const override { return role; }
    bool detached() const override { return replaced; }
};

}  // namespace tolvsrv
