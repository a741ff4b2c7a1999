// The horn ticker across the top of the running scene, one horn after the other and across a
// scene change, and the horn input panel.
#include <cmath>
#include <string>

#include "ChatFixture.h"
#include "engine/ColorLayer.h"
#include "engine/ui/TextField.h"
#include "lobby/CHorn.h"
#include "lobby/UseHornPanel.h"

using engine::Node;

namespace {

// The ticker on the running scene, or null.
Node* ticker() {
    engine::Scene* s = engine::Director::getInstance()->runningScene();
    return s ? s->child(CHorn::kTicker) : nullptr;
}

std::string tickerText(Node* t) {
    auto* text = t ? dynamic_cast<engine::ui::Text*>(t->child("TEXT")) : nullptr;
    return text ? text->string() : "";
}

int tickersOn(engine::Scene* s) {
    int n = 0;
    for (Node* c : s->children())
        n += c->name() == CHorn::kTicker;
    return n;
}

}  // namespace

TEST_F(ChatScene, TwoHornsRunOneAfterTheOther) {
    control()->pushHornMsg(1, 1, "Alder", "first");
    control()->pushHornMsg(2, 2, "Birch", "second");
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Node* first = ticker();
    ASSERT_NE(nullptr, first) << driver().dump();
    EXPECT_EQ("[ Alder ] : first", tickerText(first));
    EXPECT_EQ(CHorn::kZOrder, first->zOrder());
    EXPECT_TRUE(CHorn::instance()->playing());
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    EXPECT_FLOAT_EQ(vis.height - CHorn::kFromTop, first->position().y);
    EXPECT_FLOAT_EQ(CHorn::kHeight, first->contentSize().height);
    const float width = first->contentSize().width;
    EXPECT_FLOAT_EQ(vis.width, first->position().x);
    driver().step(30);
    EXPECT_NEAR(vis.width - CHorn::kSpeed / 2, first->position().x, CHorn::kSpeed / 60 + 0.5f)
        << "200 points a second";

    // It crosses the screen in (width + W) / 200 s; the second waits for it.
    const int frames = static_cast<int>(std::ceil((width + vis.width) / CHorn::kSpeed * 60));
    driver().step(frames - 30 - 3);
    EXPECT_EQ(first, ticker());
    EXPECT_EQ(1, tickersOn(driver().scene()));
    engine::RefPtr<Node> keep(first);
    int more = 0;
    while (ticker() == first && more < 30) {
        driver().step(1);
        ++more;
    }
    EXPECT_LE(more, 8) << "it ends when it has crossed";
    EXPECT_EQ(nullptr, first->parent());
    // The next frame after the end starts the second.
    if (!ticker()) driver().step(1);
    EXPECT_EQ("[ Birch ] : second", tickerText(ticker()));
    EXPECT_EQ(1, tickersOn(driver().scene()));
    ASSERT_TRUE(frameUntil([&] { return !CHorn::instance()->playing(); }));
    driver().step(2);
    EXPECT_EQ(nullptr, ticker());
}

TEST_F(ChatScene, ASceneChangeMidTickerLetsTheNextHornStartInTheNewScene) {
    control()->pushHornMsg(1, 1, "Alder", "first");
    control()->pushHornMsg(2, 2, "Birch", "second");
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    engine::Scene* lobbyScene = driver().scene();
    ASSERT_EQ("[ Alder ] : first", tickerText(ticker()));
    driver().step(30);

    // A second lobby over the first stands in for any scene that shows horns.
    engine::Director::getInstance()->pushScene(World::createScene());
    driver().step(2);
    ASSERT_NE(lobbyScene, driver().scene());
    EXPECT_EQ(0, tickersOn(lobbyScene)) << "the old scene's ticker went with the change";
    EXPECT_EQ("[ Birch ] : second", tickerText(ticker()));

    // Back in the first lobby, a new horn starts at once and runs alone.
    engine::Director::getInstance()->popScene();
    driver().step(1);
    ASSERT_EQ(lobbyScene, driver().scene());
    control()->pushHornMsg(3, 1, "Cedar", "third");
    driver().step(1);
    EXPECT_EQ("[ Cedar ] : third", tickerText(ticker()));
    EXPECT_EQ(1, tickersOn(lobbyScene));
}

TEST_F(ChatScene, TheHornPanelSendsTheLineAsAHornItemAndStaysOpen) {
    CGameCfg::instance()->setSensitiveWords(",badword,");
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The bag dialog opens it; any node on the lobby does for the test.
    Node* bag = Node::create();
    w->addChild(bag, World::kDialogZ, World::kBagDlg);
    UseHornPanel* panel = UseHornPanel::create();
    bag->addChild(panel, 1, UseHornPanel::kName);
    driver().step(1);

    panel->onSendChat(nullptr);  // empty: nothing
    ASSERT_TRUE(driver().type("//USE_HORN/BG/INPUT", "my badword here"));
    ASSERT_TRUE(driver().tap("//USE_HORN/BG/SEND"));
    driver().step(1);
    EXPECT_EQ("my badword here", panel->input()->string());
    panel->input()->setString("");
    ASSERT_TRUE(driver().type("//USE_HORN/BG/INPUT", "hear ye, hear ye"));
    ASSERT_TRUE(driver().tap("//USE_HORN/BG/SEND"));
    driver().step(1);
    EXPECT_EQ("", panel->input()->string());
    const std::vector<std::string> tips = textTips();
    ASSERT_EQ(2u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->tipText("dirty_word"), tips[0]);
    EXPECT_EQ(CGameCfg::instance()->tipText("horn_success"), tips[1]);

    cmsg m;
    ASSERT_TRUE(sent(m));
    EXPECT_EQ(cmd::kUseItem, m.cmd);
    Terminal::UseItemAsk ask;
    ASSERT_TRUE(ask.ParseFromString(m.data));
    EXPECT_EQ(901, ask.itemid());
    EXPECT_EQ("hear ye, hear ye", ask.param());
    EXPECT_EQ(panel, bag->child(UseHornPanel::kName)) << "the panel stays open";

    ASSERT_TRUE(driver().tap("//USE_HORN/BG/CLOSE"));
    driver().step(1);
    EXPECT_EQ(nullptr, bag->child(UseHornPanel::kName));
}
