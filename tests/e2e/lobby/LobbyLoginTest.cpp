// A player logs in against the real stand-in server on loopback; the lobby's header then shows
// the role the server holds, and a daily sign-in answered by the server changes it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "launch/CLoginText.h"
#include "lobby/World.h"
#include "net/CClient.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

class LobbyLogin : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        HeadlessDirector::open("lobby_e2e");
        auto* files = engine::FileUtils::getInstance();
        const fs::path writable = fs::path(::testing::TempDir()) / "lobby_e2e_writable";
        fs::create_directories(writable);
        files->setWritablePath(writable.string() + "/");
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "hero"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadData();

        // The process's client starts once and is never started again: each test closes its
        // own gate link instead of stopping it.
        static std::once_flag started;
        std::call_once(started, [] {
            CGameControl::instance()->init();
            CClient::instance().setReconnectHandler(
                [](int id) { CGameControl::instance()->clientReconn(id); });
            CClient::instance().start();
        });
    }
    void TearDown() override {
        if (m_gate) CClient::instance().closeConnect(m_gate);
        HeadlessDirector::close();
        ServerFixture::TearDown();
    }

    // The next UI message of a scene queue, waited for; null on time-out.
    CUIMsg awaitMsg(SCENE_MSG_QID qid) {
        CUIMsg msg;
        frameUntil([&] { return (msg = CGameControl::instance()->checkSceneMsg(qid)) != nullptr; });
        return msg;
    }

    static int intOf(const CUIMsg& msg, const char* key) {
        return msg.getInt(key, -1);
    }

    // Connects to the gate and logs in, creating the role when the account has none.
    void logIn(const std::string& usr, const std::string& nickname) {
        CClient& client = CClient::instance();
        const int gate = m_gate = client.connectTo("127.0.0.1", server->gatePort());
        ASSERT_TRUE(
            frameUntil([&] { return client.connectionState(gate) == CClient::kConnected; }));
        CGameControl* control = CGameControl::instance();
        control->setGateConn(gate);
        control->sendLoginAsk(CLoginText::official(1, usr, "pw"), false);
        CUIMsg login = awaitMsg(kQidLaunch);
        ASSERT_NE(nullptr, login);
        ASSERT_EQ(cmd::kLogin, intOf(login, "cmd"));
        ASSERT_EQ(0, intOf(login, "err"));
        if (intOf(login, "roleid") == 0) {
            control->sendNewRoleAsk(2, nickname);
            CUIMsg made = awaitMsg(kQidCreateRole);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(cmd::kNewRole, intOf(made, "cmd"));
            ASSERT_EQ(0, intOf(made, "err"));
        }
    }

    World* openLobby() {
        engine::Director::getInstance()->runScene(World::createScene());
        m_driver.step(1);
        for (engine::Node* c : m_driver.scene()->children())
            if (auto* w = dynamic_cast<World*>(c)) return w;
        return nullptr;
    }

    engine::TestDriver m_driver;
    int m_gate = 0;
};

}  // namespace

TEST_F(LobbyLogin, HeaderShowsTheRoleTheServerHolds) {
    ASSERT_NO_FATAL_FAILURE(logIn("juniper_usr", "Juniper"));
    CRole& role = CGameControl::instance()->role();
    int coins, tickets, hero;
    {
        CModelLock lock;
        ASSERT_NE(0u, role.roleid());
        coins = role.coins();
        tickets = role.tickets();
        hero = role.on_hero();
    }
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ("Juniper", w->nicknameText()->string());
    EXPECT_EQ(std::to_string(coins), w->coinsText()->string());
    EXPECT_EQ(std::to_string(tickets), w->ticketsText()->string());
    auto* figure = dynamic_cast<CHero*>(w->child(World::kAvatar));
    ASSERT_NE(nullptr, figure);
    EXPECT_EQ(hero, figure->heroId());
    EXPECT_EQ(2, figure->sex());

    // The server's sign-in reward reaches the header through the base-data message.
    CGameControl::instance()->sendSignInAsk();
    ASSERT_TRUE(frameUntil([&] {
        CModelLock lock;
        return role.signTimes() > 0 && w->coinsText()->string() == std::to_string(role.coins());
    })) << w->coinsText()->string();
    CModelLock lock;
    EXPECT_GT(role.coins(), coins);
}

TEST_F(LobbyLogin, AReturningPlayerSeesTheSameRole) {
    // A first visit makes the role; the server keeps it across connections.
    {
        TestClient first;
        ASSERT_NE(0u, enter(first, "Rowan"));
    }
    ASSERT_NO_FATAL_FAILURE(logIn("Rowan_usr", "unused"));
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ("Rowan", w->nicknameText()->string());
    CModelLock lock;
    EXPECT_EQ(std::to_string(CGameControl::instance()->role().coins()), w->coinsText()->string());
}
