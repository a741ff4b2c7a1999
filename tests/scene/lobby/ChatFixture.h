#pragma once

#include <chrono>
#include <memory>

#include "LobbyFixture.h"
#include "net/CClient.h"
#include "support/PeerListener.h"
#include "support/Wait.h"

// The lobby with the process's client connected to a loopback peer standing in for the gate,
// so a test reads what the lobby sends.
class ChatScene : public LobbyScene {
  protected:
    // One link for the whole program: a new connection waits for the client's next connect
    // round, which would cost every test its pause.
    struct Gate {
        PeerListener listener;
        PeerLink link;
        int id = 0;
    };
    static Gate& gate() {
        static std::unique_ptr<Gate> g = [] {
            auto made = std::make_unique<Gate>();
            CClient& client = CClient::instance();
            client.start();
            made->id = client.connectTo("127.0.0.1", made->listener.port());
            made->link = made->listener.accept();
            waitUntil([&] { return client.connectionState(made->id) == CClient::kConnected; });
            return made;
        }();
        return *g;
    }

    void SetUp() override {
        LobbyScene::SetUp();
        ASSERT_EQ(CClient::kConnected, CClient::instance().connectionState(gate().id));
        m_gateId = gate().id;
        control()->setGateConn(m_gateId);
        control()->setLastWorldChat(0);
        while (control()->checkHornMsg()) {
        }
        // What an earlier test sent and did not read.
        cmsg old;
        while (gate().link.readFrame(old, std::chrono::milliseconds(20))) {
        }
    }
    void TearDown() override {
        while (control()->checkHornMsg()) {
        }
        LobbyScene::TearDown();
    }

    // The next frame the lobby sent to the gate.
    static bool sent(cmsg& out) { return gate().link.readFrame(out); }

    int m_gateId = 0;
};
