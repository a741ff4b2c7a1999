// Autoplay presses through real touches on shown nodes only: a lobby's custom-room button is
// touched (its own listener sees it), a hidden room's begin button is not, and a button that
// changes nothing is left alone after a dozen presses in a row.
#include "host/CAutoPlay.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "BridgeEnv.h"
#include "TouchButton.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"
#include "support/HeadlessDirector.h"

namespace {

class AutoPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessDirector::open("autoplay");
        m_scene = engine::Scene::create();
        engine::Director::getInstance()->runScene(m_scene);
    }
    void TearDown() override { HeadlessDirector::close(); }

    // A button at (x, y) that counts the touches that end on it.
    engine::Node* button(engine::Node* parent, const std::string& name, float x, float y) {
        return touchButton(parent, name, x, y, [this, name] { ++m_touched[name]; });
    }

    void play(CAutoPlay& a, int frames) {
        for (int i = 0; i < frames; ++i) {
            engine::Director::getInstance()->frame();
            a.tick();
        }
    }

    engine::Scene* m_scene = nullptr;
    std::map<std::string, int> m_touched;
    BridgeEnv m_env;
};

TEST_F(AutoPlayTest, TouchesShownButtonsOnlyAndRestsOnOneThatDoesNothing) {
    engine::Node* room = engine::Node::create();
    room->setName("ROOM");
    room->setVisible(false);  // a room scene still below, not shown
    m_scene->addChild(room);
    button(room, "BEGIN", 600, 300);
    button(m_scene, "HEAD_FRAME", 10, 600);
    button(m_scene, "CUSTOM_ROOM", 300, 100);

    CAutoPlay a("tester");
    play(a, 20 * 30);  // thirty presses' worth of frames
    EXPECT_EQ(m_touched["BEGIN"], 0);
    EXPECT_EQ(m_touched["HEAD_FRAME"], 0);
    // The lobby never changes here: twelve presses in a row, then it rests for ten seconds.
    EXPECT_EQ(m_touched["CUSTOM_ROOM"], 12);
    EXPECT_EQ(a.taps(), 12);
    EXPECT_EQ(a.lastTap(), "//CUSTOM_ROOM");
}

TEST_F(AutoPlayTest, ClosesTheStatementAndCountsTheGame) {
    button(m_scene, "STATEMENT_CLOSE", 500, 400);
    CAutoPlay a("tester");
    play(a, 2);
    EXPECT_EQ(m_touched["STATEMENT_CLOSE"], 1);
    EXPECT_EQ(a.games(), 1);
}

}  // namespace
