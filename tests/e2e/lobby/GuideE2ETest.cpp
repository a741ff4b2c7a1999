// A new player against the real stand-in server: the lobby's novice guide leads into the
// tutorial game, which is played where the hand points to its statement and back to the lobby
// without a word to a game server; the next login goes straight to the lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/platform/KvStore.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "game/GameScene.h"
#include "lobby/World.h"
#include "scene/game/GuidePlay.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;

class GuideOnServer : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("guide_e2e"));
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        // A new install: the guide has not run on it.
        engine::KvStore::getInstance()->setString("DO_GUIDE", "");
    }
    void TearDown() override {
        CGameControl::instance()->role().setGuiding(0);
        CGameControl::instance()->room().clear();
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // Logs in on a new gate link; the account's role is made on its first visit.
    void logIn() {
        if (m_gate) CClient::instance().closeConnect(m_gate);
        CUIMsg login = HeadlessClient::logIn(server->gatePort(), "pupil_usr", "pw", &m_gate);
        ASSERT_NE(nullptr, login);
        if (login.getInt("roleid", -1) == 0) {
            CGameControl::instance()->sendNewRoleAsk(2, "Pupil");
            CUIMsg made = HeadlessClient::awaitMsg(kQidCreateRole);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(0, made.getInt("err", -1));
        }
    }
    static bool running(const engine::Node* node) {
        return node && engine::Director::getInstance()->runningScene() == node->scene();
    }

    engine::TestDriver m_driver;
    int m_gate = 0;
};

}  // namespace

TEST_F(GuideOnServer, ANewRoleIsGuidedThroughTheTutorialAndTheNextLoginGoesToTheLobby) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    CGameControl* control = CGameControl::instance();
    ASSERT_EQ(1, control->role().level());
    World* world = HeadlessClient::openLobby(m_driver);
    ASSERT_NE(nullptr, world);
    engine::Node* guideLayer = world->child(World::kGuiding);
    ASSERT_NE(nullptr, guideLayer);
    ASSERT_TRUE(m_driver.tap("//GUIDING_CLID/*/BTN_CONTINUE"));
    m_driver.tapNode(world->button1v1());

    // The scripted match and room bring the tutorial game; no game server is asked.
    ASSERT_TRUE(frameUntil(
        [] { return GameScene::of(engine::Director::getInstance()->runningScene()) != nullptr; },
        15s));
    GameScene* game = GameScene::of(engine::Director::getInstance()->runningScene());
    ASSERT_TRUE(frameUntil(
        [&] { return game->gameGuide() && game->gameGuide()->continueButton()->visible(); }, 10s));
    GuidePlay play(m_driver, game);
    ASSERT_TRUE(play.toCardStep());
    ASSERT_TRUE(play.toStoreStep());
    ASSERT_TRUE(play.toFreezeStep());
    ASSERT_TRUE(play.toStatement());
    ASSERT_TRUE(play.tapGate("the statement's close"));

    // Out of the game and the tutorial room, back in the lobby, which shows no guide.
    ASSERT_TRUE(frameUntil([&] { return running(world); }, 10s));
    m_driver.step(2);
    EXPECT_EQ(nullptr, world->child(World::kGuiding));
    EXPECT_EQ(0, control->role().guiding());
    EXPECT_EQ("1", engine::KvStore::getInstance()->getString("DO_GUIDE"));
    EXPECT_EQ(0, control->gameConn()) << "the tutorial has no game server";

    // The next login, on a new link: the role is still of level 1, and the lobby is the
    // lobby's own.
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_EQ(1, control->role().level());
    World* next = HeadlessClient::openLobby(m_driver);
    ASSERT_NE(nullptr, next);
    m_driver.step(2);
    EXPECT_EQ(nullptr, next->child(World::kGuiding));
    EXPECT_EQ(0, control->role().guiding());
    m_driver.tapNode(next->button1v1());
    EXPECT_TRUE(frameUntil([&] { return next->child(World::kAutoMatchPanel) != nullptr; }, 5s))
        << "the 1v1 button searches for a real match";
}
