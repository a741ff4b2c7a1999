// Board events in the game scene headless on map1: each kind and sub-kind fed as the control
// core delivers it, checking the board, the heroes' state icons and NPCs, the seats panel and
// the tip; malformed events are logged and skipped while the rest of their list plays.
#include <functional>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "config/TextFormat.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CNpc.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "json/Json.h"

namespace {

using engine::Node;

// Feeds JSON event lists into an open game scene and reads back what changed. The fixture opens a
// board and seats heroes at seats 0 and 2, with 0 as the local seat. events() wraps a list into
// one message for deliver(), and the const helpers then read the newest tip, state icons, road
// NPCs and coin texts. m_gained and m_lost hold the card ids the scene passed to the hand hooks.
class GameEvent_ : public GameSceneFixture {
  protected:
    // The order matters: the scene must be open before the turn message can seat anyone, and the
    // hooks go on m_game, which exists only from then on. The ASSERTs stop a test early when
    // heroes or the seats panel did not come up.
    void SetUp() override {
        GameSceneFixture::SetUp();
        ASSERT_NE(nullptr, openOn(serverBoard("map1")));
        CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
        turn.setInt("myseat", 0);
        // Ann starts with 10 gems and Bo stands at position 4. Later checks lean on both: finding
        // 3 gems gives 13, and a refused move must leave Bo at 4.
        turn.setItem("init_seats", json::parse(R"([
            {"seat":0,"on_hero":101,"nickname":"Ann","pos":0,"dir":1,"cash":5000,"gems":10},
            {"seat":2,"on_hero":102,"nickname":"Bo","pos":4,"dir":1,"cash":5000,"gems":4}])"));
        deliver(std::move(turn));
        ASSERT_EQ(2u, m_game->heroes().size());
        ASSERT_NE(nullptr, m_game->seatsPanel());
        m_game->setHandHooks([this](int id) { m_gained.push_back(id); },
                             [this](int id) { m_lost.push_back(id); });
    }

    // Delivers one event list (each event as the control core writes it, local seat 0).
    void events(const std::string& list) {
        json::Ptr parsed = json::parse(list);
        ASSERT_TRUE(cJSON_IsArray(parsed.get())) << list;
        cJSON* e = nullptr;
        cJSON_ArrayForEach(e, parsed.get()) {
            // An event that already names its own "myseat" keeps it; the others get local seat 0.
            if (!cJSON_HasObjectItem(e, "myseat")) json::addInt(e, "myseat", 0);
        }
        CUIMsg msg = CGameControl::createUIMsg(cmd::kOccurGameEvent, 0);
        // The message takes the array over, so the loop that edits it in place has to be finished
        // by here.
        msg.setItem("events", std::move(parsed));
        deliver(std::move(msg));
    }

    std::string lastTip() const {
        const std::size_t n = m_game->pendingTipCount();
        if (n == 0) return "<none>";
        const Node* text = m_game->pendingTip(n - 1)->child("TEXT");
        const auto* label = dynamic_cast<const engine::ui::Text*>(text);
        return label ? label->string() : "<no text>";
    }

    // The rounds on the hero's state icon, -1 without one.
    int stateRounds(int seat, int state, int tied = 0) const {
        // -1 covers a missing hero, state list, icon or rounds label alike. It differs from 0,
        // which is an icon still shown with no rounds left.
        CHero* h = m_game->hero(seat);
        if (!h || !h->stateList()) return -1;
        const Node* icon = h->stateList()->child(CHero::stateName(state, tied));
        const CRoundsLabel* num = icon ? CRoundsLabel::of(icon) : nullptr;
        return num ? num->value() : -1;
    }

    const CNpc* roadNpc(int pos) const {
        char name[16];
        // Positions are padded to two digits, so 6 becomes "NPC06" and 999 would become "NPC999".
        // The 16 bytes hold the prefix, the longest int and the terminator.
        std::snprintf(name, sizeof name, "NPC%02d", pos);
        return dynamic_cast<const CNpc*>(m_game->roadLayer()->child(name));
    }

    // A lot with a house of the map, and a road position serving it.
    int firstLot() const {
        // Takes the first entry that really has a house, so the tests need not fix a lot number;
        // callers assert that the result is not -1.
        for (const auto& entry : m_game->houses())
            if (entry.second) return entry.first;
        return -1;
    }

    // Compares what the panel displays and not a stored number, so a total that was never written
    // to the label shows up as a failure.
    std::string coins(int seat) const {
        CSeatNode* item = m_game->seatsPanel()->seatItem(seat);
        return item && item->coinsText() ? item->coinsText()->string() : "<none>";
    }

    // Card ids in the order the hooks reported them; the table test empties both lists before each
    // row.
    std::vector<int> m_gained;
    std::vector<int> m_lost;
};

// Every landing, news, meeting and effect tip, each in its own fresh scene: the text shown,
// and what the event did to the board, the seats and the heroes.
struct TipCase {
    // A std::string and not a literal, because one row splices a lot number into its JSON at run
    // time.
    std::string events;
    const char* tip;
    // Built from nullptr when the tip is all there is to check.
    std::function<void()> check;
};

// The rows share one scene, so what earlier rows left behind stays. The money and gem rows still
// stand alone because each event carries the new total: interest leaves Bo at 5500, yet the next
// row expects 4500 straight from its own cur_cash.
TEST_F(GameEvent_, EveryKindShowsItsTipAndChangesWhatItNames) {
    const int lot = firstLot();
    ASSERT_GE(lot, 0);
    // The lot is known only at run time; this text form goes into the house_pos of the row that
    // hands the lot to Bo.
    const std::string hp = std::to_string(lot);
    const std::vector<TipCase> cases = {
        {R"([{"event":1,"sub_event":0,"seat":0,"add_gem":3,"cur_gem":13}])", "Found 3 gems!",
         [this] { EXPECT_EQ(13, m_game->seatsPanel()->getSeatGems()); }},
        {R"([{"event":2,"sub_event":0,"seat":2,"param":2}])", "Caught! Off to prison.",
         [this] {
             // The event's param becomes the rounds on the icon of state 1, and a separate PRISON
             // child shows the effect on the hero.
             EXPECT_EQ(2, stateRounds(2, 1));
             EXPECT_NE(nullptr, m_game->hero(2)->child("PRISON"));
         }},
        {R"([{"event":3,"sub_event":0,"seat":2,"add_cash":500,"cur_cash":5500}])",
         "The bank pays interest: 500 coins.", [this] { EXPECT_EQ("5500", coins(2)); }},
        {R"([{"event":4,"sub_event":0,"seat":2,"add_cash":-500,"cur_cash":4500}])",
         "Hospital bill: cash -500.", [this] { EXPECT_EQ("4500", coins(2)); }},
        {R"([{"event":5,"sub_event":0,"seat":0,"add_cards":[3,7]}])", "Drew 2 prop card(s).",
         [this] {
             EXPECT_EQ((std::vector<int>{3, 7}), m_gained);
         }},
        // Another seat's cards: the tip, but nothing in the local hand.
        {R"([{"event":5,"sub_event":0,"seat":2,"add_cards":[3]}])", "Drew 1 prop card(s).",
         [this] { EXPECT_TRUE(m_gained.empty()); }},
        {R"([{"event":6,"sub_event":2,"seat":2,"road_pos":9,"param":2}])",
         "Caught speeding and sent to prison.",
         [this] {
             // The news carries both a destination and a sentence: the hero has to stand on grid 9
             // and also get the same state 1 icon a plain prison event gives.
             EXPECT_EQ(9, m_game->hero(2)->pos());
             EXPECT_EQ(2, stateRounds(2, 1));
         }},
        {R"([{"event":6,"sub_event":4,"seat":2,"param":1}])", "Food poisoning: asleep for a while.",
         [this] {
             // State 8 is the sleep state. This icon is still on Bo when the Muddle God row sets
             // the same state again.
             EXPECT_EQ(1, stateRounds(2, 8));
             EXPECT_NE(nullptr, m_game->hero(2)->child("SLEEP"));
         }},
        {R"([{"event":6,"sub_event":5,"seat":0,"params":[4,5]}])",
         "Pickpockets! Some prop cards were lost.",
         [this] {
             EXPECT_EQ((std::vector<int>{4, 5}), m_lost);
         }},
        {R"([{"event":6,"sub_event":6,"seat":0,"add_cash":1000,"cur_cash":6000}])",
         "Lottery win: 1000 coins!", [this] { EXPECT_EQ("6000", coins(0)); }},
        {R"([{"event":6,"sub_event":7,"seat":0,"param":9}])",
         "Found a prop card lying in the street.",
         [this] { EXPECT_EQ((std::vector<int>{9}), m_gained); }},
        {R"([{"event":6,"sub_event":8,"seat":2,"add_cash":-800,"cur_cash":4200}])",
         "Fined for littering: cash -800.", [this] { EXPECT_EQ("4200", coins(2)); }},
        {R"([{"event":6,"sub_event":9,"seat":2,"param":10}])",
         "Property boom: every lot price goes up 10 per cent.", nullptr},
        {R"([{"event":6,"sub_event":10,"seat":2,"param":2}])",
         "Blessed: no rent to pay for 2 rounds.", [this] { EXPECT_EQ(2, stateRounds(2, 5)); }},
        {R"([{"event":6,"sub_event":11,"seat":2}])", "", nullptr},
        {R"([{"event":8,"sub_event":1,"seat":2,"road_pos":-1}])",
         "A roadblock! The walk ends here.", nullptr},
        {R"([{"event":8,"sub_event":2,"seat":2,"param":1,"road_pos":-1}])",
         "Bitten by a vicious dog: out for 1 round(s).",
         [this] {
             // State 7 comes with a SWOON child, as state 8 comes with SLEEP. A road_pos of -1
             // means that no NPC on the road belongs to this meeting.
             EXPECT_EQ(1, stateRounds(2, 7));
             EXPECT_NE(nullptr, m_game->hero(2)->child("SWOON"));
         }},
        {R"([{"event":8,"sub_event":3,"seat":2,"add_cash":-500,"cur_cash":4500,"param":500,
              "road_pos":-1}])",
         "A robber took 500 coins.", [this] { EXPECT_EQ("4500", coins(2)); }},
        {R"([{"event":8,"sub_event":4,"seat":0,"cur_gem":8,"param":2,"road_pos":-1}])",
         "A thief stole 2 gem(s).", [this] { EXPECT_EQ(8, m_game->seatsPanel()->getSeatGems()); }},
        {R"([{"event":8,"sub_event":9,"seat":0,"rounds":3,"params":[6],"param":1,
              "road_pos":-1}])",
         "The Bad-Luck God tags along: 1 card(s) lost.",
         [this] {
             // One event has three results here: card 6 goes to the lost hook, an NPC whose id is
             // the sub_event joins the hero, and rounds (3) goes on its label. The 1 in the tip is
             // param, the card count, not the rounds.
             EXPECT_EQ((std::vector<int>{6}), m_lost);
             auto* god = dynamic_cast<CNpc*>(m_game->hero(0)->npc());
             ASSERT_NE(nullptr, god);
             EXPECT_EQ(9, god->npcId());
             EXPECT_EQ(3, CRoundsLabel::of(god)->value());
         }},
        {R"([{"event":8,"sub_event":10,"seat":2,"rounds":3,"params":[6],"param":1,
              "road_pos":-1}])",
         "The Fortune God tags along: 1 card(s) gained.",
         [this] { EXPECT_TRUE(m_gained.empty()) << "not the local seat"; }},
        {R"([{"event":8,"sub_event":11,"seat":2,"rounds":3,"road_pos":-1}])",
         "The Muddle God tags along: asleep for 3 round(s).",
         [this] {
             auto* god = dynamic_cast<CNpc*>(m_game->hero(2)->npc());
             ASSERT_NE(nullptr, god);
             EXPECT_EQ(11, god->npcId());
             EXPECT_EQ(3, CRoundsLabel::of(god)->value());
             // The god's rounds also become the sleep rounds, replacing the 1 that the food
             // poisoning row left on this icon.
             EXPECT_EQ(3, stateRounds(2, 8));
             // Icons are counted by name because a lookup by name gives back a single child and
             // would not reveal a second icon for state 8.
             int sleeps = 0;
             for (Node* icon : m_game->hero(2)->stateList()->children())
                 sleeps += icon->name() == "8";
             EXPECT_EQ(1, sleeps) << "attaching sets the same icon again";
         }},
        {R"([{"event":8,"sub_event":13,"seat":0,"cur_gem":13,"param":3,"road_pos":-1}])",
         "A treasure chest with 3 gems inside!",
         [this] { EXPECT_EQ(13, m_game->seatsPanel()->getSeatGems()); }},
        {R"([{"event":11,"sub_event":1,"seat":2,"param":5,"efid":1}])",
         "The Thunder God strikes a rival house near Bo!", nullptr},
        {R"([{"event":11,"sub_event":1,"seat":2,"param":12,"efid":1,"house_pos":)" + hp + "}]",
         "The Land God hands this lot to Bo.",
         [this, lot] { EXPECT_EQ(2, m_game->house(lot)->owner()); }},
        {R"([{"event":11,"sub_event":1,"seat":2,"param":3,"efid":1}])", "", nullptr},
        {R"([{"event":11,"sub_event":2,"seat":0,"to_seat":2,"param":12,"efid":1}])",
         "Ann and Bo share the rent.", nullptr},
        {R"([{"event":11,"sub_event":2,"seat":0,"param":10301,"efid":1}])",
         "The shield protects Ann.", nullptr},
        {R"([{"event":11,"sub_event":3,"seat":2}])", "Bo is resting at the hotel.", nullptr},
        {R"([{"event":11,"sub_event":4,"seat":2}])", "Bo is still in prison.", nullptr},
    };
    // One scene for the whole table: each case checks only what its event changes.
    for (const TipCase& c : cases) {
        // Puts the row's JSON into the failure message; without it a failing lambda would not tell
        // which row it belongs to.
        SCOPED_TRACE(c.events);
        // Rows that expect an exact list, or an empty one for another seat, would otherwise see
        // the cards of earlier rows.
        m_gained.clear();
        m_lost.clear();
        events(c.events);
        EXPECT_EQ(c.tip, lastTip());
        // Calling an empty std::function throws, so rows without a check are skipped here.
        if (c.check) c.check();
    }
}

TEST_F(GameEvent_, TipsWithoutAPlaceholderOrFromTheTextsAsTheyStand) {
    // Texts without a placeholder show as they stand; ones that name the seats use the plate.
    for (int id : {5, 6, 7, 8, 12}) {
        events(R"([{"event":8,"sub_event":)" + std::to_string(id) +
               R"(,"seat":2,"rounds":3,"road_pos":-1}])");
        // The expected text is read from the configuration under a key such as "on_npc5-0", so
        // rewording a tip does not break this test.
        EXPECT_EQ(CGameCfg::instance()->tipText("on_npc" + std::to_string(id) + "-0"), lastTip());
        auto* god = dynamic_cast<CNpc*>(m_game->hero(2)->npc());
        ASSERT_NE(nullptr, god) << id;
        // The loop never removes a god itself: after id 6 the hero must carry 6 and no longer 5.
        EXPECT_EQ(id, god->npcId()) << "a new god replaces the one before";
    }
    // Here the god comes as param of event 11 and not as a meeting, yet the tip is the same text
    // that meeting NPC 7 shows.
    events(R"([{"event":11,"sub_event":1,"seat":2,"param":7,"efid":1}])");
    EXPECT_EQ(CGameCfg::instance()->tipText("on_npc7-0"), lastTip());
}

TEST_F(GameEvent_, NewsOfArrestMovesTheHeroWithoutWalkingAndQuietly) {
    events(R"([{"event":6,"sub_event":2,"seat":2,"road_pos":9,"param":2}])");
    // The scene is fresh, so a count of exactly 1 shows that setting the prison state queued no
    // second tip beside the news.
    EXPECT_EQ(1u, m_game->pendingTipCount()) << "no prison tip of its own";
    EXPECT_EQ(9, m_game->hero(2)->pos());
    // Reaching position 9 alone would not rule out a walk, so both running animations are checked
    // as well.
    EXPECT_NE(CHero::KEY_RUN_BACK, m_game->hero(2)->runningKey()) << "put there, no walk";
    EXPECT_NE(CHero::KEY_RUN_FRONT, m_game->hero(2)->runningKey());
}

TEST_F(GameEvent_, PrisonOfNoRoundsReleasesOnceItsEffectHasPlayed) {
    events(R"([{"event":2,"sub_event":0,"seat":2,"param":0}])");
    // With 0 rounds the icon still appears and shows 0; it goes only when the effect is over.
    EXPECT_EQ(0, stateRounds(2, 1));
    // Asserted before time moves on, so that the null check below proves a removal and not an
    // effect that was never there.
    ASSERT_NE(nullptr, m_game->hero(2)->child("PRISON"));
    m_driver.step(90);
    EXPECT_EQ(-1, stateRounds(2, 1)) << "no prison icon afterwards";
    EXPECT_EQ(nullptr, m_game->hero(2)->child("PRISON"));
}

TEST_F(GameEvent_, NewsOfFallenHousesKeepsTheirOwners) {
    const int lot = firstLot();
    CHouse* h = m_game->house(lot);
    ASSERT_NE(nullptr, h);
    // The lot needs an owner and a standing house first; otherwise neither the collapse nor the
    // kept owner could be told from the starting state.
    h->setSeat(2);
    h->setHouseType(CHouse::TYPE_NORMAL);
    h->setHouseLev(2, true);
    // The params list names two lots, but 999 has no house. The tip's "1 house(s)" comes from
    // param and not from the length of the list.
    events(R"([{"event":6,"sub_event":1,"seat":0,"param":1,"params":[)" + std::to_string(lot) +
           ",999]}]");
    EXPECT_EQ("Earthquake! 1 house(s) collapsed.", lastTip());
    EXPECT_EQ(CHouse::TYPE_EMPTY, h->type());
    EXPECT_EQ(2, h->owner());
    // The earthquake left the lot empty, so a house is built again; without it the storm check
    // would pass even if the event did nothing.
    h->setHouseType(CHouse::TYPE_NORMAL);
    h->setHouseLev(1, true);
    events(R"([{"event":6,"sub_event":3,"seat":0,"params":[)" + std::to_string(lot) + "]}]");
    EXPECT_EQ("A storm flattened every house on this street.", lastTip());
    EXPECT_EQ(CHouse::TYPE_EMPTY, h->type());
    EXPECT_EQ(2, h->owner());
}

TEST_F(GameEvent_, RoadNpcsComeAndGo) {
    // For this event param is the NPC's kind and road_pos its grid. Three NPCs are placed so that
    // later steps can remove two and show that the third stays.
    events(R"([{"event":10,"sub_event":2,"road_pos":3,"param":4},
               {"event":10,"sub_event":2,"road_pos":5,"param":13},
               {"event":10,"sub_event":2,"road_pos":6,"param":8}])");
    ASSERT_NE(nullptr, roadNpc(3));
    EXPECT_EQ(4, roadNpc(3)->npcId());
    EXPECT_EQ(CGameMap::kWest, roadNpc(3)->dir());
    EXPECT_EQ(CNpc::ANI_FRONT, roadNpc(3)->running());
    ASSERT_NE(nullptr, roadNpc(5));
    // Its stand point: the grid's centre, its kind's offset, 24 lower.
    const engine::Vec2 centre = *CGameControl::instance()->roadGridPos(3);
    const auto& offsets = CGameCfg::instance()->npcOffsets();
    // A kind without a configured offset falls back to a default CfgOffset, so the test holds
    // whether or not kind 4 is listed.
    const CfgOffset off = offsets.count(4) ? offsets.at(4) : CfgOffset();
    EXPECT_EQ(engine::Vec2(centre.x + off.x, centre.y + off.y - 24), roadNpc(3)->position());

    // A meeting elsewhere (-1) leaves them all; a countdown above 0 too.
    events(R"([{"event":8,"sub_event":5,"seat":2,"rounds":3,"road_pos":-1},
               {"event":10,"sub_event":3,"road_pos":5,"rounds":2}])");
    EXPECT_NE(nullptr, roadNpc(3));
    EXPECT_NE(nullptr, roadNpc(5));
    EXPECT_NE(nullptr, roadNpc(6));
    // A meeting at its grid takes it away, and so does a countdown at 0.
    events(R"([{"event":8,"sub_event":4,"seat":0,"cur_gem":8,"param":2,"road_pos":3},
               {"event":10,"sub_event":3,"road_pos":5,"rounds":0},
               {"event":10,"sub_event":3,"road_pos":7,"rounds":0}])");
    // The same list also counts down to 0 on grid 7, where no NPC was placed; that must pass
    // without touching the one on grid 6.
    EXPECT_EQ(nullptr, roadNpc(3));
    EXPECT_EQ(nullptr, roadNpc(5));
    EXPECT_NE(nullptr, roadNpc(6));
    // A second one on the same grid replaces the first.
    events(R"([{"event":10,"sub_event":2,"road_pos":6,"param":1}])");
    EXPECT_EQ(1, roadNpc(6)->npcId());
    // Counting the children named "NPC06" shows that the old NPC left the layer; the lookup above
    // could not tell a replaced one from a hidden duplicate.
    int named = 0;
    for (Node* n : m_game->roadLayer()->children())
        named += n->name() == "NPC06";
    EXPECT_EQ(1, named);
}

TEST_F(GameEvent_, CountdownsTakeStatesGodsAndEffectsAwayAtZero) {
    // Sets up two things that run out separately on Bo: sleep for 2 rounds and an attached god
    // with 3.
    events(R"([{"event":6,"sub_event":4,"seat":2,"param":2},
               {"event":8,"sub_event":6,"seat":2,"rounds":3,"road_pos":-1}])");
    CHero* bo = m_game->hero(2);
    // param names a state here and not an NPC: the attached god has id 6, yet its countdown
    // arrives under 11. Rounds above 0 only rewrite the labels, to 1 and 2.
    events(R"([{"event":10,"sub_event":4,"seat":2,"param":8,"rounds":1},
               {"event":10,"sub_event":4,"seat":2,"param":11,"rounds":2}])");
    EXPECT_EQ(1, stateRounds(2, 8));
    EXPECT_EQ(2, CRoundsLabel::of(bo->npc())->value());
    // The last entry ends state 1, which Bo never had; a countdown for a missing icon has to be
    // harmless.
    events(R"([{"event":10,"sub_event":4,"seat":2,"param":8,"rounds":0},
               {"event":10,"sub_event":4,"seat":2,"param":11,"rounds":0},
               {"event":10,"sub_event":4,"seat":2,"param":1,"rounds":0}])");
    EXPECT_EQ(-1, stateRounds(2, 8));
    EXPECT_EQ(nullptr, bo->child("SLEEP"));
    EXPECT_EQ(nullptr, bo->npc());

    // The shield ends only at 0; the double price goes from the seat's own houses only.
    Node* shield = engine::Sprite::create();
    // Attached by hand under the name the countdown looks up, so the test needs no magic effect to
    // play first.
    bo->addChild(shield, 0, "MAGIC_FREE_SHIELD");
    // Takes the first two entries of the house map, so the board must have at least two lots with
    // houses.
    auto it = m_game->houses().begin();
    CHouse* mine = it->second.get();
    CHouse* theirs = (++it)->second.get();
    // The owners differ on purpose: the countdown names seat 2, so only that seat's mark may go.
    mine->setSeat(2);
    theirs->setSeat(0);
    mine->doublePrice();
    theirs->doublePrice();
    // Makes sure the mark exists under this name, or its absence at the end would prove nothing.
    ASSERT_NE(nullptr, mine->child(CHouse::kDoublePrice));
    events(R"([{"event":10,"sub_event":7,"seat":2,"param":10301,"rounds":2}])");
    EXPECT_NE(nullptr, bo->child("MAGIC_FREE_SHIELD"));
    // 10301 ends the shield on the hero, while 10302 ends the double price on the houses of the
    // seat.
    events(R"([{"event":10,"sub_event":7,"seat":2,"param":10301,"rounds":0},
               {"event":10,"sub_event":7,"seat":2,"param":10302,"rounds":0}])");
    EXPECT_EQ(nullptr, bo->child("MAGIC_FREE_SHIELD"));
    EXPECT_EQ(nullptr, mine->child(CHouse::kDoublePrice));
    EXPECT_NE(nullptr, theirs->child(CHouse::kDoublePrice));
}

TEST_F(GameEvent_, ServerNicknamesFillTipsSafely) {
    // A nickname holding conversions is text, not a format; a long one is cut on a character.
    CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
    // This second turn message seats the same two seats again, now with the awkward nicknames in
    // place of Ann and Bo.
    turn.setInt("myseat", 0);
    std::string longName;
    for (int i = 0; i < 120; ++i)
        longName += "\xe5\xad\x97";  // a three-byte character
    json::Ptr seats = json::newArray();
    json::Ptr a = json::parse(R"({"seat":0,"on_hero":101,"nickname":"%s%n%d","pos":0})");
    json::Ptr b = json::parse(R"({"seat":2,"on_hero":102,"pos":4})");
    // 120 characters of three bytes make 360 bytes, more than the 255 the finished tip may have.
    json::addText(b.get(), "nickname", longName);
    json::pushItem(seats.get(), std::move(a));
    json::pushItem(seats.get(), std::move(b));
    turn.setItem("init_seats", std::move(seats));
    deliver(std::move(turn));

    events(R"([{"event":11,"sub_event":3,"seat":0}])");
    // The conversions must come out letter for letter; a nickname used as a format would read
    // arguments that do not exist.
    EXPECT_EQ("%s%n%d is resting at the hotel.", lastTip());
    events(R"([{"event":11,"sub_event":4,"seat":2}])");
    const std::string cut = lastTip();
    EXPECT_LE(cut.size(), 255u);
    // Every character of the nickname takes three bytes, so a whole number of them divides by 3. A
    // full 255 bytes would be 85 characters, with nothing left of the sentence that follows the
    // name.
    EXPECT_EQ(0u, cut.size() % 3) << "no character split";
    // Cutting at the full length changes nothing only if the text already ends on a whole
    // character.
    EXPECT_EQ(utf8Cut(cut, cut.size()), cut);
}

TEST_F(GameEvent_, MalformedEventsAreLoggedAndTheRestOfTheListPlays) {
    // Capturing has to start before the list is delivered, since the messages are written while
    // the events play.
    engine::LogCapture log;
    const std::size_t heroes = m_game->heroes().size();
    // The first eleven entries each name something that does not exist: a kind, an NPC outside
    // 1-13, a seat without a hero, a grid off the board or a lot without a house. The valid one
    // comes last, so it plays only if none of the others stopped the list.
    events(R"([{"event":12,"sub_event":0,"seat":0},
               {"event":8,"sub_event":14,"seat":0,"road_pos":-1},
               {"event":8,"sub_event":0,"seat":0,"road_pos":-1},
               {"event":2,"sub_event":0,"seat":7,"param":2},
               {"event":8,"sub_event":5,"seat":-1,"rounds":3,"road_pos":-1},
               {"event":10,"sub_event":2,"road_pos":999,"param":4},
               {"event":10,"sub_event":2,"road_pos":-3,"param":4},
               {"event":10,"sub_event":2,"road_pos":3,"param":99},
               {"event":10,"sub_event":4,"seat":5,"param":1,"rounds":0},
               {"event":11,"sub_event":1,"seat":2,"param":12,"efid":1,"house_pos":999},
               {"event":6,"sub_event":2,"seat":2,"road_pos":999,"param":2},
               {"event":1,"sub_event":0,"seat":0,"add_gem":1,"cur_gem":11}])");
    EXPECT_EQ(11, m_game->seatsPanel()->getSeatGems()) << "the last event still played";
    EXPECT_EQ("Found 1 gems!", lastTip());
    EXPECT_EQ(heroes, m_game->heroes().size());
    // Grid 3 is a valid position, but kind 99 is not, so nothing may be placed there.
    EXPECT_EQ(nullptr, roadNpc(3));
    EXPECT_EQ(4, m_game->hero(2)->pos()) << "a prison grid off the board leaves the hero";
    // Only the move is refused: the arrest still gives Bo his 2 rounds in prison.
    EXPECT_EQ(2, stateRounds(2, 1));
    const std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("No such event[12]"));
    EXPECT_NE(std::string::npos, text.find("NPC 14 is not one of 1-13"));
    EXPECT_NE(std::string::npos, text.find("seat 7 has no hero"));
    EXPECT_NE(std::string::npos, text.find("road position 999, not on the board"));
    EXPECT_NE(std::string::npos, text.find("lot 999 has no house"));
}

TEST_F(GameEvent_, TornadoTakesTheRoadNpcsOfEveryGridItPasses) {
    events(R"([{"event":10,"sub_event":2,"road_pos":2,"param":3},
               {"event":10,"sub_event":2,"road_pos":3,"param":4},
               {"event":10,"sub_event":2,"road_pos":20,"param":5},
               {"event":10,"sub_event":2,"road_pos":6,"param":6}])");
    // The path crosses the NPCs on 2, 3 and 20 and misses the one on 6. It also holds grid 1,
    // which has no NPC, and 999, which is off the board.
    json::Ptr steps = json::parse("[1,2,3,20,999]");
    // The scene gets a plain pointer and the test keeps ownership, so steps stays alive until the
    // effect has played out.
    m_game->playLongJuanFeng(0, steps.get());
    m_driver.step(120);
    EXPECT_EQ(nullptr, roadNpc(2));
    EXPECT_EQ(nullptr, roadNpc(3));
    EXPECT_EQ(nullptr, roadNpc(20));
    EXPECT_NE(nullptr, roadNpc(6));
    for (Node* n : m_game->roadLayer()->children()) {
        // The cast gives null for children that are not animations, such as the NPC left on grid
        // 6, so the kind is read only after the null test.
        auto* effect = dynamic_cast<CMyAnimation*>(n);
        EXPECT_FALSE(effect && effect->kind() == CMyAnimation::ANI_TORNADO) << "it went";
    }
}

TEST_F(GameEvent_, AngelRaisesEachLotOfTheStreetOnce) {
    const CGameMap& board = CGameControl::instance()->board();
    // Picks the first street with at least two road grids and a house. The loop ends as soon as
    // street is set, and -1 means the board has none.
    int street = -1;
    for (int s = 0; s < board.streetCount() && street < 0; ++s)
        if (board.streets()[s].roads.size() >= 2 && !board.streets()[s].houses.empty()) street = s;
    ASSERT_GE(street, 0);
    // Collects the lots expected to rise, one for each change of lot along the road. With lots A,
    // A, B, B, -1 only B is listed: index 2 differs from index 1, index 3 repeats it and -1 is no
    // lot. The lot of the first grid is not entered from there, since the loop starts at 1.
    std::vector<int> served;
    const auto& roads = board.streets()[street].roads;
    for (std::size_t i = 1; i < roads.size(); ++i) {
        const int lot = board.roadGrid(roads[i])->house;
        if (lot != -1 && lot != board.roadGrid(roads[i - 1])->house) served.push_back(lot);
    }
    ASSERT_FALSE(served.empty());
    for (int lot : served) {
        // All listed lots start alike, owned and at level 1, so the final level shows how often
        // each was raised.
        CHouse* h = m_game->house(lot);
        h->setSeat(0);
        h->setHouseType(CHouse::TYPE_NORMAL);
        h->setHouseLev(1, true);
    }
    m_game->playTianShi(street);
    // The time grows with the street: 5 road grids give 5 * 20 + 200 = 300 steps, so a longer
    // street still finishes.
    m_driver.step(static_cast<int>(roads.size()) * 20 + 200);
    // Exactly 2 is expected: 1 would mean the lot was passed over, 3 that it was raised for two of
    // its grids.
    for (int lot : served)
        EXPECT_EQ(2, m_game->house(lot)->level()) << lot;
    // Valid streets run from 0 to streetCount() - 1. These two calls sit just outside either end
    // and only have to return without harm.
    m_game->playTianShi(-1);
    m_game->playTianShi(board.streetCount());
}

}  // namespace
