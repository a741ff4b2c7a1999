// Where the hand and the card store put their parts on the 1280 x 720 screen: nothing of one
// covers another, names stay inside their frames, prices are drawn at full size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cmd.h"
#include "GameFixture.h"
#include "GuidePlay.h"
#include "engine/ui/Button.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CProCardStore.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"

namespace {

using engine::Node;
using engine::Rect;

// Rectangles come back in world coordinates, so nodes under different parents, such as the hand's
// list and the scene's store button, can be compared directly.
Rect box(const Node* n) {
    return GuidePlay::worldRect(n);
}

// Overlap of more than a hair: touching edges do not count.
bool covers(const Rect& a, const Rect& b) {
    // The shared area must exceed half a pixel both ways. Two boxes sharing a strip 0.4 wide and
    // 100 high still count as clear of each other.
    const Rect both = a.intersected(b);
    return !both.empty() && both.size.width > 0.5f && both.size.height > 0.5f;
}

// Each edge may stick out by up to half a pixel, which absorbs float rounding from scaled parents:
// with an outer left edge at 100, an inner one at 99.5 still passes.
bool inside(const Rect& inner, const Rect& outer) {
    constexpr float kHair = 0.5f;
    return inner.minX() >= outer.minX() - kHair && inner.maxX() <= outer.maxX() + kHair &&
           inner.minY() >= outer.minY() - kHair && inner.maxY() <= outer.maxY() + kHair;
}

std::string text(const Rect& r) {
    return "(" + std::to_string(r.minX()) + ", " + std::to_string(r.minY()) + ") - (" +
           std::to_string(r.maxX()) + ", " + std::to_string(r.maxY()) + ")";
}

// Brings up map1 with a first round turn already played, so each test can measure a filled hand
// and an own panel with its cash set. A failed ASSERT in SetUp keeps the test body from running,
// so the bodies use m_hand without checking it again.
class CardLayout : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        ASSERT_NE(nullptr, openOn(serverBoard("map1")));
        // Seven holdings, the long names among them, and a five-digit cash in the own panel.
        CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
        turn.setInt("myseat", 0);
        // Each card entry is an id and a number. For an ordinary card the number is how many are
        // held; for the magics 10101 and 10102 it is the rounds of cooling left.
        turn.setItem("init_seats", json::parse(R"([
            {"seat":0,"on_hero":101,"nickname":"Ann","pos":1,"dir":1,"cash":22000,"gems":10,
             "cards":[[10101,0],[10102,2],[23,1],[27,3],[24,1],[12,1],[2,1]]},
            {"seat":2,"on_hero":102,"nickname":"Bo","pos":5,"dir":1,"cash":22000,"gems":4}])"));
        deliver(std::move(turn));
        m_hand = m_game->cardPanel();
        ASSERT_NE(nullptr, m_hand);
        // One slot per id, not per copy: [27,3] is three cards in one slot, so the seven entries
        // must give seven slots.
        ASSERT_EQ(7u, m_hand->hand().size());
        m_driver.step(1);
    }

    PropCardPanel* m_hand = nullptr;
};

TEST_F(CardLayout, TheHandLiesClearOfTheOwnCashAndTheStoreButton) {
    ASSERT_NE(nullptr, m_game->seatsPanel());
    CSeatNode* own = m_game->seatsPanel()->ownPanel();
    ASSERT_NE(nullptr, own);
    // Checked before measuring, so that the box compared below is the one of a five-digit cash and
    // not of a shorter text.
    ASSERT_EQ("22000", own->coinsText()->string());
    const Node* store = m_game->uiLayer()->child(GameScene::kStoreButton);
    ASSERT_NE(nullptr, store);
    const Rect list = box(m_hand->handList());
    // A braced list in a range-for needs one element type, hence the casts to Node for the two
    // texts.
    for (const Node* other : {static_cast<const Node*>(own->coinsText()),
                              static_cast<const Node*>(own->gemsText()), store})
        EXPECT_FALSE(covers(list, box(other)))
            << "hand " << text(list) << " over " << text(box(other));
    // The six slots in view, each a whole slot inside the strip.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(inside(box(m_hand->handList()->item(i)), list)) << "slot " << i;
}

// Walks the whole list, the slot scrolled out of view included, since the parts of a slot must fit
// together wherever the strip stands.
TEST_F(CardLayout, EachNameInTheHandLiesUnderItsPictureAndInsideItsFrame) {
    const auto& items = m_hand->handList()->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Node* slot = items[i];
        const Node* frame = slot->child("FRAME");
        const Node* card = slot->child("CARD");
        const auto* name = dynamic_cast<const engine::ui::Text*>(slot->child("NAME"));
        // The name comes out null both when the child is missing and when it is no Text. Either
        // would be dereferenced just below, so this check has to stop the test.
        ASSERT_TRUE(frame && card && name) << "slot " << i;
        // An empty name could pass the geometry checks without proving anything.
        ASSERT_FALSE(name->string().empty()) << "slot " << i;
        EXPECT_TRUE(inside(box(name), box(frame)))
            << "slot " << i << " \"" << name->string() << "\" " << text(box(name)) << " frame "
            << text(box(frame));
        EXPECT_FALSE(covers(box(name), box(card))) << "slot " << i << " \"" << name->string();
        // The last slot has no right neighbour, and this bound keeps i + 1 in range. Seven slots
        // give six pairs, from 0 and 1 up to 5 and 6.
        if (i + 1 < items.size()) {
            EXPECT_FALSE(covers(box(name), box(items[i + 1]->child("NAME"))))
                << "slots " << i << " and " << i + 1;
        }
    }
}

TEST_F(CardLayout, StoreSlotsShowPictureNameAndPriceApartAndTheRestLiesOffTheGrid) {
    CProCardStore* store = m_game->cardStore();
    ASSERT_NE(nullptr, store);
    store->open(0);
    // Twelve cards, long names among them, and three-digit prices.
    CUIMsg refresh = CGameControl::createUIMsg(cmd::kRefreshCardStore, 0);
    refresh.setInt("tickets", 12);
    refresh.setInt("coins", 22000);
    json::Ptr list = json::newArray();
    // The price is always 100 plus the id, so card 2 costs 102 and card 37 costs 137. That keeps
    // all prices at three digits and lets the slot loop work out the expected price from the
    // slot's tag.
    for (int id : {23, 24, 27, 12, 2, 5, 30, 31, 33, 34, 36, 37}) {
        json::Ptr item = json::newObject();
        json::addInt(item.get(), "cardid", id);
        json::addInt(item.get(), "price", 100 + id);
        json::pushItem(list.get(), std::move(item));
    }
    refresh.setItem("items", std::move(list));
    deliver(std::move(refresh));
    // A slot's tag is the id of its card. Finding the first id here shows that the refresh has
    // filled the slots before anything is measured.
    ASSERT_EQ(23, store->slot(0)->tag());
    const Rect bg = box(store->child("BG"));

    // The outer boxes are kept for the second half of the test, where the buttons and texts are
    // held against every slot.
    std::vector<Rect> slots;
    for (int i = 0; i < CProCardStore::kSlots; ++i) {
        const Node* slot = store->slot(i);
        const Rect whole = box(slot);
        slots.push_back(whole);
        EXPECT_TRUE(inside(whole, bg)) << "slot " << i << " " << text(whole);
        const Rect card = box(slot->child("CARD"));
        const Rect name = box(slot->child("NAME"));
        const Rect gems = box(slot->child("GEMS"));
        EXPECT_FALSE(covers(name, card)) << "slot " << i << ": the name over the picture";
        EXPECT_FALSE(covers(gems, card)) << "slot " << i;
        EXPECT_FALSE(covers(gems, name)) << "slot " << i;
        for (const Rect& part : {card, name, gems})
            EXPECT_TRUE(inside(part, whole)) << "slot " << i << " part " << text(part);
        // The price's digits at their own 15 x 24 size, not shrunk with the slot.
        EXPECT_GE(gems.size.height, 24 - 0.5f) << "slot " << i;
        // Ties the digits to the card in this very slot: tag 23 has to show 123, so prices shifted
        // by one slot would fail.
        EXPECT_EQ(std::to_string(100 + slot->tag()),
                  dynamic_cast<const engine::ui::DigitText*>(slot->child("GEMS"))->string());
    }
    // The parts that belong to the store as a whole. Each must lie on the background and clear of
    // all slots; the pairs most likely to collide with each other are compared after the loop.
    const Node* rest[] = {store->ticketButton(), store->coinButton(), store->ticketsText(),
                          store->coinsText(), store->child(CProCardStore::kClose)};
    for (const Node* n : rest) {
        ASSERT_NE(nullptr, n);
        EXPECT_TRUE(inside(box(n), bg)) << n->name() << " " << text(box(n));
        for (std::size_t i = 0; i < slots.size(); ++i)
            EXPECT_FALSE(covers(box(n), slots[i])) << n->name() << " over slot " << i;
    }
    EXPECT_FALSE(covers(box(store->ticketButton()), box(store->coinButton())));
    // Confirms that the coin text holds its five digits, so the overlap check on the next line
    // works with the full width.
    EXPECT_EQ("22000", store->coinsText()->string());
    EXPECT_FALSE(covers(box(store->ticketsText()), box(store->coinsText())));
}

}  // namespace
