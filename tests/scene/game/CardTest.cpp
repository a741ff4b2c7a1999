// The hand of prop cards and magics, the prop-card events every seat is shown, aiming a card at
// the board, refusals, and the card store, on the game scene headless over map1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cmd.h"
#include "GameFixture.h"
#include "config/TextFormat.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CProCardStore.h"
#include "game/CRoundsLabel.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"

namespace {

using engine::Node;
using engine::Vec2;

// Opens map1 with the local player Ann in seat 0 and Bo in seat 2, then offers helpers that send
// events and read back tips, state icons and hand slots. They are public because the card table's
// lambdas reach them through a plain Cards&, which protected access from the derived test class
// would not allow.
class Cards : public GameSceneFixture {
  public:  // the card table's checks read the helpers
    void SetUp() override {
        GameSceneFixture::SetUp();
        ASSERT_NE(nullptr, openOn(serverBoard("map1")));
        CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
        turn.setInt("myseat", 0);
        // Ann starts with two magics and six ordinary cards. Card 1 is held twice and magic 10102
        // has two rounds left to cool; several tests count from these numbers. Bo's entry has no
        // cards.
        turn.setItem("init_seats", json::parse(R"([
            {"seat":0,"on_hero":101,"nickname":"Ann","pos":1,"dir":1,"cash":5000,"gems":10,
             "cards":[[10101,0],[10102,2],[1,2],[3,1],[5,1],[10,1],[23,1],[27,1]]},
            {"seat":2,"on_hero":102,"nickname":"Bo","pos":5,"dir":1,"cash":5000,"gems":4}])"));
        deliver(std::move(turn));
        ASSERT_EQ(2u, m_game->heroes().size());
        m_hand = m_game->cardPanel();
        ASSERT_NE(nullptr, m_hand);
    }

    // Takes a JSON array of events, fills in what the caller left out and delivers them as one
    // message. The defaults are local seat 0 and no target, -1, so a test writes just the fields
    // it is about.
    void events(const std::string& list) {
        json::Ptr parsed = json::parse(list);
        // An ASSERT in a helper returns from the helper alone. The calling test runs on, with no
        // event delivered, and fails in its own checks too.
        ASSERT_TRUE(cJSON_IsArray(parsed.get())) << list;
        cJSON* e = nullptr;
        // The events are completed in place while walking the list. Adding fields to an element
        // leaves the links between the elements alone.
        cJSON_ArrayForEach(e, parsed.get()) {
            if (!cJSON_HasObjectItem(e, "myseat")) json::addInt(e, "myseat", 0);
            if (!cJSON_HasObjectItem(e, "to_seat")) json::addInt(e, "to_seat", -1);
        }
        CUIMsg msg = CGameControl::createUIMsg(cmd::kOccurGameEvent, 0);
        // The message takes over the parsed list here, so neither the list nor an event pointer
        // may be used after this.
        msg.setItem("events", std::move(parsed));
        deliver(std::move(msg));
    }

    std::string lastTip() const {
        const std::size_t n = m_game->pendingTipCount();
        // Without this check n - 1 would wrap around, since the count is unsigned. The two
        // placeholder strings let a failure tell an empty queue from a tip without a text.
        if (n == 0) return "<none>";
        const auto* label =
            dynamic_cast<const engine::ui::Text*>(m_game->pendingTip(n - 1)->child("TEXT"));
        return label ? label->string() : "<no text>";
    }

    // Builds the wanted text from the same configuration the game reads, so the tests pin down
    // which key and which arguments were used and not the wording.
    static std::string tip(const std::string& key, const std::vector<TextArg>& args) {
        return fillText(CGameCfg::instance()->tipText(key), args);
    }

    // Reads the rounds shown on a hero's state icon, or -1 when the hero, its state list, the icon
    // or the number is missing. For a state that ties two heroes, the other seat is part of the
    // icon's name and must be passed as `tied`.
    int stateRounds(int seat, int state, int tied = 0) const {
        CHero* h = m_game->hero(seat);
        if (!h || !h->stateList()) return -1;
        const Node* icon = h->stateList()->child(CHero::stateName(state, tied));
        const CRoundsLabel* num = icon ? CRoundsLabel::of(icon) : nullptr;
        return num ? num->value() : -1;
    }

    // Index i in hand() and item i in the list are the same card, which is what makes this search
    // work. A card that is not held and a slot without a picture give different strings.
    std::string countPicture(int id) const {
        for (std::size_t i = 0; i < m_hand->hand().size(); ++i)
            if (m_hand->hand()[i].first == id) {
                const auto* num =
                    dynamic_cast<const engine::Sprite*>(m_hand->handList()->item(i)->child("NUM"));
                return num ? num->frameName() : "<none>";
            }
        return "<not held>";
    }

    // Null when the card is not in the hand. Several tests dereference the result at once, so they
    // must ask for a card that is held.
    const Node* cover(int id) const {
        for (std::size_t i = 0; i < m_hand->hand().size(); ++i)
            if (m_hand->hand()[i].first == id) return m_hand->handList()->item(i)->child("COOL");
        return nullptr;
    }

    static std::string coverNumber(const Node* c) {
        const auto* d = c ? dynamic_cast<const engine::ui::DigitText*>(c->child("NUM")) : nullptr;
        return d ? d->string() : "<none>";
    }

    // The world point of a map point (x, y up) in the board's scroll view.
    Vec2 mapToWorld(Vec2 p) const { return m_game->root()->innerPosition() + p; }

    PropCardPanel* m_hand = nullptr;
};

// The pair's second number is the count, and a magic counts as 1 whatever was sent with it. The 2
// sent with 10102 turns up on its cover instead.
TEST_F(Cards, FirstRoundTurnFillsTheHandMagicsFirst) {
    const std::vector<std::pair<int, int>> want{{10101, 1}, {10102, 1}, {1, 2},  {3, 1},
                                                {5, 1},     {10, 1},    {23, 1}, {27, 1}};
    EXPECT_EQ(want, m_hand->hand());
    EXPECT_EQ("card_num2.png", countPicture(1));
    EXPECT_FALSE(cover(10101)->visible());
    ASSERT_TRUE(cover(10102)->visible()) << "a magic cooling at the start shows its cover";
    EXPECT_EQ("2", coverNumber(cover(10102)));
}

TEST_F(Cards, CoolingCountsDownAtTheOwnTurnStartsOnly) {
    // The event carries the rounds that are left, so 1 shows as 1 and the later 0 takes the cover
    // away.
    events(R"([{"event":10,"sub_event":6,"seat":0,"param":10102,"rounds":1}])");
    EXPECT_EQ("1", coverNumber(cover(10102)));
    EXPECT_TRUE(cover(10102)->visible());
    // Sent with 0 rounds on purpose: if the seat were ignored, this would clear the local cover.
    events(R"([{"event":10,"sub_event":6,"seat":2,"param":10102,"rounds":0}])");
    EXPECT_TRUE(cover(10102)->visible()) << "another seat's magic";
    events(R"([{"event":10,"sub_event":6,"seat":0,"param":10102,"rounds":0}])");
    EXPECT_FALSE(cover(10102)->visible());
}

TEST_F(Cards, CountPicturesAndTheNinePlusPicture) {
    // Card 7 is not in the starting hand, so this makes a new slot with 6. Adding 4 gives 10,
    // which is past the last single-digit picture, and taking one away gives 9 and the plain
    // picture again.
    m_hand->addCard(7, 6);
    EXPECT_EQ("card_num6.png", countPicture(7));
    m_hand->addCard(7, 4);
    EXPECT_EQ(10, m_hand->count(7));
    EXPECT_EQ("card_num9+.png", countPicture(7));
    m_hand->delCard(7);
    EXPECT_EQ("card_num9.png", countPicture(7));
    // Eight starting slots plus card 7 make nine here. Removing card 33, which is not held, leaves
    // nine; removing the single card 3 leaves eight.
    const std::size_t before = m_hand->hand().size();
    m_hand->delCard(33);
    EXPECT_EQ(before, m_hand->hand().size()) << "a card not held changes nothing";
    m_hand->delCard(3);
    EXPECT_EQ(0, m_hand->count(3));
    EXPECT_EQ(before - 1, m_hand->handList()->count()) << "the slot goes with the last card";
}

// Uses a panel of its own, because the scene's hand already holds another hero's magics. Pointing
// m_hand at it makes cover() read this panel. The RefPtr holds it until the test body ends, and
// m_hand must not be used after that.
TEST_F(Cards, MagicCoverInTheSlotItsIdNames) {
    // A hand of hero 103's two magics: 10301 in slot 0, 10302 in slot 1.
    engine::RefPtr<PropCardPanel> own(PropCardPanel::create());
    m_hand = own.get();
    m_hand->addCard(10301, 0);
    m_hand->addCard(10302, 0);
    ASSERT_NE(nullptr, cover(10302));
    EXPECT_FALSE(cover(10302)->visible()) << "count 0: no cover";
    // Adding a magic that is already held sets its cooling and does not stack it as an ordinary
    // card would.
    m_hand->addCard(10302, 3);
    EXPECT_TRUE(cover(10302)->visible());
    EXPECT_EQ("3", coverNumber(cover(10302)));
    EXPECT_FALSE(cover(10301)->visible());
    // An id naming a slot outside the hand (ending in 0, or past its end) changes no cover.
    m_hand->coolMagic(10310, 4, true);
    // The last digit less one is the slot: 10302 names slot 1, while 10309 names slot 8 in a hand
    // of two.
    m_hand->coolMagic(10309, 4, true);
    EXPECT_FALSE(cover(10301)->visible());
    EXPECT_EQ("3", coverNumber(cover(10302)));
    m_hand->coolMagic(10302, 0, false);
    EXPECT_FALSE(cover(10302)->visible());
}

// One row per card: the event the server sends for the local seat 0 (or another seat), what the
// hand holds afterwards, the tip, and what the board shows.
struct CardRow {
    const char* name;
    // A single JSON object without brackets; the loop wraps it into a list before sending it.
    std::string event;
    // For a card used by the other seat this is an id the local hand does not hold, which checks
    // that the hand is left alone.
    int card;
    int handAfter;  // count of `card` in the local hand afterwards
    // Called after the event has played, and compared with the newest waiting tip.
    std::function<std::string()> tipWanted;
    // May be null when the hand and the tip are all there is to see. The fixture is passed in for
    // its helpers, the scene for the board.
    std::function<void(Cards&, GameScene&)> check;
};

// The rows run in order on one scene, and hand and board are not reset between them. A new row
// must therefore allow for what earlier ones did: card 1 is down to one copy after the first row,
// and the lots have traded buildings after the second.
TEST_F(Cards, EveryCardEventActsOnTheBoardAndTheHand) {
    CHouse* lot0 = m_game->house(0);
    CHouse* lot2 = m_game->house(2);
    ASSERT_TRUE(lot0 && lot2);
    // The two lots differ in owner, type, level and price, so the swap row can tell from each
    // value where it came from.
    lot0->setSeat(0);
    lot0->setHouseType(1);
    lot0->placeLevel(2);
    lot0->setPrice(1200);
    lot2->setSeat(2);
    lot2->setHouseType(2);
    lot2->placeLevel(1);
    lot2->setPrice(1500);

    // The word a tip uses in place of a name when a player targets himself.
    const std::string self = CGameCfg::instance()->nameText("self");
    const std::vector<CardRow> rows = {
        {"roadblock", R"({"event":9,"sub_event":1,"seat":0,"param":7})", 1, 1,
         [] { return tip("on_card1-0", {std::string("Ann")}); },
         [](Cards&, GameScene& g) { EXPECT_NE(nullptr, g.roadLayer()->child("NPC07")); }},
        {"house swap", R"({"event":9,"sub_event":3,"seat":0,"to_seat":2,"params":[0,2]})", 3, 0,
         [] {
             return tip("on_card3-0", {std::string("Ann"), std::string("Bo")});
         },
         [](Cards&, GameScene& g) {
             // Lot 0 now has the type 2 and price 1500 that lot 2 was given above, and lot 2 has
             // the type 1 and level 2 of lot 0. The seat owning each lot does not travel with the
             // building.
             EXPECT_EQ(2, g.house(0)->type());
             EXPECT_EQ(1500, g.house(0)->price());
             EXPECT_EQ(1, g.house(2)->type());
             EXPECT_EQ(2, g.house(2)->level());
             EXPECT_EQ(0, g.house(0)->owner()) << "owners stay";
         }},
        {"freeze", R"({"event":9,"sub_event":5,"seat":0,"to_seat":2,"rounds":2})", 5, 0,
         [] {
             return tip("on_card5-0", {std::string("Ann"), std::string("Bo")});
         },
         [](Cards& t, GameScene&) { EXPECT_EQ(2, t.stateRounds(2, 2)); }},
        {"u-turn by the other seat", R"({"event":9,"sub_event":7,"seat":2,"to_seat":2})", 7, 0,
         [self] {
             // The user and the target are both seat 2, so the second name becomes the word for
             // oneself and not Bo again.
             return tip("on_card7-0", {std::string("Bo"), self});
         },
         [](Cards&, GameScene& g) { EXPECT_EQ(CHero::DIR_SOUTH, g.hero(2)->dir()); }},
        {"pickpocket by the local seat",
         R"({"event":9,"sub_event":10,"seat":0,"to_seat":2,"params":[14]})", 14, 1,
         [] {
             // The last argument matches the one id in "params". That stolen card 14 joins the
             // local hand, hence the wanted count of 1.
             return tip("on_card10-0", {std::string("Ann"), std::string("Bo"), 1LL});
         },
         nullptr},
        {"rope", R"({"event":9,"sub_event":12,"seat":2,"to_seat":0,"param":3})", 12, 0,
         [] {
             return tip("on_card12-0", {std::string("Bo"), std::string("Ann"), 3LL});
         },
         [](Cards& t, GameScene&) {
             // The rope ties both heroes, so each gets an icon with the same three rounds, named
             // after the other's seat.
             EXPECT_EQ(3, t.stateRounds(0, 10, 2));
             EXPECT_EQ(3, t.stateRounds(2, 10, 0));
         }},
        {"remote dice", R"({"event":9,"sub_event":23,"seat":0,"to_seat":0,"param":4})", 23, 0,
         [] {
             return tip("on_card23-0", {std::string("Ann"), 4LL});
         },
         nullptr},
        {"gem bag", R"({"event":9,"sub_event":27,"seat":0,"param":3})", 27, 0,
         [] {
             return tip("on_card27-0", {std::string("Ann"), 3LL});
         },
         nullptr},
        {"swap with no lots left out of the record",
         R"({"event":9,"sub_event":4,"seat":2,"to_seat":0})", 4, 0,
         [] {
             // The event has no "params", so there are no lots to exchange; the row checks that
             // this is accepted and that the owner stays.
             return tip("on_card4-0", {std::string("Bo"), std::string("Ann")});
         },
         [](Cards&, GameScene& g) { EXPECT_EQ(2, g.house(2)->owner()); }},
        {"mirror", R"({"event":9,"sub_event":36,"seat":2,"to_seat":0,"param":1})", 36, 0,
         [] {
             // Here the number stands between the two names; the order of the arguments has to
             // match the gaps in the configured text.
             return tip("on_card36-0", {std::string("Bo"), 1LL, std::string("Ann")});
         },
         [](Cards& t, GameScene&) { EXPECT_EQ(1, t.stateRounds(0, 8)); }},
        {"dividend", R"({"event":9,"sub_event":10101,"seat":0,"rounds":5})", 10101, 1,
         [] { return tip("on_card10101-0", {std::string("Ann")}); },
         [](Cards& t, GameScene&) {
             // A magic is not spent: it stays in the hand with a count of 1, and the event's five
             // rounds go onto its cover.
             EXPECT_TRUE(t.cover(10101)->visible());
             EXPECT_EQ("5", coverNumber(t.cover(10101)));
         }},
        {"leap", R"({"event":9,"sub_event":10201,"seat":2,"road_pos":9,"param":2,"rounds":5})",
         10201, 0, [] { return tip("on_card10201-0", {std::string("Bo")}); },
         [](Cards&, GameScene& g) {
             // The new place comes from "road_pos" and the new direction from "param".
             EXPECT_EQ(9, g.hero(2)->pos());
             EXPECT_EQ(2, g.hero(2)->dir());
         }},
        {"shield", R"({"event":9,"sub_event":10301,"seat":2,"rounds":5})", 10301, 0,
         [] { return tip("on_card10301-0", {std::string("Bo")}); },
         [](Cards&, GameScene& g) { EXPECT_NE(nullptr, g.hero(2)->child("MAGIC_FREE_SHIELD")); }},
        {"double price", R"({"event":9,"sub_event":10302,"seat":2,"rounds":5})", 10302, 0,
         [] { return tip("on_card10302-0", {std::string("Bo")}); },
         [](Cards&, GameScene& g) {
             // The mark goes on the lot of the seat that used the magic. Lot 0 belongs to seat 0
             // and must stay without it.
             EXPECT_NE(nullptr, g.house(2)->child(CHouse::kDoublePrice));
             EXPECT_EQ(nullptr, g.house(0)->child(CHouse::kDoublePrice));
         }},
    };
    for (const CardRow& row : rows) {
        // Adds the row's name to each failure, since all rows fail at the same source lines.
        SCOPED_TRACE(row.name);
        events("[" + row.event + "]");
        EXPECT_EQ(row.handAfter, m_hand->count(row.card));
        // Looks at the newest tip, so tips still waiting from earlier rows do not disturb the
        // comparison.
        EXPECT_EQ(row.tipWanted(), lastTip());
        if (row.check) row.check(*this, *m_game);
    }
}

// The counterpart of the table's pickpocket row: here the local player is robbed, then merely
// looks on. Card 14 is put back in between, because the first event took it.
TEST_F(Cards, PickpocketTakesFromTheLocalTargetAndLeavesABystanderAlone) {
    m_hand->addCard(14, 1);
    events(R"([{"event":9,"sub_event":10,"seat":2,"to_seat":0,"params":[14]}])");
    EXPECT_EQ(0, m_hand->count(14));
    // Card 10 was played by seat 2. The local hand holds its own copy, which must not be taken for
    // the one used.
    EXPECT_EQ(1, m_hand->count(10)) << "only the user's own card 10 is spent";
    m_hand->addCard(14, 1);
    events(R"([{"event":9,"sub_event":10,"seat":2,"to_seat":3,"params":[14]}])");
    EXPECT_EQ(1, m_hand->count(14));
}

TEST_F(Cards, ARefusalShowsItsTextAndKeepsTheCard) {
    // Not on turn, and a wrong target or a cooling magic: the server's empty 1403 with the code.
    for (int code : {4006, 4007}) {
        SCOPED_TRACE(code);
        // An error code and no events at all. The hand must keep its two copies of card 1 and its
        // one card 5.
        deliver(CGameControl::createUIMsg(cmd::kOccurGameEvent, code));
        EXPECT_EQ(2, m_hand->count(1));
        EXPECT_EQ(1, m_hand->count(5));
        const std::string want = CGameCfg::instance()->errValue(code);
        // Counts tips by their text, because other nodes and a tip from the previous code may be
        // in the same layer. Exactly one means the refusal was neither lost nor shown twice.
        int shown = 0;
        for (const Node* n : m_game->uiLayer()->children()) {
            const auto* tipNode = dynamic_cast<const CMyAnimation*>(n);
            const auto* text =
                tipNode ? dynamic_cast<const engine::ui::Text*>(tipNode->child("TEXT")) : nullptr;
            if (text && text->string() == want) ++shown;
        }
        EXPECT_EQ(1, shown);
    }
}

// The card id decides what a point is matched against: card 1 looks for a road grid, card 3 for a
// lot and card 5 for a hero. The answer is that thing's number, or -1 when nothing is hit.
TEST_F(Cards, AimingFindsTheRoadGridTheLotAndTheHero) {
    const CGameMap& board = CGameControl::instance()->board();
    const Vec2 road = mapToWorld(*board.roadGridPos(6));
    EXPECT_EQ(6, m_game->aimCard(1, road, nullptr));
    EXPECT_TRUE(m_game->backgroundLayer()->child(GameScene::kRoadHighlight)->visible());
    const auto lot = board.housePlace(2);
    // Lot 2 has to exist on this map, since its grid is dereferenced two lines below.
    ASSERT_TRUE(lot);
    const CGameMap::HouseGrid* g = board.houseGrid(2);
    const Vec2 lotCentre = mapToWorld(board.cellCentre({g->x, g->y}));
    EXPECT_EQ(2, m_game->aimCard(3, lotCentre, nullptr));
    CHero* bo = m_game->hero(2);
    const Vec2 heroMiddle =
        bo->toWorldSpace(Vec2(bo->contentSize().width / 2, bo->contentSize().height / 2));
    // The point is 40 off the hero's middle both ways and still finds seat 2, so the aim need not
    // be exact.
    EXPECT_EQ(2, m_game->aimCard(5, heroMiddle + Vec2(40, -40), nullptr));
    EXPECT_TRUE(bo->selected());
    // A miss must also undo the highlight from the hit before it, or the hero would stay marked
    // with no target.
    EXPECT_EQ(-1, m_game->aimCard(5, Vec2(-500, -500), nullptr));
    EXPECT_FALSE(bo->selected());
}

TEST_F(Cards, ACardLetGoOverTheHandIsNotUsed) {
    std::vector<std::pair<int, int>> used;
    PropCardPanel::Hooks hooks;
    // Aiming is replaced by a fixed answer, so both drags have a valid target and just the place
    // of release can make the difference.
    hooks.aim = [](int, Vec2, const engine::Touch*) { return 6; };
    // Keeps a reference to the local vector, so the hook must not fire once the test body has
    // ended.
    hooks.use = [&](int id, int value) { used.emplace_back(id, value); };
    m_hand->setHooks(hooks);
    // The hand starts with the two magics, which puts card 1 in slot 2.
    const int slot = 2;  // card 1
    m_hand->onClickItem(slot);
    ASSERT_TRUE(m_hand->dragging());
    engine::Touch touch(1, Vec2(640, 40));
    m_hand->onCardTouchBegan(&touch);
    touch.moveTo(Vec2(640, 500));
    m_hand->onCardTouchMoved(&touch);
    EXPECT_EQ(6, m_hand->target());
    // The drag had already found target 6 higher up. Coming back over the strip has to cancel it
    // in spite of that.
    touch.moveTo(Vec2(640, 40));
    m_hand->onCardTouchMoved(&touch);
    m_hand->onCardTouchEnded(&touch);
    EXPECT_TRUE(used.empty()) << "dropped over the hand strip";
    EXPECT_FALSE(m_hand->dragPicture()->visible());

    // The same drag again, this time released at height 500, above the strip.
    m_hand->onClickItem(slot);
    touch.moveTo(Vec2(640, 500));
    m_hand->onCardTouchMoved(&touch);
    m_hand->onCardTouchEnded(&touch);
    ASSERT_EQ(1u, used.size());
    // The hook gets the card id and the target, here card 1 on road grid 6, not the slot number.
    EXPECT_EQ(std::make_pair(1, 6), used[0]);
    EXPECT_EQ(2, m_hand->count(1)) << "the card goes only with the server's event";
}

// Covers three kinds of card: 27 is used with a button, 23 through a panel of dice faces and 3 by
// dragging. Selecting one kind must hide the controls of the kind before it.
TEST_F(Cards, ButtonsAndTheDiceFacePanelFollowTheSelectedCard) {
    std::vector<std::pair<int, int>> used;
    PropCardPanel::Hooks hooks;
    hooks.use = [&](int id, int value) { used.emplace_back(id, value); };
    m_hand->setHooks(hooks);
    m_hand->onClickItem(7);  // card 27
    EXPECT_TRUE(m_hand->useButton()->visible());
    EXPECT_FALSE(m_hand->dicePanel()->visible());
    m_hand->onBtnUseCard();
    m_hand->onClickItem(6);  // card 23
    EXPECT_FALSE(m_hand->useButton()->visible());
    EXPECT_TRUE(m_hand->dicePanel()->visible());
    m_hand->onBtnUseCardAnyDice(5);
    EXPECT_FALSE(m_hand->dicePanel()->visible());
    // The button passes 0 as there is nothing to choose; the dice panel passes the face that was
    // picked.
    const std::vector<std::pair<int, int>> want{{27, 0}, {23, 5}};
    EXPECT_EQ(want, used);
    m_hand->onClickItem(3);  // card 3: dragged, no button
    EXPECT_FALSE(m_hand->useButton()->visible());
    EXPECT_TRUE(m_hand->selected());
    // A point at the upper left, far from the hand strip at the bottom.
    engine::Touch away(2, Vec2(20, 700));
    m_hand->onCardTouchBegan(&away);
    EXPECT_FALSE(m_hand->selected()) << "a touch elsewhere resets the selection";
}

// Item i has card id 1 + i and price 2 + i, so slot 0 is expected to hold card 1 and slot 11 card
// 12. A refusal is built with an error code and no items.
CUIMsg refreshAnswer(int err, int items) {
    CUIMsg msg = CGameControl::createUIMsg(cmd::kRefreshCardStore, err);
    msg.setInt("tickets", 7);
    msg.setInt("coins", 900);
    json::Ptr list = json::newArray();
    for (int i = 0; i < items; ++i) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "cardid", 1 + i);
        json::addInt(e.get(), "price", 2 + i);
        json::pushItem(list.get(), std::move(e));
    }
    msg.setItem("items", std::move(list));
    return msg;
}

TEST_F(Cards, StoreRefreshTabsAndARefusedPaidRefresh) {
    {
        // The lock guards the role's data and is released at the end of this block, before the
        // store is opened.
        CModelLock lock;
        CGameControl::instance()->role().setPcards({{30, 5}, {31, 6}, {32, 7}, {33, 8}, {34, 9}});
    }
    CProCardStore* store = m_game->cardStore();
    ASSERT_NE(nullptr, store);
    EXPECT_FALSE(store->visible());
    // Makes the free refresh due again, so the test does not depend on whether it was spent
    // earlier.
    store->resetFreeRefresh();
    store->open(0);
    EXPECT_TRUE(store->visible());
    EXPECT_FALSE(store->freeRefreshDue()) << "the first opening spends the free refresh";
    store->open(0);
    EXPECT_FALSE(store->freeRefreshDue());

    // One item more than the twelve slots, to see that the extra one is dropped.
    deliver(refreshAnswer(0, 13));
    EXPECT_EQ("7", store->ticketsText()->string());
    EXPECT_EQ("900", store->coinsText()->string());
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        EXPECT_EQ(1 + i, store->slot(i)->tag());
    EXPECT_EQ(nullptr, store->slot(12)) << "a thirteenth item has no slot";
    // The special slots are filled from the role's own pcards set above, not from the refresh
    // message.
    EXPECT_EQ(30, store->specialSlot(0)->tag());
    EXPECT_EQ(33, store->specialSlot(3)->tag()) << "a fifth special card has no slot";

    // The button pressed is switched off until an answer arrives, which prevents a second paid
    // refresh in the meantime. An error has to switch it on again as well.
    store->sendRefresh(store->coinButton());
    EXPECT_FALSE(store->coinButton()->enabled());
    // The refusal comes with an empty list. Taking it as a normal refresh would clear the twelve
    // slots.
    deliver(refreshAnswer(4002, 0));
    EXPECT_TRUE(store->coinButton()->enabled()) << "a refused refresh gives the button back";
    EXPECT_EQ(1, store->slot(0)->tag()) << "the slots keep their cards";

    store->onClickTab(store->specialTab());
    EXPECT_TRUE(store->specialShown());
    EXPECT_FALSE(store->coinButton()->visible());
    EXPECT_FALSE(store->ticketButton()->visible());
    // The tab being shown is disabled. The refresh buttons belong to the normal tab and come back
    // with it.
    EXPECT_FALSE(store->specialTab()->enabled());
    store->onClickTab(store->normalTab());
    EXPECT_FALSE(store->specialShown());
    EXPECT_TRUE(store->coinButton()->visible());
    EXPECT_TRUE(store->ticketButton()->visible());
}

TEST_F(Cards, APurchaseFliesFromItsSlotIntoTheHand) {
    {
        CModelLock lock;
        CGameControl::instance()->role().setPcards({{30, 5}, {31, 6}});
    }
    CProCardStore* store = m_game->cardStore();
    store->open(0);
    CUIMsg buy = CGameControl::createUIMsg(cmd::kBuyPropCard, 0);
    buy.setInt("myseat", 0);
    buy.setInt("cardid", 31);
    buy.setInt("cur_gems", 4);
    // "idx" 1 together with "pcard" 1 means the second special slot, which holds card 31. The
    // flight has to start there and not at normal slot 1.
    buy.setInt("idx", 1);
    buy.setInt("pcard", 1);
    deliver(std::move(buy));
    // The flying card hangs on the store's parent, so look for it there and not under the store.
    Node* flying = store->parent()->child(CProCardStore::kFlyingCard);
    ASSERT_NE(nullptr, flying);
    const engine::ui::Widget* from = store->specialSlot(1);
    const Vec2 slotCentre =
        from->toWorldSpace(Vec2(from->contentSize().width / 2, from->contentSize().height / 2));
    // Slot and flying card have different parents, so both points are turned into world
    // coordinates before they are compared.
    const Vec2 at = flying->parent()->toWorldSpace(flying->position());
    EXPECT_NEAR(slotCentre.x, at.x, 30) << "from the special slot";
    // The purchase joins the hand when the flight lands, not when the answer arrives; thirty steps
    // are enough for it to finish.
    EXPECT_EQ(0, m_hand->count(31));
    m_driver.step(30);
    EXPECT_EQ(1, m_hand->count(31));
    EXPECT_EQ(nullptr, store->parent()->child(CProCardStore::kFlyingCard));

    // A slot the store does not have: no flight, the card still reaches the hand.
    CUIMsg odd = CGameControl::createUIMsg(cmd::kBuyPropCard, 0);
    odd.setInt("myseat", 0);
    odd.setInt("cardid", 8);
    odd.setInt("idx", 40);
    deliver(std::move(odd));
    EXPECT_EQ(nullptr, store->parent()->child(CProCardStore::kFlyingCard));
    // With no flight to wait for, the card is counted straight after delivery, without any further
    // step.
    EXPECT_EQ(1, m_hand->count(8));
}

}  // namespace
