#pragma once

#include <cstdint>
#include <string>

// One protocol message, in either direction.
struct cmsg {
    uint16_t cmd = 0;  // command identifier
    uint16_t err = 0;  // result code: 0 in asks; in answers 0 or an error code
    std::string data;  // the body: a serialized message, possibly empty
    int conn = 0;      // connection it came on; 0 for a message the program pushed itself
};
