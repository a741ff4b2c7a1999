#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "LobbyFixture.h"
#include "lobby/MyMailDlg.h"
#include "net/CClient.h"
#include "support/PeerListener.h"
#include "support/Wait.h"

// The lobby with the process's client linked to a loopback peer in the gate's place, so a test
// feeds the real handlers and reads what the dialogs send.
class SocialScene : public LobbyScene {
  protected:
    // One link for the whole program: a new one would wait for the client's next connect round.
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
        control()->setGateConn(gate().id);
        // Applications are not part of the role data a login replaces.
        for (const FriendApplication& a : control()->role().applications())
            control()->delApplication(a.roleid);
        MyMailDlg::m_focuseMailid = 0;
        cmsg old;
        while (gate().link.readFrame(old, std::chrono::milliseconds(20))) {
        }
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
