// A player in a game with a computer player, against the real stand-in server: each card and
// magic is handed to the player by the game server, used through the real ask, and the scene's
// hand and board follow the prop-card event; refusals show their text and keep the card; the
// card store refreshes and sells for gems.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CGameHost.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "game/CProCardStore.h"
#include "game/CRoundsLabel.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"
#include "net/CClient.h"
#include "rules/CGame.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

using engine::Node;

class CardsE2E : public ServerFixture {
  public:  // the use table's checks read the helpers
    void tune(tolvsrv::CServerConfig& c) override {
        // The player's turn, and the computer player's, wait for the test.
        c.turnTimeoutS = 600;
        c.botTurnS = 600;
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("cards_e2e"));
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
        static int s_players = 0;
        const std::string usr = "carder" + std::to_string(++s_players);
        ASSERT_NE(nullptr, HeadlessClient::logIn(server->gatePort(), usr, "pw", &m_gate));
        CGameControl* control = CGameControl::instance();
        if (control->role().roleid() == 0) {
            control->sendNewRoleAsk(1, "Card" + std::to_string(s_players));
            ASSERT_TRUE(frameUntil([&] {
                CUIMsg m = control->checkSceneMsg(kQidCreateRole);
                return m && m.getInt("cmd") == cmd::kNewRole;
            }));
        }
        m_game = HeadlessClient::enterTwoSeatGame("map1");
        ASSERT_NE(nullptr, m_game);
        m_room = control->room().roomid();
        m_me = control->role().seat();
        for (const auto& h : m_game->heroes())
            if (h.first != m_me) m_bot = h.first;
        // The player's own turn, waiting for its throw.
        ASSERT_TRUE(frameUntil([&] {
            bool mine = false;
            server->runSync([&] {
                const tolvsrv::LiveGame* g = server->games().game(m_room);
                mine = g && g->game && g->game->turnSeat() == m_me &&
                       g->game->phase() == rules::Phase::kWaitThrow;
            });
            return mine;
        }));
        // ... and the scene has shown its turn start.
        ASSERT_TRUE(frameUntil([&] { return m_game->round() > 0; }));
        m_hand = m_game->cardPanel();
    }
    void TearDown() override {
        CGameControl* control = CGameControl::instance();
        if (control->gameConn()) control->closeGameConn();
        control->room().clear();
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // The game server changes the game and shows it to the seats.
    void setUp(const std::function<std::vector<rules::Event>(rules::CGame&)>& change) {
        bool ok = false;
        server->runSync([&] { ok = server->games().setUpGame(m_room, change); });
        ASSERT_TRUE(ok);
    }
    // The player is handed `card` by the game server, and the hand shows it.
    void give(int card) {
        const int before = m_hand->count(card);
        ASSERT_NO_FATAL_FAILURE(setUp([&](rules::CGame& g) { return g.addCard(m_me, card); }));
        ASSERT_TRUE(frameUntil([&] { return m_hand->count(card) == before + 1; })) << card;
    }
    template <typename T>
    T read(const std::function<T(const rules::CGame&)>& fn) {
        T value{};
        server->runSync([&] { value = fn(*server->games().game(m_room)->game); });
        return value;
    }
    int errorTips(int code) const {
        const std::string want = CGameCfg::instance()->errValue(code);
        int n = 0;
        for (const Node* c : m_game->uiLayer()->children()) {
            const auto* t = dynamic_cast<const engine::ui::Text*>(c->child("TEXT"));
            if (dynamic_cast<const CMyAnimation*>(c) && t && t->string() == want) ++n;
        }
        return n;
    }
    int stateRounds(int seat, int state) const {
        CHero* h = m_game->hero(seat);
        const Node* icon =
            h && h->stateList() ? h->stateList()->child(CHero::stateName(state, 0)) : nullptr;
        const CRoundsLabel* num = icon ? CRoundsLabel::of(icon) : nullptr;
        return num ? num->value() : -1;
    }

    int m_gate = 0;
    uint32_t m_room = 0;
    int m_me = 0;
    int m_bot = 2;
    GameScene* m_game = nullptr;
    PropCardPanel* m_hand = nullptr;
};

struct UseRow {
    const char* name;
    int card;
    std::function<int(CardsE2E&)> param;
    std::function<void(CardsE2E&)> check;
};

TEST_F(CardsE2E, EachCardUsedOnTheComputerPlayerThroughTheServer) {
    CGameControl* control = CGameControl::instance();
    const int road = read<int>([&](const rules::CGame& g) {
        // A free road grid a few steps from the player.
        const int n = static_cast<int>(g.board().roads().size());
        return (g.seat(m_me).pos + 3) % n;
    });
    const int botCash = read<int>([&](const rules::CGame& g) { return g.seat(m_bot).cash; });
    const int botDir = m_game->hero(m_bot)->dir();
    const std::vector<UseRow> rows = {
        {"roadblock", 1, [road](CardsE2E&) { return road; },
         [road](CardsE2E& t) {
             char name[16];
             std::snprintf(name, sizeof name, "NPC%02d", road);
             EXPECT_NE(nullptr, t.m_game->roadLayer()->child(name));
         }},
        {"freeze", 5, [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) { EXPECT_LT(0, t.stateRounds(t.m_bot, 2)); }},
        {"u-turn", 7, [](CardsE2E& t) { return t.m_bot; },
         [botDir](CardsE2E& t) { EXPECT_NE(botDir, t.m_game->hero(t.m_bot)->dir()); }},
        {"robbery", 11, [](CardsE2E& t) { return t.m_bot; },
         [botCash](CardsE2E& t) {
             EXPECT_EQ(botCash - botCash / 10,
                       t.read<int>([&](const rules::CGame& g) { return g.seat(t.m_bot).cash; }));
         }},
        {"flowers", 13, [](CardsE2E& t) { return t.m_bot; }, nullptr},
        {"gem bag", 27, [](CardsE2E&) { return 0; },
         [](CardsE2E& t) {
             EXPECT_LE(3, t.read<int>([&](const rules::CGame& g) { return g.seat(t.m_me).gems; }));
         }},
        {"remote dice", 23, [](CardsE2E&) { return 4; }, nullptr},
    };
    for (const UseRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(give(row.card));
        const int held = m_hand->count(row.card);
        const std::size_t tips = m_game->pendingTipCount();
        control->sendUsePropCardAsk(row.card, row.param(*this));
        ASSERT_TRUE(frameUntil([&] { return m_hand->count(row.card) == held - 1; }));
        EXPECT_LE(tips, m_game->pendingTipCount());
        if (row.check) row.check(*this);
    }

    // The hero's magic: used once it cools for five rounds, and a second use is refused.
    const int magic = m_hand->hand().empty() ? 0 : m_hand->hand().front().first;
    ASSERT_GT(magic, PropCardPanel::kFirstMagic);
    const Node* cover = m_hand->handList()->item(0)->child("COOL");
    ASSERT_NE(nullptr, cover);
    ASSERT_FALSE(cover->visible());
    control->sendUsePropCardAsk(magic, 0);
    ASSERT_TRUE(frameUntil([&] { return cover->visible(); }));
    control->sendUsePropCardAsk(magic, 0);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 1; }));
}

TEST_F(CardsE2E, RefusalsShowTheirTextAndKeepTheCard) {
    CGameControl* control = CGameControl::instance();
    ASSERT_NO_FATAL_FAILURE(give(10));
    // A pickpocket on oneself, and a card the player does not hold.
    control->sendUsePropCardAsk(10, m_me);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 1; }));
    EXPECT_EQ(1, m_hand->count(10));
    control->sendUsePropCardAsk(30, 0);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 2; }));
    // Not the time for cards: once the player has thrown, its turn is over or waits for a build.
    control->sendThrowDiceAsk(false, 0);
    ASSERT_TRUE(frameUntil([&] {
        return read<bool>([&](const rules::CGame& g) {
            return g.turnSeat() != m_me || g.phase() != rules::Phase::kWaitThrow;
        });
    }));
    control->sendUsePropCardAsk(10, m_bot);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kNotYourTurn) >= 1; }));
    EXPECT_EQ(1, m_hand->count(10));
}

TEST_F(CardsE2E, StoreRefreshesAndSellsForGems) {
    CProCardStore* store = m_game->cardStore();
    ASSERT_NE(nullptr, store);
    // The turn start made a free refresh due; opening spends it.
    ASSERT_TRUE(store->freeRefreshDue());
    store->open(0);
    ASSERT_TRUE(frameUntil([&] { return store->slot(0)->tag() != 0; }));
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        EXPECT_GE(store->slot(i)->tag(), 1);
    store->sendRefresh(nullptr);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kRefreshUsed) == 1; }));
    // Paid with coins: the account pays the refresh price.
    const int coins = CGameControl::instance()->role().coins();
    store->sendRefresh(store->coinButton());
    EXPECT_FALSE(store->coinButton()->enabled());
    ASSERT_TRUE(frameUntil([&] { return store->coinButton()->enabled(); }));
    EXPECT_EQ(coins - m_game->refreshCoin(), CGameControl::instance()->role().coins());
    EXPECT_EQ(std::to_string(coins - m_game->refreshCoin()), store->coinsText()->string());

    // Too few gems, then enough.
    ASSERT_NO_FATAL_FAILURE(setUp([&](rules::CGame& g) { return g.setGems(m_me, 0); }));
    const int card = store->slot(0)->tag();
    const int held = m_hand->count(card);
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kNoGems) == 1; }));
    EXPECT_EQ(held, m_hand->count(card));
    ASSERT_NO_FATAL_FAILURE(setUp([&](rules::CGame& g) { return g.setGems(m_me, 50); }));
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return m_hand->count(card) == held + 1; }));
    EXPECT_GT(50, read<int>([&](const rules::CGame& g) { return g.seat(m_me).gems; }));
    // One purchase per slot per refresh.
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardSold) == 1; }));
}

}  // namespace
