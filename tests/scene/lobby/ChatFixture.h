#pragma once

#include "LobbyFixture.h"
#include "LobbyGate.h"

// The lobby with the process's client linked to a loopback gate, so a test reads what the
// lobby sends.
class ChatScene : public LobbyScene {
  protected:
    void SetUp() override {
        LobbyScene::SetUp();
        ASSERT_EQ(CClient::kConnected, CClient::instance().connectionState(gate().id));
        m_gateId = gate().id;
        control()->setGateConn(m_gateId);
        control()->setLastWorldChat(0);
        while (control()->checkHornMsg()) {
        }
        gate().drain();
    }
    void TearDown() override {
        while (control()->checkHornMsg()) {
        }
        LobbyScene::TearDown();
    }

    static LobbyGate& gate() { return LobbyGate::get(); }
    // The next frame the lobby sent to the gate.
    static bool sent(cmsg& out) { return gate().link.readFrame(out); }

    int m_gateId = 0;
};
