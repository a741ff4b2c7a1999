/*
 * Runs logins against a server started inside the test process, with TestClient connections to its
 * gate port, and checks the frames and error codes that come back. The base fixture here starts
 * the server before each test body; the derived ones only change its config through tune. Most
 * tests go from a login to a role and then to asks about that role, so the order of frames on one
 * connection matters. State inside the server, such as its clock, is changed through runSync.
 */
#include <fstream>
#include <sstream>

#include "support/ServerFixture.h"

namespace {
// GoogleTest builds a new fixture object for each test, so each body begins with its own server
// already started and can connect to gatePort() at once.
class Login : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
};
}  // namespace

TEST_F(Login, FirstLoginCreatesTheAccountThenRoleCreationFollows) {
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    // The name is unknown to the store, so this login makes the account with this password.
    // Success with role id 0 tells the client to go on to role creation.
    cmsg f = login(c, "alice", "secret");
    EXPECT_EQ(f.err, 0);
    EXPECT_EQ(TestClient::parse<Terminal::LoginRes>(f).role().roleid(), 0u) << "no role yet";
    auto cfg = c.expect(cmd::kLoadItemConfig);
    ASSERT_TRUE(cfg);
    auto items = TestClient::parse<Terminal::LoadItemConfig>(*cfg);
    ASSERT_EQ(items.heros_size(), 3);
    EXPECT_EQ(items.heros(0).magics(0).id(), 10101);
    EXPECT_EQ(items.signins_size(), 6);
    EXPECT_GT(items.recharges_size(), 0);

    // Sex 7 and an ftp avatar are both unacceptable values, yet the role is still made: the server
    // replaces them, with 2 and an empty string, instead of refusing the ask.
    Terminal::NewRoleAsk ask;
    ask.set_nickname("Alice");
    ask.set_sex(7);
    ask.set_avatar("ftp://not-allowed");
    c.send(cmd::kNewRole, ask);
    auto made = c.expect(cmd::kNewRole);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->err, 0);
    auto role = TestClient::parse<Terminal::NewRoleRes>(*made).role();
    // The exact id holds only for the first role of an empty store; making another role earlier in
    // this test would move it.
    EXPECT_EQ(role.roleid(), 10001u);
    EXPECT_EQ(role.nickname(), "Alice");
    EXPECT_EQ(role.sex(), 2) << "a sex other than 1 or 2 becomes 2";
    EXPECT_EQ(role.avatar(), "");
    EXPECT_EQ(role.level(), 1);
    EXPECT_GT(role.lev_exp(), 0);
    EXPECT_EQ(role.on_hero(), 101);
    ASSERT_EQ(role.heros_size(), 1);
    EXPECT_EQ(role.on_dice(), 201);
    // The dice in use, 201, is also the first item in the bag, so a new role owns what it has on.
    ASSERT_GE(role.bag_items_size(), 1);
    EXPECT_EQ(role.bag_items(0).first(), 201);
    EXPECT_TRUE(c.expect(cmd::kTodayRichest)) << "today's richest follows the new role";

    // the same account on a new connection finds its role; the password must match
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    // The refusal leaves the connection open and the account usable: the right password follows on
    // the same connection and must succeed.
    EXPECT_EQ(login(again, "alice", "wrong").err, err::kBadLogin);
    cmsg ok = login(again, "alice", "secret");
    EXPECT_EQ(ok.err, 0);
    EXPECT_EQ(TestClient::parse<Terminal::LoginRes>(ok).role().nickname(), "Alice");
    // the item table, then the base data, then today's richest
    auto cfg2 = again.expect(cmd::kLoadItemConfig);
    auto base = again.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(cfg2 && base);
    // 1000 coins is what a new role starts with; the sign-in test below builds its sum on the same
    // figure.
    EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).coins(), 1000);
    EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).lev_exp(), 100);
    EXPECT_TRUE(again.expect(cmd::kTodayRichest));
}

TEST_F(Login, BadLoginTextsAreRefusedWithTwoThousandTwo) {
    const char* texts[] = {
        "not json",
        "{\"area\":1,\"cid\":100,\"usr\":\"x\",\"openid\":\"x\"}",                // no pw
        "{\"area\":99,\"cid\":100,\"usr\":\"x\",\"openid\":\"x\",\"pw\":\"p\"}",  // unknown area
        "{\"cid\":100,\"usr\":\"x\",\"openid\":\"x\",\"pw\":\"p\"}",              // no area
        "[1,2,3]",
        "",
    };
    // All six texts go over one connection, so the accepted login after the loop also shows that
    // refused texts neither close nor lock it.
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    for (const char* text : texts) {
        Terminal::LoginAsk ask;
        ask.set_session(text);
        c.send(cmd::kLogin, ask);
        auto f = c.expect(cmd::kLogin);
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(f->err, err::kLoginText) << text;
    }
    // a platform sign-in is accepted on the loopback rig
    Terminal::LoginAsk ask;
    // This text has neither usr nor pw. With cid 101 the openid alone is enough, while the texts
    // with cid 100 above are refused when pw is absent.
    ask.set_session("{\"area\":1,\"cid\":101,\"openid\":\"open-1\"}");
    c.send(cmd::kLogin, ask);
    auto f = c.expect(cmd::kLogin);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, 0);
}

TEST_F(Login, NicknameRules) {
    TestClient owner;
    ASSERT_NE(enter(owner, "Taken"), 0u);
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    // Makes an account without a role, which the role asks below need.
    login(c, "bob");
    struct Case {
        std::string nickname;
        uint16_t err;
    };
    // width: ASCII 1, three-byte letters 2
    std::string han = "\xe4\xb8\xad";
    // By these widths "abc" is 3 and too short, while two three-byte letters make 4 and pass. Ten
    // such letters plus "a" make 20 + 1 = 21, too long just like 21 ASCII letters. Text that is
    // not UTF-8 gets the same code as a long name. The accepted name must stay last, because it
    // gives the account its role and later asks would then be refused for that reason.
    std::vector<Case> cases = {
        {"abc", err::kNameShort},
        {std::string(21, 'a'), err::kNameLong},
        {"Taken", err::kNameTaken},
        {std::string("ab\xff\xfe"), err::kNameLong},  // not UTF-8
        {han + han + han + han + han + han + han + han + han + han + "a", err::kNameLong},
        {"Mr shit head", err::kSensitive},  // a word of the sensitive list
        {han + han, 0},
    };
    for (const Case& k : cases) {
        Terminal::NewRoleAsk ask;
        ask.set_nickname(k.nickname);
        ask.set_sex(1);
        c.send(cmd::kNewRole, ask);
        auto f = c.expect(cmd::kNewRole);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->err, k.err) << k.nickname;
        // A refused ask must carry no role at all, not merely an empty one, so the field's
        // presence is tested.
        if (k.err) {
            EXPECT_FALSE(TestClient::parse<Terminal::NewRoleRes>(*f).has_role());
        }
    }
    // The last case of the loop gave bob a role, so even a free and valid name is refused now.
    Terminal::NewRoleAsk ask;
    ask.set_nickname("Another");
    c.send(cmd::kNewRole, ask);
    auto f = c.expect(cmd::kNewRole);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, err::kNoAccount) << "one role per account and area";
}

TEST_F(Login, ItemConfigOnlyOnceperConnectionAndNotOnReconnect) {
    TestClient c;
    ASSERT_NE(enter(c, "Carol"), 0u);
    // Drops what was gathered during enter(), where the first item table may be among the frames;
    // the loop below must see only what follows the second login.
    c.skipped().clear();
    // log in again on the same connection: no second item table
    login(c, "Carol_usr");
    // The query serves as a fence: its answer comes after the frames of the login, so an item
    // table sent by that login would be in skipped() by then.
    Terminal::QueryRoleAsk q;
    q.set_roleid(424242);
    c.send(cmd::kQueryRole, q);
    auto answer = c.expect(cmd::kQueryRole);
    ASSERT_TRUE(answer);
    for (const cmsg& f : c.skipped())
        EXPECT_NE(f.cmd, cmd::kLoadItemConfig);
    // An unknown role is still answered, with the asked id and an empty nickname.
    EXPECT_EQ(TestClient::parse<Terminal::QueryRoleRes>(*answer).role().roleid(), 424242u);
    EXPECT_EQ(TestClient::parse<Terminal::QueryRoleRes>(*answer).role().nickname(), "");

    // a reconnect's login on a new connection carries no item table either
    TestClient r;
    ASSERT_TRUE(r.connect(server->gatePort()));
    // This connection has never had an item table, so its absence here comes from the reconnect
    // flag, not from the once-per-connection rule.
    login(r, "Carol_usr", "pw", true);
    r.send(cmd::kQueryRole, q);
    ASSERT_TRUE(r.expect(cmd::kQueryRole));
    for (const cmsg& f : r.skipped())
        EXPECT_NE(f.cmd, cmd::kLoadItemConfig);
}

TEST_F(Login, NothingButLoginIsHandledBeforeALogin) {
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    // Neither ask gets an answer, not even an error. The login sent after them marks the point by
    // which an answer would have shown up in skipped().
    c.sendEmpty(cmd::kUpdateBaseData);
    c.sendEmpty(cmd::kSignIn);
    cmsg f = login(c, "dave");
    EXPECT_EQ(f.err, 0);
    for (const cmsg& s : c.skipped()) {
        EXPECT_NE(s.cmd, cmd::kUpdateBaseData);
        EXPECT_NE(s.cmd, cmd::kSignIn);
    }
}

// The clock offset is in seconds and counts from the real time, not from the last offset: 86400 is
// tomorrow, 86400 * 5 is four days after that. The run of days is therefore broken and the count
// returns to 1 with 100 coins.
TEST_F(Login, DailySignInFollowsTheDays) {
    TestClient c;
    ASSERT_NE(enter(c, "Signer"), 0u);
    c.sendEmpty(cmd::kSignIn);
    auto first = c.expect(cmd::kSignIn);
    ASSERT_TRUE(first);
    auto s1 = TestClient::parse<Terminal::SignInRes>(*first);
    EXPECT_EQ(s1.stimes(), 1);
    EXPECT_EQ(s1.add_coins(), 100);
    c.sendEmpty(cmd::kSignIn);
    auto again = c.expect(cmd::kSignIn);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, err::kSignedToday);
    // the next day goes on to the second value
    server->runSync([&] { server->context().clockOffset = 86400; });
    c.sendEmpty(cmd::kSignIn);
    auto next = c.expect(cmd::kSignIn);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->err, 0);
    EXPECT_EQ(TestClient::parse<Terminal::SignInRes>(*next).stimes(), 2);
    EXPECT_EQ(TestClient::parse<Terminal::SignInRes>(*next).add_coins(), 200);
    // a gap of days starts over
    server->runSync([&] { server->context().clockOffset = 86400 * 5; });
    c.sendEmpty(cmd::kSignIn);
    auto later = c.expect(cmd::kSignIn);
    ASSERT_TRUE(later);
    EXPECT_EQ(TestClient::parse<Terminal::SignInRes>(*later).stimes(), 1);
    c.sendEmpty(cmd::kUpdateBaseData);
    auto base = c.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(base);
    // The start sum plus the three paid sign-ins gives 1400; the refused second one on the first
    // day adds nothing.
    EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).coins(), 1000 + 100 + 200 + 100);
}

TEST_F(Login, ANewerConnectionWinsAndTheOlderIsDetachedNotClosed) {
    TestClient a;
    uint32_t id = enter(a, "Twice");
    ASSERT_NE(id, 0u);
    TestClient b;
    ASSERT_TRUE(b.connect(server->gatePort()));
    login(b, "Twice_usr");
    // the older connection stays open but is no longer answered
    a.sendEmpty(cmd::kUpdateBaseData);
    b.sendEmpty(cmd::kUpdateBaseData);
    // The newer connection's answer comes first, which shows that the server is handling asks;
    // only then is the older one given 300 ms to stay silent.
    ASSERT_TRUE(b.expect(cmd::kUpdateBaseData));
    EXPECT_FALSE(a.expect(cmd::kUpdateBaseData, 300));
    EXPECT_FALSE(a.closed());
}

namespace {
class TracedLogin : public Login {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.traceFile = ::testing::TempDir() + "tolv_srv_trace.txt";
        // Removes the trace of an earlier run, whose lines could otherwise satisfy the searches in
        // the test.
        std::remove(c.traceFile.c_str());
    }
};
}  // namespace

TEST_F(TracedLogin, EveryFrameGoesToTheTraceFileWithoutItsBody) {
    TestClient c;
    ASSERT_NE(enter(c, "Traced"), 0u);
    c.sendEmpty(cmd::kUpdateBaseData);
    ASSERT_TRUE(c.expect(cmd::kUpdateBaseData));
    // The server is still running here, so the test relies on trace lines reaching the file by the
    // time the client has its answer.
    std::ifstream in(config.traceFile);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_NE(text.find("gate in conn"), std::string::npos) << text;
    EXPECT_NE(text.find("cmd " + std::to_string(cmd::kLogin) + " err 0"), std::string::npos);
    EXPECT_NE(text.find("cmd " + std::to_string(cmd::kUpdateBaseData) + " err 0 len"),
              std::string::npos);
    EXPECT_NE(text.find("Terminal.UpdateBaseData"), std::string::npos);
    EXPECT_EQ(text.find(tolvsrv::CDigest::md5Hex("pw")), std::string::npos);
}

namespace {
// Starts the server with the roles of a JSON file from the source tree, so the names, levels and
// items checked below must agree with that file.
class FixtureLogin : public Login {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.fixture = std::string(TOLV_SOURCE_DIR) + "/res/server/fixture.json";
    }
};
}  // namespace

TEST_F(FixtureLogin, FixtureRolesAreReadyToPlay) {
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    Terminal::LoginAsk ask;
    ask.set_session(loginText("tester1", "test"));
    c.send(cmd::kLogin, ask);
    auto f = c.expect(cmd::kLogin);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->err, 0);
    auto role = TestClient::parse<Terminal::LoginRes>(*f).role();
    EXPECT_EQ(role.nickname(), "Tester One");
    EXPECT_GE(role.level(), 2) << "no novice guide for test roles";
    EXPECT_EQ(role.heros_size(), 3);
    EXPECT_EQ(role.on_domain(), 301);
    // Fixture accounts do not shut out others: an unknown name still gets a new account without a
    // role.
    TestClient n;
    ASSERT_TRUE(n.connect(server->gatePort()));
    ask.set_session(loginText("newcomer", "test"));
    n.send(cmd::kLogin, ask);
    auto fresh = n.expect(cmd::kLogin);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(TestClient::parse<Terminal::LoginRes>(*fresh).role().roleid(), 0u);
}

// The item table goes out once per connection, so a refused login must not use it up; the good
// login after it still has to bring all the frames.
TEST_F(Login, AWrongPasswordThenTheRightOneGetsEveryFrameOfALogin) {
    {
        TestClient maker;
        ASSERT_NE(enter(maker, "Owner"), 0u);
    }
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    EXPECT_EQ(login(c, "Owner_usr", "wrong").err, err::kBadLogin);
    cmsg ok = login(c, "Owner_usr");
    ASSERT_EQ(ok.err, 0);
    EXPECT_EQ(TestClient::parse<Terminal::LoginRes>(ok).role().nickname(), "Owner");
    EXPECT_TRUE(c.expect(cmd::kLoadItemConfig));
    EXPECT_TRUE(c.expect(cmd::kUpdateBaseData));
    EXPECT_TRUE(c.expect(cmd::kTodayRichest));
}
