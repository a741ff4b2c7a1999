// The lobby's ways into a room against the real stand-in server: a search and its cancel, a
// match found with a computer player, and a room made through the create-room dialog.
#include <chrono>
#include <memory>

#include "app/CServer.h"
#include "core/CLog.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "gate/CGate.h"
#include "net/CClient.h"
#include "room/AutoMatchPanel.h"
#include "room/CreateRoom.h"
#include "room/Room.h"
#include "scene/lobby/LobbyFixture.h"
#include "support/LoopbackServerConfig.h"

using namespace std::chrono_literals;

namespace {

// Drives the lobby against a server started inside the test, so a tap travels the whole way: an
// ask over the loopback link, an answer in one of the control core's queues, a scene change once
// the lobby polls it. Set-up has to keep its order, since the role needs a login, the login a
// connection and the connection a listening server. The client and the control core outlive a
// single test, so tear-down closes the connection and clears the room and the queues. waitUntil
// leaves messages queued, while step() lets the scene take them.
class LobbyOnServer : public LobbyScene {
  protected:
    // How long the server waits before a computer player fills a search (0: never).
    virtual double botAfterS() const { return 0; }

    void SetUp() override {
        tolvsrv::CLog::setQuiet(true);
        m_data = std::filesystem::path(::testing::TempDir()) / ("lobby_server_" + testName());
        // A run that was killed may have left files under the same name, and a leftover account
        // could change what the login finds.
        std::filesystem::remove_all(m_data);
        std::filesystem::create_directories(m_data);
        tolvsrv::CServerConfig config = loopbackServerConfig(m_data.string());
        // The virtual call picks the derived fixture's value because SetUp runs after
        // construction; in a constructor it would give the base's 0.
        config.matchBotAfterS = botAfterS();
        // The matched room waits in the room scene rather than starting a game.
        config.matchAutobeginMs = 600000;
        m_server = std::make_unique<tolvsrv::CServer>(config);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        LobbyScene::SetUp();
        CGameCfg::instance()->init();  // the map list
        // The new role is of level 1: its install has had its novice guide.
        engine::KvStore::getInstance()->setString("DO_GUIDE", "1");

        // The process's client runs once per process: it cannot be started again after a stop.
        static const bool started = [] {
            // The initialiser of a function-local static runs at the first SetUp only; later tests
            // find the client running and just open a new connection.
            CClient::Settings quick;
            quick.retryPause = 20ms;
            CClient::instance().setSettings(quick);
            control()->init();
            CClient::instance().start();
            return true;
        }();
        (void)started;
        CClient& client = CClient::instance();
        const int gate = client.connectTo("127.0.0.1", m_server->gatePort());
        // connectTo hands back an id before the link is known to be up, so the state is polled;
        // the login below needs the finished link.
        ASSERT_TRUE(
            waitUntil([&] { return client.connectionState(gate) == CClient::kConnected; }, 5s));
        control()->setGateConn(gate);
        control()->sendLoginAsk(loopbackLoginText("juniper_usr", "pw"), false);
        ASSERT_TRUE(waitUntil([] { return control()->queuedCount(kQidLaunch) > 0; }, 5s));
        control()->sendNewRoleAsk(1, "Juniper");
        ASSERT_TRUE(waitUntil([] { return control()->role().roleid() != 0; }, 5s));
        // Set-up's answers may still be queued. The cancel test counts exactly two messages in
        // kQidWorld, so it must start from empty queues.
        drainAll();
    }

    void TearDown() override {
        CClient::instance().closeConnect(control()->gateConn());
        control()->setGateConn(0);
        drainAll();
        control()->room().clear();
        LobbyScene::TearDown();
        if (m_server) {
            // The server notices the closed connection in its own time, so its online count is
            // polled. The wait's result isn't used: after 5 s the server is stopped anyway.
            waitUntil(
                [this] {
                    size_t n = 0;
                    m_server->runSync([&] { n = m_server->gate().onlineCount(); });
                    return n == 0;
                },
                5s);
            m_server->stop();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_data, ec);
    }

    static void drainAll() {
        for (int q = 0; q < kQidCount; ++q)
            while (control()->queuedCount(q) > 0)
                control()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
    }

    AutoMatchPanel* panel() {
        World* w = lobby();
        return w ? dynamic_cast<AutoMatchPanel*>(w->child(World::kAutoMatchPanel)) : nullptr;
    }
    // Looks at the running scene's direct children only and returns the first match, so a layer in
    // a scene lower on the stack gives null.
    template <class T>
    T* onTop() {
        engine::Scene* s = engine::Director::getInstance()->runningScene();
        if (!s) return nullptr;
        for (engine::Node* c : s->children())
            if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }

    std::unique_ptr<tolvsrv::CServer> m_server;
    std::filesystem::path m_data;
};

class LobbyMatchedOnServer : public LobbyOnServer {
  protected:
    double botAfterS() const override { return 0.2; }
};

}  // namespace

TEST_F(LobbyOnServer, ASearchShowsThePanelAndEveryCancelIsAnswered) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    struct Case {
        engine::Node* button;
        const char* label;
    } cases[] = {{w->button1v1(), "auto_1x1"}, {w->button2v2(), "auto_2x2"}};
    for (const Case& c : cases) {
        driver().tapNode(c.button);
        ASSERT_TRUE(frameUntil([this] { return panel() != nullptr; }, 5s)) << c.label;
        auto* label = dynamic_cast<engine::ui::Text*>(panel()->child(AutoMatchPanel::kLabel));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(CGameCfg::instance()->nameText(c.label), label->string());
        // Two presses before any answer is read: two asks, and the server answers both.
        const engine::Vec2 close = engine::TestDriver::centreOf(panel()->closeButton());
        for (int press = 0; press < 2; ++press) {
            driver().touchDown(close);
            driver().touchUp(close);
        }
        // No frame is stepped while waiting, so both answers pile up and the panel is still there
        // on the next check.
        ASSERT_TRUE(waitUntil([] { return control()->queuedCount(kQidWorld) == 2; }, 5s))
            << control()->queuedCount(kQidWorld);
        EXPECT_NE(nullptr, panel());
        // The first answer closes the panel; the next frame then has to meet the other answer with
        // no panel left, and show no tip.
        driver().step(1);
        EXPECT_EQ(nullptr, panel()) << c.label;
        driver().step(1);
        EXPECT_EQ(0u, control()->queuedCount(kQidWorld));
        EXPECT_TRUE(tipDialogs().empty()) << c.label;
        EXPECT_EQ(nullptr, panel());
    }
}

TEST_F(LobbyMatchedOnServer, AMatchFoundBringsTheRoomSceneWithBothSeats) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(w->button1v1());
    ASSERT_TRUE(frameUntil([this] { return onTop<Room>() != nullptr; }, 10s)) << driver().dump();
    Room* room = onTop<Room>();
    EXPECT_EQ(nullptr, w->child(World::kAutoMatchPanel));
    // The scene can be up before its figures are, hence a second wait. A one-against-one match
    // fills seats 0 and 2, not 0 and 1.
    EXPECT_TRUE(frameUntil(
        [room] {
            return room->seat(0)->child(Room::kAvatar) && room->seat(2)->child(Room::kAvatar);
        },
        5s))
        << driver().dump();
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
}

TEST_F(LobbyOnServer, TheDialogsOkMakesTheRoomAndTheRoomSceneReplacesIt) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(w->buttonCustom());
    ASSERT_TRUE(frameUntil([this] { return onTop<CreateRoom>() != nullptr; }, 5s));
    CreateRoom* dlg = onTop<CreateRoom>();
    driver().tapNode(dlg->child(CreateRoom::k2v2));
    driver().tapNode(dlg->child(CreateRoom::kOk));
    ASSERT_TRUE(frameUntil([this] { return onTop<Room>() != nullptr; }, 5s)) << driver().dump();
    Room* room = onTop<Room>();
    // Still two: the dialog was itself a scene above the lobby, so a room pushed on top of it
    // would make three.
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
    EXPECT_TRUE(frameUntil([room] { return room->seat(0)->child(Room::kAvatar) != nullptr; }, 5s));
    EXPECT_TRUE(room->host());
    // A room of four: no seat is locked, so only the own seat holds a figure.
    for (int s = 1; s < Room::kSeatCount; ++s)
        EXPECT_EQ(nullptr, room->seat(s)->child(Room::kAvatar)) << s;
    EXPECT_TRUE(tipDialogs().empty());
}
