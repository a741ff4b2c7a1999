// A player in a game with a computer player, against the real stand-in server: every card and
// magic is handed to the player by the game server and used through the real ask, one after
// another in one turn; after each use the scene's tip, board and hand must agree with the game
// server. Refusals show their text and keep the card; the card store refreshes and sells for
// gems.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CGameHost.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CNpc.h"
#include "game/CProCardStore.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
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
using rules::CGame;
using rules::Event;

// Indexed by a direction code, to check the card that turns a hero around. Codes run from 1 to 4,
// and entry 0 is just a filler.
constexpr int kOppositeDir[] = {0, rules::kSouth, rules::kNorth, rules::kEast, rules::kWest};

// Holds a live server and a headless client side by side. The test changes the server's game
// directly with setUp() or give(), acts through CGameControl as a player would, and then compares
// the scene with a copy of the server's game. The game belongs to the server's thread, so each
// access goes through runSync(), while the scene is read on the test's thread and moves on while
// frameUntil() draws frames. Helpers that assert leave just themselves on a failure, so callers
// wrap them in ASSERT_NO_FATAL_FAILURE.
class CardsE2E : public ServerFixture {
  public:  // the use tables read the helpers
    // The hero the player plays; 101 is a new role's, the others are the fixture tester's.
    virtual int heroId() const { return 101; }

    void tune(tolvsrv::CServerConfig& c) override {
        // The player's turn, and the computer player's, wait for the test.
        c.turnTimeoutS = 600;
        c.buildTimeoutS = 600;
        c.botTurnS = 600;
        // Supplies the tester1 account that SetUp() logs in with when heroId() is not 101.
        c.fixture = std::string(TOLV_SOURCE_DIR) + "/res/server/fixture.json";
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("cards_e2e"));
        // The tips, effects and figures the scene shows come from these folders, and the scene is
        // entered further down, so they are loaded first.
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
        CGameControl* control = CGameControl::instance();
        if (heroId() == 101) {
            // Counts across the tests of one process, so each gets a user of its own (carder1,
            // carder2 and so on), and with it a role that no earlier test has changed.
            static int s_players = 0;
            const std::string usr = "carder" + std::to_string(++s_players);
            ASSERT_NE(nullptr, HeadlessClient::logIn(server->gatePort(), usr, "pw", &m_gate));
            // Role id 0 means the account has no role yet. The wait ends with the server's answer,
            // as the room can be entered only with a role.
            if (control->role().roleid() == 0) {
                control->sendNewRoleAsk(1, "Card" + std::to_string(s_players));
                ASSERT_TRUE(frameUntil([&] {
                    CUIMsg m = control->checkSceneMsg(kQidCreateRole);
                    return m && m.getInt("cmd") == cmd::kNewRole;
                }));
            }
        } else {
            // The fixture's tester owns every hero; it puts on the one asked for.
            ASSERT_NE(nullptr,
                      HeadlessClient::logIn(server->gatePort(), "tester1", "test", &m_gate));
            // Heroes are put on like any item, with the hero's id as the item id. The change
            // counts once the role shows it, and the game must not be entered before that, since
            // the hero decides which magics are in the hand.
            control->sendUseItemAsk(heroId(), "");
            ASSERT_TRUE(frameUntil([&] { return control->role().on_hero() == heroId(); }));
        }
        m_game = HeadlessClient::enterTwoSeatGame("map2");
        ASSERT_NE(nullptr, m_game);
        m_room = control->room().roomid();
        m_me = control->role().seat();
        // There are two seats, so the one that is not the player's is the computer player's.
        for (const auto& h : m_game->heroes())
            if (h.first != m_me) m_bot = h.first;
        // The player's own turn, waiting for its throw.
        ASSERT_TRUE(frameUntil([&] {
            // The game pointers are checked because the server may not have built the game yet
            // when the first frames are drawn.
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
        // The control is a singleton that outlives the test. Connections and room are cleared here
        // so that the next test does not start with this one's game.
        CGameControl* control = CGameControl::instance();
        if (control->gameConn()) control->closeGameConn();
        control->room().clear();
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // The game server changes the game and shows it to the seats.
    void setUp(const std::function<std::vector<Event>(CGame&)>& change) {
        // Differs from gtest's SetUp by one letter. The change runs on the server's thread and
        // returns the events the seats are to be shown; an empty list changes the game without
        // telling the scene. When this returns the server is changed, but the scene may not have
        // followed yet.
        bool ok = false;
        server->runSync([&] { ok = server->games().setUpGame(m_room, change); });
        ASSERT_TRUE(ok);
    }
    // The player is handed `card` by the game server, and the hand shows it.
    void give(int card) {
        // Compared with the count before, since the player may hold copies of the card already.
        const int before = m_hand->count(card);
        ASSERT_NO_FATAL_FAILURE(setUp([&](CGame& g) { return g.addCard(m_me, card); }));
        ASSERT_TRUE(frameUntil([&] { return m_hand->count(card) == before + 1; })) << card;
    }
    // For a single value from the live game. The result is returned by value, so nothing of the
    // server's game is held after runSync() has ended. The room's game must still exist.
    template <typename T>
    T read(const std::function<T(const CGame&)>& fn) {
        T value{};
        server->runSync([&] { value = fn(*server->games().game(m_room)->game); });
        return value;
    }
    // A copy of the server's game as it stands.
    std::unique_ptr<CGame> snapshot() {
        // The copy is made on the server's thread, and the test can then read it at leisure while
        // the server goes on. It does not follow later changes, so take a new one after each use.
        std::unique_ptr<CGame> copy;
        server->runSync(
            [&] { copy = std::make_unique<CGame>(*server->games().game(m_room)->game); });
        return copy;
    }
    // Refusals are shown as the configured text of their error code, so they can be counted like
    // other tips.
    int errorTips(int code) const { return tipCount(CGameCfg::instance()->errValue(code)); }
    // Text tips with `text`, queued or on the screen.
    int tipCount(const std::string& text) const {
        // Counts the waiting tips as well as those being played, because tips that come together
        // are shown one after another. A tip that has left the screen is no longer counted, so a
        // caller should wait for a rise soon after the action that causes it.
        int n = 0;
        auto count = [&](const Node* tip) {
            const auto* t =
                tip ? dynamic_cast<const engine::ui::Text*>(tip->child("TEXT")) : nullptr;
            if (t && t->string() == text) ++n;
        };
        for (std::size_t i = 0; m_game->pendingTip(i); ++i)
            count(m_game->pendingTip(i));
        for (const Node* c : m_game->uiLayer()->children())
            if (dynamic_cast<const CMyAnimation*>(c)) count(c);
        return n;
    }
    // The rounds on a state icon above the hero, or -1 when the hero, the icon or its label is
    // missing. The partner is part of the icon's name for the tied state, so a wrong partner also
    // gives -1.
    int stateRounds(int seat, int state, int partner = 0) const {
        CHero* h = m_game->hero(seat);
        const Node* icon =
            h && h->stateList() ? h->stateList()->child(CHero::stateName(state, partner)) : nullptr;
        const CRoundsLabel* num = icon ? CRoundsLabel::of(icon) : nullptr;
        return num ? num->value() : -1;
    }
    // Gives the follower's id, 0 for no follower, and -1 for a follower node that is not a CNpc.
    // The server uses 0 for none as well, so the two can be compared directly, and -1 stands out
    // as a difference.
    int shownNpc(int seat) const {
        const CHero* h = m_game->hero(seat);
        const auto* npc = h ? dynamic_cast<const CNpc*>(h->npc()) : nullptr;
        return npc ? npc->npcId() : h && h->npc() ? -1 : 0;
    }
    std::string nick(int seat) const { return m_game->nickname(seat); }

    // Where the scene differs from the game server, one line each; "" when they agree on the
    // lots, the heroes (cell, facing, states, follower), the road NPCs, cash, gems, the hand
    // and the magics' cooling.
    std::string disagreements() {
        // One snapshot serves all comparisons below, so the lines describe a single moment of the
        // server's game.
        const std::unique_ptr<CGame> g = snapshot();
        std::ostringstream out;
        const auto& lots = g->board().houses();
        for (size_t h = 0; h < lots.size(); ++h) {
            // The scene keys its houses by lot index. A lot may be missing there, which is right
            // for one that was merged into another and a difference for one that is still valid.
            const auto found = m_game->houses().find(static_cast<int>(h));
            const CHouse* shown = found == m_game->houses().end() ? nullptr : found->second.get();
            if (!lots[h].valid) {
                if (shown) out << "lot " << h << " merged away, still shown\n";
                continue;
            }
            const rules::HouseState& s = g->houses()[h];
            if (!shown) {
                out << "lot " << h << " not shown\n";
                continue;
            }
            if (shown->owner() != s.owner || shown->type() != s.type || shown->level() != s.lev)
                out << "lot " << h << " shows " << shown->owner() << "/" << shown->type() << "/"
                    << shown->level() << ", server " << s.owner << "/" << s.type << "/" << s.lev
                    << "\n";
            // A street is closed as a whole, so each valid lot on it must carry the shutdown sign
            // and no lot elsewhere may. The scene's side is printed as !closed, since this line is
            // reached only when the two differ.
            const bool closed = g->closedStreets().count(lots[h].street) > 0;
            if ((shown->child(CHouse::kShutdown) != nullptr) != closed)
                out << "lot " << h << " closed " << !closed << ", server " << closed << "\n";
        }
        for (int seat : g->order()) {
            const rules::SeatState& s = g->seat(seat);
            const CHero* hero = m_game->hero(seat);
            if (!hero) {
                out << "hero " << seat << " missing\n";
                continue;
            }
            // A hero still on its way counts as a difference, which makes settle() wait for the
            // end of the walk.
            if (hero->walking()) out << "hero " << seat << " walks\n";
            if (hero->pos() != s.pos || hero->dir() != s.dir)
                out << "hero " << seat << " at " << hero->pos() << "/" << hero->dir() << ", server "
                    << s.pos << "/" << s.dir << "\n";
            if (shownNpc(seat) != s.npc)
                out << "hero " << seat << " follower " << shownNpc(seat) << ", server " << s.npc
                    << "\n";
            // The number of icons finds one left over from an ended state; the loop below goes
            // through the server's states and finds missing or wrong ones.
            std::size_t icons = hero->stateList() ? hero->stateList()->children().size() : 0;
            if (icons != s.states.size())
                out << "hero " << seat << " " << icons << " state icons, server " << s.states.size()
                    << "\n";
            for (const auto& [state, rounds] : s.states) {
                const int partner = state == rules::kStTied ? s.tiedWith : 0;
                if (stateRounds(seat, state, partner) != rounds)
                    out << "hero " << seat << " state " << state << " rounds "
                        << stateRounds(seat, state, partner) << ", server " << rounds << "\n";
            }
            const CSeatNode* item = m_game->seatsPanel()->seatItem(seat);
            // Compared as text, the way the player sees it. A missing label becomes an empty
            // string and so never matches an amount.
            const std::string cash = item && item->coinsText() ? item->coinsText()->string() : "";
            if (cash != std::to_string(s.cash))
                out << "seat " << seat << " cash " << cash << ", server " << s.cash << "\n";
        }
        // Road NPCs carry their grid in the node name, for instance NPC07 on grid 7. Each one the
        // server knows is taken out of the set, and whatever is left is shown by the scene alone.
        std::set<std::string> npcs;
        for (const Node* n : m_game->roadLayer()->children())
            if (n->name().rfind("NPC", 0) == 0) npcs.insert(n->name());
        for (const rules::RoadNpc& n : g->roadNpcs()) {
            char name[16];
            std::snprintf(name, sizeof name, "NPC%02d", n.pos);
            if (!npcs.erase(name)) out << "road NPC " << n.id << " at " << n.pos << " not shown\n";
        }
        for (const std::string& n : npcs)
            out << "road " << n << " shown, not on the server\n";
        if (m_game->seatsPanel()->getSeatGems() != g->seat(m_me).gems)
            out << "gems " << m_game->seatsPanel()->getSeatGems() << ", server "
                << g->seat(m_me).gems << "\n";
        // Magics lie in the same hand as the cards but are compared separately, because the number
        // beside a magic is its cooling and not a count.
        std::map<int, int> hand;
        for (const auto& [card, count] : m_hand->hand())
            if (card < PropCardPanel::kFirstMagic) hand[card] = count;
        for (const rules::Pair& p : g->seat(m_me).hand)
            if (p.first < rules::kMagicBase && hand[p.first] != p.second)
                out << "card " << p.first << " held " << hand[p.first] << ", server " << p.second
                    << "\n";
        for (const rules::Pair& p : g->seat(m_me).hand) {
            if (p.first < rules::kMagicBase) continue;
            // The number the player would see on the magic: a hidden cover means ready and reads
            // as 0, a visible one shows its rounds. The texts "no slot" and "?" match no number
            // and are thus reported as differences.
            const Node* cover = coolCover(p.first);
            const auto* num =
                cover ? dynamic_cast<const engine::ui::DigitText*>(cover->child("NUM")) : nullptr;
            const std::string shown = !cover              ? "no slot"
                                      : !cover->visible() ? "0"
                                      : num               ? num->string()
                                                          : "?";
            if (shown != std::to_string(p.second))
                out << "magic " << p.first << " cooling " << shown << ", server " << p.second
                    << "\n";
        }
        // The loop above walks the server's hand and cannot notice a card that the scene alone
        // holds. The totals do: with one card on the server and that card plus another on the
        // screen, 2 is compared with 1. Zero entries that the lookups add to the map leave the sum
        // as it is.
        int shownCards = 0;
        int serverCards = 0;
        for (const auto& [card, count] : hand)
            shownCards += count;
        for (const rules::Pair& p : g->seat(m_me).hand)
            if (p.first < rules::kMagicBase) serverCards += p.second;
        if (shownCards != serverCards)
            out << shownCards << " cards held, server " << serverCards << "\n";
        return out.str();
    }
    // Waits until the scene agrees with the game server (animations end); the differences left.
    std::string settle() {
        // The result of the wait is not needed: the differences are worked out once more and
        // returned, so a failing assertion prints what is still wrong instead of a bare timeout.
        // The empty string means success.
        frameUntil([&] { return disagreements().empty(); }, std::chrono::seconds(8));
        return disagreements();
    }

    // The list shows its items in the order of the hand, so the index found in one is used in the
    // other. Null means the magic is not in the hand or has no item.
    const engine::Node* coolCover(int magic) const {
        const auto& hand = m_hand->hand();
        for (std::size_t i = 0; i < hand.size(); ++i)
            if (hand[i].first == magic) {
                const Node* item = m_hand->handList()->item(static_cast<int>(i));
                return item ? item->child("COOL") : nullptr;
            }
        return nullptr;
    }

    // What stood before a use, for the rows' texts and checks.
    struct Before {
        // useEach() fills this from a braced list, so the order of the fields must stay in step
        // with the list there.
        int myCash = 0;
        int botCash = 0;
        int myGems = 0;
        int botDir = 0;
        int botCards = 0;
    } m_before;

    int m_gate = 0;
    uint32_t m_room = 0;
    int m_me = 0;
    // The value here is a placeholder; SetUp() replaces it with the seat it finds.
    int m_bot = 2;
    GameScene* m_game = nullptr;
    PropCardPanel* m_hand = nullptr;
};

// One use: what the server sets up first, the param, the tip the event shows ("" for none),
// and what the server must hold afterwards (the scene is compared with it for every row).
struct UseRow {
    // Ids above PropCardPanel::kFirstMagic are magics. They come with the hero, so useEach() does
    // not hand them out.
    int card;
    // Runs on the server's thread and returns the events to show the seats. Null means that
    // nothing needs preparing.
    std::function<std::vector<Event>(CardsE2E&, CGame&)> setup;
    // Evaluated after the setup has settled, so it may read the current game. Null sends 0.
    std::function<int(CardsE2E&)> param;
    // Called once m_before is filled and before the card is sent, so that texts with amounts can
    // be built from the cash before the use.
    std::function<std::string(CardsE2E&)> tip;
    // Gets a fresh snapshot, taken after the scene has caught up.
    std::function<void(CardsE2E&, const CGame&)> check;
    bool kept = false;  // the card stays in the hand (the event is another seat's)
};

// Takes the first list by value and appends to that copy, so calls can be nested to put several
// changes into one setup.
std::vector<Event> join(std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts the cards in a hand. The pairs of magics hold cooling rounds and would spoil the sum.
int propCards(const rules::SeatState& s) {
    int n = 0;
    for (const rules::Pair& p : s.hand)
        if (p.first < rules::kMagicBase) n += p.second;
    return n;
}

// The road grid `steps` behind the seat (away from its facing), for NPCs out of its way.
int behind(const CGame& g, int seat, int steps) {
    // The first step takes a neighbour that is not in the facing direction, later ones a neighbour
    // that is not the grid just left. With the seat on 10 facing 11 and the road coming from 8 and
    // 9, the first step skips 11 and finds 9, the second skips 10 and finds 8. The road behind the
    // seat must be at least that long.
    int pos = g.seat(seat).pos;
    int from = -1;
    for (int k = 0; k < steps; ++k) {
        int next = -1;
        for (int d = 1; d <= 4 && next < 0; ++d) {
            const int n = g.board().neighbour(pos, d);
            if (n >= 0 && n != from && (k > 0 || d != g.seat(seat).dir)) next = n;
        }
        from = pos;
        pos = next;
    }
    return pos;
}

// The road grids the seat walks next, along its facing.
std::vector<int> ahead(const CGame& g, int seat, int steps) {
    // Keeps the seat's present facing for all steps and does not follow corners, so the road must
    // run straight that far. The first entry is one step ahead, the last one is steps ahead.
    std::vector<int> out;
    int pos = g.seat(seat).pos;
    for (int k = 0; k < steps; ++k) {
        pos = g.board().neighbour(pos, g.seat(seat).dir);
        out.push_back(pos);
    }
    return out;
}

int lotBeside(const CGame& g, int seat) {
    // The index of the lot that belongs to the seat's road grid. Tests check it for being at least
    // 0 before use, since a grid may have no lot.
    return g.board().roads()[g.seat(seat).pos].house;
}

// The computer player met `god` on its way (and sleeps with the muddle god): the god follows
// it for three rounds, shown by the meeting's event.
std::vector<Event> botMetGod(CardsE2E& t, CGame& g, int god) {
    // The follower, and the sleep that goes with the muddle god, are set straight in the game.
    // Just the meeting is returned as an event, and the scene has to derive follower and sleep
    // from it.
    g.setNpc(t.m_bot, god, 3);
    if (god == rules::kNpcMuddleGod) g.setState(t.m_bot, rules::kStAsleep, 3);
    Event met;
    met.event = rules::kEvNpc;
    met.subEvent = god;
    met.seat = t.m_bot;
    met.roadPos = g.seat(t.m_bot).pos;
    met.rounds = 3;
    return {met};
}

// Card 21's tip: the player took the computer player's follower.
std::string lured(CardsE2E& t, const char* god) {
    return t.nick(t.m_me) + " stole a follower from " + t.nick(t.m_bot) + ": the " + god + ".";
}

// Plays the rows in order in one turn and in one game, so what a row leaves behind is there for
// the next. Each row goes through the same steps: hand out, set up, settle, remember, send, wait
// for the tip and for the hand, settle again, check. A failed preparation ends the run, while
// failed expectations about the use itself let the later rows go on.
void useEach(CardsE2E& t, const std::vector<UseRow>& rows) {
    CGameControl* control = CGameControl::instance();
    for (const UseRow& row : rows) {
        SCOPED_TRACE("card " + std::to_string(row.card));
        const bool magic = row.card > PropCardPanel::kFirstMagic;
        if (!magic) {
            ASSERT_NO_FATAL_FAILURE(t.give(row.card));
        }
        if (row.setup) {
            ASSERT_NO_FATAL_FAILURE(t.setUp([&](CGame& g) { return row.setup(t, g); }));
        }
        // Scene and server must agree before the card is sent; otherwise a difference found
        // afterwards could come from the setup or from an earlier row.
        ASSERT_EQ("", t.settle());
        const std::unique_ptr<CGame> g = t.snapshot();
        // The values are in the order of the fields of Before. They are taken after the setup, so
        // money or cards given there are already in them.
        t.m_before = {g->seat(t.m_me).cash, g->seat(t.m_bot).cash, g->seat(t.m_me).gems,
                      g->seat(t.m_bot).dir, propCards(g->seat(t.m_bot))};
        const std::string tip = row.tip ? row.tip(t) : "";
        // The same text may still be queued from before, so the row waits for one more than this
        // number and not for the first match.
        const int tips = t.tipCount(tip);
        const int held = t.m_hand->count(row.card);
        const Node* cover = magic ? t.coolCover(row.card) : nullptr;
        if (magic) {
            ASSERT_NE(nullptr, cover);
            // A magic that is still cooling would be refused, so its cover must be hidden at the
            // start. Its appearance after the use is then the sign that the magic was accepted.
            ASSERT_FALSE(cover->visible());
        }
        control->sendUsePropCardAsk(row.card, row.param ? row.param(t) : 0);
        if (!tip.empty()) {
            EXPECT_TRUE(frameUntil([&] { return t.tipCount(tip) == tips + 1; })) << tip;
        }
        if (magic) {
            EXPECT_TRUE(frameUntil([&] { return cover->visible(); }));
        } else if (!row.kept) {
            // A card that was used leaves the hand. For rows marked kept this wait is skipped, and
            // settle() alone compares the hand with the server.
            EXPECT_TRUE(frameUntil([&] { return t.m_hand->count(row.card) == held - 1; }));
        }
        EXPECT_EQ("", t.settle());
        if (row.check) row.check(t, *t.snapshot());
    }
}

// Gives 0 for a state the seat does not have, whereas stateRounds() gives -1 for an icon that is
// not there.
int stateOf(const CGame& g, int seat, int state) {
    const auto& states = g.seat(seat).states;
    return states.count(state) ? states.at(state) : 0;
}

// A card that puts a state on the computer player for two rounds.
UseRow stateRow(int card, int state, const char* verb, const char* rest) {
    // The lambdas keep the pointers and not the text, so verb and rest must outlive the row, as
    // string literals do. The two rounds are checked on the server and on the icon.
    return {card, nullptr, [](CardsE2E& t) { return t.m_bot; },
            [verb, rest](CardsE2E& t) { return t.nick(t.m_me) + verb + t.nick(t.m_bot) + rest; },
            [state](CardsE2E& t, const CGame& g) {
                EXPECT_EQ(2, stateOf(g, t.m_bot, state));
                EXPECT_EQ(2, t.stateRounds(t.m_bot, state));
            }};
}

// A card whose tip is all it does, aimed at the computer player.
UseRow greetingRow(int card, const char* verb, const char* rest) {
    // No check is given, because the tip, the card leaving the hand and the agreement of scene and
    // server are all there is to see.
    return {card, nullptr, [](CardsE2E& t) { return t.m_bot; },
            [verb, rest](CardsE2E& t) { return t.nick(t.m_me) + verb + t.nick(t.m_bot) + rest; },
            nullptr};
}

// Runs through five stages that build on one another within one turn: the table of uses, a magic
// refused while it cools, the shield, the mirror, and at last a single throw that sets off what
// the table has armed. The player must not throw before the end, as that would close its turn for
// cards.
TEST_F(CardsE2E, EveryCardUsedThroughTheServerAndTheSceneFollows) {
    // Lots for the swaps: one of the player's and one of the computer player's, of one size
    // and off the player's street (that one is for the street cards).
    const std::unique_ptr<CGame> start = snapshot();
    // These are the lots of the snapshot's board. Their indices stay valid for the whole test,
    // since a merge marks a lot as invalid and does not remove it.
    const auto& lots = start->board().houses();
    const int street = start->board().roads()[start->seat(m_me).pos].street;
    ASSERT_GE(street, 0) << "the player starts on a street";
    int mine = -1;
    int theirs = -1;
    for (size_t h = 0; h < lots.size(); ++h) {
        // The id picks lots of one kind, so that the swap cards get an equal pair. The first match
        // becomes the player's; the second must lie on another street than the first.
        if (!lots[h].valid || lots[h].id != 100 || lots[h].street == street) continue;
        if (mine < 0)
            mine = static_cast<int>(h);
        else if (lots[h].street != lots[mine].street && theirs < 0)
            theirs = static_cast<int>(h);
    }
    // Covers both indices, because theirs is set only after mine has been found.
    ASSERT_GE(theirs, 0);
    const int home = lotBeside(*start, m_me);
    ASSERT_GE(home, 0) << "a lot beside the player's start";
    // Counted up by the angel row's check through a reference and looked at again after the table,
    // so it has to live as long as the rows.
    int raised = 0;

    // The order of the rows matters. The dog's check counts the roadblock before it, the lot swap
    // starts from the houses of the house swap, the row for card 33 sends away the god lured just
    // before, and the dice set by card 23 and the amulet of card 34 wait for the throw at the end.
    const std::vector<UseRow> rows = {
        {1, nullptr, [](CardsE2E& t) { return behind(*t.snapshot(), t.m_me, 1); },
         [](CardsE2E& t) { return t.nick(t.m_me) + " set up a roadblock."; },
         [](CardsE2E&, const CGame& g) {
             ASSERT_EQ(1u, g.roadNpcs().size());
             EXPECT_EQ(rules::kNpcRoadblock, g.roadNpcs()[0].id);
         }},
        {2, nullptr, [](CardsE2E& t) { return behind(*t.snapshot(), t.m_me, 2); },
         [](CardsE2E& t) { return t.nick(t.m_me) + " let loose a vicious dog."; },
         [](CardsE2E&, const CGame& g) {
             // Two NPCs now: the roadblock one grid behind the player and the dog two behind. Both
             // lie out of the way of the throw at the end and are still counted by the tornado's
             // check.
             ASSERT_EQ(2u, g.roadNpcs().size());
             EXPECT_EQ(rules::kNpcViciousDog, g.roadNpcs()[1].id);
         }},
        {3,
         [mine, theirs](CardsE2E& t, CGame& g) {
             // The levels are chosen to differ, 1 for the player and 3 for the computer player,
             // because a swap of equal houses could not be seen.
             return join(g.setHouse(mine, t.m_me, rules::kNormalHouse, 1, 0),
                         g.setHouse(theirs, t.m_bot, rules::kNormalHouse, 3, 0));
         },
         [theirs](CardsE2E&) { return theirs; },
         [](CardsE2E& t) {
             return t.nick(t.m_me) + " swapped houses with " + t.nick(t.m_bot) + ".";
         },
         [mine, theirs](CardsE2E& t, const CGame& g) {
             // The houses change places and the lots keep their owners: level 3 now stands on the
             // player's lot and level 1 on the other.
             EXPECT_EQ(3, g.houses()[mine].lev);
             EXPECT_EQ(1, g.houses()[theirs].lev);
             EXPECT_EQ(t.m_bot, g.houses()[theirs].owner);
         }},
        {4, nullptr, [theirs](CardsE2E&) { return theirs; },
         [](CardsE2E& t) { return t.nick(t.m_me) + " swapped lots with " + t.nick(t.m_bot) + "."; },
         [mine, theirs](CardsE2E& t, const CGame& g) {
             // Here the owners change instead, so each lot now belongs to the other seat.
             EXPECT_EQ(t.m_me, g.houses()[theirs].owner);
             EXPECT_EQ(t.m_bot, g.houses()[mine].owner);
         }},
        stateRow(5, rules::kStFrozen, " froze ", "."),
        stateRow(6, rules::kStSlow, " slowed ", " to a crawl."),
        {7, nullptr, [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) { return t.nick(t.m_me) + " turned " + t.nick(t.m_bot) + " around."; },
         [](CardsE2E& t, const CGame& g) {
             // Compared with the facing noted before the use, since the seat holds the new one by
             // now.
             EXPECT_EQ(kOppositeDir[t.m_before.botDir], g.seat(t.m_bot).dir);
         }},
        stateRow(8, rules::kStNoIncome, " cut off the rent of ", "."),
        stateRow(9, rules::kStDoubleRent, " cursed ", " with double rent."),
        {10, [](CardsE2E& t, CGame& g) { return g.addCard(t.m_bot, rules::kCardFlowers); },
         [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) {
             // The flowers given in the setup make sure that there is a card to take.
             return t.nick(t.m_me) + " raided the hand of " + t.nick(t.m_bot) +
                    ": 1 card(s) taken.";
         },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.botCards - 1, propCards(g.seat(t.m_bot)));
         }},
        {11, nullptr, [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) {
             // A tenth in whole coins: the division drops the rest, so 1234 coins lose 123. The
             // tip and the check work out the same amount from the cash before the use.
             return t.nick(t.m_me) + " robbed " + t.nick(t.m_bot) + " of " +
                    std::to_string(t.m_before.botCash / 10) + " coins.";
         },
         [](CardsE2E& t, const CGame& g) {
             const int amount = t.m_before.botCash / 10;
             EXPECT_EQ(t.m_before.botCash - amount, g.seat(t.m_bot).cash);
             EXPECT_EQ(t.m_before.myCash + amount, g.seat(t.m_me).cash);
         }},
        {12, nullptr, [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) {
             return t.nick(t.m_me) + " tied " + t.nick(t.m_bot) + " up for 3 rounds.";
         },
         [](CardsE2E& t, const CGame& g) {
             // Both heroes carry the state, and each icon is named after the other seat, which is
             // why the partner is swapped in the two lookups.
             EXPECT_EQ(t.m_bot, g.seat(t.m_me).tiedWith);
             EXPECT_EQ(3, t.stateRounds(t.m_me, rules::kStTied, t.m_bot));
             EXPECT_EQ(3, t.stateRounds(t.m_bot, rules::kStTied, t.m_me));
         }},
        greetingRow(13, " sends ", " a bunch of flowers."),
        greetingRow(14, " throws a rotten egg at ", "."),
        greetingRow(15, " cheers ", " on."),
        greetingRow(16, " boos at ", "."),
        greetingRow(17, " gives ", " a high five."),
        greetingRow(18, " winks at ", "."),
        greetingRow(19, " gives ", " a thumbs up."),
        greetingRow(20, " blows a raspberry at ", "."),
        {21, [](CardsE2E& t, CGame& g) { return botMetGod(t, g, rules::kNpcWealthGod); },
         [](CardsE2E& t) { return t.m_bot; }, [](CardsE2E& t) { return lured(t, "Wealth God"); },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(rules::kNpcWealthGod, g.seat(t.m_me).npc);
             EXPECT_EQ(rules::kNpcWealthGod, t.shownNpc(t.m_me)) << "the god's own figure";
         }},
        {33, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " sent the Wealth God away."; },
         [](CardsE2E& t, const CGame& g) { EXPECT_EQ(0, g.seat(t.m_me).npc); }},
        {22, nullptr, [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) {
             // Five percent, multiplied first and then cut to whole coins: 1990 * 5 / 100 is 99.
             // The coins go to the bank, so there is no gain to check on the player's side.
             return t.nick(t.m_me) + " sent the tax man to " + t.nick(t.m_bot) + ": " +
                    std::to_string(t.m_before.botCash * 5 / 100) + " coins to the bank.";
         },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.botCash - t.m_before.botCash * 5 / 100, g.seat(t.m_bot).cash);
         }},
        {23, nullptr, [](CardsE2E&) { return 4; },
         [](CardsE2E& t) { return t.nick(t.m_me) + " set the dice to 4."; }, nullptr},
        {24,
         [](CardsE2E& t, CGame& g) {
             // Gives the tornado something to clear, two grids ahead of the player.
             return g.addRoadNpc(rules::kNpcRobber, ahead(g, t.m_me, 2).back(), 3);
         },
         nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " summoned a tornado!"; },
         [](CardsE2E& t, const CGame& g) {
             for (const rules::RoadNpc& n : g.roadNpcs())
                 EXPECT_NE(ahead(g, t.m_me, 2).back(), n.pos);
             // The roadblock and the dog from the first two rows. A tornado that cleared the whole
             // board would fail here.
             EXPECT_EQ(2u, g.roadNpcs().size()) << "the two behind the player stay";
         }},
        {25, nullptr, nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " closed the street."; },
         [street](CardsE2E&, const CGame& g) { EXPECT_EQ(1u, g.closedStreets().count(street)); }},
        {26,
         [street, home](CardsE2E& t, CGame& g) {
             // Puts level 1 houses on the street's lots so that there is something to raise. The
             // lot beside the player is left out, as the later rows for cards 29 and 32 need it in
             // a state of their own.
             std::vector<Event> out;
             for (int h : g.board().streets()[street].hgrids)
                 if (h != home) out = join(out, g.setHouse(h, t.m_me, rules::kNormalHouse, 1, 0));
             return out;
         },
         nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " called an angel to bless the street."; },
         [street, home, &raised](CardsE2E&, const CGame& g) {
             // Counts the houses that went from level 1 to 2. The check asks for at least one and
             // not for all of them.
             for (int h : g.board().streets()[street].hgrids)
                 if (h != home) raised += g.houses()[h].lev == 2;
             EXPECT_LT(0, raised);
         }},
        {27, nullptr, nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " found 3 gems."; },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.myGems + 3, g.seat(t.m_me).gems);
         }},
        {28, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " received a gift of 2000 coins."; },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.myCash + 2000, g.seat(t.m_me).cash);
         }},
        {29,
         [home](CardsE2E& t, CGame& g) {
             // The lot has to belong to the other seat for the card to have something to seize.
             return g.setHouse(home, t.m_bot, rules::kNormalHouse, 1, 0);
         },
         nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " seized a lot."; },
         [home](CardsE2E& t, const CGame& g) { EXPECT_EQ(t.m_me, g.houses()[home].owner); }},
        {32, [home](CardsE2E&, CGame& g) { return g.setHouse(home, -1, 0, 0, 0); }, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " was granted a free lot."; },
         [home](CardsE2E& t, const CGame& g) {
             // The setup has taken the owner off the lot again (-1), so the ownership seen here
             // comes from this card. The lot must also carry the board's price for an empty lot.
             EXPECT_EQ(t.m_me, g.houses()[home].owner);
             EXPECT_EQ(g.board().houses()[home].eprice, g.houses()[home].price);
         }},
        {30,
         [](CardsE2E& t, CGame& g) {
             // Two free lots side by side become the player's, unless it owns such a pair.
             std::vector<Event> out;
             const int n = static_cast<int>(g.houses().size());
             // A result of 0 from checkCard() means the card could be played now. The test is
             // repeated before each round, so the search is skipped when the player already owns a
             // fitting pair and ends as soon as one is made.
             for (int f = 0; f < n && g.checkCard(t.m_me, rules::kCardMerge, 0) != 0; ++f)
                 for (int s = f + 1; s < n; ++s) {
                     if (g.houses()[f].owner >= 0 || g.houses()[s].owner >= 0) continue;
                     auto a = g.setHouse(f, t.m_me, rules::kEmptyLot, 0, 0);
                     auto b = g.setHouse(s, t.m_me, rules::kEmptyLot, 0, 0);
                     if (g.checkCard(t.m_me, rules::kCardMerge, 0) == 0) {
                         // Only the events of the pair that fits are passed on. Pairs that do not
                         // fit are given back below without events, so the scene never hears of
                         // the attempts.
                         out = join(join(out, a), b);
                         break;
                     }
                     g.setHouse(f, -1, 0, 0, 0);
                     g.setHouse(s, -1, 0, 0, 0);
                 }
             return out;
         },
         nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " merged lots into one."; },
         [](CardsE2E&, const CGame& g) {
             // Merging two lots leaves one of them invalid, and no earlier row merges, so the
             // count must be exactly one.
             int merged = 0;
             for (const rules::HouseGrid& lot : g.board().houses())
                 merged += !lot.valid;
             EXPECT_EQ(1, merged);
         }},
        {31, nullptr, nullptr, [](CardsE2E& t) { return t.nick(t.m_me) + " set off fireworks!"; },
         nullptr},
        {35, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " wished on a lucky star."; }, nullptr},
        // Armed without a tip; it acts at the next NPC met (below).
        {34, nullptr, nullptr, nullptr,
         [](CardsE2E& t, const CGame& g) { EXPECT_TRUE(g.seat(t.m_me).ward); }},
        {rules::kMagicDividend, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " collected a dividend!"; },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.myCash + 1000, g.seat(t.m_me).cash);
         }},
        {rules::kMagicGemRush, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " started a gem rush!"; },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(t.m_before.myGems + 2, g.seat(t.m_me).gems);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(useEach(*this, rows));
    // Also fails when the angel row's check was never reached.
    EXPECT_LT(0, raised);

    // A magic while it cools is refused.
    CGameControl* control = CGameControl::instance();
    // The dividend was used in the table above and the turn has not changed since, so it is still
    // cooling.
    control->sendUsePropCardAsk(rules::kMagicDividend, 0);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 1; }));

    // A shield answers a card aimed at the computer player: the card stays with the player.
    ASSERT_NO_FATAL_FAILURE(setUp([&](CGame& g) {
        // Set without an event, so the scene learns of the shield from the refused card alone.
        g.setShield(m_bot, 3);
        return std::vector<Event>{};
    }));
    const std::string shielded = "The shield protects " + nick(m_bot) + ".";
    // The count as it will be once the egg has been handed over. It must be the same after the
    // shield has answered.
    const int eggs = m_hand->count(rules::kCardRottenEgg) + 1;
    ASSERT_NO_FATAL_FAILURE(give(rules::kCardRottenEgg));
    control->sendUsePropCardAsk(rules::kCardRottenEgg, m_bot);
    EXPECT_TRUE(frameUntil([&] { return tipCount(shielded) == 1; }));
    EXPECT_EQ(eggs, m_hand->count(rules::kCardRottenEgg));
    EXPECT_EQ("", settle());
    ASSERT_NO_FATAL_FAILURE(setUp([&](CGame& g) {
        // Lowered again so that the next card meets the mirror and no shield.
        g.setShield(m_bot, 0);
        return std::vector<Event>{};
    }));

    const std::vector<UseRow> mirror = {
        // The computer player's mirror answers a card aimed at it: the player keeps its card
        // and sleeps a round.
        {13, [](CardsE2E& t, CGame& g) { return g.addCard(t.m_bot, rules::kCardMirror); },
         [](CardsE2E& t) { return t.m_bot; },
         [](CardsE2E& t) {
             return "The mirror of " + t.nick(t.m_bot) + " sends 1 round(s) of sleep back to " +
                    t.nick(t.m_me) + ".";
         },
         [](CardsE2E& t, const CGame& g) {
             // The sleep lands on the player, who sent the card, and the mirror is used up in the
             // process.
             EXPECT_EQ(1, stateOf(g, t.m_me, rules::kStAsleep));
             for (const rules::Pair& p : g.seat(t.m_bot).hand)
                 EXPECT_NE(rules::kCardMirror, p.first);
         },
         true},
    };
    ASSERT_NO_FATAL_FAILURE(useEach(*this, mirror));
    // Asleep, the player may play no card.
    const int flowers = m_hand->count(rules::kCardFlowers);
    // The sleep left by the mirror bars cards, though it is still the player's turn by the
    // server's count. The refusal therefore comes with the text for a wrong turn.
    control->sendUsePropCardAsk(rules::kCardFlowers, m_bot);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kNotYourTurn) == 1; }));
    EXPECT_EQ(flowers, m_hand->count(rules::kCardFlowers));
    EXPECT_EQ("", settle());

    // The passive ones act on the throw the remote dice set: the amulet wards off the first
    // NPC on the way, the detour card spares the player the second.
    const std::vector<int> way = ahead(*snapshot(), m_me, 4);
    ASSERT_NO_FATAL_FAILURE(setUp([&](CGame& g) {
        return join(join(g.addCard(m_me, rules::kCardDetour),
                         g.addRoadNpc(rules::kNpcRoadblock, way[1], 3)),
                    g.addRoadNpc(rules::kNpcRobber, way[2], 3));
    }));
    ASSERT_TRUE(frameUntil([&] { return m_hand->count(rules::kCardDetour) == 1; }));
    ASSERT_EQ("", settle());
    const std::string ward = "The amulet of " + nick(m_me) + " warded off the Roadblock.";
    const std::string detour = nick(m_me) + " slipped past the Robber.";
    control->sendThrowDiceAsk(false, 0);
    // Both tips are looked for in the same frame, which works because tipCount() includes the ones
    // still waiting.
    EXPECT_TRUE(frameUntil([&] { return tipCount(ward) == 1 && tipCount(detour) == 1; }));
    EXPECT_TRUE(frameUntil([&] { return m_hand->count(rules::kCardDetour) == 0; }));
    EXPECT_EQ("", settle());
    const std::unique_ptr<CGame> after = snapshot();
    // Neither NPC may cut the walk short, so the hero must stand on the full four steps. The
    // amulet is spent by then.
    EXPECT_EQ(way[3], after->seat(m_me).pos) << "the remote dice's four steps";
    EXPECT_FALSE(after->seat(m_me).ward);
}

// The magics of the other two heroes, played by the fixture's tester.
class TravellerE2E : public CardsE2E {
  public:
    // A value other than 101 also makes SetUp() log in as the fixture's tester and put this hero
    // on.
    int heroId() const override { return 102; }
};

class GuardianE2E : public CardsE2E {
  public:
    int heroId() const override { return 103; }
};

TEST_F(TravellerE2E, TheLeapMovesTheHeroAndTheBargainShowsOnTheRentItPays) {
    // Worked out before the leap, as ahead() starts from where the hero stands.
    const int to = ahead(*snapshot(), m_me, 2).back();
    const std::vector<UseRow> rows = {
        {rules::kMagicLeap, nullptr, [to](CardsE2E&) { return to; },
         [](CardsE2E& t) { return t.nick(t.m_me) + " leapt across the board."; },
         [to](CardsE2E& t, const CGame& g) { EXPECT_EQ(to, g.seat(t.m_me).pos); }},
    };
    ASSERT_NO_FATAL_FAILURE(useEach(*this, rows));

    // One step onto the computer player's house: the bargain shows with the rent it pays (the
    // rules' tests check the half).
    const std::unique_ptr<CGame> before = snapshot();
    const int next = ahead(*before, m_me, 1).back();
    const int lot = before->board().roads()[next].house;
    ASSERT_GE(lot, 0);
    ASSERT_NO_FATAL_FAILURE(
        setUp([&](CGame& g) { return g.setHouse(lot, m_bot, rules::kNormalHouse, 1, 0); }));
    ASSERT_EQ("", settle());
    bool scripted = false;
    // Fixes the player's next throw at one step, which lands it on the grid beside the house just
    // set up.
    server->runSync([&] { scripted = server->games().scriptDice(m_room, m_me, {1}); });
    ASSERT_TRUE(scripted);
    const int myCash = before->seat(m_me).cash;
    const int botCash = before->seat(m_bot).cash;
    const std::string bargain = nick(m_me) + " struck a bargain: half the rent.";
    CGameControl::instance()->sendThrowDiceAsk(false, 0);
    EXPECT_TRUE(frameUntil([&] { return tipCount(bargain) == 1; }));
    EXPECT_EQ("", settle());
    const std::unique_ptr<CGame> after = snapshot();
    // The amount is taken from the player's loss and then looked for as the computer player's
    // gain, so the test holds for any rent and still proves that no coin goes elsewhere.
    const int paid = myCash - after->seat(m_me).cash;
    EXPECT_LT(0, paid);
    EXPECT_EQ(botCash + paid, after->seat(m_bot).cash);
}

// The player's house is put up first, because the double price is shown as a sign on the houses it
// owns. The luring of the muddle god then checks that its sleep moves with it on both sides,
// server and scene.
TEST_F(GuardianE2E, TheShieldAndTheDoublePriceShowAndALuredMuddleGodTakesItsSleep) {
    const std::unique_ptr<CGame> start = snapshot();
    const int home = lotBeside(*start, m_me);
    const std::vector<UseRow> rows = {
        {rules::kMagicDoublePrice,
         [home](CardsE2E& t, CGame& g) {
             return g.setHouse(home, t.m_me, rules::kNormalHouse, 1, 0);
         },
         nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " doubled the rent of every house owned."; },
         [home](CardsE2E& t, const CGame& g) {
             EXPECT_LT(0, g.seat(t.m_me).doublePriceRounds);
             EXPECT_NE(nullptr, t.m_game->house(home)->child(CHouse::kDoublePrice));
         }},
        {rules::kMagicShield, nullptr, nullptr,
         [](CardsE2E& t) { return t.nick(t.m_me) + " raised a shield."; },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_LT(0, g.seat(t.m_me).shieldRounds);
             EXPECT_NE(nullptr, t.m_game->hero(t.m_me)->child("MAGIC_FREE_SHIELD"));
         }},
        // The muddle god lured away takes its sleep along to its new follower.
        {21, [](CardsE2E& t, CGame& g) { return botMetGod(t, g, rules::kNpcMuddleGod); },
         [](CardsE2E& t) { return t.m_bot; }, [](CardsE2E& t) { return lured(t, "Muddle God"); },
         [](CardsE2E& t, const CGame& g) {
             EXPECT_EQ(rules::kNpcMuddleGod, t.shownNpc(t.m_me));
             EXPECT_EQ(3, stateOf(g, t.m_me, rules::kStAsleep));
             EXPECT_EQ(0, stateOf(g, t.m_bot, rules::kStAsleep));
             // No icon gives -1, which is different from an icon that shows 0 rounds.
             EXPECT_EQ(-1, t.stateRounds(t.m_bot, rules::kStAsleep)) << "no sleep icon left";
         }},
    };
    ASSERT_NO_FATAL_FAILURE(useEach(*this, rows));
}

// Goes through three reasons for a refusal: a wrong target, a card not held, and a wrong time.
// Each time the text must show, and the one card that was handed out must still be there at the
// end.
TEST_F(CardsE2E, RefusalsShowTheirTextAndKeepTheCard) {
    CGameControl* control = CGameControl::instance();
    ASSERT_NO_FATAL_FAILURE(give(10));
    // A pickpocket on oneself, and a card the player does not hold.
    control->sendUsePropCardAsk(10, m_me);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 1; }));
    EXPECT_EQ(1, m_hand->count(10));
    control->sendUsePropCardAsk(30, 0);
    // The text is the same as for the first refusal, so the count has to reach 2 while the first
    // tip is still queued or on the screen.
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardNotNow) == 2; }));
    // Not the time for cards: once the player has thrown, its turn is over or waits for a build.
    control->sendThrowDiceAsk(false, 0);
    // Waits on the server's state and not on the scene, since it is the server that decides
    // whether cards are allowed. Either a turn passed on or another phase will do, as the throw's
    // outcome is left open.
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
    // A slot's tag holds the id of its card and is 0 until the server's answer has filled it.
    ASSERT_TRUE(frameUntil([&] { return store->slot(0)->tag() != 0; }));
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        EXPECT_GE(store->slot(i)->tag(), 1);
    // Without a button the ask is for the free refresh, which opening the store has already used
    // up.
    store->sendRefresh(nullptr);
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kRefreshUsed) == 1; }));
    // Paid with coins: the account pays the refresh price.
    const int coins = CGameControl::instance()->role().coins();
    store->sendRefresh(store->coinButton());
    // The button is locked while the ask is under way. Its release is then the sign that the
    // answer has come and that the coins can be compared.
    EXPECT_FALSE(store->coinButton()->enabled());
    ASSERT_TRUE(frameUntil([&] { return store->coinButton()->enabled(); }));
    EXPECT_EQ(coins - m_game->refreshCoin(), CGameControl::instance()->role().coins());
    EXPECT_EQ(std::to_string(coins - m_game->refreshCoin()), store->coinsText()->string());

    // Too few gems, then enough.
    ASSERT_NO_FATAL_FAILURE(setUp([&](rules::CGame& g) { return g.setGems(m_me, 0); }));
    // Read after the last refresh, because each refresh may put another card into the slot.
    const int card = store->slot(0)->tag();
    const int held = m_hand->count(card);
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kNoGems) == 1; }));
    EXPECT_EQ(held, m_hand->count(card));
    ASSERT_NO_FATAL_FAILURE(setUp([&](rules::CGame& g) { return g.setGems(m_me, 50); }));
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return m_hand->count(card) == held + 1; }));
    // The test asks just for a price above zero, since the prices are the server's to set.
    EXPECT_GT(50, read<int>([&](const rules::CGame& g) { return g.seat(m_me).gems; }));
    // One purchase per slot per refresh.
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    ASSERT_TRUE(frameUntil([&] { return errorTips(err::kCardSold) == 1; }));
}

}  // namespace
