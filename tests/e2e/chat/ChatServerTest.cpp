// World chat and the horn against the real gateway: who hears a line, which lines are refused
// and with what, and what a horn costs.
#include <gtest/gtest.h>

#include <string>

#include "Cmd.h"
#include "ErrCode.h"
#include "support/ServerFixture.h"

namespace {

class ChatServer : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        // tester1 holds three horns.
        c.fixture = std::string(TOLV_SOURCE_DIR) + "/res/server/fixture.json";
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }

    uint32_t enterAs(TestClient& c, const std::string& usr) {
        if (!c.connect(server->gatePort())) return 0;
        cmsg f = login(c, usr, "test");
        return TestClient::parse<Terminal::LoginRes>(f).role().roleid();
    }

    static void say(TestClient& c, const std::string& line) {
        Terminal::WorldChat ask;
        ask.set_content(line);
        c.send(cmd::kWorldChat, ask);
    }
    static void horn(TestClient& c, const std::string& line, int item = 901) {
        Terminal::UseItemAsk ask;
        ask.set_itemid(item);
        ask.set_param(line);
        c.send(cmd::kUseItem, ask);
    }
    static Terminal::BroadcaseWorldChat lineOf(const cmsg& f) {
        return TestClient::parse<Terminal::BroadcaseWorldChat>(f);
    }
    void moveClock(int64_t secs) {
        server->runSync([&] { server->context().clockOffset += secs; });
    }
    static int hornsOf(const Terminal::LoginRes& res) {
        for (const auto& item : res.role().bag_items())
            if (item.first() == 901) return item.second();
        return 0;
    }
};

}  // namespace

TEST_F(ChatServer, ALineReachesEveryOnlineRoleItsSenderIncluded) {
    TestClient a, b;
    const uint32_t aid = enterAs(a, "tester1");
    ASSERT_NE(0u, aid);
    ASSERT_NE(0u, enter(b, "Birch"));
    say(a, "hello, world");
    for (TestClient* c : {&a, &b}) {
        auto f = c->expect(cmd::kBroadcastChat);
        ASSERT_TRUE(f);
        EXPECT_EQ(0, f->err);
        const auto line = lineOf(*f);
        EXPECT_EQ(aid, line.roleid());
        EXPECT_EQ("Tester One", line.nickname());
        EXPECT_EQ(1, line.sex());
        EXPECT_EQ("hello, world", line.content());
        EXPECT_FALSE(line.ishorn());
    }
}

TEST_F(ChatServer, RefusedLinesAnswerTheSenderAloneWithTheirError) {
    TestClient a, b;
    ASSERT_NE(0u, enterAs(a, "tester1"));
    ASSERT_NE(0u, enter(b, "Birch"));
    struct Case {
        std::string line;
        uint16_t err;
    } cases[] = {
        {std::string(257, 'x'), err::kLineLong},
        {"you b-i-t-c-h", err::kDirtyWord},  // fillers between the letters
        {"SHIT happens", err::kDirtyWord},   // any case
        {"bad \xff byte", err::kLineLong},   // not text
    };
    for (const Case& c : cases) {
        say(a, c.line);
        auto f = a.expect(cmd::kBroadcastChat);
        ASSERT_TRUE(f) << c.line;
        EXPECT_EQ(c.err, f->err) << c.line;
        EXPECT_EQ("", lineOf(*f).content());
    }
    // A refused line does not count against the talk limit, and B heard none of them: the first
    // line B hears is the one that went out.
    const std::string longest(256, 'y');
    say(a, longest);
    auto f = b.expect(cmd::kBroadcastChat);
    ASSERT_TRUE(f);
    EXPECT_EQ(0, f->err);
    EXPECT_EQ(longest, lineOf(*f).content());
}

TEST_F(ChatServer, LinesCloserThanFourSecondsAndEmptyOnesAreDropped) {
    TestClient a;
    ASSERT_NE(0u, enterAs(a, "tester1"));
    say(a, "one");
    auto f = a.expect(cmd::kBroadcastChat);
    ASSERT_TRUE(f);
    say(a, "");
    moveClock(2);
    say(a, "too soon");
    // The refusal's answer is the next frame: the two lines before it went nowhere. A refused
    // line does not move the limit either.
    say(a, std::string(300, 'x'));
    f = a.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(cmd::kBroadcastChat, f->cmd);
    EXPECT_EQ(err::kLineLong, f->err);
    moveClock(2);
    say(a, "two");
    f = a.expect(cmd::kBroadcastChat);
    ASSERT_TRUE(f);
    EXPECT_EQ(0, f->err);
    EXPECT_EQ("two", lineOf(*f).content());
}

TEST_F(ChatServer, AHornCostsOneHornAndGoesToEveryoneAsAHorn) {
    TestClient a, b;
    const uint32_t aid = enterAs(a, "tester1");
    ASSERT_NE(0u, aid);
    ASSERT_NE(0u, enter(b, "Birch"));
    horn(a, "sale at noon");
    auto used = a.expect(cmd::kUseItem);
    ASSERT_TRUE(used);
    EXPECT_EQ(0, used->err);
    const auto res = TestClient::parse<Terminal::UseItemRes>(*used);
    EXPECT_EQ(901, res.itemid());
    EXPECT_EQ("sale at noon", res.param());
    for (TestClient* c : {&a, &b}) {
        auto f = c->expect(cmd::kBroadcastChat);
        ASSERT_TRUE(f);
        const auto line = lineOf(*f);
        EXPECT_EQ(aid, line.roleid());
        EXPECT_EQ("sale at noon", line.content());
        EXPECT_TRUE(line.ishorn());
    }
    // Horns are not rate-limited: they are paid for.
    horn(a, "and again");
    used = a.expect(cmd::kUseItem);
    ASSERT_TRUE(used);
    EXPECT_EQ(0, used->err);

    a.close();
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    cmsg back = login(again, "tester1", "test");
    EXPECT_EQ(1, hornsOf(TestClient::parse<Terminal::LoginRes>(back)));
}

TEST_F(ChatServer, HornRefusalsSpendNothing) {
    TestClient a, b;
    ASSERT_NE(0u, enterAs(a, "tester1"));
    ASSERT_NE(0u, enter(b, "Birch"));
    struct Case {
        TestClient* who;
        std::string line;
        uint16_t err;
    } cases[] = {
        {&a, "", err::kItemUnusable},
        {&a, std::string(300, 'z'), err::kLineLong},
        {&a, "what a twat", err::kDirtyWord},
        {&b, "free horn?", err::kNoHorn},  // a new role has none
    };
    for (const Case& c : cases) {
        horn(*c.who, c.line);
        auto f = c.who->expect(cmd::kUseItem);
        ASSERT_TRUE(f) << c.line;
        EXPECT_EQ(c.err, f->err) << c.line;
        // The client takes the item id out of its bag before it reads the code.
        EXPECT_EQ(0, TestClient::parse<Terminal::UseItemRes>(*f).itemid());
    }
    // Nobody heard a refused horn: B's first broadcast is A's next paid one.
    horn(a, "paid");
    auto f = b.expect(cmd::kBroadcastChat);
    ASSERT_TRUE(f);
    EXPECT_EQ("paid", lineOf(*f).content());
    a.close();
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    EXPECT_EQ(2, hornsOf(TestClient::parse<Terminal::LoginRes>(login(again, "tester1", "test"))));
}
