// Autoplay presses through real touches on shown nodes only: a lobby's custom-room button is
// touched (its own listener sees it), a hidden room's begin button is not, and a button that
// changes nothing is left alone after a dozen presses in a row; the create-room dialog's map
// pages are swiped, either way, to the map asked for before its OK is pressed.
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
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Text.h"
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

TEST_F(AutoPlayTest, SwipesTheMapPagesToTheMapAskedForThenPressesOk) {
    struct Case {
        int openOn;  // the page the dialog shows first (1-4)
        int map;     // asked for
        int shownAtOk;
    } cases[] = {
        {1, 3, 3},  // forwards
        {4, 2, 2},  // backwards
        {2, 2, 2},  // already there: no swipe
        {1, 0, 1},  // none asked for
        {1, 5, 1},  // no such page: made on the one shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.openOn) + " to " + std::to_string(c.map));
        m_scene->removeAllChildren();
        m_touched.clear();
        // The dialog's parts autoplay reads and touches, as CreateRoom names them.
        engine::Node* dlg = engine::Node::create();
        dlg->setName("CREATE_ROOM");
        m_scene->addChild(dlg);
        engine::ui::PageView* pages = engine::ui::PageView::create(engine::Size(400, 300));
        pages->setName("MAPS");
        pages->setPosition(400, 200);
        for (int i = 0; i < 4; ++i)
            pages->addPage();
        dlg->addChild(pages);
        engine::ui::Text* counter = engine::ui::Text::create("", 36);
        counter->setName("PAGE_COUNTER");
        counter->setPosition(600, 150);
        dlg->addChild(counter);
        const auto show = [counter](engine::ui::PageView* p) {
            counter->setString(std::to_string(p->page() + 1) + " / 4");
        };
        pages->onTurn(show);
        pages->setPage(static_cast<size_t>(c.openOn - 1));
        show(pages);
        int pageAtOk = 0;
        touchButton(dlg, "OK", 100, 100, [&] {
            ++m_touched["OK"];
            pageAtOk = static_cast<int>(pages->page()) + 1;
        });

        CAutoPlay a("tester");
        a.setMap(c.map);
        for (int i = 0; i < 600 && m_touched["OK"] == 0; ++i)
            play(a, 1);
        EXPECT_EQ(1, m_touched["OK"]);
        EXPECT_EQ(c.shownAtOk, pageAtOk);
        EXPECT_EQ(std::to_string(c.shownAtOk) + " / 4", counter->string());
        // No card counted for a swipe.
        EXPECT_EQ(0, a.cardsPlayed());
    }
}

}  // namespace
