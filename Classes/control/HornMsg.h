#pragma once

#include <cstdint>
#include <string>

// A horn broadcast waiting for the lobby's ticker.
struct HornMsg {
    uint32_t roleid = 0;
    int sex = 0;
    std::string nickname;
    std::string content;
};
