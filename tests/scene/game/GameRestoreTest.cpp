// Restore of a running game: the room rebuilt from 1410, and the board from 1411 through its own
// enter-game and first round turn, read back through the scene's canonical dump.
#include <string>
#include <utility>

#include "GameFixture.h"
#include "game/CGameDump.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CRoundsLabel.h"
#include "game/PropCardPanel.h"
#include "net/cmsg.h"

namespace {

using engine::Node;

bool has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

class GameRestore_ : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        // The room scene the game scenes go over.
        m_room = engine::Scene::create();
        engine::Director::getInstance()->runScene(m_room);
        m_driver.step(1);
        m_map = serverBoard("map2", &m_rules);
    }
    void TearDown() override {
        CGameControl::instance()->setRestoreData(Terminal::RestoreFighting());
        GameSceneFixture::TearDown();
    }

    // 1410 for a game of two (seats 0 and 2): the own role in seat `myseat`, a computer player
    // in the other.
    void restoreRoom(int myseat) {
        Terminal::RestoreGameRoom rr;
        auto* room = rr.mutable_room();
        room->set_roomid(4711);
        room->set_pknum(2);
        room->set_gamemode(1);
        room->set_mapname("map2");
        room->set_hostseat(0);
        room->set_session("s-1");
        room->set_ghost("127.0.0.1");
        room->set_gport(0);  // no game link in this test
        for (int seat : {0, 2}) {
            auto* s = rr.add_seats();
            s->set_seat(seat);
            Common::RoleData* role = s->mutable_role();
            role->set_roleid(seat == myseat ? CGameControl::instance()->role().roleid()
                                            : 900 + seat);
            role->set_nickname("Seat" + std::to_string(seat));
            role->set_on_hero(101 + seat);
            role->set_sex(1);
        }
        cmsg msg;
        msg.cmd = cmd::kRestoreRoom;
        msg.data = rr.SerializeAsString();
        CGameControl::instance()->onRestoreRoom(msg);
    }

    Terminal::RestoreFighting record() const {
        Terminal::RestoreFighting rf;
        *rf.mutable_gamemap() = m_map;
        rf.set_rounds(7);
        rf.set_timev(600);
        rf.set_secs(345);
        rf.set_turnseat(2);
        rf.set_refresh_ticket(3);
        rf.set_refresh_coin(150);
        for (int i = 0; i < m_map.hgrids_size(); ++i) {
            auto* h = rf.add_houses();
            h->set_seat(-1);
        }
        for (int seat : {0, 2}) {
            auto* s = rf.add_seats();
            s->set_seat(seat);
            s->set_pos(m_rules.starts()[seat].pos);
            s->set_dir(m_rules.starts()[seat].dir);
            s->set_cash(4000 + seat);
            s->set_gems(10 + seat);
        }
        return rf;
    }

    // 1411 as the message thread hands it over, then the room's part: the game scene it
    // enters with the 1402 that comes with it.
    GameScene* restore(const Terminal::RestoreFighting& rf) {
        CGameControl* c = CGameControl::instance();
        // The room scene, when it is the one showing, polls its queue.
        if (engine::Director::getInstance()->runningScene() == m_room)
            while (c->checkSceneMsg(kQidRoom)) {
            }
        cmsg msg;
        msg.cmd = cmd::kRestoreFighting;
        msg.data = rf.SerializeAsString();
        CGameControl::instance()->onRestoreGameing(msg);
        // A running game scene reads "restore" 0 and leaves first.
        m_driver.runUntil([&] { return engine::Director::getInstance()->runningScene() == m_room; },
                          10);
        if (engine::Director::getInstance()->runningScene() != m_room) return nullptr;
        CUIMsg entered = c->checkSceneMsg(kQidRoom);
        while (entered && entered.getInt("cmd", -1) != cmd::kEnterGame)
            entered = c->checkSceneMsg(kQidRoom);
        if (!entered) return nullptr;
        engine::Scene* s = GameScene::createScene();
        engine::Director::getInstance()->pushScene(s);
        m_driver.step(1);
        m_game = GameScene::of(s);
        // Enter, round turn, rebuild: one a frame, then the turn start's walk of no steps.
        m_driver.step(6);
        return m_game;
    }

    engine::Scene* m_room = nullptr;
    rules::CBoard m_rules;
    Terminal::GameMap m_map;
};

TEST_F(GameRestore_, RestoreRoomJoinsTheRoomWithEverySeatReady) {
    restoreRoom(2);
    CGameControl* c = CGameControl::instance();
    EXPECT_EQ(4711u, c->room().roomid());
    EXPECT_EQ(2, c->room().playernum());
    EXPECT_EQ(2, c->role().seat());
    ASSERT_NE(nullptr, c->room().roleAt(0));
    EXPECT_EQ("Seat0", c->room().roleAt(0)->nickname());
    // The lobby hears of the room, the room of its roster and of the begin.
    bool roster = false, begun = false;
    for (CUIMsg m = c->checkSceneMsg(kQidRoom); m; m = c->checkSceneMsg(kQidRoom)) {
        if (m.getInt("cmd", -1) == cmd::kJoinRoom) roster = true;
        if (m.getInt("cmd", -1) == cmd::kBeginGame) begun = true;
    }
    EXPECT_TRUE(roster);
    EXPECT_TRUE(begun);
    EXPECT_EQ("s-1", c->gameSession());
}

TEST_F(GameRestore_, ARestoreWhileTheSceneShowsReplacesItByOneBuiltFromTheRecord) {
    restoreRoom(0);
    drainQueue();
    // The game that runs: entered and shown.
    CGameControl::instance()->setPendingGameMap(m_map);
    engine::Scene* old = GameScene::createScene();
    engine::Director::getInstance()->pushScene(old);
    m_driver.step(1);
    post(CGameControl::createUIMsg(uicmd::kGameEntered, 0));
    m_driver.step(1);
    ASSERT_EQ(old, engine::Director::getInstance()->runningScene());

    Terminal::RestoreFighting rf = record();
    // Lot of the first valid house grid: owned by seat 2, type 1, level 2.
    int lot = -1;
    for (int i = 0; i < m_map.hgrids_size() && lot < 0; ++i)
        if (m_map.hgrids(i).id() != 0) lot = i;
    ASSERT_GE(lot, 0);
    rf.mutable_houses(lot)->set_seat(2);
    rf.mutable_houses(lot)->set_type(1);
    rf.mutable_houses(lot)->set_lev(2);
    rf.mutable_houses(lot)->set_price(9999);
    auto* s0 = rf.mutable_seats(0);
    s0->set_npc(11);
    s0->set_npc_rounds(3);
    auto* league = s0->add_leagues();
    league->set_first(2);
    league->set_second(2);
    auto* prison = s0->add_states();
    prison->set_first(1);
    prison->set_second(4);
    const int npcPos = m_rules.starts()[1].pos;  // no hero stands there in a game of two
    auto* npc = rf.add_npcs();
    npc->set_id(2);
    npc->set_pos(npcPos);
    npc->set_round(5);
    npc = rf.add_npcs();
    npc->set_id(99);  // no such NPC: skipped
    npc->set_pos(npcPos);

    GameScene* game = restore(rf);
    ASSERT_NE(nullptr, game);
    EXPECT_NE(old, engine::Director::getInstance()->runningScene());
    EXPECT_EQ(3, game->refreshTicket());
    ASSERT_EQ(2u, game->heroes().size());

    const std::string dump = CGameDump::text(*game);
    EXPECT_TRUE(has(dump, "round 7\nturn 2\n")) << dump;
    EXPECT_TRUE(has(dump, "lot " + std::to_string(lot) + " owner 2 type 1 level 2 closed 0\n"))
        << dump;
    // Every other lot stays unowned.
    for (const auto& [pos, house] : game->houses()) {
        if (pos == lot) continue;
        EXPECT_EQ(-1, house->owner()) << pos;
    }
    // The muddle god behind seat 0 adds the sleep icon; the league and the prison follow.
    CHero* h0 = game->hero(0);
    ASSERT_NE(nullptr, h0);
    ASSERT_NE(nullptr, h0->npc());
    EXPECT_EQ(3, CRoundsLabel::of(h0->npc())->value());
    Node* states = h0->stateList();
    ASSERT_NE(nullptr, states);
    ASSERT_NE(nullptr, states->child(CHero::stateName(8, 0)));
    ASSERT_NE(nullptr, states->child(CHero::stateName(10, 2)));
    EXPECT_EQ(2, CRoundsLabel::of(states->child(CHero::stateName(10, 2)))->value());
    ASSERT_NE(nullptr, states->child(CHero::stateName(1, 0)));
    EXPECT_EQ(4, CRoundsLabel::of(states->child(CHero::stateName(1, 0)))->value());
    EXPECT_TRUE(has(dump, "hero 0 pos " + std::to_string(m_rules.starts()[0].pos))) << dump;
    char name[16];
    std::snprintf(name, sizeof name, "NPC%02d", npcPos);
    EXPECT_TRUE(has(dump, std::string("npc ") + name + "\n")) << dump;
    EXPECT_TRUE(has(dump, "seat 0 cash 4000\nseat 2 cash 4002\n")) << dump;
    // The clocks of the record, not a fresh turn's.
    EXPECT_EQ(345, game->gameSecs());
    EXPECT_LE(game->turnCountdown(), 600);
    EXPECT_GT(game->turnCountdown(), 590);
}

TEST_F(GameRestore_, ShortHouseListSeatsWithoutHeroesAndClosedStreets) {
    restoreRoom(0);
    drainQueue();
    Terminal::RestoreFighting rf = record();
    ASSERT_GT(rf.houses_size(), 2);
    // Only the first record comes; every later lot is left as it is.
    rf.mutable_houses()->DeleteSubrange(1, rf.houses_size() - 1);
    rf.mutable_houses(0)->set_seat(0);
    rf.mutable_houses(0)->set_type(1);
    rf.mutable_houses(0)->set_lev(1);
    // A seat with no hero: its record is skipped.
    auto* ghost = rf.add_seats();
    ghost->set_seat(3);
    ghost->set_npc(5);
    ASSERT_GT(m_map.streets_size(), 0);
    rf.add_dis_streets(0);
    rf.add_dis_streets(500);  // not a street: skipped

    GameScene* game = restore(rf);
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(nullptr, game->heroes().count(3) ? game->hero(3) : nullptr);
    for (const auto& [pos, house] : game->houses()) {
        if (pos == 0) continue;
        EXPECT_EQ(-1, house->owner()) << pos;
    }
    const CGameMap::Street* street = CGameControl::instance()->board().street(0);
    ASSERT_NE(nullptr, street);
    for (int pos : street->houses) {
        CHouse* h = game->house(pos);
        ASSERT_NE(nullptr, h);
        EXPECT_NE(nullptr, h->child(CHouse::kShutdown)) << pos;
    }
}

TEST_F(GameRestore_, TwoRestoresOfOneRecordDumpTheSame) {
    restoreRoom(0);
    drainQueue();
    Terminal::RestoreFighting rf = record();
    rf.mutable_houses(0)->set_seat(2);
    rf.mutable_houses(0)->set_type(1);
    rf.mutable_houses(0)->set_lev(1);
    GameScene* first = restore(rf);
    ASSERT_NE(nullptr, first);
    const std::string a = CGameDump::text(*first, false);
    GameScene* second = restore(rf);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(a, CGameDump::text(*second, false));
}

TEST_F(GameRestore_, TheOwnHandComesBackWithEachMagicCoolingAsRecorded) {
    restoreRoom(0);
    drainQueue();
    Terminal::RestoreFighting rf = record();
    auto* own = rf.mutable_seats(0);
    // Magics first, as the server lists them; then prop cards in no particular order.
    for (const auto& [card, n] : {std::pair{10101, 3}, {10102, 0}, {27, 1}, {5, 2}}) {
        auto* c = own->add_cards();
        c->set_first(card);
        c->set_second(n);
    }
    auto* special = own->add_pcards();
    special->set_first(23);
    special->set_second(3);
    GameScene* game = restore(rf);
    ASSERT_NE(nullptr, game);
    const std::string dump = CGameDump::text(*game, false);
    EXPECT_TRUE(has(dump, "hand 5:2 27:1\nmagic 10101 cool 3\nmagic 10102 cool 0\nspecial 23:3\n"))
        << dump;
    ASSERT_NE(nullptr, game->cardPanel());
    EXPECT_EQ(3, game->cardPanel()->cooling(10101));
    EXPECT_EQ(0, game->cardPanel()->cooling(10102));
    EXPECT_EQ(0, game->cardPanel()->cooling(27));
}

}  // namespace
