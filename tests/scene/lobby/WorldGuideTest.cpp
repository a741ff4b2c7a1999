// The lobby's novice-guide entry: shown to a role of level 1 until a tutorial game has been
// finished, its touch gate, and the 1v1 button's scripted match that leads through the tutorial
// room into the tutorial game (answers through the process's real receive queue).
#include <mutex>

#include "LobbyFixture.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "game/CGameGuide.h"
#include "game/GameScene.h"
#include "net/CClient.h"
#include "room/Room.h"
#include "scene/game/GuidePlay.h"

namespace {

using engine::Node;

class WorldGuide : public LobbyScene {
  protected:
    void SetUp() override {
        LobbyScene::SetUp();
        if (HasFatalFailure()) return;
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            loadAtlasFolder(folder);
        engine::KvStore::getInstance()->setFile(
            engine::FileUtils::getInstance()->getWritablePath() + "settings.json");
        static std::once_flag started;
        std::call_once(started, [] {
            control()->init();
            CClient::instance().start();
        });
        control()->role().setGuiding(0);
    }
    void TearDown() override {
        control()->role().setGuiding(0);
        control()->room().clear();
        for (int q = 0; q < kQidCount; ++q)
            while (control()->queuedCount(q) > 0)
                control()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
        LobbyScene::TearDown();
    }
    Common::RoleData role() const override {
        Common::RoleData r = LobbyScene::role();
        r.set_level(m_level);
        return r;
    }
    Node* guideLayer() const { return lobby() ? lobby()->child(World::kGuiding) : nullptr; }
    Node* dimLayer() const {
        Node* clip = guideLayer();
        return clip && !clip->children().empty() ? clip->children().front() : nullptr;
    }
    Node* continueButton() const {
        return dimLayer() ? dimLayer()->child("BTN_CONTINUE") : nullptr;
    }

    int m_level = 1;
};

struct EntryCase {
    int level;
    const char* done;
    bool shown;
};

TEST_F(WorldGuide, TheEntryShowsOnlyForLevelOneUntilTheGuideIsStoredAsDone) {
    for (const EntryCase& c : {EntryCase{1, "", true}, EntryCase{2, "", false},
                               EntryCase{1, "1", false}, EntryCase{3, "", false}}) {
        control()->role().setLevel(c.level);
        control()->role().setGuiding(0);
        engine::KvStore::getInstance()->setString("DO_GUIDE", c.done);
        World* world = openLobby();
        ASSERT_NE(nullptr, world);
        EXPECT_EQ(c.shown, guideLayer() != nullptr) << c.level << " '" << c.done << "'";
        EXPECT_EQ(c.shown ? 1 : 0, control()->role().guiding()) << c.level;
    }
}

TEST_F(WorldGuide, TheTeacherWelcomesAndOnlyThe1v1ButtonTakesATapAfterContinue) {
    engine::KvStore::getInstance()->setString("DO_GUIDE", "");
    World* world = openLobby();
    ASSERT_NE(nullptr, world);
    ASSERT_NE(nullptr, dimLayer());
    Node* teacher = dimLayer()->child("TEACHER");
    ASSERT_NE(nullptr, teacher);
    auto* txt = dynamic_cast<engine::ui::Text*>(teacher->child("TXT"));
    ASSERT_NE(nullptr, txt);
    EXPECT_EQ(World::guideText("welcome"), txt->string());
    ASSERT_NE(nullptr, continueButton());
    EXPECT_NE(nullptr, continueButton()->child(World::kGuideHand));

    // Before continue every touch is swallowed: the 1v1 button starts nothing.
    driver().tapNode(world->button1v1());
    driver().step(5);
    EXPECT_EQ(nullptr, world->child(World::kAutoMatchPanel));

    driver().tapNode(continueButton());
    driver().step(1);
    EXPECT_FALSE(continueButton()->visible());
    EXPECT_EQ(World::guideText("automatch"), txt->string());
    EXPECT_NE(nullptr, world->button1v1()->child(World::kGuideHand));
    // Outside the hole nothing opens.
    driver().tapNode(world->button2v2());
    driver().tap(std::string("World/") + World::kMall);
    driver().step(5);
    EXPECT_EQ(nullptr, world->child(World::kAutoMatchPanel));
    EXPECT_EQ(nullptr, world->child(World::kMall));
}

TEST_F(WorldGuide, The1v1ButtonLeadsThroughTheTutorialRoomAndGameBackToTheLobby) {
    engine::KvStore::getInstance()->setString("DO_GUIDE", "");
    World* world = openLobby();
    ASSERT_NE(nullptr, world);
    ASSERT_NE(nullptr, continueButton());
    driver().tapNode(continueButton());
    driver().step(1);
    driver().tapNode(world->button1v1());
    // The scripted match answer opens the matching panel; the hand leaves the button.
    ASSERT_TRUE(frameUntil([&] { return world->child(World::kAutoMatchPanel) != nullptr; },
                           std::chrono::seconds(5)));
    EXPECT_EQ(nullptr, world->button1v1()->child(World::kGuideHand));
    // Three seconds on, the tutorial room replaces the guide and the panel, and plays its part
    // into the tutorial game, whose teacher takes over.
    ASSERT_TRUE(frameUntil(
        [] { return GameScene::of(engine::Director::getInstance()->runningScene()) != nullptr; },
        std::chrono::seconds(15)));
    EXPECT_EQ(nullptr, world->child(World::kGuiding));
    EXPECT_EQ(nullptr, world->child(World::kAutoMatchPanel));
    GameScene* game = GameScene::of(engine::Director::getInstance()->runningScene());
    ASSERT_TRUE(frameUntil([&] { return game->gameGuide() && game->hero(0) && game->hero(2); },
                           std::chrono::seconds(10)));
    EXPECT_TRUE(frameUntil([&] { return game->gameGuide()->continueButton()->visible(); },
                           std::chrono::seconds(5)));
    EXPECT_EQ(1, control()->role().guiding());

    // The whole tutorial, played where the hand points, to its statement.
    GuidePlay play(driver(), game);
    ASSERT_TRUE(play.toCardStep());
    ASSERT_TRUE(play.toStoreStep());
    ASSERT_TRUE(play.toFreezeStep());
    ASSERT_TRUE(play.toStatement());
    EXPECT_TRUE(engine::KvStore::getInstance()->getString("DO_GUIDE").empty());
    // Closing it leaves the game and the tutorial room: back in the lobby, with no guide.
    ASSERT_TRUE(play.tapGate("the statement's close"));
    ASSERT_TRUE(frameUntil(
        [&] { return engine::Director::getInstance()->runningScene() == world->scene(); },
        std::chrono::seconds(10)));
    driver().step(2);
    EXPECT_EQ(nullptr, world->child(World::kGuiding));
    EXPECT_EQ(0, control()->role().guiding());
    EXPECT_EQ("1", engine::KvStore::getInstance()->getString("DO_GUIDE"));
    EXPECT_FALSE(control()->room().roleAt(2)) << "the tutorial room is left";
    // The next lobby goes straight to its buttons.
    World* next = openLobby();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(nullptr, next->child(World::kGuiding));
    EXPECT_EQ(0, control()->role().guiding());
}

}  // namespace
