// The gateway under abuse: user names past the client's field, floods of logins, wrong passwords,
// account making, and offline roles that must not stay in memory for ever.
#include <memory>
#include <string>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "ServerFixture.h"
#include "gate/CGate.h"
#include "support/Wait.h"

namespace {

class GateLimits : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.loginBackoffS = 2;
        c.newAccountsPerConn = 3;
    }

    // The login answer's code on a fresh connection.
    uint16_t loginOnce(const std::string& usr, const std::string& pw) {
        TestClient c;
        if (!c.connect(server->gatePort())) return 0xffff;
        return login(c, usr, pw).err;
    }

    size_t held() {
        size_t n = 0;
        server->runSync([&] { n = server->gate().heldCount(); });
        return n;
    }
    bool holds(uint32_t roleid) {
        bool in = false;
        server->runSync([&] {
            in = server->gate().stateJson().find("\"roleid\":" + std::to_string(roleid) + ",") !=
                 std::string::npos;
        });
        return in;
    }
};

class GateFlood : public GateLimits {
  protected:
    void tune(tolvsrv::CServerConfig& c) override { c.newAccountsPerConn = 100; }

    // `conns` connections, each pipelining logins of `each` new accounts <prefix><i>_<k>.
    std::vector<std::unique_ptr<TestClient>> flood(const std::string& prefix, int conns, int each) {
        std::vector<std::unique_ptr<TestClient>> out;
        for (int i = 0; i < conns; ++i) {
            out.push_back(std::make_unique<TestClient>());
            EXPECT_TRUE(out.back()->connect(server->gatePort()));
            for (int k = 0; k < each; ++k) {
                Terminal::LoginAsk ask;
                ask.set_session(
                    loginText(prefix + std::to_string(i) + "_" + std::to_string(k), "pw"));
                EXPECT_TRUE(out.back()->send(cmd::kLogin, ask));
            }
        }
        return out;
    }
};

class GateForget : public GateLimits {
  protected:
    void tune(tolvsrv::CServerConfig& c) override { c.offlineForgetS = 0.2; }
};

}  // namespace

TEST_F(GateLimits, UserNamesPastTheClientsFieldAreRefused) {
    const std::string e = "\xc3\xa9";  // two bytes, one character
    std::string e32;
    for (int i = 0; i < 32; ++i)
        e32 += e;
    const struct {
        std::string usr;
        uint16_t err;
    } cases[] = {
        {std::string(32, 'a'), err::kOk},
        {std::string(33, 'a'), err::kLoginText},
        {std::string(4000, 'a'), err::kLoginText},
        {e32, err::kOk},  // 64 bytes but 32 characters, as the field counts them
        {e32 + "b", err::kLoginText},
    };
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    for (const auto& k : cases) {
        EXPECT_EQ(login(c, k.usr, "pw").err, k.err) << k.usr.size() << " bytes";
    }
    // the refused names made no account
    bool made = true;
    server->runSync(
        [&] { made = server->context().store.findAccount(std::string(33, 'a')).has_value(); });
    EXPECT_FALSE(made);
}

TEST_F(GateLimits, WrongPasswordsBackOffTheConnectionAndTheAccountNotOthers) {
    ASSERT_EQ(loginOnce("victim", "right"), err::kOk);
    ASSERT_EQ(loginOnce("bystander", "mine"), err::kOk);

    TestClient guesser;
    ASSERT_TRUE(guesser.connect(server->gatePort()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login(guesser, "victim", "guess" + std::to_string(i)).err, err::kBadLogin);
    // locked now: even the right password is refused, on this connection and on a new one
    EXPECT_EQ(login(guesser, "victim", "right").err, err::kBadLogin);
    EXPECT_EQ(loginOnce("victim", "right"), err::kBadLogin);
    // the guessing connection is locked for any account
    EXPECT_EQ(login(guesser, "bystander", "mine").err, err::kBadLogin);

    // another account on another connection logs in at once
    TestClient other;
    ASSERT_TRUE(other.connect(server->gatePort()));
    Terminal::LoginAsk ask;
    ask.set_session(loginText("bystander", "mine"));
    other.send(cmd::kLogin, ask);
    auto answer = other.expect(cmd::kLogin, 3000);
    ASSERT_TRUE(answer) << "a good login is answered while another account is locked";
    EXPECT_EQ(answer->err, err::kOk);

    // the lock ends by itself; the right password then logs in
    EXPECT_TRUE(waitUntil([&] { return loginOnce("victim", "right") == err::kOk; },
                          std::chrono::seconds(10)));
    // and a good login clears the count: one more wrong password is not locked out at once
    EXPECT_EQ(loginOnce("victim", "wrong"), err::kBadLogin);
    EXPECT_EQ(loginOnce("victim", "right"), err::kOk);
}

TEST_F(GateLimits, AConnectionMakesOnlyAFewAccounts) {
    ASSERT_EQ(loginOnce("older", "pw"), err::kOk);
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login(c, "maker" + std::to_string(i), "pw").err, err::kOk);
    EXPECT_EQ(login(c, "maker3", "pw").err, err::kNoAccount);
    // an account that exists still logs in on this connection, and others make theirs
    EXPECT_EQ(login(c, "older", "pw").err, err::kOk);
    EXPECT_EQ(login(c, "maker0", "pw").err, err::kOk);
    EXPECT_EQ(loginOnce("maker3", "pw"), err::kOk);
}

// Each of many connections pipelines a run of new accounts, so the pool has a long queue of
// hashes; a player's ask must be answered while that queue is still being worked off.
TEST_F(GateFlood, OthersAreAnsweredWhileLoginsAreHashed) {
    TestClient player;
    uint32_t me = enter(player, "Patient");
    ASSERT_NE(me, 0u);

    constexpr int kConns = 24;
    constexpr int kEach = 25;
    std::vector<std::unique_ptr<TestClient>> logins = flood("f", kConns, kEach);
    Terminal::QueryRoleAsk q;
    q.set_roleid(me);
    player.send(cmd::kQueryRole, q);
    auto answer = player.expect(cmd::kQueryRole, 5000);
    ASSERT_TRUE(answer) << "the player's ask waited for the flood";
    EXPECT_EQ(TestClient::parse<Terminal::QueryRoleRes>(*answer).role().nickname(), "Patient");

    // and, looked at from the loop right after, logins are still being checked
    size_t inProgress = 0;
    int madeLast = 0;
    server->runSync([&] {
        inProgress = server->gate().loginsInProgress();
        for (int i = 0; i < kConns; ++i) {
            std::string last = "f" + std::to_string(i) + "_" + std::to_string(kEach - 1);
            madeLast += server->context().store.findAccount(last) ? 1 : 0;
        }
    });
    EXPECT_GT(inProgress, 0u);
    EXPECT_LT(madeLast, kConns);

    // every login of the flood is answered, in order, on its own connection
    for (auto& c : logins) {
        for (int k = 0; k < kEach; ++k) {
            auto f = c->expect(cmd::kLogin, 30000);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->err, err::kOk);
        }
    }
}

// The pool's threads end with the server, whatever is still queued for them.
TEST_F(GateFlood, TheServerStopsWhileLoginsWaitForTheirHash) {
    std::vector<std::unique_ptr<TestClient>> logins = flood("s", 8, 25);
    ASSERT_TRUE(waitUntil([&] {
        size_t n = 0;
        server->runSync([&] { n = server->gate().loginsInProgress(); });
        return n > 0;
    }));
    server->stop();
    server.reset();
    for (auto& c : logins)
        EXPECT_TRUE(c->closedWithin(5000));
}

// Frames sent right behind a login wait for its answer and are handled after it.
TEST_F(GateLimits, AsksBehindAPendingLoginAreHandledAfterIt) {
    TestClient c;
    uint32_t me = enter(c, "Pipeliner");
    ASSERT_NE(me, 0u);
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    Terminal::LoginAsk ask;
    ask.set_session(loginText("Pipeliner_usr", "pw"));
    Terminal::QueryRoleAsk q;
    q.set_roleid(me);
    again.send(cmd::kLogin, ask);
    again.send(cmd::kQueryRole, q);
    again.sendEmpty(cmd::kSignIn);
    auto logged = again.expect(cmd::kLogin);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->err, err::kOk);
    auto queried = again.expect(cmd::kQueryRole);
    ASSERT_TRUE(queried) << "the query sent behind the login was not dropped";
    EXPECT_EQ(TestClient::parse<Terminal::QueryRoleRes>(*queried).role().roleid(), me);
    auto signed_ = again.expect(cmd::kSignIn);
    ASSERT_TRUE(signed_);
    EXPECT_EQ(signed_->err, err::kOk);
}

TEST_F(GateForget, AnOfflineRoleIsForgottenAndComesBackWithItsData) {
    uint32_t me = 0;
    int coins = 0;
    {
        TestClient c;
        me = enter(c, "Forgotten");
        ASSERT_NE(me, 0u);
        c.sendEmpty(cmd::kSignIn);
        auto s = c.expect(cmd::kSignIn);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->err, err::kOk);
        coins = 1000 + TestClient::parse<Terminal::SignInRes>(*s).add_coins();
        EXPECT_TRUE(holds(me));
    }
    ASSERT_TRUE(waitUntil([&] { return !holds(me); })) << "the offline role stays in memory";
    EXPECT_EQ(held(), 0u);

    TestClient back;
    ASSERT_TRUE(back.connect(server->gatePort()));
    auto f = login(back, "Forgotten_usr");
    ASSERT_EQ(f.err, err::kOk);
    auto role = TestClient::parse<Terminal::LoginRes>(f).role();
    EXPECT_EQ(role.roleid(), me);
    EXPECT_EQ(role.nickname(), "Forgotten");
    EXPECT_EQ(role.coins(), coins);
    // signed in today already: the record came back whole from the store
    back.sendEmpty(cmd::kSignIn);
    auto again = back.expect(cmd::kSignIn);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, err::kSignedToday);
}

TEST_F(GateForget, ARoleSeatedInAGameIsNotForgotten) {
    TestClient gate;
    uint32_t player = enter(gate, "Seated");
    ASSERT_NE(player, 0u);
    uint32_t room = 0;
    server->runSync([&] { room = server->gate().startTestGame({player}, 2, 1, "map1"); });
    ASSERT_NE(room, 0u);
    auto begun = gate.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    TestClient game;
    ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
    ASSERT_TRUE(game.expect(cmd::kEnterGame));

    // a second role goes offline at the same time; once it is forgotten the sweep has run
    TestClient idle;
    uint32_t marker = enter(idle, "Marker");
    ASSERT_NE(marker, 0u);
    gate.close();
    idle.close();
    ASSERT_TRUE(waitUntil([&] { return !holds(marker); }));
    EXPECT_TRUE(holds(player)) << "a role still seated in a game was forgotten";
}
