#pragma once

#include <cstdint>
#include <string>

// One line of a friend conversation.
struct ChatNode {
    uint32_t roleid = 0;  // the author
    std::string dtime;    // time text as the server sent it
    std::string msg;
};
