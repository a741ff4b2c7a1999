// On each of the four maps, the real client program's autoplay makes a room on that map by
// swiping the create-room dialog's pages, invites a computer player and plays a whole short game
// to its natural end against the real stand-in server: the statement of every seat is shown and
// closed, the client ends back in the room without a crash, and the server's report of the end
// names every seat of the room, with the result settled on the player's role.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "game/CGameHost.h"
#include "gate/CGate.h"
#include "gate/Room.h"
#include "support/ServerFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 2;
constexpr double kRunS = 45;  // a bound for the client run, never reached when it works

// What the gateway heard of a game's end, and the room and round it ended in.
struct GameEnd {
    std::vector<tolvsrv::SeatSettlement> results;
    std::string mapname;
    std::set<uint32_t> roomRoles;  // the roles seated in the room, computer players included
    int round = 0;
    std::map<int, int> assets;  // by seat
};

// Passes the game server's reports on to the gateway, keeping each game's end.
class EndTap : public tolvsrv::IGameEvents {
  public:
    explicit EndTap(tolvsrv::CServer& server) : m_server(server) {}
    void onGameStarted(uint32_t roomid) override { m_server.gate().onGameStarted(roomid); }
    void onGameOver(uint32_t roomid, const std::vector<tolvsrv::SeatSettlement>& results) override {
        GameEnd end;
        end.results = results;
        if (const tolvsrv::Room* room = m_server.gate().room(roomid)) {
            end.mapname = room->mapname;
            for (uint32_t role : room->seats)
                if (role) end.roomRoles.insert(role);
        }
        if (const tolvsrv::LiveGame* g = m_server.games().game(roomid); g && g->game) {
            end.round = g->game->round();
            for (const rules::SeatResult& r : g->game->results())
                end.assets[r.seat] = r.assets;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ends.push_back(end);
        }
        m_server.gate().onGameOver(roomid, results);
    }
    void onStartTimeout(uint32_t roomid) override { m_server.gate().onStartTimeout(roomid); }
    int chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow,
                      int* ticketsNow) override {
        return m_server.gate().chargeAccount(roleid, coins, tickets, coinsNow, ticketsNow);
    }
    std::vector<GameEnd> ends() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends;
    }

  private:
    tolvsrv::CServer& m_server;
    mutable std::mutex m_mutex;
    std::vector<GameEnd> m_ends;
};

class WholeGame : public ServerFixture, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_TRUE(server);
        m_tap = std::make_unique<EndTap>(*server);
        server->runSync([this] { server->games().setEvents(m_tap.get()); });
        // Its own folder: the four maps' tests, and another build's, may run at once.
        m_dir = fs::path(::testing::TempDir()) /
                ("tolv_maps_" + std::to_string(GetParam()) + "_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "writable");
    }
    void TearDown() override {
        // Kept for a look when the test failed.
        if (!HasFailure()) fs::remove_all(m_dir);
        ServerFixture::TearDown();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.bots = true;
        c.inviteOffer = true;  // the computer players are on the friend list to invite
        c.rules["round_cap"] = kRounds;
    }

    fs::path m_dir;
    std::unique_ptr<EndTap> m_tap;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_P(WholeGame, PlayedToTheStatementBackInTheRoom) {
    const int map = GetParam();
    const std::string user = "maps_player_" + std::to_string(map);
    ClientProcess client;
    ASSERT_TRUE(client.start(
        TOLV_CLIENT_BIN,
        {"--headless", "--res", TOLV_BUILD_DIR, "--writable", (m_dir / "writable").string() + "/",
         "--domain", "http://127.0.0.1:" + std::to_string(server->httpPort()), "--autoplay",
         "--user", user, "--games", "1", "--map", std::to_string(map)},
        (m_dir / "client.log").string()));
    const int status = client.wait(kRunS);
    const std::string log = client.log();
    const std::string tail = log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // Exit status 0: it ran to its end, neither killed by a signal nor stopped by the bound.
    ASSERT_EQ(0, status) << tail;

    EXPECT_EQ(1u, count(log, "autoplay: statement 1 of 2 seat(s)")) << tail;
    EXPECT_NE(std::string::npos, log.find("autoplay closed 1 statement(s)")) << tail;
    EXPECT_NE(std::string::npos, log.find("tolv: autoplay ended in the room")) << tail;
    EXPECT_NE(std::string::npos, log.find("\nover 1\n")) << "the last dump is not of the end";
    EXPECT_NE(std::string::npos, log.find("autoplay: tap //ROOM/BEGIN")) << tail;
    if (map > 1) {
        EXPECT_NE(std::string::npos, log.find("autoplay: drag the map pages")) << tail;
    }

    const std::vector<GameEnd> ends = m_tap->ends();
    ASSERT_EQ(1u, ends.size()) << tail;
    const GameEnd& end = ends.front();
    EXPECT_EQ("map" + std::to_string(map), end.mapname);
    // Every seat of the room, one of them the computer player, and one side won.
    ASSERT_EQ(2u, end.results.size());
    std::set<uint32_t> roles;
    std::set<int> seats;
    int bots = 0, wins = 0;
    const tolvsrv::SeatSettlement* player = nullptr;
    const tolvsrv::SeatSettlement* loser = nullptr;
    for (const tolvsrv::SeatSettlement& s : end.results) {
        roles.insert(s.roleid);
        seats.insert(s.seat);
        bots += s.bot ? 1 : 0;
        wins += s.win ? 1 : 0;
        if (!s.bot) player = &s;
        if (!s.win) loser = &s;
    }
    EXPECT_EQ(end.roomRoles, roles);
    EXPECT_EQ(2u, seats.size());
    EXPECT_EQ(1, bots);
    EXPECT_EQ(1, wins);
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, loser);
    // Its game link was up to the end.
    EXPECT_FALSE(player->escaped);
    // The natural end: the round cap passed, or a seat went bankrupt before it.
    const bool byCap = end.round == kRounds;
    ASSERT_EQ(1u, end.assets.count(loser->seat));
    const int loserAssets = end.assets.at(loser->seat);
    const bool byBankruptcy = end.round <= kRounds && loserAssets <= 0;
    EXPECT_TRUE(byCap || byBankruptcy)
        << "round " << end.round << ", loser's assets " << loserAssets;

    // The result is settled on the player's role.
    std::optional<tolvsrv::RoleRecord> role;
    const uint32_t roleid = player->roleid;
    server->runSync([&] { role = server->context().store.roleById(roleid); });
    ASSERT_TRUE(role);
    EXPECT_EQ(player->win ? 1 : 0, role->win);
    EXPECT_EQ(player->win ? 0 : 1, role->lose);
    EXPECT_EQ(0, role->escape);
}

INSTANTIATE_TEST_SUITE_P(FourMaps, WholeGame, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "map" + std::to_string(info.param);
                         });

}  // namespace
