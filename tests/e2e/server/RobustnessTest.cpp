/*
 * Runs a live server through random bytes, broken frames, floods and forced faults, and checks
 * that it goes on serving. The fixture starts the server in test mode; control then sends single
 * HTTP requests to the control port, while TestClient connections on the gate and game ports show
 * what those requests did. A login on the gate comes first, then a room or a started game, and the
 * session from the begin answer opens the game connection. Faults that end a connection therefore
 * come after the checks that still need it.
 */
#include <curl/curl.h>

#include <random>
#include <thread>

#include "rules/CRandom.h"
#include "rules/GameTypes.h"
#include "support/ServerFixture.h"

namespace {

class Robustness : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    // The control calls below present this same token; with another value here they would get the
    // 403 that ControlChannelNeedsTheToken checks for.
    void tune(tolvsrv::CServerConfig& c) override {
        c.testMode = true;
        c.testToken = "tok-123";
    }

    // The server still answers a whole login after whatever came before.
    void expectAlive(const std::string& nick) {
        // A new connection and a new nickname keep the result free of whatever happened to the
        // test's earlier clients. A failed ASSERT here leaves this helper only, not the calling
        // test, though the test is still marked failed.
        TestClient c;
        ASSERT_NE(enter(c, nick), 0u) << "the server must still serve logins";
        c.sendEmpty(cmd::kUpdateBaseData);
        ASSERT_TRUE(c.expect(cmd::kUpdateBaseData));
    }
};

// Takes one draw from the caller's generator for each byte, so lengths and contents share one
// stream and an added draw shifts the input that follows. With n at 0 the result is an empty body,
// which the malformed-body loops do ask for.
std::string bytes(rules::CRandom& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>(rng.range(0, 255)));
    return s;
}

// libcurl may call this several times for one reply, hence the append. It must return the number
// of bytes it was given, because a different count makes libcurl abort the transfer with a write
// error.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// Returns the HTTP status, or 0 when the transfer itself failed, so a refusal such as 400 is told
// apart from a dead port. A null token sends no token header, which is a different case from a
// wrong token. Any method other than "POST" goes out as libcurl's default GET, and the body is
// then ignored.
long control(uint16_t port, const std::string& method, const std::string& path,
             const std::string& body, const char* token, std::string* out = nullptr) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    // This limit has to stay above the longest server-side wait a test asks for, which is 5000 ms
    // in the /test/wait call.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_slist* headers = nullptr;
    std::string h = std::string("X-Test-Token: ") + (token ? token : "");
    // curl_slist_append copies the string, but the list itself must live until the transfer is
    // over, so it is freed after the perform call.
    if (token) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        // Setting the post fields is what turns the request into a POST. libcurl keeps the pointer
        // and does not copy, so body has to outlive the perform call; the explicit size avoids a
        // strlen on it.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    long status = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    // The caller's string is overwritten after a failed transfer too, with whatever part of the
    // reply had arrived.
    if (out) *out = reply;
    return status;
}

}  // namespace

TEST_F(Robustness, GarbageOnBothPortsNeverStopsTheServer) {
    // The fixed seed is there to make a failing run repeatable.
    rules::CRandom rng(12345);
    for (uint16_t port : {server->gatePort(), server->gamePort()}) {
        for (int round = 0; round < 20; ++round) {
            // A connection per round means that a server which drops a client over bad input
            // cannot spoil the next round.
            TestClient c;
            ASSERT_TRUE(c.connect(port));
            c.sendRaw(bytes(rng, rng.range(1, 3000)));
        }
    }
    expectAlive("AfterGarbage");
}

TEST_F(Robustness, MalformedBodiesUnknownCommandsAndWrongConnections) {
    TestClient c;
    ASSERT_NE(enter(c, "Prober"), 0u);
    rules::CRandom rng(99);
    // every gate and game command with bodies that do not parse, and commands nobody knows
    std::vector<uint16_t> cmds = {cmd::kLogin,
                                  cmd::kNewRole,
                                  cmd::kSignIn,
                                  cmd::kFastMatch,
                                  cmd::kCreateRoom,
                                  cmd::kRoomInvite,
                                  cmd::kJoinRoom,
                                  cmd::kQuitRoom,
                                  cmd::kChangeTeam,
                                  cmd::kRoomReady,
                                  cmd::kBeginGame,
                                  cmd::kRoomChat,
                                  cmd::kPlayerConnect,
                                  cmd::kEnterGame,
                                  cmd::kThrowDice,
                                  cmd::kBuildHouse,
                                  cmd::kUsePropCard,
                                  cmd::kQueryRole,
                                  cmd::kUpdateBaseData,
                                  0,
                                  7,
                                  999,
                                  1099,
                                  2000,
                                  65535};  // the last six are no command
    for (int i = 0; i < 300; ++i) {
        // The bounds of range are inclusive, hence the minus one: with 25 entries the index runs
        // from 0 to 24.
        uint16_t cmd = cmds[static_cast<size_t>(rng.range(0, static_cast<int>(cmds.size()) - 1))];
        c.sendBody(cmd, bytes(rng, rng.range(0, 64)));
    }
    // This connection never presents a session, so the game port gets these commands from a peer
    // that has no seat.
    TestClient g;
    ASSERT_TRUE(g.connect(server->gamePort()));
    for (int i = 0; i < 200; ++i) {
        uint16_t cmd = cmds[static_cast<size_t>(rng.range(0, static_cast<int>(cmds.size()) - 1))];
        g.sendBody(cmd, bytes(rng, rng.range(0, 64)));
    }
    // a length that promises more than ever comes, then the end of the connection
    TestClient cut;
    ASSERT_TRUE(cut.connect(server->gatePort()));
    // The length 6 is needed because the header holds zero bytes, at which a plain C string would
    // end after two. Its last two bytes promise 65535 bytes of body, and only the 7 of "partial"
    // follow.
    cut.sendRaw(std::string("\x03\xe9\x00\x00\xff\xff", 6) + "partial");
    cut.close();
    expectAlive("AfterProbes");
    // the prober's own connection may have been logged out by a stray login; it is still open
    EXPECT_FALSE(c.closed());
}

TEST_F(Robustness, AFloodOfMaximumFramesDoesNotStallOthers) {
    TestClient flood;
    ASSERT_TRUE(flood.connect(server->gatePort()));
    // 65535 is the largest body a 16-bit length can announce. Forty such frames come to 2,621,400
    // body bytes, and the test never waits for an answer to them.
    std::string frame = TestClient::wire(cmd::kUpdateBaseData, 0, std::string(65535, 'x'));
    for (int i = 0; i < 40; ++i)
        flood.sendRaw(frame);
    // The flooding connection is still open at this point, so the newcomer has to be served beside
    // it.
    expectAlive("AfterFlood");
}

TEST_F(Robustness, ControlChannelNeedsTheToken) {
    uint16_t port = server->controlPort();
    // With no control port the calls below would return 0 instead of a status, and the failures
    // would look like a token problem.
    ASSERT_NE(port, 0);
    EXPECT_EQ(control(port, "GET", "/test/state", "", nullptr), 403);
    EXPECT_EQ(control(port, "GET", "/test/state", "", "wrong"), 403);
    std::string state;
    EXPECT_EQ(control(port, "GET", "/test/state", "", "tok-123", &state), 200);
    EXPECT_NE(state.find("\"ok\":true"), std::string::npos);
}

TEST_F(Robustness, ControlChannelForcesErrorsDropsAndRawFrames) {
    uint16_t port = server->controlPort();
    TestClient c;
    uint32_t me = enter(c, "Tested");
    ASSERT_NE(me, 0u);
    std::string role = std::to_string(me);
    // Arms an error for this role's base-data ask; nothing reaches the client until it asks. The
    // request carries no count, and the second ask below shows that a single answer is affected.
    EXPECT_EQ(control(port, "POST", "/test/fail",
                      "{\"cmd\":" + std::to_string(cmd::kUpdateBaseData) + ",\"role\":" + role +
                          ",\"err\":" + std::to_string(err::kBadLogin) + ",\"body\":\"empty\"}",
                      "tok-123"),
              200);
    c.sendEmpty(cmd::kUpdateBaseData);
    auto failed = c.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, err::kBadLogin);
    EXPECT_TRUE(failed->data.empty());
    c.sendEmpty(cmd::kUpdateBaseData);
    auto normal = c.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->err, 0) << "count 1: only the next one";

    // Sends a frame the client never asked for. The empty hex string stands for a frame without a
    // body.
    EXPECT_EQ(control(port, "POST", "/test/push",
                      "{\"role\":" + role + ",\"conn\":\"gate\",\"cmd\":" +
                          std::to_string(cmd::kCancelGame) + ",\"err\":0,\"hex\":\"\"}",
                      "tok-123"),
              200);
    ASSERT_TRUE(c.expect(cmd::kCancelGame));

    // The drop comes after the checks that need this connection. The control port goes on working,
    // since each control call opens a connection of its own.
    EXPECT_EQ(
        control(port, "POST", "/test/drop", "{\"role\":" + role + ",\"how\":\"rst\"}", "tok-123"),
        200);
    EXPECT_TRUE(c.closedWithin(5000));
    // A role nobody has is reported as 400, so a mistyped id in a test does not pass for a
    // successful drop.
    EXPECT_EQ(control(port, "POST", "/test/drop", "{\"role\":424242}", "tok-123"), 400);

    std::string trace;
    // The client is gone by now, but the trace still lists its frames when read from 0.
    EXPECT_EQ(control(port, "GET", "/test/trace?since=0", "", "tok-123", &trace), 200);
    EXPECT_NE(trace.find("\"cmd\":" + std::to_string(cmd::kUpdateBaseData)), std::string::npos);
}

TEST_F(Robustness, NoSecretReachesTheLog) {
    std::vector<std::string> lines;
    std::mutex m;
    tolvsrv::CLog::setQuiet(false);
    // The sink shares the lines with this test, so both sides take the mutex.
    tolvsrv::CLog::setSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    // The session below is worth searching for only if it was really issued, so the test goes
    // through login, room and begin with logging switched on.
    TestClient c;
    ASSERT_NE(enter(c, "Secretive"), 0u);
    ASSERT_NE(createRoom(c, 2, "map1"), 0u);
    c.sendEmpty(cmd::kBeginGame);
    auto begun = c.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    std::string session = sessionOf(*begun);
    // a wrong password is logged as such, without the text
    TestClient w;
    ASSERT_TRUE(w.connect(server->gatePort()));
    login(w, "Secretive_usr", "not-the-password");
    // Logging goes back to quiet before the captured lines are judged.
    tolvsrv::CLog::setSink(nullptr);
    tolvsrv::CLog::setQuiet(true);

    std::string digest = tolvsrv::CDigest::md5Hex("pw");
    std::lock_guard<std::mutex> lock(m);
    // Without this check an empty capture would let the loop below pass without looking at a
    // single line.
    ASSERT_FALSE(lines.empty());
    // Five things must not show up: the digest of "pw", the digest of the wrong password, a quoted
    // "pw", the session and the control token.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(digest), std::string::npos) << line;
        EXPECT_EQ(line.find(tolvsrv::CDigest::md5Hex("not-the-password")), std::string::npos);
        EXPECT_EQ(line.find("\"pw\""), std::string::npos) << line;
        EXPECT_EQ(line.find(session), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;
    }
}

TEST_F(Robustness, ControlChannelScriptsDiceInjectsEventsAndWaits) {
    uint16_t port = server->controlPort();
    TestClient gate;
    uint32_t me = enter(gate, "Scripted");
    uint32_t room = createRoom(gate, 2, "map1");
    ASSERT_NE(room, 0u);
    // One person begins a room for two here. RoomRules, which turns bots off, gets kNotReady when
    // seats are free.
    gate.sendEmpty(cmd::kBeginGame);
    auto begun = gate.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    TestClient game;
    ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
    ASSERT_TRUE(game.expect(cmd::kOccurGameEvent)) << "the first turn start";

    std::string r = std::to_string(room);
    // The dice must be scripted before the throw is sent. A 4 for seat 0 is what makes the step
    // count below predictable.
    ASSERT_EQ(control(port, "POST", "/test/script", "{\"room\":" + r + ",\"seat\":0,\"dice\":[4]}",
                      "tok-123"),
              200);
    game.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
    auto moved = game.expect(cmd::kRoundTurn);
    ASSERT_TRUE(moved);
    auto rt = TestClient::parse<Terminal::RoundTurn>(*moved);
    EXPECT_EQ(rt.dicemotion().seat(), 0);
    EXPECT_GE(rt.dicemotion().steps_size(), 4) << "four steps, or five past a vortex";

    // display-only events reach the seat as sent; -1 is kept
    ASSERT_EQ(control(port, "POST", "/test/game/events",
                      "{\"room\":" + r + ",\"as\":" + std::to_string(cmd::kOccurGameEvent) +
                          ",\"events\":[{\"event\":" + std::to_string(rules::kEvNpc) +
                          ",\"sub_event\":" + std::to_string(rules::kNpcRobber) +
                          ","
                          "\"seat\":0,\"road_pos\":-1,\"add_cash\":-200,\"params\":[1,2]}]}",
                      "tok-123"),
              200);
    std::optional<cmsg> injected;
    // The game sends its own events under the same command, so up to 50 frames are read until one
    // holds a single kEvNpc event. A timeout leaves the loop early with nothing found, and the
    // ASSERT after it reports that.
    for (int i = 0; i < 50 && !injected; ++i) {
        auto f = game.expect(cmd::kOccurGameEvent);
        if (!f) break;
        auto oe = TestClient::parse<Terminal::OccurGameEvent>(*f);
        if (oe.events_size() == 1 && oe.events(0).event() == rules::kEvNpc) injected = f;
    }
    ASSERT_TRUE(injected);
    auto ev = TestClient::parse<Terminal::OccurGameEvent>(*injected).events(0);
    EXPECT_EQ(ev.road_pos(), -1);
    // The presence check tells a -1 that was really sent from a field that was left out.
    EXPECT_TRUE(ev.has_road_pos());
    EXPECT_EQ(ev.add_cash(), -200);
    EXPECT_EQ(ev.params_size(), 2);

    // wait returns once the named frame has gone out
    std::string waited;
    // The control call blocks until its reply, so the ask comes from a second thread. The two
    // race, and the wait has to answer 200 whichever is first.
    std::thread asker([&] { gate.sendEmpty(cmd::kUpdateBaseData); });
    EXPECT_EQ(control(port, "POST", "/test/wait",
                      "{\"cmd\":" + std::to_string(cmd::kUpdateBaseData) +
                          ",\"dir\":\"out\",\"role\":" + std::to_string(me) +
                          ",\"since\":0,\"timeout_ms\":5000}",
                      "tok-123", &waited),
              200)
        << waited;
    // The thread uses gate by reference, so it has to finish before this test touches gate again
    // or returns.
    asker.join();
    // A frame that does not come within the 50 ms is answered with 400, not with an empty success.
    EXPECT_EQ(control(port, "POST", "/test/wait", "{\"cmd\":4321,\"timeout_ms\":50}", "tok-123"),
              400);
    EXPECT_EQ(control(port, "POST", "/test/timeouts", "{\"turn_timeout_s\":0.01}", "tok-123"), 200);
    // The server object lives in this process, so the setting can be read straight from its
    // configuration.
    EXPECT_DOUBLE_EQ(server->context().config.turnTimeoutS, 0.01);
}

// Steps the gate listener through three modes, each replacing the one before. The control port
// stays reachable throughout, which is what makes the way back to normal possible.
TEST_F(Robustness, ControlChannelRefusesOrSwallowsConnections) {
    uint16_t port = server->controlPort();
    ASSERT_EQ(
        control(port, "POST", "/test/listen", R"({"port":"gate","mode":"refuse"})", "tok-123"),
        200);
    TestClient refused;
    // In refuse mode the connect itself fails, while in blackhole mode below it succeeds and the
    // silence starts after it.
    EXPECT_FALSE(refused.connect(server->gatePort()));

    ASSERT_EQ(
        control(port, "POST", "/test/listen", R"({"port":"gate","mode":"blackhole"})", "tok-123"),
        200);
    TestClient swallowed;
    ASSERT_TRUE(swallowed.connect(server->gatePort()));
    Terminal::LoginAsk ask;
    ask.set_session(loginText("hole", "pw"));
    swallowed.send(cmd::kLogin, ask);
    // Running out of time is the expected result here, so the limit is kept short at 300 ms.
    EXPECT_FALSE(swallowed.expect(cmd::kLogin, 300)) << "accepted, never answered";

    ASSERT_EQ(
        control(port, "POST", "/test/listen", R"({"port":"gate","mode":"normal"})", "tok-123"),
        200);
    expectAlive("AfterRefusal");
    EXPECT_EQ(
        control(port, "POST", "/test/listen", R"({"port":"gate","mode":"sideways"})", "tok-123"),
        400);
}

TEST_F(Robustness, SplitWritesStillCarryWholeFrames) {
    uint16_t port = server->controlPort();
    TestClient c;
    uint32_t me = enter(c, "Splitter");
    std::string role = std::to_string(me);
    // One connection goes through the four modes in turn, so a mode also has to leave the stream
    // intact for the next.
    for (const char* mode : {"bytewise", "header_then_body", "coalesce", "normal"}) {
        ASSERT_EQ(
            control(port, "POST", "/test/split",
                    "{\"role\":" + role + ",\"mode\":\"" + mode + "\",\"gap_ms\":3}", "tok-123"),
            200)
            << mode;
        c.sendEmpty(cmd::kUpdateBaseData);
        // The second ask follows before the first answer is read, which gives the coalesce mode
        // two answers that it can join.
        Terminal::QueryRoleAsk q;
        q.set_roleid(me);
        c.send(cmd::kQueryRole, q);
        auto base = c.expect(cmd::kUpdateBaseData);
        auto query = c.expect(cmd::kQueryRole);
        ASSERT_TRUE(base && query) << mode;
        // Reading values out of both bodies shows that the bytes were put together rightly, not
        // just that a frame with the right command came.
        EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).coins(), 1000) << mode;
        EXPECT_EQ(TestClient::parse<Terminal::QueryRoleRes>(*query).role().nickname(), "Splitter")
            << mode;
    }
}

TEST_F(Robustness, ControlChannelStartsAndEndsAGame) {
    uint16_t port = server->controlPort();
    TestClient c;
    uint32_t me = enter(c, "Quick");
    std::string answer;
    // The control call starts a game without the client creating a room or asking to begin; the
    // client just receives the begin frame with its session.
    ASSERT_EQ(control(port, "POST", "/test/game/start",
                      "{\"roles\":[" + std::to_string(me) + "],\"playernum\":4,\"map\":\"map3\"}",
                      "tok-123", &answer),
              200)
        << answer;
    auto begun = c.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    unsigned room = 0;
    // The room id is scanned out of the reply's exact text, so a change in key order or spacing
    // breaks this line even if the JSON stays valid.
    ASSERT_EQ(std::sscanf(answer.c_str(), "{\"ok\":true,\"room\":%u}", &room), 1) << answer;
    TestClient game;
    ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
    ASSERT_TRUE(game.expect(cmd::kEnterGame));
    ASSERT_EQ(control(port, "POST", "/test/game/end",
                      "{\"room\":" + std::to_string(room) + ",\"side\":1}", "tok-123"),
              200);
    bool over = false;
    // Ordinary game events may come before the end, so up to 100 frames are searched for the
    // game-over event; a timeout stops the search and leaves over false.
    for (int i = 0; i < 100 && !over; ++i) {
        auto f = game.expect(cmd::kOccurGameEvent);
        if (!f) break;
        auto oe = TestClient::parse<Terminal::OccurGameEvent>(*f);
        for (const auto& e : oe.events()) {
            if (e.event() == rules::kEvState && e.sub_event() == rules::kGameOver) {
                over = true;
                ASSERT_EQ(e.nodes_size(), 4);
                // Half the seat number, rounded down, is the side: seats 0 and 1 give 0, seats 2
                // and 3 give 1. The first node must therefore hold seat 2 or 3.
                EXPECT_EQ(e.nodes(0).seat() / 2, 1) << "side B won, winners first";
            }
        }
    }
    EXPECT_TRUE(over);
    EXPECT_EQ(control(port, "POST", "/test/game/start", "{\"roles\":[424242]}", "tok-123"), 400);
}

// Player a never enters a game, so the push it gets shows that the news goes beyond the room where
// the wealth was won.
TEST_F(Robustness, ANewRichestIsPushedToEveryoneOnline) {
    uint16_t port = server->controlPort();
    TestClient a, b;
    uint32_t ida = enter(a, "Early");
    uint32_t idb = enter(b, "Winner");
    ASSERT_TRUE(ida && idb);
    std::string answer;
    ASSERT_EQ(control(port, "POST", "/test/game/start",
                      "{\"roles\":[" + std::to_string(idb) + "],\"playernum\":2,\"map\":\"map1\"}",
                      "tok-123", &answer),
              200);
    unsigned room = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "{\"ok\":true,\"room\":%u}", &room), 1);
    auto begun = b.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    TestClient game;
    ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
    ASSERT_TRUE(game.expect(cmd::kEnterGame));
    // Emptied before the game ends, so that the list holds nothing from before that point.
    a.skipped().clear();
    ASSERT_EQ(control(port, "POST", "/test/game/end",
                      "{\"room\":" + std::to_string(room) + ",\"side\":0}", "tok-123"),
              200);
    // the earlier role was the richest with nothing; the winner gained wealth today
    std::optional<cmsg> push;
    // Pushes that name another role are passed over. The loop ends at the winner's id, or with an
    // empty push when 5 seconds bring nothing.
    while ((push = a.expect(cmd::kTodayRichest, 5000))) {
        if (TestClient::parse<Terminal::UpdateTodayRichest>(*push).roleid() == idb) break;
    }
    ASSERT_TRUE(push);
    auto rich = TestClient::parse<Terminal::UpdateTodayRichest>(*push);
    EXPECT_EQ(rich.nickname(), "Winner");
    EXPECT_GT(rich.wealth(), 0);
}

TEST_F(Robustness, ResetStartsOverWithIdsFromTheBeginning) {
    uint16_t port = server->controlPort();
    TestClient old;
    uint32_t first = enter(old, "Before");
    ASSERT_EQ(first, 10001u);
    // Using up a room id first gives the last check its meaning: the id 1 after the reset can then
    // come only from a restarted count.
    ASSERT_NE(createRoom(old, 2, "map1"), 0u);

    ASSERT_EQ(control(port, "POST", "/test/reset", "{\"seed\":9}", "tok-123"), 200);
    EXPECT_TRUE(old.closedWithin(5000)) << "open connections are closed";

    TestClient fresh;
    ASSERT_TRUE(fresh.connect(server->gatePort()));
    // The same account name with another password would be refused if the account had survived.
    // Role id 0 means the account has no role yet, so the nickname is asked for next.
    auto res = TestClient::parse<Terminal::LoginRes>(login(fresh, "Before_usr", "other-password"));
    EXPECT_EQ(res.role().roleid(), 0u) << "the account is gone, so any password makes it anew";
    Terminal::NewRoleAsk ask;
    ask.set_nickname("Before");
    fresh.send(cmd::kNewRole, ask);
    auto made = fresh.expect(cmd::kNewRole);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->err, 0) << "the nickname is free again";
    EXPECT_EQ(TestClient::parse<Terminal::NewRoleRes>(*made).role().roleid(), 10001u);
    EXPECT_EQ(createRoom(fresh, 2, "map1"), 1u) << "room ids start over";
}
