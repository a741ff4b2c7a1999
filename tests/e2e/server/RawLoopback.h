#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Plain sockets to a loopback port, for peers a library client would not be: ones that
// trickle, flood or never read.
namespace rawloop {

// A connected socket (no delay on), or -1.
int connect(uint16_t port);
// Writes everything, blocking; false once the peer is gone.
bool sendAll(int fd, const char* data, size_t n);
// The status of one POST on a fresh connection (0 when none came within `limit`); `headers`
// are extra lines, each ending in "\r\n".
int httpPost(uint16_t port, const std::string& path, const std::string& body,
             const std::string& headers = "",
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace rawloop
