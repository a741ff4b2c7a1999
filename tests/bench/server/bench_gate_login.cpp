// A flood of wrong-password logins against the stand-in server on loopback, while one player
// keeps asking: the player's answer times, with the back-off on and off, and how many password
// checks a second the gateway gets through. Bounded in count and time; the last line is one JSON
// object.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cmd.h"
#include "app/CServer.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "support/LoopbackServerConfig.h"
#include "support/TestClient.h"
#include "terminal.pb.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kConns = 32;
constexpr int kLoginsEach = 50;
constexpr int kAnswerMs = 60000;

std::string loginBody(const std::string& usr, const std::string& pw) {
    Terminal::LoginAsk ask;
    ask.set_session("{\"area\":1,\"cid\":100,\"usr\":\"" + usr + "\",\"openid\":\"" + usr +
                    "\",\"pw\":\"" + tolvsrv::CDigest::md5Hex(pw) + "\"}");
    return ask.SerializeAsString();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

struct Round {
    std::vector<double> asks;  // the player's answer times, ms
    double floodMs = 0;
    int answered = 0;
};

// Every flood connection pipelines its wrong passwords for its own account; the player asks one
// query after another until every flood login is answered.
Round flood(tolvsrv::CServer& server, TestClient& player, uint32_t me, const std::string& prefix) {
    Round r;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    auto t0 = Clock::now();
    std::thread attacker([&] {
        std::vector<std::unique_ptr<TestClient>> conns;
        for (int i = 0; i < kConns; ++i) {
            conns.push_back(std::make_unique<TestClient>());
            if (!conns.back()->connect(server.gatePort())) continue;
            for (int k = 0; k < kLoginsEach; ++k)
                conns.back()->sendBody(cmd::kLogin, loginBody(prefix + std::to_string(i), "guess"));
        }
        for (auto& c : conns) {
            for (int k = 0; k < kLoginsEach; ++k) {
                if (!c->expect(cmd::kLogin, kAnswerMs)) break;
                answered++;
            }
        }
        done = true;
    });
    Terminal::QueryRoleAsk q;
    q.set_roleid(me);
    while (!done) {
        auto a0 = Clock::now();
        player.send(cmd::kQueryRole, q);
        if (!player.expect(cmd::kQueryRole, kAnswerMs)) break;
        r.asks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a0).count());
    }
    attacker.join();
    r.floodMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.answered = answered;
    return r;
}

}  // namespace

int main() {
    tolvsrv::CLog::setQuiet(true);
    std::string dir = "/tmp/tolv_bench_gate_login";
    std::remove((dir + "/tolv.db").c_str());
    std::remove((dir + "/tolv.db-wal").c_str());
    std::remove((dir + "/tolv.db-shm").c_str());
    std::filesystem::create_directories(dir);
    tolvsrv::CServerConfig config = loopbackServerConfig(dir);
    tolvsrv::CServer server(config);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "bench_gate_login: %s\n", error.c_str());
        return 1;
    }
    // the accounts the flood guesses at, each made on its own connection
    for (const char* prefix : {"locked", "hashed"}) {
        for (int i = 0; i < kConns; ++i) {
            TestClient c;
            if (!c.connect(server.gatePort())) return 1;
            c.sendBody(cmd::kLogin, loginBody(prefix + std::to_string(i), "right"));
            if (!c.expect(cmd::kLogin, kAnswerMs)) return 1;
        }
    }
    TestClient player;
    if (!player.connect(server.gatePort())) return 1;
    player.sendBody(cmd::kLogin, loginBody("player", "pw"));
    if (!player.expect(cmd::kLogin, kAnswerMs)) return 1;
    Terminal::NewRoleAsk role;
    role.set_nickname("Player");
    role.set_sex(1);
    player.send(cmd::kNewRole, role);
    auto made = player.expect(cmd::kNewRole, kAnswerMs);
    if (!made || made->err) return 1;
    uint32_t me = TestClient::parse<Terminal::NewRoleRes>(*made).role().roleid();

    Round backoff = flood(server, player, me, "locked");
    // the same flood with every wrong password hashed: the pool's own throughput
    server.runSync([&] { server.context().config.loginBackoffS = 0; });
    Round hashed = flood(server, player, me, "hashed");
    server.stop();

    int total = kConns * kLoginsEach;
    std::printf(
        "back-off on: %d of %d answered in %.0f ms; player p50 %.2f ms p99 %.2f ms (%zu asks)\n",
        backoff.answered, total, backoff.floodMs, percentile(backoff.asks, 0.5),
        percentile(backoff.asks, 0.99), backoff.asks.size());
    std::printf(
        "back-off off: %d of %d answered in %.0f ms; player p50 %.2f ms p99 %.2f ms (%zu asks)\n",
        hashed.answered, total, hashed.floodMs, percentile(hashed.asks, 0.5),
        percentile(hashed.asks, 0.99), hashed.asks.size());
    std::printf(
        "{\"loginflood_p99_ms\":%.2f,\"loginflood_p50_ms\":%.2f,\"loginflood_ms\":%.0f,"
        "\"hashflood_p99_ms\":%.2f,\"hashflood_checks_per_s\":%.0f}\n",
        percentile(backoff.asks, 0.99), percentile(backoff.asks, 0.5), backoff.floodMs,
        percentile(hashed.asks, 0.99), hashed.answered * 1000.0 / hashed.floodMs);
    return backoff.answered == total && hashed.answered == total ? 0 : 1;
}
