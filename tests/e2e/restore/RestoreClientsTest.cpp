// The real client program killed in the middle of a game and started again with the same
// install: its login leads back through the lobby and the room into the running game, and the
// board it rebuilds is the one the game server has; after the game's end its statement leads
// into that room. The second run's frames are recorded, and those up to its return played back
// offline to read its game dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "game/CGameHost.h"
#include "game/LiveGame.h"
#include "gate/CGate.h"
#include "json/Json.h"
#include "rules/CGame.h"
#include "store/CStore.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRunS = 60;  // a bound for a client run, never reached when it works
constexpr const char* kNick = "Holly";

class RestoreClients : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // One folder per run: builds of this tree may run the test at the same time.
        m_dir =
            fs::path(::testing::TempDir()) / ("tolv_restore_clients_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "install");
        // The install has had its novice guide, so the lobby takes the script's taps.
        std::ofstream(m_dir / "install" / "settings.json") << "{\"DO_GUIDE\": \"1\"}\n";
    }
    void TearDown() override {
        // The logs stay for a failure to be read.
        if (!HasFailure()) fs::remove_all(m_dir);
        ServerFixture::TearDown();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.bots = true;
        c.inviteOffer = true;
        // The computer player moves at once; the person's seat, with or without its client,
        // waits for a throw, so the board holds still while the client comes back.
        c.botTurnS = 0;
        c.botPacing = false;
        c.turnTimeoutS = 600;
        c.buildTimeoutS = 600;
        c.absentTurnS = 600;
    }

    std::string mark(const std::string& name) const { return (m_dir / name).string(); }
    bool marked(const std::string& name) {
        return waitUntil([&] { return fs::exists(mark(name)); }, std::chrono::seconds(60));
    }
    static std::string logIn() {
        return std::string(
                   "wait 30 //LOGIN_PANEL/BTN_LOGIN\n"
                   "type //LOGIN_PANEL/USR ") +
               kNick +
               "_usr\n"
               "type //LOGIN_PANEL/PW pw\n"
               "tap //LOGIN_PANEL/BTN_LOGIN\n";
    }
    // Both runs use the one install: the same settings and session files.
    bool run(ClientProcess& client, const std::string& name, const std::string& script,
             std::vector<std::string> more = {}) {
        const std::string file = (m_dir / (name + ".script")).string();
        std::ofstream(file) << script;
        std::vector<std::string> args{"--headless",
                                      "--domain",
                                      "http://127.0.0.1:" + std::to_string(server->httpPort()),
                                      "--res",
                                      TOLV_BUILD_DIR,
                                      "--writable",
                                      (m_dir / "install").string() + "/",
                                      "--shots",
                                      (m_dir / name).string()};
        if (!script.empty()) args.insert(args.end(), {"--script", file});
        args.insert(args.end(), more.begin(), more.end());
        return client.start(TOLV_CLIENT_BIN, args, (m_dir / (name + ".log")).string());
    }
    static std::string failed(ClientProcess& client, const std::string& name) {
        const std::string log = client.log();
        std::string lines;
        for (size_t at = log.find("script line"); at != std::string::npos;
             at = log.find("script line", at + 1))
            lines += log.substr(at, log.find('\n', at) - at) + "\n";
        return name + ":\n" + lines + "--- last lines:\n" +
               log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }
    // The game dump a client run printed last.
    static std::string dumpOf(const std::string& log) {
        const size_t at = log.rfind("tolv: game dump\n");
        if (at == std::string::npos) return std::string();
        static const std::regex kFact(
            "^(round|turn|over|dice|lot|hero|npc|seat|gems|hand|magic|special|build|store) .*");
        std::istringstream in(log.substr(at));
        std::string line, out;
        while (std::getline(in, line))
            if (std::regex_match(line, kFact)) out += line + "\n";
        return out;
    }
    // The role's game, as the server's restore record describes it, and the role's seat.
    bool truth(rules::Restore& out, int& roomSeat) {
        bool found = false;
        server->runSync([&] {
            const json::Ptr state = json::parse(server->gate().stateJson());
            uint32_t roomid = 0;
            for (const cJSON* r : json::items(json::array(state.get(), "online")))
                if (json::u32Or(r, "roleid", 0) == m_roleid) roomid = json::u32Or(r, "roomid", 0);
            const tolvsrv::LiveGame* g = server->games().game(roomid);
            if (!g || !g->game) return;
            out = g->game->restore(0);
            for (int s = 0; s < 4; ++s)
                if (g->roleids[s] == m_roleid) roomSeat = s;
            found = true;
        });
        return found;
    }

    fs::path m_dir;
    uint32_t m_roleid = 0;
};

bool has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

}  // namespace

TEST_F(RestoreClients, AClientKilledMidGameLogsInAgainAndIsBackInTheSameGame) {
    startServer();
    {
        TestClient c;
        m_roleid = enter(c, kNick);
        ASSERT_NE(0u, m_roleid);
    }
    const std::string bot = std::to_string(tolvsrv::CStore::kFirstBotId);

    // The first run makes a room with a computer player, begins, and throws once.
    ClientProcess first;
    ASSERT_TRUE(run(first, "first",
                    logIn() +
                        "wait 20 //HEAD_FRAME\n"
                        "tap //CUSTOM_ROOM\n"
                        "wait 10 //CREATE_ROOM/OK\n"
                        "tap //CREATE_ROOM/OK\n"
                        "wait 10 //SEAT0/AVATAR\n"
                        "tap //ROOM/INVITE\n"
                        "wait 5 //" +
                        bot +
                        "/SEND_INVITE\n"
                        "tap //" +
                        bot +
                        "/SEND_INVITE\n"
                        "wait 10 //SEAT2/AVATAR\n"
                        "tap //DLG_INVITE/CLOSE\n"
                        "wait-gone 5 //DLG_INVITE\n"
                        "tap //ROOM/BEGIN\n"
                        "wait 40 //GAME_SCENE\n"
                        "wait-node 30 //DICE enabled\n"
                        "tap //DICE\n"
                        "wait-node 30 //DICE enabled\n"
                        "mark " +
                        mark("played") + "\nwait-file 60 " + mark("never") + "\n"));
    ASSERT_TRUE(marked("played")) << failed(first, "first");
    // The second own turn waits for a throw: a turn played, one to come.
    rules::Restore before;
    int seat = -1;
    ASSERT_TRUE(truth(before, seat));
    ASSERT_GE(before.rounds, 2);
    first.wait(0);  // SIGKILL: no goodbye to either server

    // The same install again: the login alone leads back into the game; once the game is over
    // the statement's close leads into the room the login restored.
    ClientProcess second;
    const std::string rec = (m_dir / "second.rec").string();
    ASSERT_TRUE(run(second, "second",
                    logIn() +
                        "wait 40 //GAME_SCENE\n"
                        "wait-node 30 //DICE enabled\n"
                        "step 120\n"
                        "mark " +
                        mark("back") + "\nwait-file 60 " + mark("ended") +
                        "\n"
                        "wait 30 //STATEMENT_CLOSE\n"
                        "tap //STATEMENT_CLOSE\n"
                        "wait 20 //ROOM/BEGIN\n"
                        "quit\n",
                    {"--record", rec}));
    ASSERT_TRUE(marked("back")) << failed(second, "second");
    // Everything it received up to here (the recording is written a frame at a time).
    const std::string mid = (m_dir / "back.rec").string();
    fs::copy_file(rec, mid);
    rules::Restore now;
    ASSERT_TRUE(truth(now, seat));
    EXPECT_EQ(before.rounds, now.rounds) << "the game moved on while the client was away";
    bool ended = false;
    server->runSync([&] {
        const json::Ptr state = json::parse(server->gate().stateJson());
        for (const cJSON* r : json::items(json::array(state.get(), "online")))
            if (json::u32Or(r, "roleid", 0) == m_roleid)
                ended = server->games().endNow(json::u32Or(r, "roomid", 0), -1);
    });
    EXPECT_TRUE(ended);
    std::ofstream(mark("ended")).put('\n');
    ASSERT_EQ(0, second.wait(kRunS)) << failed(second, "second");
    const std::string secondLog = second.log();
    // The room came from 1410 (it opened the game link and sent 1401), the board from 1411.
    EXPECT_TRUE(has(secondLog, "Recv msg[1410]")) << failed(second, "second");
    EXPECT_TRUE(has(secondLog, "Recv msg[1411]")) << failed(second, "second");

    // What the second run showed when it was back, from its recording up to then.
    ClientProcess replay;
    ASSERT_TRUE(run(replay, "replay", "", {"--replay", mid, "--fast"}));
    ASSERT_EQ(0, replay.wait(kRunS)) << failed(replay, "replay");
    const std::string dump = dumpOf(replay.log());
    ASSERT_FALSE(dump.empty()) << failed(replay, "replay");

    EXPECT_TRUE(has(dump, "round " + std::to_string(now.rounds) + "\nturn " +
                              std::to_string(now.turnseat) + "\nover 0\ndice 1\n"))
        << dump;
    for (const rules::RestoreSeat& s : now.seats) {
        const std::string n = std::to_string(s.seat);
        EXPECT_TRUE(has(dump, "hero " + n + " pos " + std::to_string(s.pos) + " dir " +
                                  std::to_string(s.dir) + " shown 1 end - "))
            << dump;
        EXPECT_TRUE(has(dump, "seat " + n + " cash " + std::to_string(s.cash) + "\n")) << dump;
        if (s.seat != seat) continue;
        for (const rules::Pair& card : s.cards)
            if (card.first > 10100) {
                EXPECT_TRUE(has(dump, "magic " + std::to_string(card.first) + " cool " +
                                          std::to_string(card.second) + "\n"))
                    << dump;
            }
    }
    for (std::size_t i = 0; i < now.houses.size(); ++i) {
        const rules::RestoreHouse& h = now.houses[i];
        if (h.seat < 0) continue;
        EXPECT_TRUE(has(dump, "lot " + std::to_string(i) + " owner " + std::to_string(h.seat) +
                                  " type " + std::to_string(h.type) + " level " +
                                  std::to_string(h.lev) + " "))
            << dump;
    }
}
