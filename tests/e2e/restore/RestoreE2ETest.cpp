// Against the real stand-in server on loopback with a computer player in the other seat: a game
// played for a few turns and ended by the server reaches the banner and the statement on every
// map; a game link dropped mid-game (also while the build dialog or the card store is open), and
// a fresh login during the game, bring back a board whose canonical dump equals the one the
// player saw before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"
#include "game/BuildHouse.h"
#include "game/CGameDump.h"
#include "game/CGameHost.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CProCardStore.h"
#include "game/CStatement.h"
#include "game/GameScene.h"
#include "game/LiveGame.h"
#include "game/PropCardPanel.h"
#include "net/CClient.h"
#include "rules/CGame.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

class Restore : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        // A dropped game link comes back within a few frames rather than the device's pause.
        CClient::Settings settings;
        settings.retryPause = std::chrono::milliseconds(100);
        CClient::instance().setSettings(settings);
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("restore_e2e"));
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
        // The scene the room stands for: game scenes go over it.
        m_room = engine::Scene::create();
        engine::Director::getInstance()->runScene(m_room);
        m_driver.step(1);
    }
    void TearDown() override {
        CGameControl* control = CGameControl::instance();
        if (control->gameConn()) control->closeGameConn();
        control->room().clear();
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    void logIn(const std::string& usr, bool fresh = true) {
        CUIMsg login = HeadlessClient::logIn(server->gatePort(), usr, "pw", &m_gate);
        ASSERT_NE(nullptr, login);
        if (fresh && login.getInt("roleid") == 0) {
            CGameControl::instance()->sendNewRoleAsk(1, "P" + usr.substr(0, 8));
            CUIMsg made = awaitCmd(kQidCreateRole, cmd::kNewRole);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(0, made.getInt("err", -1));
        }
    }
    static CUIMsg awaitCmd(SCENE_MSG_QID qid, int cmdId) {
        CUIMsg msg;
        frameUntil([&] {
            msg = CGameControl::instance()->checkSceneMsg(qid);
            return msg && msg.getInt("cmd") == cmdId;
        });
        return msg && msg.getInt("cmd") == cmdId ? std::move(msg) : CUIMsg();
    }
    // What the room scene does once the game link is up, then the game scene it enters.
    GameScene* enterGame() {
        CGameControl* control = CGameControl::instance();
        CClient& client = CClient::instance();
        if (!frameUntil([&] {
                const int game = control->gameConn();
                return game != 0 && client.connectionState(game) == CClient::kConnected;
            }))
            return nullptr;
        control->sendPlayerConnectAsk(true);
        if (!awaitCmd(kQidRoom, cmd::kEnterGame)) return nullptr;
        return pushGame();
    }
    GameScene* pushGame() {
        engine::Scene* scene = GameScene::createScene();
        engine::Director::getInstance()->pushScene(scene);
        m_scene = scene;
        GameScene* game = GameScene::of(scene);
        if (!game || !frameUntil([&] { return game->heroes().size() == 2; })) return nullptr;
        return game;
    }
    // A room of two on `map` begun with a computer player.
    GameScene* beginGame(const std::string& user, const std::string& map, int mode = 1) {
        logIn(user);
        if (::testing::Test::HasFatalFailure()) return nullptr;
        CGameControl* control = CGameControl::instance();
        control->sendCreateRoomAsk(2, mode, map, "", false);
        if (!frameUntil([&] { return control->room().roomid() != 0; })) return nullptr;
        m_roomid = control->room().roomid();
        control->sendBeginGameAsk();
        return enterGame();
    }
    // The local seat's turn of round `round` (or a later one) has started, no message waits
    // for the scene and every effect of the moves before it has played.
    bool awaitOwnTurn(GameScene* game, int round) {
        CGameControl* control = CGameControl::instance();
        const int own = control->role().seat();
        const std::string turn = "turn " + std::to_string(own) + "\n";
        const auto settled = [&] {
            // The server waits for this seat's throw (a seat in prison or asleep does not).
            bool waits = false;
            server->runSync([&] {
                const tolvsrv::LiveGame* g = server->games().game(m_roomid);
                waits = g && g->game && g->game->phase() == rules::Phase::kWaitThrow &&
                        g->game->turnSeat() == own;
            });
            return waits && game->round() >= round &&
                   CGameDump::text(*game, false).find(turn) != std::string::npos &&
                   control->queuedCount(kQidGame) == 0;
        };
        for (int tries = 0; tries < 20; ++tries) {
            if (!frameUntil(settled)) {
                int phase = -1, seat = -1;
                server->runSync([&] {
                    const tolvsrv::LiveGame* g = server->games().game(m_roomid);
                    if (g && g->game) {
                        phase = static_cast<int>(g->game->phase());
                        seat = g->game->turnSeat();
                    }
                });
                ADD_FAILURE() << "server phase " << phase << " seat " << seat << "\n"
                              << CGameDump::text(*game);
                return false;
            }
            m_driver.step(200);
            if (settled()) return true;
        }
        return false;
    }
    // Plays `throws` own turns from the first.
    void play(GameScene* game, int throws) {
        for (int i = 0; i < throws; ++i) {
            ASSERT_TRUE(awaitOwnTurn(game, i + 1)) << i;
            CGameControl::instance()->sendThrowDiceAsk(false, 0);
        }
        ASSERT_TRUE(awaitOwnTurn(game, throws + 1));
    }
    // The server closes the local seat's game link, as a network drop would.
    bool dropGameLink() {
        bool dropped = false;
        const uint32_t roleid = CGameControl::instance()->role().roleid();
        server->runSync([&] {
            if (auto c = server->games().connOf(roleid)) {
                c->close("fin");
                dropped = true;
            }
        });
        return dropped;
    }
    // The room's game on the server's own thread.
    void onRules(const std::function<void(rules::CGame&)>& fn) {
        server->runSync([&] {
            const tolvsrv::LiveGame* g = server->games().game(m_roomid);
            if (g && g->game) fn(*g->game);
        });
    }
    // The rounds the local seat's magic still cools on the server, -1 when it holds none.
    int serverCooling(int magic) {
        int rounds = -1;
        const int own = CGameControl::instance()->role().seat();
        onRules([&](rules::CGame& g) {
            for (const rules::RestoreSeat& seat : g.restore(0).seats)
                if (seat.seat == own)
                    for (const auto& card : seat.cards)
                        if (card.first == magic) rounds = card.second;
        });
        return rounds;
    }
    // Nothing waits for the scene, the heroes stand and the tips have played.
    bool settle(GameScene* game) {
        const auto still = [&] {
            for (const auto& [seat, hero] : game->heroes())
                if (hero && hero->walking()) return false;
            return CGameControl::instance()->queuedCount(kQidGame) == 0;
        };
        if (!frameUntil(still)) return false;
        m_driver.step(200);
        return still();
    }
    // After a restore the old scene leaves, and the room enters the rebuilt one.
    GameScene* awaitRebuilt() {
        if (!frameUntil([&] { return engine::Director::getInstance()->runningScene() != m_scene; }))
            return nullptr;
        if (!awaitCmd(kQidRoom, cmd::kEnterGame)) return nullptr;
        GameScene* game = pushGame();
        if (game) m_driver.step(200);
        return game;
    }

    engine::TestDriver m_driver;
    engine::Scene* m_room = nullptr;
    engine::Scene* m_scene = nullptr;
    uint32_t m_roomid = 0;
    int m_gate = 0;
};

class WholeGame : public Restore, public ::testing::WithParamInterface<const char*> {};

TEST_P(WholeGame, AFewTurnsThenTheEndBringTheBannerAndTheStatement) {
    const std::string map = GetParam();
    GameScene* game = beginGame("whole_" + map, map);
    ASSERT_NE(nullptr, game);
    CGameControl* control = CGameControl::instance();
    // Two turns of our own, the computer player moving between.
    ASSERT_NO_FATAL_FAILURE(play(game, 2));
    bool ended = false;
    server->runSync([&] { ended = server->games().endNow(m_roomid, -1); });
    ASSERT_TRUE(ended);
    ASSERT_TRUE(frameUntil([&] { return game->gameOver(); }));
    EXPECT_NE(nullptr, game->uiLayer()->child(GameScene::kBanner));
    ASSERT_TRUE(frameUntil([&] { return game->uiLayer()->child(CStatement::kName) != nullptr; }));
    auto* list = dynamic_cast<CStatement*>(game->uiLayer()->child(CStatement::kName));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2u, list->count());
    // The game link goes with the statement.
    EXPECT_TRUE(frameUntil([&] {
        return CClient::instance().connectionState(control->gameConn()) != CClient::kConnected;
    }));
    ASSERT_TRUE(m_driver.tap(std::string(GameScene::kName) + "/" + GameScene::kLayerUi + "/" +
                             GameScene::kStatementClose));
    m_driver.step(2);
    EXPECT_EQ(m_room, engine::Director::getInstance()->runningScene());
}

INSTANTIATE_TEST_SUITE_P(ServerMaps, WholeGame, ::testing::Values("map1", "map2", "map3", "map4"));

TEST_F(Restore, ADroppedGameLinkComesBackToTheSameBoard) {
    GameScene* game = beginGame("drop_game", "map2");
    ASSERT_NE(nullptr, game);
    CGameControl* control = CGameControl::instance();
    // One of the hero's magics used at the first turn still cools when the link drops.
    ASSERT_TRUE(awaitOwnTurn(game, 1));
    PropCardPanel* hand = game->cardPanel();
    ASSERT_NE(nullptr, hand);
    int magic = 0;
    for (const auto& [card, count] : hand->hand())
        if (card > PropCardPanel::kFirstMagic && magic == 0) magic = card;
    ASSERT_NE(0, magic);
    ASSERT_EQ(0, serverCooling(magic)) << "the magic is ready before its use";
    control->sendUsePropCardAsk(magic, 0);
    ASSERT_TRUE(frameUntil([&] { return hand->cooling(magic) > 0; }));
    // Some of the game first, so that there is something to rebuild.
    ASSERT_NO_FATAL_FAILURE(play(game, 3));
    const std::string stayed = CGameDump::text(*game, false);
    const int cooling = serverCooling(magic);
    ASSERT_GT(cooling, 0);
    EXPECT_NE(std::string::npos, stayed.find("magic " + std::to_string(magic) + " cool " +
                                             std::to_string(cooling) + "\n"))
        << stayed;

    ASSERT_TRUE(dropGameLink());
    GameScene* back = awaitRebuilt();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(stayed, CGameDump::text(*back, false));
    EXPECT_EQ(cooling, back->cardPanel()->cooling(magic));
}

TEST_F(Restore, ALoginDuringTheGameComesBackToTheSameBoard) {
    GameScene* game = beginGame("relogin_game", "map2");
    ASSERT_NE(nullptr, game);
    CGameControl* control = CGameControl::instance();
    ASSERT_NO_FATAL_FAILURE(play(game, 3));
    const std::string stayed = CGameDump::text(*game, false);
    EXPECT_NE(std::string::npos, stayed.find("round 4\n")) << stayed;

    // The program starts again: no scene of the old game, no links.
    engine::Director::getInstance()->popScene();
    m_driver.step(1);
    control->checkSceneMsg(kQidLaunch);
    CClient::instance().closeConnect(control->gameConn());
    control->setGameConn(0);
    CClient::instance().closeConnect(m_gate);
    m_gate = 0;
    control->room().clear();
    logIn("relogin_game", false);
    // 1410: the room is joined again and its game link opened; the room scene then connects.
    ASSERT_TRUE(frameUntil([&] { return control->room().roomid() == m_roomid; }));
    GameScene* back = enterGame();
    ASSERT_NE(nullptr, back);
    m_driver.step(200);
    EXPECT_EQ(stayed, CGameDump::text(*back, false));
}

TEST_F(Restore, ATimeLimitedGameEndsAtItsLimitWithTheStatement) {
    GameScene* game = beginGame("time_limit", "map1", rules::kTimeLimited);
    ASSERT_NE(nullptr, game);
    ASSERT_NO_FATAL_FAILURE(play(game, 1));
    bool shifted = false;
    server->runSync([&] { shifted = server->games().shiftClock(m_roomid, 601); });
    ASSERT_TRUE(shifted);
    // The limit is looked at when the turn passes: after this throw.
    CGameControl::instance()->sendThrowDiceAsk(false, 0);
    ASSERT_TRUE(frameUntil([&] { return game->uiLayer()->child(CStatement::kName) != nullptr; }));
    EXPECT_TRUE(game->gameOver());
    auto* list = dynamic_cast<CStatement*>(game->uiLayer()->child(CStatement::kName));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2u, list->count());
    // Both heroes show their end, the winner's column first.
    const std::string dump = CGameDump::text(*game, false);
    EXPECT_NE(std::string::npos, dump.find(" end won ")) << dump;
    EXPECT_NE(std::string::npos, dump.find(" end lost ")) << dump;
}

TEST_F(Restore, ALinkDroppedDuringAWalkComesBackWhereTheServerHasTheSeats) {
    GameScene* game = beginGame("drop_walk", "map4");
    ASSERT_NE(nullptr, game);
    ASSERT_NO_FATAL_FAILURE(play(game, 1));
    CGameControl* control = CGameControl::instance();
    control->sendThrowDiceAsk(false, 0);
    const int own = control->role().seat();
    ASSERT_TRUE(frameUntil([&] { return game->hero(own) && game->hero(own)->walking(); }));
    bool dropped = false;
    server->runSync([&] {
        if (auto c = server->games().connOf(control->role().roleid())) {
            c->close("fin");
            dropped = true;
        }
    });
    ASSERT_TRUE(dropped);
    GameScene* back = awaitRebuilt();
    ASSERT_NE(nullptr, back);
    ASSERT_TRUE(awaitOwnTurn(back, 2));
    rules::Restore truth;
    server->runSync([&] {
        if (const tolvsrv::LiveGame* g = server->games().game(m_roomid))
            if (g->game) truth = g->game->restore(0);
    });
    ASSERT_EQ(2u, truth.seats.size());
    const std::string dump = CGameDump::text(*back, false);
    for (const rules::RestoreSeat& seat : truth.seats) {
        const std::string s = std::to_string(seat.seat);
        EXPECT_NE(std::string::npos, dump.find("hero " + s + " pos " + std::to_string(seat.pos) +
                                               " dir " + std::to_string(seat.dir) + " "))
            << dump;
        EXPECT_NE(std::string::npos,
                  dump.find("seat " + s + " cash " + std::to_string(seat.cash) + "\n"))
            << dump;
    }
    for (std::size_t i = 0; i < truth.houses.size(); ++i) {
        const auto& h = truth.houses[i];
        if (h.seat < 0) continue;
        EXPECT_NE(
            std::string::npos,
            dump.find("lot " + std::to_string(i) + " owner " + std::to_string(h.seat) + " type " +
                      std::to_string(h.type) + " level " + std::to_string(h.lev) + " "))
            << dump;
    }
}

TEST_F(Restore, AGameThatEndsWhileTheLinkIsDownShowsItsEndOnceTheLinkIsBack) {
    GameScene* game = beginGame("drop_end", "map1");
    ASSERT_NE(nullptr, game);
    ASSERT_NO_FATAL_FAILURE(play(game, 1));
    const uint32_t roleid = CGameControl::instance()->role().roleid();
    ASSERT_TRUE(dropGameLink());
    // The server has taken the seat's link away before the end comes.
    ASSERT_TRUE(waitUntil([&] {
        bool gone = false;
        server->runSync([&] { gone = server->games().connOf(roleid) == nullptr; });
        return gone;
    }));
    bool ended = false;
    server->runSync([&] { ended = server->games().endNow(m_roomid, -1); });
    ASSERT_TRUE(ended);
    EXPECT_FALSE(game->gameOver());

    // The link comes back by itself; the same scene shows the ending and the statement.
    ASSERT_TRUE(frameUntil([&] { return game->uiLayer()->child(CStatement::kName) != nullptr; }));
    EXPECT_EQ(m_scene, engine::Director::getInstance()->runningScene());
    EXPECT_TRUE(game->gameOver());
    auto* list = dynamic_cast<CStatement*>(game->uiLayer()->child(CStatement::kName));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2u, list->count());
    const std::string dump = CGameDump::text(*game, false);
    EXPECT_NE(std::string::npos, dump.find(" end won ")) << dump;
    EXPECT_NE(std::string::npos, dump.find(" end lost ")) << dump;
}

// The local seat's turn and build wait for the test, and a seat whose link dropped is not played
// for while it comes back; the computer player moves at once.
class RestoreDialogs : public Restore {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.botTurnS = 0;
        c.botPacing = false;
        c.turnTimeoutS = 120;
        c.buildTimeoutS = 120;
        c.absentTurnS = 120;
    }
    // Makes the local seat's next throw stop beside an empty lot of its own: a copy of the game
    // shows where each face leads, the first free lot so reached becomes the seat's (shown on
    // every client) and the dice is set to that face. The lot, or -1.
    int ownLotAhead() {
        const int own = CGameControl::instance()->role().seat();
        int lot = -1, face = 0;
        onRules([&](rules::CGame& g) {
            for (int f = 1; f <= 6 && lot < 0; ++f) {
                rules::CGame trial(g);
                trial.scriptDice(own, f);
                if (!trial.throwDice(own, 0).ok) continue;
                const auto& road = g.board().roads()[static_cast<std::size_t>(trial.seat(own).pos)];
                if (road.id != rules::kPlain || road.house < 0) continue;
                const auto h = static_cast<std::size_t>(road.house);
                if (!g.board().houses()[h].valid || g.houses()[h].owner >= 0) continue;
                lot = road.house;
                face = f;
            }
        });
        if (lot < 0) return -1;
        bool set = false;
        server->runSync([&] {
            set = server->games().setUpGame(m_roomid, [&](rules::CGame& g) {
                g.scriptDice(own, face);
                return g.setHouse(lot, own, rules::kEmptyLot, 0, 0);
            });
        });
        return set ? lot : -1;
    }
};

TEST_F(RestoreDialogs, ALinkDroppedWhileTheBuildDialogIsOpenOpensItAgainOnTheRebuiltBoard) {
    GameScene* game = beginGame("drop_build", "map1");
    ASSERT_NE(nullptr, game);
    CGameControl* control = CGameControl::instance();
    ASSERT_NO_FATAL_FAILURE(play(game, 1));
    const int lot = ownLotAhead();
    ASSERT_GE(lot, 0);
    control->sendThrowDiceAsk(false, 0);
    ASSERT_TRUE(frameUntil([&] { return game->child(BuildHouse::kName) != nullptr; }));
    ASSERT_TRUE(settle(game));
    const std::string stayed = CGameDump::text(*game, false);
    ASSERT_NE(std::string::npos, stayed.find("\nbuild ")) << stayed;

    ASSERT_TRUE(dropGameLink());
    GameScene* back = awaitRebuilt();
    ASSERT_NE(nullptr, back);
    ASSERT_TRUE(frameUntil([&] { return back->child(BuildHouse::kName) != nullptr; }));
    ASSERT_TRUE(settle(back));
    EXPECT_EQ(stayed, CGameDump::text(*back, false));

    // The dialog that came again builds: the server still waited for this seat's choice.
    auto* dlg = dynamic_cast<BuildHouse*>(back->child(BuildHouse::kName));
    ASSERT_NE(nullptr, dlg);
    m_driver.tapNode(dlg->okButton());
    CHouse* house = back->house(lot);
    ASSERT_NE(nullptr, house);
    ASSERT_TRUE(frameUntil([&] { return house->type() != CHouse::TYPE_EMPTY; }));
    EXPECT_EQ(nullptr, back->child(BuildHouse::kName));
    rules::HouseState built;
    onRules([&](rules::CGame& g) { built = g.houses().at(static_cast<std::size_t>(lot)); });
    EXPECT_EQ(rules::kNormalHouse, built.type);
    EXPECT_EQ(built.type, house->type());
    EXPECT_EQ(built.lev, house->level());
}

TEST_F(RestoreDialogs, ALinkDroppedWhileTheCardStoreIsOpenComesBackClosedWithTheTurnsStock) {
    GameScene* game = beginGame("drop_store", "map3");
    ASSERT_NE(nullptr, game);
    ASSERT_NO_FATAL_FAILURE(play(game, 1));
    CProCardStore* store = game->cardStore();
    ASSERT_NE(nullptr, store);
    // The store button spends the turn's free refresh.
    ASSERT_TRUE(m_driver.tap(std::string(GameScene::kName) + "/" + GameScene::kLayerUi + "/" +
                             GameScene::kStoreButton));
    ASSERT_TRUE(frameUntil([&] { return store->slot(0)->tag() != 0; }));
    ASSERT_TRUE(settle(game));
    const std::string stayed = CGameDump::text(*game, false);
    const size_t stock = stayed.find("\nstore ");
    ASSERT_NE(std::string::npos, stock) << stayed;
    const std::string storeLine = stayed.substr(stock + 1, stayed.find('\n', stock + 1) - stock);

    ASSERT_TRUE(dropGameLink());
    GameScene* back = awaitRebuilt();
    ASSERT_NE(nullptr, back);
    ASSERT_TRUE(settle(back));
    // The board as it was; the store closed, as in a game just entered.
    std::string closed = stayed;
    closed.erase(stock + 1, storeLine.size());
    EXPECT_EQ(closed, CGameDump::text(*back, false));

    // Opened again in the same turn: the stock of the turn, no refusal shown, and it sells.
    CProCardStore* again = back->cardStore();
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(m_driver.tap(std::string(GameScene::kName) + "/" + GameScene::kLayerUi + "/" +
                             GameScene::kStoreButton));
    ASSERT_TRUE(frameUntil([&] { return again->slot(0)->tag() != 0; }));
    ASSERT_TRUE(settle(back));
    EXPECT_EQ(stayed, CGameDump::text(*back, false));
    for (const engine::Node* n : back->uiLayer()->children())
        EXPECT_EQ(nullptr, dynamic_cast<const CMyAnimation*>(n)) << "a tip over the store";
    PropCardPanel* hand = back->cardPanel();
    const int card = again->slot(0)->tag();
    const int held = hand->count(card);
    const int own = CGameControl::instance()->role().seat();
    server->runSync([&] {
        server->games().setUpGame(m_roomid, [&](rules::CGame& g) { return g.setGems(own, 50); });
    });
    again->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(again->slot(0)->child("BUY")));
    EXPECT_TRUE(frameUntil([&] { return hand->count(card) == held + 1; }));
}

// The computer player's turn waits too, so that a drop can come during it.
class RestoreSlowBot : public RestoreDialogs {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        RestoreDialogs::tune(c);
        c.botTurnS = 120;
    }
};

TEST_F(RestoreSlowBot, AStoreRebuiltDuringTheOtherSeatsTurnOpensWithTheStockOfTheOwnTurn) {
    GameScene* game = beginGame("drop_store_bot", "map2");
    ASSERT_NE(nullptr, game);
    CGameControl* control = CGameControl::instance();
    const int own = control->role().seat();
    ASSERT_TRUE(awaitOwnTurn(game, 1)) << "the first turn is the room's host's";
    CProCardStore* store = game->cardStore();
    ASSERT_NE(nullptr, store);
    store->open(0);
    ASSERT_TRUE(frameUntil([&] { return store->slot(0)->tag() != 0; }));
    std::vector<int> stock;
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        stock.push_back(store->slot(i)->tag());
    store->onClose();
    control->sendThrowDiceAsk(false, 0);
    ASSERT_TRUE(frameUntil([&] {
        int seat = -1;
        onRules([&](rules::CGame& g) { seat = g.turnSeat(); });
        return seat >= 0 && seat != own;
    }));
    ASSERT_TRUE(settle(game));

    ASSERT_TRUE(dropGameLink());
    GameScene* back = awaitRebuilt();
    ASSERT_NE(nullptr, back);
    CProCardStore* again = back->cardStore();
    ASSERT_NE(nullptr, again);
    again->open(0);
    ASSERT_TRUE(frameUntil([&] { return again->slot(0)->tag() != 0; }));
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        EXPECT_EQ(stock[static_cast<std::size_t>(i)], again->slot(i)->tag()) << i;
    m_driver.step(30);
    for (const engine::Node* n : back->uiLayer()->children())
        EXPECT_EQ(nullptr, dynamic_cast<const CMyAnimation*>(n)) << "a tip over the store";
}

}  // namespace
