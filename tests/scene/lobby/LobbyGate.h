#pragma once

#include <chrono>
#include <memory>

#include "net/CClient.h"
#include "support/PeerListener.h"
#include "support/Wait.h"

// The process's client linked to a loopback peer in the gate's place, for scene tests that read
// what the lobby sends. One link for the whole program: a new one would wait for the client's
// next connect round.
struct LobbyGate {
    PeerListener listener;
    PeerLink link;
    int id = 0;

    static LobbyGate& get() {
        static std::unique_ptr<LobbyGate> g = [] {
            auto made = std::make_unique<LobbyGate>();
            CClient& client = CClient::instance();
            client.start();
            made->id = client.connectTo("127.0.0.1", made->listener.port());
            made->link = made->listener.accept();
            waitUntil([&] { return client.connectionState(made->id) == CClient::kConnected; });
            return made;
        }();
        return *g;
    }

    // Reads away what an earlier test sent and did not read.
    void drain() {
        cmsg old;
        while (link.readFrame(old, std::chrono::milliseconds(20))) {
        }
    }
};
