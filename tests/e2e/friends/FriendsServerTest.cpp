// The gateway's friends and mail against real connections: applications and their pushes,
// agreeing, who is online, friend lines live and held for an offline friend, deleting, and a
// mail's attachment handed out once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gate/CFriends.h"
#include "support/ServerFixture.h"

namespace {

// Drives the server as several clients at once, each over its own connection. The static helpers
// only send; a test then reads the answer or push with expect(), or proves that none came with
// nothingBeforeProbe(). Two connections have no order between them, so a test waits for a frame on
// one side before it acts on the other wherever the second step depends on the first.
class FriendsServer : public ServerFixture {
  protected:
    // Keeps the wait short between a closed connection and the moment the friends are told that
    // the role is offline.
    void tune(tolvsrv::CServerConfig& c) override { c.offlineGraceS = 0.2; }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }

    // True when `c` got no frame of `cmd` before the answer to a base-data probe.
    static bool nothingBeforeProbe(TestClient& c, uint16_t cmdId) {
        // Frames passed over by an earlier expect() would otherwise be counted against this check.
        c.skipped().clear();
        // The probe always has an answer, so silence is proven by what arrives ahead of it and not
        // by waiting for a timeout.
        c.sendEmpty(cmd::kUpdateBaseData);
        // No answer to the probe is a failure, so a dead connection cannot pass for a quiet one.
        if (!c.expect(cmd::kUpdateBaseData)) return false;
        return std::none_of(c.skipped().begin(), c.skipped().end(),
                            [&](const cmsg& f) { return f.cmd == cmdId; });
    }

    // Nothing is awaited here: an accepted application shows up as a push to the other role, and a
    // dropped one gives no answer at all.
    static void apply(TestClient& c, uint32_t to) {
        Terminal::ApplyFriendAsk ask;
        ask.set_roleid(to);
        c.send(cmd::kApplyFriend, ask);
    }
    // Takes the id of the role that applied, not of the one agreeing, which the server knows from
    // the connection.
    static void agree(TestClient& c, uint32_t applicant) {
        Terminal::AgreeApplyFriendAsk ask;
        ask.set_roleid(applicant);
        c.send(cmd::kAgreeApplyFriend, ask);
    }
    // The text is sent unchecked, so a test can pass bytes or lengths that the server has to drop.
    static void say(TestClient& c, uint32_t to, const std::string& text) {
        Terminal::SendFriendMsg ask;
        ask.set_roleid(to);
        ask.set_msg(text);
        c.send(cmd::kSendFriendMsg, ask);
    }

    // Two friends: `a` applied, `b` agreed.
    void befriend(TestClient& a, uint32_t ida, TestClient& b, uint32_t idb) {
        // b may agree only after its tip has come, because until then the application may not have
        // reached the server. Both agree frames are read here so that they do not turn up in the
        // caller's later checks.
        apply(a, idb);
        auto tip = b.expect(cmd::kTipApplyFriend);
        ASSERT_TRUE(tip);
        agree(b, ida);
        ASSERT_TRUE(b.expect(cmd::kAgreeApplyFriend));
        ASSERT_TRUE(a.expect(cmd::kAgreeApplyFriend));
    }
};

TEST_F(FriendsServer, ApplicationIsPushedAgreedAndBothSidesHearOfIt) {
    TestClient a, b;
    const uint32_t ida = enter(a, "Alder");
    const uint32_t idb = enter(b, "Birch");
    // A role id of 0 means that entering failed.
    ASSERT_TRUE(ida && idb);

    apply(a, idb);
    auto tip = b.expect(cmd::kTipApplyFriend);
    ASSERT_TRUE(tip);
    auto items = TestClient::parse<Terminal::TipApplyFriend>(*tip);
    ASSERT_EQ(1, items.items_size());
    EXPECT_EQ(ida, items.items(0).roleid());
    EXPECT_EQ("Alder", items.items(0).nickname());
    // For example "2031-04-09 08:05" has 16 characters, so the parts must be zero-padded.
    EXPECT_EQ(16u, items.items(0).dtime().size()) << items.items(0).dtime();  // "%Y-%m-%d %H:%M"

    // Refusals the client cannot see: to oneself, to nobody, an agree without an application.
    apply(a, ida);
    // Fits in 32 bits but lies far beyond the ids that a fresh server hands out.
    apply(a, 4000000000u);
    // The pending application runs from a to b, so a has none from b that it could agree to.
    agree(a, idb);
    // a is probed first: its three asks lie ahead of that probe on the same connection, so they
    // have been read before b is checked.
    EXPECT_TRUE(nothingBeforeProbe(a, cmd::kAgreeApplyFriend));
    EXPECT_TRUE(nothingBeforeProbe(b, cmd::kTipApplyFriend));

    // The earlier refusals must not have used up the application. Each side is then told about the
    // other: b's answer carries a's data and the push to a carries b's id.
    agree(b, ida);
    auto own = b.expect(cmd::kAgreeApplyFriend);
    ASSERT_TRUE(own);
    auto node = TestClient::parse<Terminal::AgreeApplyFriendRes>(*own).node();
    EXPECT_EQ(ida, node.roleid());
    EXPECT_EQ("Alder", node.nickname());
    EXPECT_TRUE(node.online());
    auto pushed = a.expect(cmd::kAgreeApplyFriend);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(idb, TestClient::parse<Terminal::AgreeApplyFriendRes>(*pushed).node().roleid());

    // The application went with the agree: a second one is dropped.
    agree(b, ida);
    EXPECT_TRUE(nothingBeforeProbe(b, cmd::kAgreeApplyFriend));
    // Now friends: a new application to a friend is dropped too.
    apply(a, idb);
    EXPECT_TRUE(nothingBeforeProbe(b, cmd::kTipApplyFriend));
}

TEST_F(FriendsServer, UnseenApplicationsComeAgainAtLoginUntilTheyAreRead) {
    TestClient a, b;
    const uint32_t ida = enter(a, "Cedar");
    const uint32_t idb = enter(b, "Dogwood");
    ASSERT_TRUE(ida && idb);
    // b must be gone before a applies, so that the application has to be kept for a later login.
    b.close();
    apply(a, idb);
    // Besides checking a, the answered probe shows that the server has got as far as the
    // application before b logs in again.
    EXPECT_TRUE(nothingBeforeProbe(a, cmd::kTipApplyFriend));

    // Each login uses a new TestClient, so no frames from the old connection are left in it. The
    // account is the nickname plus "_usr".
    TestClient b2;
    ASSERT_TRUE(b2.connect(server->gatePort()));
    login(b2, "Dogwood_usr");
    auto tip = b2.expect(cmd::kTipApplyFriend);
    ASSERT_TRUE(tip);
    EXPECT_EQ(ida, TestClient::parse<Terminal::TipApplyFriend>(*tip).items(0).roleid());
    // Only this message marks the applications as seen; having been pushed at login is not enough.
    b2.sendEmpty(cmd::kReadApplications);
    b2.close();

    TestClient b3;
    ASSERT_TRUE(b3.connect(server->gatePort()));
    login(b3, "Dogwood_usr");
    EXPECT_TRUE(nothingBeforeProbe(b3, cmd::kTipApplyFriend));
    // Seen, not refused: it can still be agreed to.
    agree(b3, ida);
    EXPECT_TRUE(b3.expect(cmd::kAgreeApplyFriend));
}

TEST_F(FriendsServer, OnlineStateLinesAndLinesHeldForAnOfflineFriend) {
    TestClient a, b;
    const uint32_t ida = enter(a, "Elmwood");
    const uint32_t idb = enter(b, "Firwood");
    ASSERT_TRUE(ida && idb);
    ASSERT_NO_FATAL_FAILURE(befriend(a, ida, b, idb));

    say(a, idb, "hello");
    // The sender gets its own line back too. friend_id names the other side as seen by the
    // receiver, b for a and a for b, while roleid names the author, a in both.
    auto mine = a.expect(cmd::kRecvFriendMsg);
    auto theirs = b.expect(cmd::kRecvFriendMsg);
    ASSERT_TRUE(mine && theirs);
    auto m = TestClient::parse<Terminal::RecvFriendMsg>(*mine);
    auto t = TestClient::parse<Terminal::RecvFriendMsg>(*theirs);
    EXPECT_EQ(idb, m.friend_id());
    EXPECT_EQ(ida, t.friend_id());
    EXPECT_EQ(ida, m.roleid());
    EXPECT_EQ(ida, t.roleid());
    EXPECT_EQ("hello", t.msg());
    // For example "04-09 08:05" has 11 characters.
    EXPECT_EQ(11u, t.dtime().size()) << t.dtime();  // "%m-%d %H:%M"

    // A line to no friend, or one that is not text, goes nowhere.
    say(a, 4000000000u, "who");
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    say(a, idb, std::string("\xff\xfe", 2));
    // One byte over the limit is the shortest line that is refused for its length.
    say(a, idb, std::string(tolvsrv::CFriends::kMaxMsgBytes + 1, 'x'));
    EXPECT_TRUE(nothingBeforeProbe(b, cmd::kRecvFriendMsg));

    b.close();
    // Waiting for this tip makes sure that the next lines are written to a friend the server
    // already counts as offline.
    auto off = a.expect(cmd::kTipOnlineFriend);
    ASSERT_TRUE(off);
    auto offTip = TestClient::parse<Terminal::TipOnlineFriend>(*off);
    EXPECT_FALSE(offTip.online());
    ASSERT_EQ(1, offTip.roleids_size());
    EXPECT_EQ(idb, offTip.roleids(0));

    say(a, idb, "are you there");
    say(a, idb, "see you");
    // a's two copies show that the server has taken both lines. Without this wait the login on
    // another connection could overtake them.
    ASSERT_TRUE(a.expect(cmd::kRecvFriendMsg));
    ASSERT_TRUE(a.expect(cmd::kRecvFriendMsg));

    TestClient b2;
    ASSERT_TRUE(b2.connect(server->gatePort()));
    // Held lines come inside the login answer, under the friend who wrote them and in the order of
    // writing, not as separate pushes.
    auto res = TestClient::parse<Terminal::LoginRes>(login(b2, "Firwood_usr"));
    ASSERT_EQ(1, res.role().friends_size());
    const auto& f = res.role().friends(0);
    EXPECT_EQ(ida, f.roleid());
    EXPECT_TRUE(f.online());
    ASSERT_EQ(2, f.msgs_size());
    EXPECT_EQ("are you there", f.msgs(0).second());
    EXPECT_EQ("see you", f.msgs(1).second());
    auto on = a.expect(cmd::kTipOnlineFriend);
    ASSERT_TRUE(on);
    EXPECT_TRUE(TestClient::parse<Terminal::TipOnlineFriend>(*on).online());

    // Delivered once: the next login brings none.
    b2.close();
    TestClient b3;
    ASSERT_TRUE(b3.connect(server->gatePort()));
    auto again = TestClient::parse<Terminal::LoginRes>(login(b3, "Firwood_usr"));
    ASSERT_EQ(1, again.role().friends_size());
    // The friend is still listed, so the empty list means that the lines were used up and not that
    // the friendship was lost.
    EXPECT_EQ(0, again.role().friends(0).msgs_size());
}

TEST_F(FriendsServer, DeletingEndsTheFriendshipOnBothSides) {
    TestClient a, b;
    const uint32_t ida = enter(a, "Gumtree");
    const uint32_t idb = enter(b, "Hazelnut");
    ASSERT_TRUE(ida && idb);
    ASSERT_NO_FATAL_FAILURE(befriend(a, ida, b, idb));

    Terminal::DeleteFriendAsk del;
    del.set_roleid(idb);
    a.send(cmd::kDeleteFriend, del);
    auto own = a.expect(cmd::kDeleteFriend);
    ASSERT_TRUE(own);
    EXPECT_EQ(err::kOk, own->err);
    // Each side is told the id it has lost: the answer to a names b, the push to b names a.
    EXPECT_EQ(idb, TestClient::parse<Terminal::DeleteFriendRes>(*own).roleid());
    auto pushed = b.expect(cmd::kDeleteFriend);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(ida, TestClient::parse<Terminal::DeleteFriendRes>(*pushed).roleid());

    // The same request again finds no friendship. The refusal leaves roleid unset, which
    // has_roleid() can tell apart from an id of 0.
    a.send(cmd::kDeleteFriend, del);
    auto again = a.expect(cmd::kDeleteFriend);
    ASSERT_TRUE(again);
    EXPECT_EQ(err::kNotFriend, again->err);
    EXPECT_FALSE(TestClient::parse<Terminal::DeleteFriendRes>(*again).has_roleid());
    say(a, idb, "still there?");
    EXPECT_TRUE(nothingBeforeProbe(b, cmd::kRecvFriendMsg));
}

// Follows one mail through its states. The same extract request is sent three times and gets
// kNothingToCollect while unread, kOk once read, and kNothingToCollect after the gift is taken.
TEST_F(FriendsServer, WelcomeMailIsListedReadAndItsGiftHandedOutOnce) {
    TestClient a;
    ASSERT_TRUE(enter(a, "Ivywood"));
    ASSERT_TRUE(a.expect(cmd::kMailNotice));

    Terminal::ListMailAsk list;
    // The list holds mails with an id above the one named. The welcome mail has id 1, so 0 returns
    // it and asking again with 1 returns nothing.
    list.set_mailid(0);
    a.send(cmd::kListMail, list);
    auto listed = a.expect(cmd::kListMail);
    ASSERT_TRUE(listed);
    auto mails = TestClient::parse<Terminal::ListMailRes>(*listed);
    ASSERT_EQ(1, mails.mails_size());
    const Terminal::MailNode welcome = mails.mails(0);
    EXPECT_EQ(1u, welcome.id());
    EXPECT_EQ(0, welcome.s());
    // An empty gift would let the later comparison of item counts pass without anything handed
    // out.
    ASSERT_GT(welcome.items_size(), 0);
    // Only mails newer than the one named.
    list.set_mailid(welcome.id());
    a.send(cmd::kListMail, list);
    auto none = a.expect(cmd::kListMail);
    ASSERT_TRUE(none);
    EXPECT_EQ(0, TestClient::parse<Terminal::ListMailRes>(*none).mails_size());

    Terminal::ExtractMailItemAsk take;
    take.set_mailid(welcome.id());
    a.send(cmd::kExtractMailItem, take);  // unread: nothing yet
    auto early = a.expect(cmd::kExtractMailItem);
    ASSERT_TRUE(early);
    EXPECT_EQ(err::kNothingToCollect, early->err);

    Terminal::ReadMail read;
    read.set_mailid(welcome.id());
    a.send(cmd::kReadMail, read);
    auto readRes = a.expect(cmd::kReadMail);
    ASSERT_TRUE(readRes);
    EXPECT_EQ(err::kOk, readRes->err);
    // The role has only mail 1, so 99 must be answered with an error and not ignored.
    read.set_mailid(99);
    a.send(cmd::kReadMail, read);
    auto unknown = a.expect(cmd::kReadMail);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(err::kNoMail, unknown->err);

    a.send(cmd::kUpdateBaseData, Terminal::UpdateBaseData());
    auto before = a.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(before);
    // The balance just before the gift, taken as the base for both coin checks below.
    const int coins = TestClient::parse<Terminal::UpdateBaseData>(*before).coins();

    a.send(cmd::kExtractMailItem, take);
    auto given = a.expect(cmd::kExtractMailItem);
    ASSERT_TRUE(given);
    EXPECT_EQ(err::kOk, given->err);
    auto items = TestClient::parse<Terminal::ExtractMailItemRes>(*given);
    EXPECT_EQ(welcome.items_size(), items.items_size());
    // Each item is a pair of id and amount, and the amounts of id 801 go to the coins. With 1000
    // coins and one entry of 200 the balance must become 1200; with no such entry it must not
    // change.
    int addCoins = 0;
    for (const auto& p : items.items())
        if (p.first() == 801) addCoins += p.second();
    // Nobody asked for this frame: the server sends the new base data by itself after the gift.
    auto after = a.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(after);
    EXPECT_EQ(coins + addCoins, TestClient::parse<Terminal::UpdateBaseData>(*after).coins());

    a.send(cmd::kExtractMailItem, take);
    auto twice = a.expect(cmd::kExtractMailItem);
    ASSERT_TRUE(twice);
    EXPECT_EQ(err::kNothingToCollect, twice->err);
    EXPECT_EQ(0, TestClient::parse<Terminal::ExtractMailItemRes>(*twice).items_size());

    // The gift stays given after a new login; the read mail brings no notice.
    a.close();
    TestClient a2;
    ASSERT_TRUE(a2.connect(server->gatePort()));
    auto res = TestClient::parse<Terminal::LoginRes>(login(a2, "Ivywood_usr"));
    EXPECT_EQ(coins + addCoins, res.role().coins());
    // Item 901 may stand anywhere in the bag, so the whole list is searched.
    bool horn = false;
    for (const auto& p : res.role().bag_items())
        horn = horn || p.first() == 901;
    EXPECT_TRUE(horn);
    EXPECT_TRUE(nothingBeforeProbe(a2, cmd::kMailNotice));
}

}  // namespace
