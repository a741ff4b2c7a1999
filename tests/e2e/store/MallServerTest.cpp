// The gateway's mall and bag against a real server: the offer, purchases and their refusals,
// and using or putting on what a role owns.
#include <gtest/gtest.h>

#include <fstream>

#include "support/ServerFixture.h"

namespace {

class MallServer : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    // One role with tickets to spend, as a paid order would leave it.
    void tune(tolvsrv::CServerConfig& c) override {
        // One file per test: ctest runs the tests of this program side by side.
        c.fixture = ::testing::TempDir() + "mall_fixture_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
        std::ofstream(c.fixture) << R"({"accounts": [{"usr": "rich", "pw": "pw", "area": 1,
            "role": {"nickname": "Richard", "coins": 1000, "tickets": 200}}]})";
    }
    // Logs the fixture's role in on `c`.
    void enterRich(TestClient& c) {
        ASSERT_TRUE(c.connect(server->gatePort()));
        ASSERT_EQ(err::kOk, login(c, "rich").err);
    }

    // The answer to a purchase.
    cmsg buy(TestClient& c, int itemid, bool coins) {
        Terminal::BuyMallItemAsk ask;
        ask.set_itemid(itemid);
        ask.set_use_coins(coins);
        c.send(cmd::kBuyMallItem, ask);
        auto f = c.expect(cmd::kBuyMallItem);
        EXPECT_TRUE(f) << "no purchase answer";
        return f ? *f : cmsg{};
    }
    cmsg use(TestClient& c, int itemid, const std::string& param = "") {
        Terminal::UseItemAsk ask;
        ask.set_itemid(itemid);
        ask.set_param(param);
        c.send(cmd::kUseItem, ask);
        auto f = c.expect(cmd::kUseItem);
        EXPECT_TRUE(f) << "no use-item answer";
        return f ? *f : cmsg{};
    }
    // The role as a fresh login of `nick` sees it (what the store kept).
    Common::RoleData stored(const std::string& nick) {
        TestClient again;
        EXPECT_TRUE(again.connect(server->gatePort()));
        return TestClient::parse<Terminal::LoginRes>(login(again, nick + "_usr")).role();
    }
    static int bagCount(const Common::RoleData& r, int itemid) {
        int n = 0;
        for (const auto& p : r.bag_items())
            if (p.first() == itemid) n += p.second();
        return n;
    }
};

}  // namespace

TEST_F(MallServer, TheOfferListsEveryConfiguredItemWithItsPrices) {
    TestClient c;
    ASSERT_NE(0u, enter(c, "Lister"));
    c.sendEmpty(cmd::kListMallItem);
    auto f = c.expect(cmd::kListMallItem);
    ASSERT_TRUE(f);
    auto list = TestClient::parse<Terminal::ListMallItem>(*f);
    ASSERT_FALSE(list.items().empty());
    bool sawHero = false, sawDie = false;
    for (const auto& n : list.items()) {
        EXPECT_TRUE(n.coins() > 0 || n.tickets() > 0) << n.itemid();
        sawHero = sawHero || n.itemid() / 100 == 1;
        sawDie = sawDie || n.itemid() == 202;
    }
    EXPECT_TRUE(sawHero);
    EXPECT_TRUE(sawDie);
}

TEST_F(MallServer, ABuyTakesThePriceAndAddsOneUnitThatOutlivesTheConnection) {
    TestClient c;
    ASSERT_NE(0u, enter(c, "Buyer"));  // a new role: 1000 coins, die 201 in the bag
    cmsg f = buy(c, 202, true);
    ASSERT_EQ(err::kOk, f.err);
    auto res = TestClient::parse<Terminal::BuyMallItemRes>(f);
    EXPECT_EQ(202, res.itemid());
    EXPECT_EQ(200, res.cur_coins());
    EXPECT_EQ(0, res.cur_tickets());
    // Consumables stack.
    ASSERT_EQ(err::kOk, buy(c, 903, true).err);
    ASSERT_EQ(err::kOk, buy(c, 903, true).err);
    c.close();
    Common::RoleData r = stored("Buyer");
    EXPECT_EQ(0, r.coins());
    EXPECT_EQ(1, bagCount(r, 202));
    EXPECT_EQ(2, bagCount(r, 903));
}

TEST_F(MallServer, RefusalsChangeNothing) {
    TestClient c;
    ASSERT_NE(0u, enter(c, "Refused"));
    struct Case {
        int itemid;
        bool coins;
        uint16_t err;
    } cases[] = {
        {102, true, err::kNotForSale},  // heroes are for tickets only
        {555, true, err::kNotForSale},  // not in the mall
        {902, true, err::kNotForSale},  // the rename card is for tickets only
        {203, true, err::kNoCoins},     // 5000 coins
        {202, false, err::kNoTickets},  // a new role has no tickets
        {201, true, err::kOwned},       // every new role has die 201
        {101, false, err::kOwned},      // and hero 101
    };
    for (const Case& k : cases) {
        cmsg f = buy(c, k.itemid, k.coins);
        EXPECT_EQ(k.err, f.err) << k.itemid;
        auto res = TestClient::parse<Terminal::BuyMallItemRes>(f);
        EXPECT_EQ(1000, res.cur_coins()) << k.itemid;
        EXPECT_EQ(0, res.cur_tickets()) << k.itemid;
    }
    c.close();
    Common::RoleData r = stored("Refused");
    EXPECT_EQ(1000, r.coins());
    ASSERT_EQ(1, r.bag_items_size());
    EXPECT_EQ(1, r.heros_size());
}

TEST_F(MallServer, PuttingOnFollowsWhatTheRoleOwns) {
    TestClient c;
    ASSERT_NE(0u, enter(c, "Wearer"));
    ASSERT_EQ(err::kOk, buy(c, 202, true).err);
    struct Case {
        int itemid;
        uint16_t err;
    } cases[] = {
        {102, err::kItemUnusable},  // a hero not owned
        {203, err::kItemUnusable},  // a die not in the bag
        {301, err::kItemUnusable},  // a domain not in the bag
        {901, err::kItemUnusable},  // no horn in the bag
        {777, err::kItemUnusable},  // no such category
        {202, err::kOk},           {101, err::kOk},
    };
    for (const Case& k : cases) {
        cmsg f = use(c, k.itemid);
        EXPECT_EQ(k.err, f.err) << k.itemid;
        auto res = TestClient::parse<Terminal::UseItemRes>(f);
        EXPECT_EQ(k.err ? 0 : k.itemid, res.itemid()) << k.itemid;
    }
    c.close();
    Common::RoleData r = stored("Wearer");
    EXPECT_EQ(202, r.on_dice());
    EXPECT_EQ(101, r.on_hero());
    // Putting on keeps the die in the bag.
    EXPECT_EQ(1, bagCount(r, 202));
}

TEST_F(MallServer, AHornIsSpentAndHeardByEveryOnlineRole) {
    TestClient a, b;
    ASSERT_NE(0u, enter(a, "Herald"));
    ASSERT_NE(0u, enter(b, "Listener"));
    ASSERT_EQ(err::kOk, buy(a, 901, true).err);
    EXPECT_EQ(err::kItemUnusable, use(a, 901, "").err);  // an empty line spends nothing
    EXPECT_EQ(err::kLineLong, use(a, 901, std::string(257, 'x')).err);
    ASSERT_EQ(err::kOk, use(a, 901, "Hear ye").err);
    auto heard = b.expect(cmd::kBroadcastChat);
    ASSERT_TRUE(heard);
    auto line = TestClient::parse<Terminal::BroadcaseWorldChat>(*heard);
    EXPECT_TRUE(line.ishorn());
    EXPECT_EQ("Hear ye", line.content());
    EXPECT_EQ("Herald", line.nickname());
    EXPECT_EQ(err::kNoHorn, use(a, 901, "again").err);  // that was the only one
    a.close();
    EXPECT_EQ(0, bagCount(stored("Herald"), 901));
}

TEST_F(MallServer, TheRenameCardChecksTheNameAndIsSpentOnce) {
    TestClient a, b;
    ASSERT_NO_FATAL_FAILURE(enterRich(a));
    ASSERT_NE(0u, enter(b, "Taken"));
    b.close();
    ASSERT_EQ(err::kOk, buy(a, 902, false).err);
    EXPECT_EQ(err::kNameShort, use(a, 902, "abc").err);
    EXPECT_EQ(err::kNameLong, use(a, 902, "abcdefghijk").err);
    EXPECT_EQ(err::kNameTaken, use(a, 902, "Taken").err);
    cmsg f = use(a, 902, "Newname");
    ASSERT_EQ(err::kOk, f.err);
    EXPECT_EQ("Newname", TestClient::parse<Terminal::UseItemRes>(f).param());
    EXPECT_EQ(err::kItemUnusable, use(a, 902, "Othername").err);
    a.close();
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    Common::RoleData r = TestClient::parse<Terminal::LoginRes>(login(again, "rich")).role();
    EXPECT_EQ("Newname", r.nickname());
    EXPECT_EQ(0, bagCount(r, 902));
}
