// A bounded loopback load on the stand-in server: many clients logged in at once, each in a
// room and a game against a computer player, with every ask timed; then a game of four
// computer players played to its end with instant turns. The last line is one JSON object.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Cmd.h"
#include "app/CServer.h"
#include "bots/CBotBrain.h"
#include "core/CItemConfig.h"
#include "core/CLog.h"
#include "gate/CGate.h"
#include "rules/CBoard.h"
#include "rules/CGame.h"
#include "rules/GameTypes.h"
#include "support/LoopbackServerConfig.h"
#include "support/TestClient.h"
#include "terminal.pb.h"

using Clock = std::chrono::steady_clock;

namespace {

// Split evenly over the threads: 200 / 8 gives each drive() call 25 players. The division is an
// integer one, so a client count that is no multiple of kThreads would start fewer players than
// main() waits for.
constexpr int kClients = 200;
constexpr int kThreads = 8;
constexpr int kThrowsPerClient = 40;  // bounds the run; most games end sooner
constexpr int kSeconds = 240;

// Guards g_latencies, which the drive() threads fill through record().
std::mutex g_mutex;
std::vector<double> g_latencies;  // ms

// The clock is read before the lock is taken, so time spent waiting for other threads at the mutex
// does not end up in the sample.
void record(Clock::time_point since) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_latencies.push_back(ms);
}

// One blocking ask: sends and waits for the answer with the same command.
std::optional<cmsg> ask(TestClient& c, uint16_t cmd, const std::string& body, uint16_t answer = 0) {
    // The clock starts before the send, so a sample covers the whole round trip. An answer of 0
    // means that the reply carries the same command as the ask. An ask with no reply in time
    // returns an empty optional and leaves no sample.
    auto t0 = Clock::now();
    c.sendBody(cmd, body);
    auto f = c.expect(answer ? answer : cmd, 30000);
    if (f) record(t0);
    return f;
}

// One simulated client with its two connections, gate for login and room, game for play. A Player
// is touched by one drive() thread alone and needs no lock. An empty session marks a player whose
// setup did not get through, and sent has a meaning while waiting is true.
struct Player {
    TestClient gate;
    TestClient game;
    uint32_t roomid = 0;
    std::string session;
    int throws = 0;
    bool done = false;
    bool waiting = false;
    Clock::time_point sent;
};

// Runs one thread's share of the clients in three stages: log in, set up room and game, play. The
// first two stages use the blocking ask(), one player after another. The play stage must not block
// on one player, so it sends without waiting and picks up answers as it polls all its games in
// turn. The three atomics are shared with main(): loggedIn and finished are counted up here, go is
// set there.
void drive(int index, uint16_t gatePort, uint16_t gamePort, std::atomic<int>& loggedIn,
           std::atomic<bool>& go, std::atomic<int>& finished) {
    std::vector<Player> players(kClients / kThreads);
    for (size_t i = 0; i < players.size(); ++i) {
        Player& p = players[i];
        // Thread index and player index together make the name unique in the run, for example
        // bench3_7 for player 7 of thread 3, so no two clients log in as the same user.
        std::string usr = "bench" + std::to_string(index) + "_" + std::to_string(i);
        if (!p.gate.connect(gatePort)) continue;
        Terminal::LoginAsk login;
        login.set_session(loopbackLoginText(usr, usr));
        if (!ask(p.gate, cmd::kLogin, login.SerializeAsString())) continue;
        Terminal::NewRoleAsk role;
        role.set_nickname("B" + std::to_string(index) + "x" + std::to_string(i));
        role.set_sex(1);
        if (!ask(p.gate, cmd::kNewRole, role.SerializeAsString())) continue;
        // Counted once both asks have been answered, because main() takes this count as the sign
        // that a client is online.
        ++loggedIn;
    }
    // everyone is logged in before the rooms start
    while (!go.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    static const char* kMaps[] = {"map1", "map2", "map3", "map4"};
    for (size_t i = 0; i < players.size(); ++i) {
        Player& p = players[i];
        Terminal::CreateRoomAsk create;
        create.set_playernum(2);
        create.set_gamemode(1);
        // Spreads the load over the four boards: thread 1 with player 2 gives (1 + 2) % 4 = 3,
        // which is map4.
        create.set_mapname(kMaps[(index + i) % 4]);
        auto made = ask(p.gate, cmd::kCreateRoom, create.SerializeAsString());
        // After a refusal or a timeout the session stays empty, and the play loop then passes this
        // player over.
        if (!made || made->err) continue;
        p.roomid = TestClient::parse<Terminal::CreateRoomRes>(*made).roomid();
        Terminal::QueryRoleAsk q;
        q.set_roleid(900001);
        // The result is dropped; the ask is here to add its time to the samples.
        ask(p.gate, cmd::kQueryRole, q.SerializeAsString());
        auto begun = ask(p.gate, cmd::kBeginGame, std::string());
        if (!begun || begun->err) continue;
        p.session = TestClient::parse<Terminal::BeginGameRes>(*begun).session();
        if (!p.game.connect(gamePort)) continue;
        // The room id and the session handed out over the gate connection tie this second
        // connection to the player's game.
        Terminal::PlayerConnectAsk pc;
        pc.set_roomid(p.roomid);
        pc.set_session(p.session);
        ask(p.game, cmd::kPlayerConnect, pc.SerializeAsString());
    }
    // play: throw at each own turn start, build when offered, time every answer
    auto deadline = Clock::now() + std::chrono::seconds(kSeconds);
    // Each pass counts the players still in play afresh, and a pass that finds none ends the loop.
    // The starting value just has to be above zero to let the first pass run.
    size_t live = players.size();
    while (live && Clock::now() < deadline) {
        live = 0;
        for (Player& p : players) {
            if (p.done || p.session.empty()) continue;
            ++live;
            // A player with an ask open gets the longer wait, since its answer is due. The others
            // are polled briefly, so that one quiet game does not hold up the rest of this
            // thread's games and spoil their timings.
            auto f = p.game.next(p.waiting ? 50 : 1);
            if (!f) {
                if (p.game.closed()) p.done = true;
                continue;
            }
            // Both message kinds below are parsed into objects local to their branch, so their
            // events are copied here to be handled by one loop afterwards.
            std::vector<Terminal::GameEvent> events;
            if (f->cmd == cmd::kRoundTurn) {
                auto rt = TestClient::parse<Terminal::RoundTurn>(*f);
                if (rt.has_dicemotion()) {
                    // The dice motion of seat 0 answers this player's own throw. A motion of the
                    // computer player's seat must not stop the clock.
                    if (p.waiting && rt.dicemotion().seat() == 0) {
                        record(p.sent);
                        p.waiting = false;
                    }
                    for (const auto& e : rt.dicemotion().events())
                        events.push_back(e);
                }
            } else if (f->cmd == cmd::kOccurGameEvent) {
                // The second place where an open ask is closed. A build is answered by events and
                // not by a dice motion, so its timing would otherwise run on.
                if (p.waiting) {
                    record(p.sent);
                    p.waiting = false;
                }
                auto oe = TestClient::parse<Terminal::OccurGameEvent>(*f);
                for (const auto& e : oe.events())
                    events.push_back(e);
            }
            for (const auto& e : events) {
                if (e.event() == rules::kEvState && e.sub_event() == rules::kGameOver)
                    p.done = true;
                if (p.done) break;
                if (e.event() == rules::kEvState && e.sub_event() == rules::kTurnStart &&
                    e.seat() == 0) {
                    // Checked at the turn start, before the throw: a player throws 40 times and is
                    // retired when its 41st turn begins.
                    if (p.throws >= kThrowsPerClient) {
                        p.done = true;
                        break;
                    }
                    // The time is stored with the player and not kept on the stack, because the
                    // answer arrives in a later pass of the loop.
                    p.sent = Clock::now();
                    p.waiting = true;
                    p.game.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
                    ++p.throws;
                }
                if (e.event() == rules::kEvHouse && e.sub_event() == rules::kHouseMayBuild &&
                    e.seat() == 0) {
                    Terminal::BuildHouseAsk build;
                    build.set_idx(1);
                    p.sent = Clock::now();
                    p.waiting = true;
                    p.game.send(cmd::kBuildHouse, build);
                }
            }
        }
    }
    for (Player& p : players)
        finished += p.done ? 1 : 0;
}

// Takes the samples by value, so the sort leaves the caller's order alone. The index is rounded to
// the nearest sample: with 101 values and q = 0.99 it is 0.99 * 100 + 0.5 = 99.5, cut to 99. An
// empty list gives 0 rather than an index below zero.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Plays one game in this thread, without server or network, and returns its wall time in seconds.
// The result is -1 when the board cannot be read, the game cannot be created, or it is not over
// after 100000 steps, so a negative bot_game_s in the last line means no valid time.
double botGameSeconds(const std::string& resDir) {
    std::ifstream in(resDir + "/maps/map1.json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto board = rules::CBoard::parse("map1", ss.str(), &error);
    if (!board) return -1;
    tolvsrv::CItemConfig items;
    items.loadFile(resDir + "/items.json", error);
    rules::GameSetup setup;
    setup.playerNum = 4;
    setup.seed = 2024;
    for (int s = 0; s < 4; ++s) {
        rules::SeatSetup seat;
        seat.seat = s;
        // Heroes run 101, 102, 103 and then 101 again for the fourth seat. A hero the items do not
        // list leaves the seat without magics and hero cards.
        seat.heroId = 101 + s % 3;
        if (const tolvsrv::HeroDef* h = items.hero(seat.heroId)) {
            for (const auto& m : h->magics)
                seat.magics.push_back(m.id);
            seat.heroCards = h->cards;
        }
        setup.seats.push_back(seat);
    }
    auto t0 = Clock::now();
    auto game = rules::CGame::create(*board, setup, &error);
    if (!game) return -1;
    int secs = 0;
    game->begin(secs);
    // The step bound keeps a game that never ends from hanging the run.
    for (int step = 0; step < 100000 && !game->over(); ++step) {
        // instant turns: the game clock moves one second per action
        rules::Outcome out = bots::CBotBrain::act(*game, game->turnSeat(), ++secs);
        // When the computer player's move is refused, the game plays the step itself, so that the
        // loop still moves on.
        if (!out.ok) game->autoPlay(secs);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("four computer players: %d rounds, over %d\n", game->round(), game->over() ? 1 : 0);
    return game->over() ? s : -1;
}

}  // namespace

int main() {
    tolvsrv::CLog::setQuiet(true);
    std::string resDir = std::string(TOLV_SOURCE_DIR) + "/res/server";
    tolvsrv::CServerConfig c;
    // Port 0 lets the system pick a free port. The real numbers are therefore read back from the
    // server once it has started, and not from this config.
    c.httpPort = 0;
    c.gatePort = 0;
    c.gamePort = 0;
    c.resDir = resDir;
    // The process id keeps runs side by side out of each other's data.
    c.dataDir = "/tmp/tolv_bench_server_" + std::to_string(getpid());
    c.quiet = std::getenv("TOLV_BENCH_DEBUG") == nullptr;
    c.botPacing = false;
    c.botTurnS = 0;
    // The long timeouts keep the server from playing for a slow client, which would mix its own
    // moves into the timed answers.
    c.turnTimeoutS = 600;
    c.buildTimeoutS = 600;
    c.absentTurnS = 600;
    tolvsrv::CServer server(c);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "bench_server: %s\n", error.c_str());
        return 1;
    }
    std::atomic<int> loggedIn{0}, finished{0};
    std::atomic<bool> go{false};
    auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(drive, t, server.gatePort(), server.gamePort(), std::ref(loggedIn),
                             std::ref(go), std::ref(finished));
    }
    // Goes on after 120 seconds even if some clients are missing; the printed count then shows how
    // many made it. The threads are held at go until this wait is over, so the rooms start with
    // everyone online.
    while (loggedIn.load() < kClients && Clock::now() - t0 < std::chrono::seconds(120)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t online = 0;
    // The count belongs to the server's own thread, so it is read there. The lambda writes to a
    // local by reference, which is fine because runSync returns after it has run.
    server.runSync([&] { online = server.gate().onlineCount(); });
    std::printf("logged in at once: %d (gate sees %zu online)\n", loggedIn.load(), online);
    go = true;
    for (auto& t : threads)
        t.join();
    // Measured from before the first login, so the load time includes the login stage and the wait
    // for it.
    double loadS = std::chrono::duration<double>(Clock::now() - t0).count();
    // Stopped before its data folder is removed and before the single game is timed, so that the
    // server's work does not weigh on that figure.
    server.stop();
    std::string cleanup = "rm -rf '" + c.dataDir + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "cleanup failed\n");

    double botGame = botGameSeconds(resDir);
    std::vector<double> lat;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        lat = g_latencies;
    }
    std::printf("asks timed: %zu, games played to the end or the throw bound: %d, load %.1f s\n",
                lat.size(), finished.load(), loadS);
    std::printf("{\"clients\":%d,\"ask_p50_ms\":%.3f,\"ask_p99_ms\":%.3f,\"bot_game_s\":%.4f}\n",
                loggedIn.load(), percentile(lat, 0.5), percentile(lat, 0.99), botGame);
    return 0;
}
