// The end of a game on the headless scene: seats going out, the win and lose banners, the
// statement for two and four seats, leaving the scene; and the restore of a running game from
// the server's record, read back through the scene's canonical dump.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/ColorLayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/CGameDump.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/CStatement.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"

namespace {

using engine::Node;
using engine::Vec2;

// One entry of an over event's "nodes" list, which becomes one column of the statement. There is
// no field for the result: overEvent takes an exp of 100 as a win and any other value as a loss,
// so a test picks the winners through exp.
struct Pay {
    int seat, exp, coins, wealth;
};

// The tests send the server's messages as json through the scene's queue, one frame each, and then
// look at the nodes they leave behind.
class GameOver_ : public GameSceneFixture {
  protected:
    // The board of map2 with a hero on each of `seats`' start cells; `myseat` is the local one.
    GameScene* openWithSeats(const std::vector<int>& seats, int myseat) {
        // serverBoard fills m_rules while the argument is evaluated, so the start cells are ready
        // for the loop below. Each seat must be a valid index into starts().
        GameScene* game = openOn(serverBoard("map2", &m_rules));
        if (!game) return nullptr;
        json::Ptr list = json::newArray();
        for (int seat : seats) {
            json::Ptr e = json::newObject();
            json::addInt(e.get(), "seat", seat);
            json::addInt(e.get(), "pos", m_rules.starts()[seat].pos);
            json::addInt(e.get(), "dir", m_rules.starts()[seat].dir);
            // The values differ by seat so that a mix-up shows: seat 2 plays hero 103 with cash
            // 3000.
            json::addInt(e.get(), "on_hero", 101 + seat);
            json::addInt(e.get(), "sex", 1);
            json::addInt(e.get(), "cash", 1000 * (seat + 1));
            json::addText(e.get(), "nickname", "Seat" + std::to_string(seat));
            json::addText(e.get(), "avatar", "");
            json::pushItem(list.get(), std::move(e));
        }
        // The enter message was already taken by the frame inside openOn, so this turn is the next
        // in the queue and the single frame of deliver creates the heroes.
        CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
        turn.setInt("myseat", myseat);
        turn.setItem("init_seats", std::move(list));
        deliver(std::move(turn));
        return game;
    }

    // Sub-event 8 puts a seat out, with param 1 for won and 0 for lost; 9 ends the game; 1 passes
    // the turn to the seat. The same myseat as in openWithSeats belongs here.
    static json::Ptr event(int sub, int seat, int param, int myseat) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "myseat", myseat);
        json::addInt(e.get(), "event", 10);
        json::addInt(e.get(), "sub_event", sub);
        json::addInt(e.get(), "seat", seat);
        json::addInt(e.get(), "param", param);
        return e;
    }
    // A 1403 of the given events.
    void events(std::vector<json::Ptr> list) {
        // The list comes by value because its pointers are moved on into the json array. All
        // events travel in one message, so they are handled in list order within one frame.
        json::Ptr arr = json::newArray();
        for (auto& e : list)
            json::pushItem(arr.get(), std::move(e));
        CUIMsg msg = CGameControl::createUIMsg(cmd::kOccurGameEvent, 0);
        msg.setItem("events", std::move(arr));
        deliver(std::move(msg));
    }
    static json::Ptr overEvent(const std::vector<Pay>& nodes, int myseat) {
        // Seat and param are 0 here since the over event speaks through its nodes. Their order
        // matters: it is the order of the statement's columns.
        json::Ptr e = event(9, 0, 0, myseat);
        json::Ptr list = json::newArray();
        for (const Pay& n : nodes) {
            json::Ptr o = json::newObject();
            json::addInt(o.get(), "seat", n.seat);
            json::addInt(o.get(), "exp", n.exp);
            json::addInt(o.get(), "coins", n.coins);
            json::addInt(o.get(), "wealth", n.wealth);
            // An exp of 100 gives win 1, an exp of 30 gives win 0.
            json::addInt(o.get(), "win", n.exp == 100 ? 1 : 0);
            json::pushItem(list.get(), std::move(o));
        }
        json::addItem(e.get(), "nodes", std::move(list));
        return e;
    }
    CStatement* waitStatement() {
        // The statement appears only after the banner has played, so the frames are stepped until
        // it is there. The limit of 300 ends the wait if it never comes; the result is then null,
        // which callers must check. m_game has to be set before the call.
        m_driver.runUntil([&] { return m_game->uiLayer()->child(CStatement::kName) != nullptr; },
                          300);
        return dynamic_cast<CStatement*>(m_game->uiLayer()->child(CStatement::kName));
    }
    static std::string value(Node* column, const char* bar) {
        Node* b = column ? column->child(bar) : nullptr;
        auto* t = b ? dynamic_cast<engine::ui::Text*>(b->child(CStatement::kValue)) : nullptr;
        return t ? t->string() : "<none>";
    }
    static std::string rankPicture(Node* column) {
        auto* s =
            column ? dynamic_cast<engine::Sprite*>(column->child(CStatement::kRank)) : nullptr;
        return s ? s->frameName() : "<none>";
    }

    // The rules' view of the map, whose starts() give the start cell and direction by seat. It is
    // empty until serverBoard has filled it.
    rules::CBoard m_rules;
};

TEST_F(GameOver_, ASeatOutShowsItsEndOnItsHeroAndTheLoserIsMarkedOnThePanel) {
    GameScene* game = openWithSeats({0, 2}, 0);
    ASSERT_NE(nullptr, game);
    // An initializer list can only copy its elements, while push_back moves each event in, so a
    // lambda called on the spot builds the vector.
    events([] {
        std::vector<json::Ptr> v;
        v.push_back(event(8, 2, 0, 0));
        return v;
    }());
    CHero* out = game->hero(2);
    ASSERT_NE(nullptr, out);
    EXPECT_NE(nullptr, out->child("GAMEOVER"));
    EXPECT_FALSE(out->won());
    EXPECT_EQ(nullptr, game->hero(0)->child("GAMEOVER"));
    // A seat going out does not end the game by itself; that takes the over event.
    EXPECT_FALSE(game->gameOver());
    ASSERT_NE(nullptr, game->seatsPanel());
    EXPECT_NE(std::string::npos, CGameDump::text(*game).find("hero 2 pos "));
    EXPECT_NE(std::string::npos, CGameDump::text(*game).find(" end lost "));
    // A seat out of range skips that event only.
    events([] {
        // The bad seat 7 comes first on purpose: seat 0 can only be marked as won if the handling
        // went on past it.
        std::vector<json::Ptr> v;
        v.push_back(event(8, 7, 0, 0));
        v.push_back(event(8, 0, 1, 0));
        return v;
    }());
    EXPECT_TRUE(game->hero(0)->won());
}

TEST_F(GameOver_, TwoSeatsTheWinnerSeesTheWinBannerThenAStatementOfTwoColumns) {
    GameScene* game = openWithSeats({0, 2}, 0);
    ASSERT_NE(nullptr, game);
    std::vector<json::Ptr> v;
    v.push_back(event(8, 2, 0, 0));
    v.push_back(event(8, 0, 1, 0));
    v.push_back(overEvent({{0, 100, 200, 570}, {2, 30, 50, 120}}, 0));
    events(std::move(v));
    // The flag is set in the very frame that takes the message, well before the statement shows.
    EXPECT_TRUE(game->gameOver());
    auto* banner = dynamic_cast<CMyAnimation*>(game->uiLayer()->child(GameScene::kBanner));
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(CMyAnimation::ANI_WIN, banner->kind());
    // The middle of the 1280 x 720 view.
    EXPECT_EQ(Vec2(640, 360), banner->position());
    // Not before the banner has played.
    EXPECT_EQ(nullptr, game->uiLayer()->child(CStatement::kName));

    CStatement* list = waitStatement();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, game->uiLayer()->child(GameScene::kBanner));
    ASSERT_EQ(2u, list->count());
    // Columns are 200 wide with a gap of 16 between them, and the last has no gap after it: 2 *
    // 216 - 16 = 416.
    EXPECT_EQ(216.0f * 2 - 16, list->contentSize().width);
    EXPECT_EQ(720.0f, list->contentSize().height);
    // The anchor is the middle of the bottom edge, so x 640 centres the list for any number of
    // columns; 416 wide, it spans 432 to 848.
    EXPECT_EQ(Vec2(0.5f, 0), list->anchor());
    EXPECT_EQ(Vec2(640, 8), list->position());

    Node* first = list->item(0);
    Node* second = list->item(1);
    EXPECT_EQ("SEAT0", first->name());
    EXPECT_EQ("100", value(first, CStatement::kExpBar));
    EXPECT_EQ("200", value(first, CStatement::kCoinBar));
    EXPECT_EQ("570", value(first, CStatement::kWealthBar));
    EXPECT_EQ("30", value(second, CStatement::kExpBar));
    EXPECT_EQ("statement_rank1.png", rankPicture(first));
    EXPECT_EQ("statement_rank2.png", rankPicture(second));
    // Bars stacked from the bottom, the value at the bar's right half.
    Node* coin = first->child(CStatement::kCoinBar);
    // Taking the height from the exp bar keeps the check independent of the picture's size. Exp is
    // the lowest bar, coins start at one barH, and the rank stands on top of all three bars at 3 *
    // barH.
    const float barH = first->child(CStatement::kExpBar)->contentSize().height;
    EXPECT_EQ(Vec2(100, barH), coin->position());
    EXPECT_EQ(Vec2(104, barH / 2), coin->child(CStatement::kValue)->position());
    EXPECT_EQ(Vec2(0, 0.5f), coin->child(CStatement::kValue)->anchor());
    EXPECT_EQ(Vec2(100, 3 * barH), first->child(CStatement::kRank)->position());

    // The heroes moved from the road into their columns, standing west.
    CHero* winner = game->hero(0);
    // The hero nodes are moved, not copied: the scene still finds them by seat, but their parent
    // is now the column instead of the road layer.
    EXPECT_EQ(first, winner->parent());
    EXPECT_EQ(second, game->hero(2)->parent());
    EXPECT_EQ(CHero::DIR_WEST, winner->dir());
    EXPECT_TRUE(winner->visible());

    auto* shade =
        dynamic_cast<engine::ColorLayer*>(game->uiLayer()->child(GameScene::kStatementShade));
    ASSERT_NE(nullptr, shade);
    EXPECT_EQ(180, shade->opacity());
    Node* close = game->uiLayer()->child(GameScene::kStatementClose);
    ASSERT_NE(nullptr, close);
    EXPECT_EQ(Vec2(1240, 680), close->position());
    // The shade lies over the hand, the dice and the tips; the statement and its close over it.
    const Node* hand = game->uiLayer()->child(PropCardPanel::kName);
    ASSERT_NE(nullptr, hand);
    EXPECT_GT(shade->zOrder(), hand->zOrder());
    EXPECT_GT(shade->zOrder(), GameScene::kTipZ);
    EXPECT_GT(shade->zOrder(), GameScene::kErrorTipZ);
    EXPECT_GT(list->zOrder(), shade->zOrder());
    EXPECT_GT(close->zOrder(), list->zOrder());
}

TEST_F(GameOver_, AnEndingSentAgainAfterAReconnectLeavesTheShownOneAsItIs) {
    GameScene* game = openWithSeats({0, 2}, 0);
    ASSERT_NE(nullptr, game);
    // A lambda, because events() moves the json away and each sending needs a list built anew.
    const auto ending = [&] {
        std::vector<json::Ptr> v;
        v.push_back(event(8, 2, 0, 0));
        v.push_back(event(8, 0, 1, 0));
        v.push_back(overEvent({{0, 100, 200, 570}, {2, 30, 50, 120}}, 0));
        events(std::move(v));
    };
    ending();
    Node* banner = game->uiLayer()->child(GameScene::kBanner);
    ASSERT_NE(nullptr, banner);
    // Again while the banner plays: still the one banner, and one statement after it.
    ending();
    // Comparing the pointer shows that the playing banner was kept, not replaced by a second one
    // of the same name.
    EXPECT_EQ(banner, game->uiLayer()->child(GameScene::kBanner));
    CStatement* list = waitStatement();
    ASSERT_NE(nullptr, list);
    // Again over the statement: the same list, the heroes still in its columns.
    ending();
    // Two more frames give a second banner or statement the chance to turn up before the checks.
    m_driver.step(2);
    EXPECT_EQ(list, game->uiLayer()->child(CStatement::kName));
    EXPECT_EQ(nullptr, game->uiLayer()->child(GameScene::kBanner));
    // child() returns a single node, so it cannot tell one statement from two; the children are
    // counted by name instead.
    int statements = 0;
    for (const Node* n : game->uiLayer()->children())
        if (n->name() == CStatement::kName) ++statements;
    EXPECT_EQ(1, statements);
    EXPECT_EQ(list->item(0), game->hero(0)->parent());
    EXPECT_EQ(list->item(1), game->hero(2)->parent());
}

TEST_F(GameOver_, TheLoserSeesTheLoseBanner) {
    // The result is the same as in the winner's test, seat 0 wins and seat 2 loses; only the local
    // seat differs, so the banner must follow myseat.
    GameScene* game = openWithSeats({0, 2}, 2);
    ASSERT_NE(nullptr, game);
    std::vector<json::Ptr> v;
    v.push_back(event(8, 2, 0, 2));
    v.push_back(event(8, 0, 1, 2));
    v.push_back(overEvent({{0, 100, 200, 570}, {2, 30, 50, 120}}, 2));
    events(std::move(v));
    auto* banner = dynamic_cast<CMyAnimation*>(game->uiLayer()->child(GameScene::kBanner));
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(CMyAnimation::ANI_LOSE, banner->kind());
    ASSERT_NE(nullptr, waitStatement());
}

TEST_F(GameOver_, FourSeatsTeamResultGivesTheFirstTwoColumnsTheFirstRank) {
    GameScene* game = openWithSeats({0, 1, 2, 3}, 2);
    ASSERT_NE(nullptr, game);
    std::vector<json::Ptr> v;
    // Side of seats 0 and 2 wins; 0 went out earlier and still shows "won".
    for (int seat : {1, 3})
        v.push_back(event(8, seat, 0, 2));
    for (int seat : {0, 2})
        v.push_back(event(8, seat, 1, 2));
    // The nodes are not in seat order, which proves that the columns follow the list. Wealth
    // differs within the winning side, 600 and 500, yet both get the first rank.
    v.push_back(
        overEvent({{2, 100, 200, 600}, {0, 100, 200, 500}, {1, 30, 50, 90}, {3, 30, 50, 80}}, 2));
    events(std::move(v));
    EXPECT_EQ(CMyAnimation::ANI_WIN,
              dynamic_cast<CMyAnimation*>(game->uiLayer()->child(GameScene::kBanner))->kind());
    CStatement* list = waitStatement();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(4u, list->count());
    // 4 * 216 - 16 = 848.
    EXPECT_EQ(216.0f * 4 - 16, list->contentSize().width);
    const char* names[] = {"SEAT2", "SEAT0", "SEAT1", "SEAT3"};
    const char* ranks[] = {"statement_rank1.png", "statement_rank1.png", "statement_rank2.png",
                           "statement_rank2.png"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i], list->item(i)->name()) << i;
        EXPECT_EQ(ranks[i], rankPicture(list->item(i))) << i;
        EXPECT_NE(nullptr, list->item(i)->child(CStatement::kHero)) << i;
    }
    // Columns 16 apart in order.
    EXPECT_EQ(216.0f, list->item(1)->position().x - list->item(0)->position().x);
}

TEST_F(GameOver_, ANodeForASeatWithoutAHeroGetsAColumnWithoutAFigure) {
    GameScene* game = openWithSeats({0}, 0);
    ASSERT_NE(nullptr, game);
    std::vector<json::Ptr> v;
    // Seat 3 was not among the initial seats, so the scene has no hero to move for it. No seat
    // went out beforehand either: the over event alone is enough to bring up the statement.
    v.push_back(overEvent({{0, 100, 200, 300}, {3, 30, 50, 40}}, 0));
    events(std::move(v));
    CStatement* list = waitStatement();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2u, list->count());
    EXPECT_NE(nullptr, list->item(0)->child(CStatement::kHero));
    EXPECT_EQ(nullptr, list->item(1)->child(CStatement::kHero));
    EXPECT_EQ("30", value(list->item(1), CStatement::kExpBar));
}

TEST_F(GameOver_, ClosingTheStatementLeavesTheGameScene) {
    // Leaving needs a scene to go back to. openOn runs the game scene as the only one, so this
    // test runs a room first and pushes the game over it.
    engine::Scene* room = engine::Scene::create();
    engine::Director::getInstance()->runScene(room);
    m_driver.step(1);
    CGameControl::instance()->setPendingGameMap(serverBoard("map2", &m_rules));
    engine::Scene* s = GameScene::createScene();
    engine::Director::getInstance()->pushScene(s);
    m_driver.step(1);
    // openScene is not used here, so the member that waitStatement reads is set by hand.
    m_game = GameScene::of(s);
    ASSERT_NE(nullptr, m_game);
    deliver(CGameControl::createUIMsg(uicmd::kGameEntered, 0));
    // There was no round turn and so no heroes; the statement must open without them.
    std::vector<json::Ptr> v;
    v.push_back(overEvent({{0, 100, 200, 300}, {1, 30, 50, 40}}, 0));
    events(std::move(v));
    ASSERT_NE(nullptr, waitStatement());
    // The path joins the node names from the game down to the button, and tap has to find it
    // before closing can be tested.
    ASSERT_TRUE(m_driver.tap(std::string(GameScene::kName) + "/" + GameScene::kLayerUi + "/" +
                             GameScene::kStatementClose));
    m_driver.step(1);
    EXPECT_EQ(room, engine::Director::getInstance()->runningScene());
}

TEST_F(GameOver_, ABankruptSeatIsOutWhileTheOthersPlayOnUntilTheEnd) {
    GameScene* game = openWithSeats({0, 1, 2, 3}, 0);
    ASSERT_NE(nullptr, game);
    // Seat 1 cannot pay: out at once, marked on the panel; the game goes on.
    events([] {
        std::vector<json::Ptr> v;
        v.push_back(event(8, 1, 0, 0));
        json::Ptr next = event(1, 2, 0, 0);
        // The round number rides on the turn event as an extra field, and the dump below must read
        // it back as "round 4".
        json::addInt(next.get(), "rounds", 4);
        v.push_back(std::move(next));
        return v;
    }());
    EXPECT_FALSE(game->gameOver());
    ASSERT_NE(nullptr, game->seatsPanel()->seatItem(1));
    EXPECT_NE(nullptr, game->seatsPanel()->seatItem(1)->child(CSeatNode::kOver));
    EXPECT_EQ(nullptr, game->seatsPanel()->seatItem(2)->child(CSeatNode::kOver));
    std::string dump = CGameDump::text(*game);
    // Searching for the three lines as one string also checks that they stand together in this
    // order.
    EXPECT_NE(std::string::npos, dump.find("round 4\nturn 2\nover 0\n")) << dump;
    EXPECT_EQ(nullptr, game->uiLayer()->child(GameScene::kBanner));

    // Seat 3 goes the same way; the side of 0 and 2 has won.
    std::vector<json::Ptr> v;
    // Seat 1 is not reported again; its earlier end still counts when the over event arrives.
    v.push_back(event(8, 3, 0, 0));
    for (int seat : {0, 2})
        v.push_back(event(8, seat, 1, 0));
    v.push_back(
        overEvent({{0, 100, 200, 700}, {2, 100, 200, 650}, {3, 30, 50, 0}, {1, 30, 50, 0}}, 0));
    events(std::move(v));
    EXPECT_EQ(CMyAnimation::ANI_WIN,
              dynamic_cast<CMyAnimation*>(game->uiLayer()->child(GameScene::kBanner))->kind());
    CStatement* list = waitStatement();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("SEAT3", list->item(2)->name());
    // Column 3 is seat 1, the last node. A wealth of 0 must show as "0" and not as an empty text.
    EXPECT_EQ("0", value(list->item(3), CStatement::kWealthBar));
    dump = CGameDump::text(*game);
    EXPECT_NE(std::string::npos, dump.find("over 1\n")) << dump;
}

}  // namespace
