// A person buys a lot and builds on it against the real stand-in server: the game's rules put the
// person's hero behind a free lot and the dice shows 1, the lot is bought by itself, the next
// time the build dialog opens and its OK builds. The house on the board then matches the rules'
// record of that lot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Text.h"
#include "game/BuildHouse.h"
#include "game/CDice.h"
#include "game/CGameHost.h"
#include "game/CGameMap.h"
#include "game/CHouse.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "rules/CGame.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

int opposite(int dir) {
    switch (dir) {
        case rules::kNorth:
            return rules::kSouth;
        case rules::kSouth:
            return rules::kNorth;
        case rules::kWest:
            return rules::kEast;
        default:
            return rules::kWest;
    }
}

// A road grid from which one step facing `dir` can only lead to the plain grid beside `lot`.
struct Approach {
    int from = -1;
    int dir = 0;
    int lot = -1;
};

class Houses : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        // The computer player moves at once; the person's turn and build wait for the test.
        c.botTurnS = 0;
        c.botPacing = false;
        c.turnTimeoutS = 120;
        c.buildTimeoutS = 120;
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("houses_e2e"));
        CGameCfg::instance()->init();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::loadBoardPictures());
    }
    void TearDown() override {
        HeadlessClient::leaveGame(m_gate);
        ServerFixture::TearDown();
    }

    void enterGame() {
        ASSERT_TRUE(
            HeadlessClient::logInWithRole(server->gatePort(), "builder", "Builder", &m_gate));
        m_game = HeadlessClient::enterTwoSeatGame("map1");
        ASSERT_NE(nullptr, m_game);
        CGameControl* control = CGameControl::instance();
        m_room = control->room().roomid();
        m_seat = control->role().seat();
    }

    // Runs `fn` on the game's rules on the server's own thread.
    void onRules(const std::function<void(rules::CGame&)>& fn) {
        server->runSync([&] {
            const tolvsrv::LiveGame* g = server->games().game(m_room);
            if (g && g->game) fn(*g->game);
        });
    }
    rules::HouseState serverLot(int pos) {
        rules::HouseState h;
        onRules([&](rules::CGame& g) { h = g.houses().at(static_cast<std::size_t>(pos)); });
        return h;
    }
    bool ownTurn() {
        bool mine = false;
        onRules([&](rules::CGame& g) {
            mine = g.turnSeat() == m_seat && g.phase() == rules::Phase::kWaitThrow;
        });
        return mine;
    }
    Approach freeLot() {
        Approach a;
        onRules([&](rules::CGame& g) {
            const rules::CBoard& b = g.board();
            for (std::size_t r = 0; r < b.roads().size() && a.lot < 0; ++r) {
                const auto& road = b.roads()[r];
                if (road.id != rules::kPlain || road.house < 0) continue;
                if (!b.houses()[static_cast<std::size_t>(road.house)].valid) continue;
                if (g.houses()[static_cast<std::size_t>(road.house)].owner >= 0) continue;
                for (int d : {rules::kNorth, rules::kSouth, rules::kWest, rules::kEast}) {
                    const int q = b.neighbour(static_cast<int>(r), opposite(d));
                    if (q < 0 || b.neighbour(q, d) != static_cast<int>(r)) continue;
                    int ways = 0;
                    for (int w : {rules::kNorth, rules::kSouth, rules::kWest, rules::kEast})
                        if (w != opposite(d) && b.neighbour(q, w) >= 0) ++ways;
                    bool npc = false;
                    for (const rules::RoadNpc& n : g.roadNpcs())
                        npc = npc || n.pos == q || n.pos == static_cast<int>(r);
                    if (ways != 1 || npc) continue;
                    a = {q, d, road.house};
                    break;
                }
            }
        });
        return a;
    }
    // On the person's turn: the hero is put behind the lot and the next throw shows 1.
    void stepOnto(const Approach& a) {
        ASSERT_TRUE(frameUntil([&] { return ownTurn(); }));
        onRules([&](rules::CGame& g) {
            g.setPos(m_seat, a.from, a.dir);
            g.scriptDice(m_seat, 1);
        });
        // The person throws: a tap on the dice once the turn start has reached it.
        CDice* dice = m_game->dice();
        ASSERT_NE(nullptr, dice);
        ASSERT_TRUE(frameUntil([&] { return dice->enabled(); }));
        m_driver.tapNode(dice);
        EXPECT_FALSE(dice->enabled());
    }

    engine::TestDriver m_driver;
    GameScene* m_game = nullptr;
    int m_gate = 0;
    uint32_t m_room = 0;
    int m_seat = -1;
};

TEST_F(Houses, APersonBuysALotBuildsOnItAndPaysRentElsewhere) {
    ASSERT_NO_FATAL_FAILURE(enterGame());
    const Approach a = freeLot();
    ASSERT_GE(a.lot, 0);
    CHouse* house = m_game->house(a.lot);
    ASSERT_NE(nullptr, house);
    EXPECT_EQ(-1, house->owner());

    ASSERT_NO_FATAL_FAILURE(stepOnto(a));
    ASSERT_TRUE(frameUntil([&] { return house->owner() == m_seat; }));
    rules::HouseState bought = serverLot(a.lot);
    EXPECT_EQ(m_seat, bought.owner);
    EXPECT_EQ(rules::kEmptyLot, bought.type);
    EXPECT_EQ(CGameMap::markerFrame(house->sizeKind(), m_seat), house->groundMarker()->frameName());

    ASSERT_NO_FATAL_FAILURE(stepOnto(a));
    BuildHouse* dlg = nullptr;
    ASSERT_TRUE(frameUntil([&] {
        return (dlg = dynamic_cast<BuildHouse*>(m_game->child(BuildHouse::kName))) != nullptr;
    }));
    EXPECT_EQ(house->sizeKind(), dlg->sizeKind());
    m_driver.step(1);
    const bool special = BuildHouse::optionCount(dlg->sizeKind()) > 1;
    if (special) m_driver.tapNode(dlg->option(1));
    m_driver.tapNode(dlg->okButton());
    ASSERT_TRUE(frameUntil([&] { return house->type() != CHouse::TYPE_EMPTY; }));
    EXPECT_EQ(nullptr, m_game->child(BuildHouse::kName));

    const rules::HouseState built = serverLot(a.lot);
    EXPECT_EQ(special ? (house->sizeKind() == 100 ? rules::kChainStore : rules::kHotel)
                      : rules::kNormalHouse,
              built.type);
    EXPECT_EQ(built.owner, house->owner());
    EXPECT_EQ(built.type, house->type());
    EXPECT_EQ(built.lev, house->level());
    EXPECT_EQ(built.price, house->price());
    EXPECT_EQ(CHouse::pictureOf(built.type, house->sizeKind(), built.lev), house->pictureName());

    // Rent: the computer player's seat owns a house on another free lot and the person's hero
    // stops beside it; the seats panel shows both seats' cash as the server has it.
    const Approach rent = freeLot();
    ASSERT_GE(rent.lot, 0);
    const int other = m_seat == 0 ? 2 : 0;
    int before = 0;
    onRules([&](rules::CGame& g) {
        g.setHouse(rent.lot, other, rules::kNormalHouse, 2, 0);
        before = g.seat(m_seat).cash;
    });
    ASSERT_NO_FATAL_FAILURE(stepOnto(rent));
    CSeatsPanel* panel = m_game->seatsPanel();
    ASSERT_NE(nullptr, panel);
    int mine = 0, theirs = 0;
    ASSERT_TRUE(frameUntil([&] {
        onRules([&](rules::CGame& g) {
            mine = g.seat(m_seat).cash;
            theirs = g.seat(other).cash;
        });
        // The computer player's own move may follow at once; its events show once its hero
        // has walked, so both seats are compared when the game waits for the person again.
        return mine < before && ownTurn() && panel->seatItem(m_seat) && panel->seatItem(other) &&
               panel->seatItem(m_seat)->coinsText()->string() == std::to_string(mine) &&
               panel->seatItem(other)->coinsText()->string() == std::to_string(theirs);
    })) << "server cash "
        << mine << " (before " << before << "), the other seat " << theirs;
}

}  // namespace
