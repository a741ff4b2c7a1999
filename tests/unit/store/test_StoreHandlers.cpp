// The store's answers: the mall list, purchases and using items. The role changes only with
// an answer whose error code is 0; every answer reaches the lobby's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ControlFixture.h"
#include "ErrCode.h"

namespace {

// Fills the role directly through initData instead of a login, so no UI message is waiting when a
// test begins and taken() can insist on exactly one.
class StoreHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        Common::RoleData r;
        r.set_roleid(4711);
        r.set_nickname("Juniper");
        r.set_coins(1000);
        r.set_tickets(50);
        r.set_on_hero(101);
        r.set_on_dice(201);
        r.set_on_domain(301);
        r.add_heros(101);
        // Pairs of item id and count. 202 is owned but not in use, so it can be put on; 905 has
        // three units to spend and 902 a single one. Hero 101 is listed under the heroes, not
        // here.
        for (auto [id, n] : {std::pair{201, 1}, std::pair{202, 1}, std::pair{301, 1},
                             std::pair{905, 3}, std::pair{902, 1}}) {
            auto* p = r.add_bag_items();
            p->set_first(id);
            p->set_second(n);
        }
        m_control.role().initData(r);
    }

    // The one UI message the last answer queued for the lobby.
    CUIMsg taken() {
        // Counts before taking, so a message left over from an earlier answer fails here. Call
        // taken() after each answer that posts one.
        EXPECT_EQ(1u, queuedTotal(m_control));
        return m_control.checkSceneMsg(kQidWorld);
    }
    // coins and tickets are the balances after the purchase, not the price.
    void buy(uint16_t err, int itemid, int coins, int tickets) {
        Terminal::BuyMallItemRes res;
        res.set_itemid(itemid);
        res.set_cur_coins(coins);
        res.set_cur_tickets(tickets);
        m_control.dispatch(frameOf(cmd::kBuyMallItem, err, body(res)));
    }
    void use(uint16_t err, int itemid, const std::string& param = "") {
        Terminal::UseItemRes res;
        res.set_itemid(itemid);
        res.set_param(param);
        m_control.dispatch(frameOf(cmd::kUseItem, err, body(res)));
    }
    // Adds up the matching rows, so an item that is not in the bag gives 0.
    int bagCount(int itemid) const {
        int n = 0;
        for (const auto& [id, count] : m_control.role().bag())
            if (id == itemid) n += count;
        return n;
    }

    CClient m_client;
    CGameControl m_control{m_client};
};

}  // namespace

TEST_F(StoreHandlers, EachListReplacesTheMallList) {
    // Round 1 sends 201 and round 2 sends 201 and 202. Two items after the second round, not
    // three, show that the old list was replaced.
    for (int round = 1; round <= 2; ++round) {
        Terminal::ListMallItem list;
        for (int i = 0; i < round; ++i) {
            auto* n = list.add_items();
            n->set_itemid(201 + i);
            n->set_coins(i * 100);
            n->set_tickets(5);
        }
        m_control.dispatch(frameOf(cmd::kListMallItem, 0, body(list)));
        CUIMsg ui = taken();
        ASSERT_TRUE(ui);
        EXPECT_EQ(cmd::kListMallItem, ui.getInt("cmd"));
        auto items = m_control.mallItems();
        // An ASSERT, because back() on an empty list would be undefined.
        ASSERT_EQ(static_cast<size_t>(round), items.size());
        EXPECT_EQ(201 + round - 1, items.back().itemid);
        EXPECT_EQ((round - 1) * 100, items.back().coins);
    }
}

TEST_F(StoreHandlers, APurchaseAddsOneUnitWhereTheServerDoes) {
    struct Case {
        int itemid;
        bool hero;
    } cases[] = {{150, true}, {250, false}, {905, false}};
    // Falls by 100 per purchase (900, 800, 700), so each answer brings a balance the role did not
    // have before.
    int coins = 1000;
    for (const Case& c : cases) {
        const int before = bagCount(c.itemid);
        coins -= 100;
        buy(0, c.itemid, coins, 40);
        CUIMsg ui = taken();
        EXPECT_EQ(coins, ui.getInt("coins"));
        EXPECT_EQ(40, ui.getInt("tickets"));
        EXPECT_EQ(coins, m_control.role().coins());
        EXPECT_EQ(40, m_control.role().tickets());
        EXPECT_EQ(c.hero, m_control.role().hasHero(c.itemid)) << c.itemid;
        // A hero goes to the hero list and leaves the bag alone. 250 goes from 0 to 1 and 905 from
        // 3 to 4.
        EXPECT_EQ(before + (c.hero ? 0 : 1), bagCount(c.itemid)) << c.itemid;
    }
}

TEST_F(StoreHandlers, ARefusedPurchaseChangesNothingButReachesTheLobby) {
    buy(err::kNoCoins, 203, 1000, 50);
    CUIMsg ui = taken();
    EXPECT_EQ(err::kNoCoins, ui.getInt("err"));
    EXPECT_FALSE(m_control.role().hasBagItem(203));
    EXPECT_EQ(1000, m_control.role().coins());
}

TEST_F(StoreHandlers, PuttingOnNamesWhatWasInUse) {
    use(0, 202);
    CUIMsg ui = taken();
    EXPECT_EQ(202, ui.getInt("itemid"));
    EXPECT_EQ(201, ui.getInt("last_itemid", -1));
    EXPECT_EQ(202, m_control.role().on_dice());
    EXPECT_EQ(1, bagCount(202));  // put on, not spent

    // 301 is already in use, so it is named as its own predecessor.
    use(0, 301);
    EXPECT_EQ(301, taken().getInt("last_itemid", -1));

    // For a hero the message carries no last_itemid, though 101 was in use until now.
    use(0, 103);
    ui = taken();
    EXPECT_FALSE(ui.has("last_itemid"));
    EXPECT_EQ(103, m_control.role().on_hero());
}

TEST_F(StoreHandlers, AConsumableIsSpentAndTheRenameCardRenames) {
    use(0, 905);
    EXPECT_FALSE(taken().has("last_itemid"));
    EXPECT_EQ(2, bagCount(905));
    // The parameter is the new nickname. The card is used up with it: 902 goes from 1 to 0.
    use(0, 902, "Rowan");
    CUIMsg ui = taken();
    EXPECT_EQ("Rowan", ui.getText("nickname"));
    EXPECT_EQ("Rowan", m_control.role().nickname());
    EXPECT_EQ(0, bagCount(902));
}

// The server refuses with item id 0 and sometimes with the asked one: either way the die,
// the bag and the name stay.
TEST_F(StoreHandlers, ARefusedUseChangesNothing) {
    // Covers item id 0, a die, a consumable, the rename card and a hero, each with a name that
    // must not be taken over.
    for (int itemid : {0, 202, 905, 902, 103}) {
        use(err::kItemUnusable, itemid, "Other");
        CUIMsg ui = taken();
        EXPECT_EQ(err::kItemUnusable, ui.getInt("err"));
        EXPECT_FALSE(ui.has("last_itemid")) << itemid;
    }
    const RoleRecord r = m_control.role().snapshot();
    EXPECT_EQ(201, r.on_dice);
    EXPECT_EQ(101, r.on_hero);
    EXPECT_EQ(3, bagCount(905));
    EXPECT_EQ(1, bagCount(902));
    EXPECT_EQ("Juniper", r.nickname);
}

TEST_F(StoreHandlers, BodiesThatDoNotParseAreDropped) {
    // Three 0xff bytes are a protobuf varint that never ends, so parsing fails. Such an answer
    // posts no UI message either.
    for (uint16_t c : {cmd::kListMallItem, cmd::kBuyMallItem, cmd::kUseItem})
        m_control.dispatch(frameOf(c, 0, std::string("\xff\xff\xff", 3)));
    EXPECT_EQ(0u, queuedTotal(m_control));
    EXPECT_EQ(1000, m_control.role().coins());
}

// Answers arrive on the message thread while the lobby's dialogs read the role and the mall
// list on the main thread (run under the thread sanitizer).
TEST_F(StoreHandlers, AnswersOnTheMessageThreadWhileScenesRead) {
    std::atomic<bool> done{false};
    std::thread messages([&] {
        for (int i = 0; i < 200; ++i) {
            Terminal::ListMallItem list;
            // Each list holds one item, so the reader sees either no item, before the first
            // answer, or one.
            list.add_items()->set_itemid(201 + i % 3);
            m_control.dispatch(frameOf(cmd::kListMallItem, 0, body(list)));
            // Bought before it is used: 905 goes from 3 to 4 and back to 3 in each round.
            buy(0, 905, 1000 - i, 50);
            use(0, i % 2 ? 202 : 201);
            use(0, 905);
        }
        done = true;
    });
    int reads = 0;
    // The second condition guarantees one pass even if the other thread finishes first.
    while (!done || reads == 0) {
        const RoleRecord r = m_control.role().snapshot();
        // Only EXPECT in this loop: a fatal assertion would leave the test before join(), and
        // destroying a joinable std::thread ends the program.
        EXPECT_TRUE(r.on_dice == 201 || r.on_dice == 202);
        EXPECT_LE(m_control.mallItems().size(), 1u);
        // Holds throughout, since putting on 202 does not take 201 out of the bag.
        EXPECT_TRUE(m_control.role().hasBagItem(201));
        (void)m_control.role().luckv();
        ++reads;
    }
    messages.join();
    // Nothing took the UI messages during the run. They are emptied after join(), when no more can
    // arrive.
    while (m_control.checkSceneMsg(kQidWorld)) {
    }
    EXPECT_EQ(3, bagCount(905));  // 200 bought, 200 used
}
