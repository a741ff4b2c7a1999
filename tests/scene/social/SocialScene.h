#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "LobbyFixture.h"
#include "LobbyGate.h"
#include "lobby/MyMailDlg.h"
#include "net/CClient.h"
#include "support/PeerListener.h"
#include "support/Wait.h"

// The lobby with the process's client linked to a loopback peer in the gate's place, so a test
// feeds the real handlers and reads what the dialogs send.
class SocialScene : public LobbyScene {
  protected:
    static LobbyGate& gate() { return LobbyGate::get(); }

    void SetUp() override {
        LobbyScene::SetUp();
        ASSERT_EQ(CClient::kConnected, CClient::instance().connectionState(gate().id));
        control()->setGateConn(gate().id);
        // Applications are not part of the role data a login replaces.
        for (const FriendApplication& a : control()->role().applications())
            control()->delApplication(a.roleid);
        MyMailDlg::m_focuseMailid = 0;
        gate().drain();
    }

    // The next frame the lobby sent; false when none came within `ms`.
    static bool sent(cmsg& out, int ms = 5000) {
        return gate().link.readFrame(out, std::chrono::milliseconds(ms));
    }
    // True when nothing is sent for a short while.
    static bool nothingSent() {
        cmsg f;
        return !sent(f, 100);
    }

    // Runs a handler as if the gate had sent this frame, then lets the lobby take its message.
    void feed(uint16_t id, const google::protobuf::MessageLite& body, uint16_t err = 0) {
        cmsg m;
        m.cmd = id;
        m.err = err;
        body.SerializeToString(&m.data);
        control()->dispatch(m);
        driver().step(2);
    }
    void feedEmpty(uint16_t id) {
        cmsg m;
        m.cmd = id;
        control()->dispatch(m);
        driver().step(2);
    }
};
