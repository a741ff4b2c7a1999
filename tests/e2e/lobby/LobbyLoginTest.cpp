// A player logs in against the real stand-in server on loopback; the lobby's header then shows
// the role the server holds, and a daily sign-in answered by the server changes it.
#include <gtest/gtest.h>

#include <string>

#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "lobby/World.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

class LobbyLogin : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("lobby_e2e"));
    }
    void TearDown() override {
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // Connects to the gate and logs in, creating the role when the account has none.
    void logIn(const std::string& usr, const std::string& nickname) {
        CUIMsg login = HeadlessClient::logIn(server->gatePort(), usr, "pw", &m_gate);
        ASSERT_NE(nullptr, login);
        ASSERT_EQ(0, login.getInt("err", -1));
        if (login.getInt("roleid", -1) == 0) {
            CGameControl::instance()->sendNewRoleAsk(2, nickname);
            CUIMsg made = HeadlessClient::awaitMsg(kQidCreateRole);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(cmd::kNewRole, made.getInt("cmd", -1));
            ASSERT_EQ(0, made.getInt("err", -1));
        }
    }

    World* openLobby() { return HeadlessClient::openLobby(m_driver); }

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
