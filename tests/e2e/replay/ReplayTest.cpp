// The client's autoplay plays a whole short game against a computer player with its frames
// recorded, buying a card in the store and playing it on the rival by a drag; the recording
// holds none of the login's secrets, and played back with no server it brings the game scene to
// the same dump as the live run, at the recorded pace and fast.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ClientProcess.h"
#include "json/Json.h"
#include "proto/Cmd.h"
#include "support/ServerFixture.h"
#include "terminal.pb.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRunS = 60;  // a bound for one client run, never reached when it works
constexpr const char* kUser = "replay_secret_usr";

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The dump lines after the mark, without the log lines that share the stream.
std::string dumpOf(const std::string& log) {
    const size_t at = log.rfind("tolv: game dump\n");
    if (at == std::string::npos) return std::string();
    static const std::regex kFact("^(round|turn|over|lot|hero|npc|seat|gems|hand) .*");
    std::istringstream in(log.substr(at));
    std::string line, out;
    while (std::getline(in, line))
        if (std::regex_match(line, kFact)) out += line + "\n";
    return out;
}

class Replay : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        // Its own folder: another build's run of this test may share the machine.
        m_dir = fs::path(::testing::TempDir()) / ("tolv_replay_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // Kept for a look when the test failed.
        if (!HasFailure()) fs::remove_all(m_dir);
        ServerFixture::TearDown();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.bots = true;
        c.inviteOffer = true;
        c.botTurnS = 0.2;
        c.rules["round_cap"] = 2;  // a game of two rounds
    }

    bool startClient(ClientProcess& client, const std::string& name,
                     std::vector<std::string> args) {
        const fs::path writable = m_dir / name;
        fs::create_directories(writable);
        args.insert(args.end(), {"--res", TOLV_BUILD_DIR, "--writable", writable.string() + "/",
                                 "--autoplay", "--user", kUser});
        return client.start(TOLV_CLIENT_BIN, args, (m_dir / (name + ".log")).string());
    }
    static int finish(ClientProcess& client, std::string& log) {
        const int status = client.wait(kRunS);
        log = client.log();
        return status;
    }
    int runClient(const std::string& name, std::vector<std::string> args, std::string& log) {
        ClientProcess client;
        if (!startClient(client, name, std::move(args))) return -1;
        return finish(client, log);
    }

    fs::path m_dir;
};

TEST_F(Replay, GameWithCardsRecordedHoldsNoSecretsAndReplaysToTheSameDump) {
    const std::string rec = (m_dir / "game.rec").string();
    std::string live;
    ASSERT_EQ(runClient("live",
                        {"--headless", "--domain",
                         "http://127.0.0.1:" + std::to_string(server->httpPort()), "--record", rec,
                         "--games", "1"},
                        live),
              0)
        << live.substr(live.size() > 3000 ? live.size() - 3000 : 0);
    ASSERT_NE(live.find("autoplay closed 1 statement"), std::string::npos);
    const std::string liveDump = dumpOf(live);
    ASSERT_NE(liveDump.find("over 1"), std::string::npos) << liveDump;

    // The asks came from the client's own seat, through its interface: the server heard a
    // purchase and a card played, and the client's log shows the drag that played it.
    int buyAsks = 0, useAsks = 0, useRefusals = 0;
    for (const tolvsrv::TraceEntry& e : server->trace().since(0)) {
        if (!e.out && e.cmd == cmd::kBuyPropCard) ++buyAsks;
        if (!e.out && e.cmd == cmd::kUsePropCard) ++useAsks;
        if (e.out && e.cmd == cmd::kOccurGameEvent && e.err != 0) ++useRefusals;
    }
    EXPECT_GE(buyAsks, 1);
    EXPECT_GT(useAsks, useRefusals) << "no card the client played was taken";
    // (card, target seat) of the cards played on a seat, which only a drag plays (5-22).
    std::set<std::tuple<int, int>> played;
    static const std::regex kUse("Use cardid ([0-9]+) on ([0-9]+)");
    for (auto it = std::sregex_iterator(live.begin(), live.end(), kUse);
         it != std::sregex_iterator(); ++it) {
        const int card = std::stoi((*it)[1]);
        if (card >= 5 && card <= 22) played.emplace(card, std::stoi((*it)[2]));
    }
    EXPECT_NE(live.find("autoplay: drag card"), std::string::npos);
    ASSERT_FALSE(played.empty()) << "autoplay dragged no card onto a target";

    // What would let a reader log in or join the game as the player.
    const json::Ptr login =
        json::parse(ServerFixture::loginText(kUser, std::string("pw-") + kUser));
    ASSERT_TRUE(login);
    const std::string digest = json::textOr(login.get(), "pw");
    ASSERT_FALSE(digest.empty());
    const json::Ptr settings = json::parse(readFile(m_dir / "live" / "settings.json"));
    const std::string session = settings ? json::textOr(settings.get(), "SESSION") : "";

    std::ifstream in(rec);
    std::string line, everything;
    int frames = 0;
    bool begun = false, bought = false, onRival = false;
    while (std::getline(in, line)) {
        everything += line + "\n";
        json::Ptr j = json::parse(line);
        ASSERT_TRUE(j) << line;
        if (json::has(j.get(), "entry")) continue;
        ++frames;
        const std::string body = unhex(json::textOr(j.get(), "body"));
        everything += body + "\n";
        if (json::i32Or(j.get(), "cmd", 0) == cmd::kBeginGame) {
            Terminal::BeginGameRes res;
            ASSERT_TRUE(res.ParseFromString(body));
            EXPECT_FALSE(res.has_session()) << "the game session was written";
            EXPECT_GT(res.gport(), 0u);
            begun = true;
        }
        if (json::i32Or(j.get(), "cmd", 0) == cmd::kBuyPropCard &&
            json::i32Or(j.get(), "err", 1) == 0)
            bought = true;
        Terminal::OccurGameEvent occurred;
        if (json::i32Or(j.get(), "cmd", 0) == cmd::kOccurGameEvent &&
            occurred.ParseFromString(body))
            for (const Terminal::GameEvent& e : occurred.events())
                if (e.event() == 9 && e.to_seat() != e.seat() &&
                    played.count({e.sub_event(), e.to_seat()}))
                    onRival = true;
    }
    EXPECT_TRUE(bought) << "no purchase answered";
    EXPECT_TRUE(onRival) << "no card event of a card dragged onto a rival";
    EXPECT_GT(frames, 10);
    EXPECT_TRUE(begun) << "no begin-game answer recorded";
    EXPECT_EQ(everything.find(kUser), std::string::npos) << "the account name was written";
    EXPECT_EQ(everything.find(digest), std::string::npos) << "the password digest was written";
    if (!session.empty()) {
        EXPECT_EQ(everything.find(session), std::string::npos) << "the login session was written";
    }

    // No server at all this time: the replay's own entry listener and the recording.
    server->stop();
    server.reset();
    // At the recorded pace, and with frames run back to back, each message fed as many frames
    // after the one before as it came in the live run (both at once: they share nothing).
    ClientProcess paced, quick;
    ASSERT_TRUE(startClient(paced, "replay", {"--replay", rec}));
    ASSERT_TRUE(startClient(quick, "fast", {"--replay", rec, "--fast"}));
    std::string replay, fast;
    ASSERT_EQ(finish(quick, fast), 0) << fast.substr(fast.size() > 3000 ? fast.size() - 3000 : 0);
    ASSERT_EQ(finish(paced, replay), 0)
        << replay.substr(replay.size() > 3000 ? replay.size() - 3000 : 0);
    const std::string allFed =
        "replayed " + std::to_string(frames) + " of " + std::to_string(frames);
    EXPECT_NE(replay.find(allFed), std::string::npos);
    EXPECT_EQ(dumpOf(replay), liveDump);
    EXPECT_NE(fast.find(allFed), std::string::npos);
    EXPECT_EQ(dumpOf(fast), liveDump);
}

}  // namespace
