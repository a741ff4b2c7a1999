#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "Cmd.h"
#include "control/CGameControl.h"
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

    // What the client sent since the last read, up to a marker ask sent now (not included).
    std::vector<cmsg> asksSoFar() {
        CGameControl::instance()->sendUpdateBaseData();
        std::vector<cmsg> out;
        cmsg m;
        while (link.readFrame(m) && m.cmd != cmd::kUpdateBaseData)
            out.push_back(m);
        return out;
    }

    // Reads away what an earlier test sent and did not read.
    void drain() {
        cmsg old;
        while (link.readFrame(old, std::chrono::milliseconds(20))) {
        }
    }
};
