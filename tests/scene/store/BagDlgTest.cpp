// The bag on the lobby: its rows, its slots and totals, and the lobby's use-item answers.
#include "StoreFixture.h"
#include "engine/Sprite.h"
#include "lobby/NameMdfPanel.h"
#include "lobby/UseHornPanel.h"
#include "store/MyBagDlg.h"

using engine::ui::Widget;

namespace {

// Checks the bag dialog's rows, its hero and die slots and its totals, and how they react to
// use-item answers. Most tests open the lobby and the bag, then post an answer the way the control
// core does and step a frame so the lobby passes it on. Rows are built from the control core's
// role data, so a test that needs another item puts it there before opening the bag. The helpers
// find rows by item id on each call, which also lets a test see that a row is gone.
class BagScene : public StoreScene {
  protected:
    // EXPECT only records a failure here, since a function that returns a value cannot use ASSERT.
    // Each test therefore asserts on the pointer again before using it.
    MyBagDlg* openBag() {
        openLobby();
        MyBagDlg* bag = open<MyBagDlg>("BAG", World::kBagDlg);
        EXPECT_NE(nullptr, bag);
        return bag;
    }
    // Null when the bag has no row for the item, as well as when the row has no such button.
    static Widget* button(MyBagDlg* bag, int itemid) {
        Widget* r = bag->row(itemid);
        return r ? dynamic_cast<Widget*>(r->child(MyBagDlg::kButton)) : nullptr;
    }
    static std::string count(MyBagDlg* bag, int itemid) {
        Widget* r = bag->row(itemid);
        return r ? textOf(r->child(MyBagDlg::kItem), MyBagDlg::kNum) : "<no row>";
    }
    // The answer to a use-item ask as the control core posts it.
    void answer(int itemid, int lastItemid = -1) {
        // Builds the inner fields of the answer: answer(202, 201) gives
        // "itemid":202,"last_itemid":201. A negative last id leaves that field out, as for a
        // consumable, which takes nothing off.
        std::string fields = "\"itemid\":" + std::to_string(itemid);
        if (lastItemid >= 0) fields += ",\"last_itemid\":" + std::to_string(lastItemid);
        post(cmd::kUseItem, err::kOk, fields);
        driver().step(1);
    }
};

}  // namespace

TEST_F(BagScene, RowsFollowTheBagInOrder) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    ASSERT_EQ(3u, bag->bagList()->count());
    EXPECT_EQ(bag->row(201), bag->bagList()->item(0));
    EXPECT_EQ(bag->row(905), bag->bagList()->item(2));
    // Equipment has a put-on button and no count; a consumable a use button and its count.
    auto* puton = dynamic_cast<engine::ui::Button*>(button(bag, 202));
    auto* use = dynamic_cast<engine::ui::Button*>(button(bag, 905));
    ASSERT_TRUE(puton && use);
    EXPECT_EQ("ui_equipment_btn_puton.png", puton->normalPicture());
    EXPECT_EQ("ui_equipment_btn_use.png", use->normalPicture());
    EXPECT_EQ("<none>", count(bag, 202));
    EXPECT_EQ("x3", count(bag, 905));
    // Only an item with a luck value shows its bonus line.
    EXPECT_EQ("<none>", textOf(bag->row(201), "BONUS"));
    EXPECT_EQ(CGameCfg::instance()->nameText("luckv") + "+2    " +
                  CGameCfg::instance()->nameText("cashpct") + "+5%",
              textOf(bag->row(202), "BONUS"));
}

TEST_F(BagScene, TheDieInUseCannotBePutOnAgain) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    EXPECT_FALSE(button(bag, 201)->enabled());
    EXPECT_FALSE(button(bag, 201)->bright());
    EXPECT_TRUE(button(bag, 202)->enabled());
    EXPECT_EQ("item_201.png", bag->slot(2)->frameName());
    EXPECT_EQ("hero_ico_101.png", bag->slot(1)->frameName());
    // Hero 101 (luck 3, cash 10) and die 201 (0, 0).
    EXPECT_EQ("+3", bag->totalLuck()->string());
    EXPECT_EQ("+10%", bag->totalCash()->string());
}

TEST_F(BagScene, PuttingOnADieSwapsTheButtonsTheSlotAndTheTotals) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    control()->role().setOnDice(202);  // as the control core does before posting
    // The answer names both dice: 202 has its button turned off, and 201, just taken off, can be
    // put on again.
    answer(202, 201);
    EXPECT_FALSE(button(bag, 202)->enabled());
    EXPECT_FALSE(button(bag, 202)->bright());
    EXPECT_TRUE(button(bag, 201)->enabled());
    EXPECT_TRUE(button(bag, 201)->bright());
    EXPECT_EQ("item_202.png", bag->slot(2)->frameName());
    EXPECT_EQ(CGameCfg::instance()->nameText("sluckv") + "+2", bag->slotLuck(2)->string());
    EXPECT_EQ(CGameCfg::instance()->nameText("scashpct") + "+5%", bag->slotCash(2)->string());
    // Hero 101 gives luck 3 and cash 10, and die 202 adds 2 and 5, hence +5 and +15%.
    EXPECT_EQ("+5", bag->totalLuck()->string());
    EXPECT_EQ("+15%", bag->totalCash()->string());
}

TEST_F(BagScene, UsingAConsumableCountsDownThenRemovesItsRow) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    // One use takes one item, so x3 becomes x2. Erasing 2 more leaves none, and the row goes with
    // the last item.
    answer(905);
    EXPECT_EQ("x2", count(bag, 905));
    bag->eraseItem(905, 2);
    EXPECT_EQ(nullptr, bag->row(905));
    EXPECT_EQ(2u, bag->bagList()->count());
    // An item the bag does not show changes nothing.
    bag->eraseItem(777, 1);
    EXPECT_EQ(2u, bag->bagList()->count());
}

TEST_F(BagScene, ARowWithoutACountIsOneItem) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    // This row shows no count and is taken as holding one, so erasing 1 removes it.
    bag->eraseItem(202, 1);
    EXPECT_EQ(nullptr, bag->row(202));
    EXPECT_NE(nullptr, bag->row(201));
}

TEST_F(BagScene, AnErrorAnswerLeavesTheBagAsItWas) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    // The fields name the item just as a good answer does; the error code alone keeps the count
    // from going down.
    post(cmd::kUseItem, err::kItemUnusable, "\"itemid\":905");
    driver().step(1);
    EXPECT_EQ("x3", count(bag, 905));
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kItemUnusable), tipDialogs()[0]->text());
}

TEST_F(BagScene, TheHornOpensItsPanelInsideTheBagOnce) {
    Common::RoleData r = role();
    auto* horn = r.add_bag_items();
    horn->set_first(901);
    horn->set_second(2);
    // Has to come before openBag(), because the rows are made from this data when the dialog
    // opens.
    control()->role().initData(r);
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    tap(button(bag, 901));
    // The second tap finds the panel already there and must not stack another on top. The loop
    // counts children by type, so a second panel would be seen even under the same name.
    tap(button(bag, 901));
    int panels = 0;
    for (engine::Node* c : bag->children())
        panels += dynamic_cast<UseHornPanel*>(c) ? 1 : 0;
    EXPECT_EQ(1, panels);
    // The panel covers the screen wherever the bag sits.
    engine::Node* panel = bag->child(UseHornPanel::kName);
    ASSERT_NE(nullptr, panel);
    // The panel is a child of the bag, so its own position is relative to it. Turning its origin
    // into world coordinates shows where it really lies on the screen.
    const engine::Vec2 corner = panel->toWorldSpace(engine::Vec2(0, 0));
    EXPECT_NEAR(0, corner.x, 0.5);
    EXPECT_NEAR(0, corner.y, 0.5);
}

TEST_F(BagScene, TheRenameCardOpensItsPanelInsideTheBagOnce) {
    Common::RoleData r = role();
    auto* card = r.add_bag_items();
    card->set_first(902);
    card->set_second(1);
    control()->role().initData(r);
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    tap(button(bag, 902));
    tap(button(bag, 902));
    int panels = 0;
    for (engine::Node* c : bag->children())
        panels += dynamic_cast<NameMdfPanel*>(c) ? 1 : 0;
    EXPECT_EQ(1, panels);
    // Opening it asks nothing of the server and spends no card.
    EXPECT_NE(nullptr, bag->row(902));
}

TEST_F(BagScene, RenamingShowsTheNewNameInTheHeader) {
    MyBagDlg* bag = openBag();
    ASSERT_NE(nullptr, bag);
    // The fixture's bag has no card 902, so the header takes the name from the answer alone and
    // does not need a row to remove.
    post(cmd::kUseItem, err::kOk, "\"itemid\":902,\"nickname\":\"Rowan\"");
    driver().step(1);
    EXPECT_EQ("Rowan", lobby()->nicknameText()->string());
}
