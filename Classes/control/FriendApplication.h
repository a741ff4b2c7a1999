#pragma once

#include <cstdint>
#include <string>

// A pending request of another role to become a friend.
struct FriendApplication {
    uint32_t roleid = 0;
    int sex = 0;
    std::string nickname;
    std::string dtime;
};
