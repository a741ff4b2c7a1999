/*
 * Runs a real server inside the test process and talks to it through TestClient connections.
 * SetUp() only silences the log, so a test calls startServer() itself before it uses the helpers.
 * enter() then gives a connection with a logged-in role, on which rooms are created and joined,
 * and joinGame() opens the separate game link with the session that sessionOf() takes from the
 * begin-game answer.
 */
#include "support/ServerFixture.h"

#include <cstdio>

#include "core/CDigest.h"
#include "core/CLog.h"

void ServerFixture::SetUp() {
    tolvsrv::CLog::setQuiet(true);
}

void ServerFixture::TearDown() {
    // Null when the test never called startServer().
    if (server) server->stop();
}

void ServerFixture::startServer() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name are part of the folder, so different tests do not share a database.
    tolvsrv::CServerConfig c = loopbackServerConfig(::testing::TempDir() + "tolv_srv_" +
                                                    info->test_suite_name() + "_" + info->name());
    // The folder outlives a run, so the old database goes before the server opens it, together
    // with SQLite's write-ahead log and shared-memory files, which belong to that database.
    std::remove((c.dataDir + "/tolv.db").c_str());
    std::remove((c.dataDir + "/tolv.db-wal").c_str());
    std::remove((c.dataDir + "/tolv.db-shm").c_str());
    // People have all the time they need.
    c.absentTurnS = 600;
    c.turnTimeoutS = 600;
    c.buildTimeoutS = 600;
    // Called after the defaults above so that a test's values win, and before the copy, so
    // `config` shows what the server was given.
    tune(c);
    config = c;
    server = std::make_unique<tolvsrv::CServer>(c);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
}

std::string ServerFixture::loginText(const std::string& usr, const std::string& pw, int area) {
    return loopbackLoginText(usr, pw, area);
}

cmsg ServerFixture::login(TestClient& c, const std::string& usr, const std::string& pw,
                          bool reconn) {
    Terminal::LoginAsk ask;
    ask.set_session(loginText(usr, pw));
    ask.set_reconn(reconn);
    c.send(cmd::kLogin, ask);
    // A missing answer marks the test as failed but does not end it; the caller gets a default
    // cmsg.
    auto f = c.expect(cmd::kLogin);
    EXPECT_TRUE(f) << "no login answer";
    return f ? *f : cmsg{};
}

uint32_t ServerFixture::enter(TestClient& c, const std::string& nick) {
    if (!c.connect(server->gatePort())) return 0;
    cmsg f = login(c, nick + "_usr");
    auto res = TestClient::parse<Terminal::LoginRes>(f);
    // The account name comes from `nick`, so entering again with the same nick finds the existing
    // role and creates no second one.
    if (res.role().roleid()) return res.role().roleid();
    Terminal::NewRoleAsk ask;
    ask.set_nickname(nick);
    ask.set_sex(1);
    c.send(cmd::kNewRole, ask);
    auto made = c.expect(cmd::kNewRole);
    if (!made || made->err) return 0;
    return TestClient::parse<Terminal::NewRoleRes>(*made).role().roleid();
}

uint32_t ServerFixture::createRoom(TestClient& c, int playernum, const std::string& map, bool team,
                                   int mode) {
    Terminal::CreateRoomAsk ask;
    ask.set_playernum(playernum);
    ask.set_gamemode(mode);
    ask.set_mapname(map);
    ask.set_automatch(team);
    c.send(cmd::kCreateRoom, ask);
    auto f = c.expect(cmd::kCreateRoom);
    if (!f || f->err) return 0;
    return TestClient::parse<Terminal::CreateRoomRes>(*f).roomid();
}

std::optional<cmsg> ServerFixture::joinRoom(TestClient& c, uint32_t roomid) {
    Terminal::JoinRoomAsk ask;
    ask.set_roomid(roomid);
    c.send(cmd::kJoinRoom, ask);
    return c.expect(cmd::kJoinRoom);
}

// True means only that the request was sent; the caller reads the answer from `game`.
bool ServerFixture::joinGame(TestClient& game, uint16_t port, uint32_t room,
                             const std::string& session) {
    if (!game.connect(port)) return false;
    Terminal::PlayerConnectAsk ask;
    ask.set_roomid(room);
    ask.set_session(session);
    return game.send(cmd::kPlayerConnect, ask);
}

std::string ServerFixture::sessionOf(const cmsg& begun) {
    return TestClient::parse<Terminal::BeginGameRes>(begun).session();
}
