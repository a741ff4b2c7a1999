#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/ChatNode.h"

struct Friend {
    uint32_t roleid = 0;
    int sex = 0;
    std::string nickname;
    bool online = false;
    bool hasNewMsg = false;
    // Listed by the server for room invitations only: not shown as a friend.
    bool offered = false;
    std::vector<ChatNode> msgs;  // oldest first
};
