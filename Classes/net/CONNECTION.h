#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "net/CFrameCodec.h"

// One TCP connection of the network client. Every field is guarded by the client's connection lock.
struct CONNECTION {
    int id = 0;
    int sock = -1;  // -1 while not connected (0 is a valid descriptor)
    sockaddr_in addr{};
    int state = 0;  // 0 connecting, 1 connected, 3 dropped and waiting to be reconnected
    CFrameCodec recvBuf;
    std::string sendBuf;  // framed bytes; those before sendHead are already written
    size_t sendHead = 0;

    CONNECTION() = default;
    ~CONNECTION();
    CONNECTION(const CONNECTION&) = delete;
    CONNECTION& operator=(const CONNECTION&) = delete;

    size_t unsent() const { return sendBuf.size() - sendHead; }
    void consumeSent(size_t n);
    // Shuts the socket down in both directions and closes it; no-op when not connected.
    void closeSocket();
};
