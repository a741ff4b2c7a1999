// The server program under abuse, each case on a fresh child process on loopback: descriptors
// exhausted by idle peers, trickling HTTP heads, SIGTERM with trickling peers, a flood of wrong
// passwords, askers that never read, and huge posts. Bounded in time; loopback only; the last
// line is one JSON object.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "RawLoopback.h"
#include "ServerChild.h"
#include "core/CDigest.h"
#include "support/TestClient.h"
#include "terminal.pb.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Sets the length of the slow-reader run and is printed with its result, so the text follows when
// the value changes.
constexpr int kSlowReadSeconds = 15;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts its own copy and picks the element at p times the last index, rounded down, without
// interpolating. With five samples p50 is v[2] and p99 is v[3], since 3.96 is cut to 3. No samples
// gives -1, the same mark the cases use for failure.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Each case passes its own name, so no two of them share a directory. The path is the same on
// every run.
std::string dataDir(const char* name) {
    return std::string("/tmp/tolv_bench_abuse_") + name;
}

// HTTP peers that send a head one byte a second and never finish it.
class Tricklers {
  public:
    Tricklers(uint16_t port, int n) {
        for (int i = 0; i < n; ++i) {
            int fd = rawloop::connect(port);
            if (fd < 0) continue;
            // The head stops inside a header value and has no blank line, so by HTTP's rules the
            // request stays incomplete however many bytes follow. MSG_NOSIGNAL turns a closed peer
            // into an error return instead of a SIGPIPE that would end the bench.
            const char* head = "POST /tolv_entry HTTP/1.1\r\nHost: x\r\nX-Slow: ";
            ::send(fd, head, std::strlen(head), MSG_NOSIGNAL | MSG_DONTWAIT);
            m_fds.push_back(fd);
        }
        // Started only once m_fds is complete: the thread walks the list without a lock, so
        // nothing may add to it afterwards.
        m_thread = std::thread([this] {
            while (m_on) {
                for (int fd : m_fds)
                    ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                // Twenty naps of 50 ms make up the second between bytes. Checking m_on at each nap
                // lets the destructor finish without waiting out the whole second.
                for (int i = 0; i < 20 && m_on; ++i)
                    std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~Tricklers() {
        m_on = false;
        // The thread has to end before the sockets are closed, or it could send on a descriptor
        // number that is closed or already reused.
        m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
    }
    size_t size() const { return m_fds.size(); }

  private:
    std::vector<int> m_fds;
    std::atomic<bool> m_on{true};
    std::thread m_thread;
};

// The child's resident memory above where it stood at the start, at its highest, sampled until
// growthMb() is read.
class PeakRss {
  public:
    // The base is read here, so whatever the child used before this point is not counted as
    // growth. The child is held by reference and must outlive this object, as its thread goes on
    // reading from it.
    explicit PeakRss(const ServerChild& child) : m_child(child), m_base(child.rssKb()) {
        m_peak = m_base;
        m_thread = std::thread([this] {
            while (m_on) {
                // The load and the store need not be one atomic step, because only this thread
                // writes m_peak while it runs.
                m_peak = std::max(m_peak.load(), m_child.rssKb());
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    // Joins the sampler on a path where nobody asked for the figure; after an earlier call there
    // is nothing left to join.
    ~PeakRss() { growthMb(); }
    // The first call stops the sampler and takes one last reading, so a rise since the latest
    // sample still counts. Later calls return the same figure. Readings are in KB: a base of 50000
    // and a peak of 60240 give 10.0 MB.
    double growthMb() {
        if (m_thread.joinable()) {
            m_on = false;
            m_thread.join();
            m_peak = std::max(m_peak.load(), m_child.rssKb());
        }
        return static_cast<double>(m_peak - m_base) / 1024.0;
    }

  private:
    const ServerChild& m_child;
    long m_base;
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_on{true};
    std::thread m_thread;
};

// The session is JSON put together by hand with no escaping, so usr must hold no quotes or
// backslashes; the callers pass plain letters and digits. The password travels as its MD5 hex.
std::string loginBody(const std::string& usr, const std::string& pw) {
    Terminal::LoginAsk ask;
    ask.set_session("{\"area\":1,\"cid\":100,\"usr\":\"" + usr + "\",\"openid\":\"" + usr +
                    "\",\"pw\":\"" + tolvsrv::CDigest::md5Hex(pw) + "\"}");
    return ask.SerializeAsString();
}

// Logs `c` in as usr, making the role when it has none; its role id, 0 on failure.
uint32_t enter(TestClient& c, uint16_t port, const std::string& usr) {
    if (!c.connect(port)) return 0;
    c.sendBody(cmd::kLogin, loginBody(usr, "pw"));
    auto f = c.expect(cmd::kLogin, 10000);
    if (!f || f->err) return 0;
    // A role id of zero in the login answer means the account has no role yet, and only then is
    // one made.
    uint32_t id = TestClient::parse<Terminal::LoginRes>(*f).role().roleid();
    if (id) return id;
    Terminal::NewRoleAsk role;
    role.set_nickname(usr.substr(0, 12));
    role.set_sex(1);
    c.send(cmd::kNewRole, role);
    auto made = c.expect(cmd::kNewRole, 10000);
    if (!made || made->err) return 0;
    return TestClient::parse<Terminal::NewRoleRes>(*made).role().roleid();
}

// A player asking about itself one query after another while `busy` holds; answer times in ms.
std::vector<double> playerAsks(TestClient& player, uint32_t me, const std::atomic<bool>& busy) {
    // One ask is outstanding at a time, so each figure is a full round trip and not time spent
    // queued behind the player's own asks.
    std::vector<double> times;
    Terminal::QueryRoleAsk q;
    q.set_roleid(me);
    while (busy) {
        auto t0 = Clock::now();
        player.send(cmd::kQueryRole, q);
        if (!player.expect(cmd::kQueryRole, 10000)) {
            // A missing answer is entered as the full 10000 ms wait, so a stall shows in the
            // percentiles instead of vanishing. The function then returns even if busy still
            // holds, so callers must join their own threads.
            times.push_back(10000);
            break;
        }
        times.push_back(msSince(t0));
        std::this_thread::sleep_for(5ms);
    }
    return times;
}

// Returns the milliseconds until a login succeeds, or -1. The two reference results are written
// only after the child has started; before that they keep the caller's values.
double emfileLogin(const char* bin, size_t& logBytes, double& cpuPct) {
    ServerChild child;
    if (!child.start(bin, dataDir("emfile"), 256)) return -1;
    std::vector<std::unique_ptr<TestClient>> idle;
    // Opens more connections than the 256 handed to start, and stops early at the first that
    // fails. The vector keeps them open for the measurements that follow.
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<TestClient>());
        if (!idle.back()->connect(child.gatePort())) break;
    }
    std::this_thread::sleep_for(300ms);
    size_t log0 = child.logBytes();
    double cpu0 = child.cpuSeconds();
    // The sample spans one second, so the log growth reads directly as bytes per second, and CPU
    // seconds times 100 as a percentage of one core: 0.25 s is 25 %.
    std::this_thread::sleep_for(1000ms);
    logBytes = child.logBytes() - log0;
    cpuPct = (child.cpuSeconds() - cpu0) * 100.0;

    // the login begins while every descriptor is taken; an idle peer leaves at its refusal
    auto t0 = Clock::now();
    double took = -1;
    bool freed = false;
    while (msSince(t0) < 5000) {
        // Each attempt uses a new client, so nothing is left over from a refused one. The time
        // runs from the first attempt and includes the failed ones.
        TestClient late;
        if (late.connect(child.gatePort())) {
            late.sendBody(cmd::kLogin, loginBody("late", "pw"));
            auto f = late.expect(cmd::kLogin, 3000);
            if (f && f->err == err::kOk) {
                took = msSince(t0);
                break;
            }
        }
        // Only one idle peer is dropped, after the first failed attempt, so the late login has to
        // get by with what that single departure frees.
        if (!freed) {
            idle.erase(idle.begin());
            freed = true;
        }
        std::this_thread::sleep_for(10ms);
    }
    child.stop();
    return took;
}

double slowlorisEntry(const char* bin) {
    ServerChild child;
    if (!child.start(bin, dataDir("slowloris"))) return -1;
    Tricklers slow(child.httpPort(), 50);
    // By now each trickling peer has sent its head and about two more bytes, so the entries are
    // timed with the slow requests already under way. The same wait serves the SIGTERM case.
    std::this_thread::sleep_for(1500ms);
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        int status =
            rawloop::httpPost(child.httpPort(), "/tolv_entry", R"({"cmd":10001,"cid":100})");
        // Any status but 200 counts as 5000 ms, so a quick refusal cannot pass for a quick answer.
        double ms = status == 200 ? msSince(t0) : 5000;
        worst = std::max(worst, ms);
    }
    child.stop();
    return worst;
}

double sigtermExit(const char* bin) {
    ServerChild child;
    if (!child.start(bin, dataDir("sigterm"))) return -1;
    Tricklers slow(child.httpPort(), 20);
    std::this_thread::sleep_for(1500ms);
    auto t0 = Clock::now();
    // The trickling goes on throughout this call, because slow is destroyed only when the function
    // returns.
    child.stop(SIGTERM);
    return msSince(t0);
}

double loginFloodP99(const char* bin) {
    ServerChild child;
    if (!child.start(bin, dataDir("loginflood"))) return -1;
    constexpr int kConns = 32, kEach = 50;
    // Logs each account in once with the password "right", so the flood's "bad" is later a wrong
    // password for a known account.
    for (int i = 0; i < kConns; ++i) {
        TestClient c;
        if (!c.connect(child.gatePort())) return -1;
        c.sendBody(cmd::kLogin, loginBody("acct" + std::to_string(i), "right"));
        if (!c.expect(cmd::kLogin, 10000)) return -1;
    }
    TestClient player;
    uint32_t me = enter(player, child.gatePort(), "player");
    if (!me) return -1;
    std::atomic<bool> busy{true};
    // Sends all 32 x 50 = 1600 logins first and only then collects the answers, so they pile up at
    // the server. A connection that misses an answer is given up, which bounds the wait.
    std::thread attacker([&] {
        std::vector<std::unique_ptr<TestClient>> conns;
        for (int i = 0; i < kConns; ++i) {
            conns.push_back(std::make_unique<TestClient>());
            if (!conns.back()->connect(child.gatePort())) continue;
            for (int k = 0; k < kEach; ++k)
                conns.back()->sendBody(cmd::kLogin, loginBody("acct" + std::to_string(i), "bad"));
        }
        for (auto& c : conns) {
            for (int k = 0; k < kEach; ++k)
                if (!c->expect(cmd::kLogin, 20000)) break;
        }
        // Cleared only after the last answer is in or given up, so the player's samples cover the
        // whole flood.
        busy = false;
    });
    std::vector<double> asks = playerAsks(player, me, busy);
    attacker.join();
    child.stop();
    return percentile(asks, 0.99);
}

// Askers that never read: half as fast as their sockets take it (reconnecting when closed),
// half at a steady 100 asks a second.
void slowRead(const char* bin, double& baseP50, double& p50, double& rssMb, int& closedFast) {
    // Set first so that an early return reports -1 for these three. closedFast is left alone until
    // the end.
    baseP50 = p50 = rssMb = -1;
    ServerChild child;
    if (!child.start(bin, dataDir("slowread"))) return;
    TestClient player;
    uint32_t me = enter(player, child.gatePort(), "player");
    if (!me) return;
    {
        // the same player alone first: the baseline
        std::atomic<bool> alone{true};
        std::thread timer([&] {
            std::this_thread::sleep_for(1s);
            alone = false;
        });
        baseP50 = percentile(playerAsks(player, me, alone), 0.5);
        timer.join();
    }
    // Created after the baseline, so memory taken by the player's login and its lone asks is
    // already in the base.
    PeakRss rss(child);
    std::atomic<bool> busy{true};
    std::atomic<int> closed{0};
    // Captures by reference, which holds because every asker is joined before the function
    // returns.
    auto asker = [&](int i, bool fast) {
        Terminal::QueryRoleAsk q;
        q.set_roleid(me);
        std::string one = TestClient::wire(cmd::kQueryRole, 0, q.SerializeAsString());
        std::string burst;
        // A fast asker hands 64 queries to each send, a slow one a single query.
        for (int k = 0; k < (fast ? 64 : 1); ++k)
            burst += one;
        // Goes through a normal login once so that the account has a role, then closes. The raw
        // connections below only replay the login bytes.
        TestClient first;
        if (!enter(first, child.gatePort(), "asker" + std::to_string(i))) return;
        first.close();
        const std::string login =
            TestClient::wire(cmd::kLogin, 0, loginBody("asker" + std::to_string(i), "pw"));
        while (busy) {
            // logs in again and asks on, never reading an answer
            int fd = rawloop::connect(child.gatePort());
            if (fd < 0) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            rawloop::sendAll(fd, login.data(), login.size());
            while (busy) {
                ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                // A full send buffer is the expected state for a peer that never reads, so it is
                // not an error here. Any other failure is taken as a closed link: it is counted,
                // for fast and slow askers alike, and the outer loop connects again.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    ++closed;
                    break;
                }
                // One query every 10 ms gives the steady rate of about 100 a second.
                if (!fast) std::this_thread::sleep_for(10ms);
                // Fast askers pause only when the buffer is full, so that retrying does not eat
                // the CPU the server needs.
                if (fast && n < 0) std::this_thread::sleep_for(1ms);
            }
            ::close(fd);
        }
    };
    std::vector<std::thread> askers;
    // Even numbers are fast and odd ones slow, 25 of each.
    for (int i = 0; i < 50; ++i)
        askers.emplace_back(asker, i, i % 2 == 0);
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(kSlowReadSeconds));
        busy = false;
    });
    std::vector<double> asks = playerAsks(player, me, busy);
    timer.join();
    for (auto& t : askers)
        t.join();
    p50 = percentile(asks, 0.5);
    rssMb = rss.growthMb();
    closedFast = closed;
    child.stop();
}

// Four 256 MB posts at once, sent from one small buffer.
double bigPost(const char* bin) {
    ServerChild child;
    if (!child.start(bin, dataDir("bigpost"))) return -1;
    // Lets the child settle before PeakRss takes its base, so start-up memory is less likely to
    // count as growth.
    std::this_thread::sleep_for(200ms);
    PeakRss rss(child);
    constexpr size_t kBytes = 256u * 1024 * 1024;
    auto post = [&] {
        int fd = rawloop::connect(child.httpPort());
        if (fd < 0) return;
        // The full length is declared up front, so the server can know the size before any of the
        // body arrives.
        std::string head =
            "POST /tolv_entry HTTP/1.1\r\nHost: x\r\nContent-Type: application/json"
            "\r\nContent-Length: " +
            std::to_string(kBytes) + "\r\n\r\n";
        rawloop::sendAll(fd, head.data(), head.size());
        std::vector<char> chunk(64 * 1024, ' ');
        // Sends 4096 chunks of 64 KB from the same buffer, so the bench never holds a whole body.
        // A failed send ends the post quietly, as a server may cut off an oversized request.
        for (size_t sent = 0; sent < kBytes;) {
            size_t n = std::min(chunk.size(), kBytes - sent);
            if (!rawloop::sendAll(fd, chunk.data(), n)) break;
            sent += n;
        }
        ::close(fd);
    };
    std::vector<std::thread> posts;
    for (int i = 0; i < 4; ++i)
        posts.emplace_back(post);
    for (auto& t : posts)
        t.join();
    // The sampler is still running during this pause, so growth that comes just after the last
    // byte is included.
    std::this_thread::sleep_for(300ms);
    double grown = rss.growthMb();
    child.stop();
    return grown;
}

}  // namespace

int main() {
    // TOLV_BENCH_SERVER measures another build of the server (an earlier one, for a baseline).
    const char* other = std::getenv("TOLV_BENCH_SERVER");
    // A variable that is set but empty counts as unset.
    const char* bin = other && *other ? other : TOLV_SERVER_BIN;
    size_t emfileLog = 0;
    double emfileCpu = 0;
    double emfile = emfileLogin(bin, emfileLog, emfileCpu);
    std::printf("emfile: login in %.1f ms; while exhausted %zu log bytes/s, %.1f %% cpu\n", emfile,
                emfileLog, emfileCpu);
    double slowloris = slowlorisEntry(bin);
    std::printf("slowloris: slowest of 5 entries %.1f ms during 50 trickling peers\n", slowloris);
    double sigterm = sigtermExit(bin);
    std::printf("sigterm: exit in %.1f ms with 20 trickling peers\n", sigterm);
    double flood = loginFloodP99(bin);
    std::printf("login flood: player p99 %.2f ms during 32 x 50 wrong passwords\n", flood);
    double base = 0, p50 = 0, rss = 0;
    int closed = 0;
    slowRead(bin, base, p50, rss, closed);
    std::printf(
        "slow readers: player p50 %.2f ms (%.2f ms alone), server rss +%.1f MB over %d s, %d "
        "asker links closed\n",
        p50, base, rss, kSlowReadSeconds, closed);
    double big = bigPost(bin);
    std::printf("big posts: server rss +%.1f MB from four 256 MB posts\n", big);
    // A figure of -1 marks a case that could not be carried out. The exit code is 0 either way, so
    // a reader of this line has to check for it.
    std::printf(
        "{\"emfile_login_ms\":%.1f,\"slowloris_entry_ms\":%.1f,\"sigterm_exit_ms\":%.1f,"
        "\"loginflood_p99_ms\":%.2f,\"slowread_p50_ms\":%.2f,\"slowread_rss_mb\":%.1f,"
        "\"bigpost_rss_mb\":%.1f,\"slowread_base_p50_ms\":%.2f}\n",
        emfile, slowloris, sigterm, flood, p50, rss, big, base);
    return 0;
}
