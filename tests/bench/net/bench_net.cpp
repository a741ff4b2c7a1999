// Network client figures against a loopback peer. Reports and never fails; the last line is one
// JSON object with every figure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "net/CClient.h"
#include "net/CFrameCodec.h"
#include "support/PeerListener.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Both values are microseconds. The zero defaults also stand for a bench that gave up or had no
// samples, and main tests for a figure above zero before it divides by one.
struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

// Takes its own copy, so sorting leaves the caller's order alone. The index is q times the count,
// cut to a whole number: with ten samples p50 is us[5] and p99 is us[9]. The clamp to the last
// element keeps the index in range even for a q of 1.
Percentiles percentiles(std::vector<double> us) {
    if (us.empty()) return {};
    std::sort(us.begin(), us.end());
    auto at = [&](double q) {
        return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))];
    };
    return {at(0.50), at(0.99)};
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Connects a fresh client to a fresh peer; false if the loopback connect did not happen.
bool connect(CClient& client, PeerListener& peer, PeerLink& link, int& id) {
    // The peer must already be listening, since its port is asked for here. The ask to connect
    // goes out before accept, so there is a connection on its way for the peer to take.
    id = client.connectTo("127.0.0.1", peer.port());
    link = peer.accept();
    const auto deadline = Clock::now() + 10s;
    // connectTo hands back only an id, so the state is polled every millisecond until the client
    // itself counts the link as connected. Ten seconds without that gives false, and the callers
    // then return zero figures.
    while (client.connectionState(id) != CClient::kConnected) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return link.valid();
}

// Shared by the wire, round trip and raw benches, so that all three time a frame with the same
// 32-byte body.
const std::string kBody(32, 'a');

// From sendMessage to the peer holding the whole frame. Asks come at random moments of the
// network thread's wait, as a player's would.
Percentiles askToWire(bool wakeup, int samples) {
    // The fixed seed gives the run with the wake-up and the run without it the same sequence of
    // pauses, so the two differ by the setting and not by luck.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> phaseUs(0, 16666);
    CClient::Settings s;
    s.wakeup = wakeup;
    CClient client(s);
    client.start();
    PeerListener peer;
    PeerLink link;
    int id = 0;
    if (!connect(client, peer, link, id)) return {};
    std::vector<double> us;
    for (int i = 0; i < samples + 20; ++i) {
        // The pause comes before t0 is taken, so it shifts the moment of the ask without being
        // counted in the figure.
        std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(rng)));
        const auto t0 = Clock::now();
        client.sendMessage(id, cmsg{1, 0, kBody});
        cmsg m;
        if (!link.readFrame(m)) return {};
        // The first 20 rounds run but are not kept, so that start-up effects stay out of the
        // percentiles. With 1000 samples the loop makes 1020 rounds and keeps 1000.
        if (i >= 20) us.push_back(micros(Clock::now() - t0));
    }
    client.stop();
    return percentiles(us);
}

// Ask, the peer answers, the listener has been called.
Percentiles roundTrip(int samples) {
    CClient client;
    std::atomic<int> answers{0};
    // The release increment pairs with the acquire load in the wait loop below. The count only
    // grows, and so it can tell one round's answer from the next.
    client.addMsgListener(2, [&](const cmsg&) { answers.fetch_add(1, std::memory_order_release); });
    client.start();
    PeerListener peer;
    PeerLink link;
    int id = 0;
    if (!connect(client, peer, link, id)) return {};
    std::string answer;
    // Encoded once, ahead of the timing, so the echo thread has only ready bytes to write while a
    // round is being measured.
    CFrameCodec::encode(cmsg{2, 0, kBody}, answer);
    // Runs until a frame with a command other than 1 arrives or a read fails, with 5 s as the
    // limit given to each read.
    std::thread echo([&] {
        cmsg m;
        while (link.readFrame(m, 5s) && m.cmd == 1)
            link.writeAll(answer);
    });
    std::vector<double> us;
    for (int i = 0; i < samples + 20; ++i) {
        const auto t0 = Clock::now();
        client.sendMessage(id, cmsg{1, 0, kBody});
        const auto deadline = t0 + 5s;
        // Round i waits for the count to pass i: round 0 needs one answer, round 1 needs two. It
        // spins without sleeping because a sleep's own granularity would show up in the
        // microseconds. A round that gets no answer is recorded at about five seconds.
        while (answers.load(std::memory_order_acquire) <= i && Clock::now() < deadline) {
        }
        if (i >= 20) us.push_back(micros(Clock::now() - t0));
    }
    // The client has to be running still for this frame to go out, which is why stop comes only
    // after the echo thread has been joined.
    client.sendMessage(id, cmsg{3, 0, ""});  // ends the echo
    echo.join();
    client.stop();
    return percentiles(us);
}

// The same frame over a plain blocking socket pair: write, the peer echoes, read.
Percentiles rawRoundTrip(int samples) {
    PeerListener peer;
    std::string ask;
    // These bytes serve both ways: the peer writes the same frame back, so a reply carries command
    // 1 as well.
    CFrameCodec::encode(cmsg{1, 0, kBody}, ask);
    PeerLink serverSide;
    PeerLink clientSide;
    {
        // Accepting happens on its own thread while this one connects. The join below makes the
        // write to serverSide visible here before it is used.
        std::thread acceptor([&] { serverSide = peer.accept(); });
        const int fd = [&] {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(peer.port());
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Turns off Nagle's algorithm, which could hold back a small frame until earlier data
            // is acknowledged and so distort the baseline.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
                ::close(s);
                return -1;
            }
            return s;
        }();
        acceptor.join();
        clientSide = PeerLink(fd);
    }
    if (!clientSide.valid() || !serverSide.valid()) return {};
    std::thread echo([&] {
        cmsg m;
        while (serverSide.readFrame(m, 5s) && m.cmd == 1)
            serverSide.writeAll(ask);
    });
    std::vector<double> us;
    for (int i = 0; i < samples + 20; ++i) {
        const auto t0 = Clock::now();
        clientSide.writeAll(ask);
        cmsg m;
        // Leaves the loop instead of returning, because the echo thread must still be joined:
        // destroying a joinable std::thread terminates the program.
        if (!clientSide.readFrame(m)) break;
        if (i >= 20) us.push_back(micros(Clock::now() - t0));
    }
    std::string stop;
    CFrameCodec::encode(cmsg{3, 0, ""}, stop);
    clientSide.writeAll(stop);
    echo.join();
    return percentiles(us);
}

// Every thread of the client and the peer on one core: bytes in, frames cut, listeners called.
double framesPerSecond(int frames) {
    // The mask is set on the calling thread before the client, peer and writer exist, so their
    // threads start out with it. If pinning fails the bench still runs, and the line printed says
    // so.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    const bool pinned =
        sched_setaffinity(0, sizeof one, &one) == 0;  // threads made later inherit it
    std::printf("frames/s: %s\n", pinned ? "pinned to one core" : "could not pin to one core");

    CClient client;
    // Relaxed order is enough, as the counter is the only thing the waiting thread learns from the
    // listener.
    std::atomic<int> seen{0};
    client.addMsgListener(1, [&](const cmsg&) { seen.fetch_add(1, std::memory_order_relaxed); });
    client.start();
    PeerListener peer;
    PeerLink link;
    int id = 0;
    if (!connect(client, peer, link, id)) return 0;
    // encode appends, so one string ends up holding all the frames back to back. It is built
    // before t0 to keep encoding out of the figure.
    std::string stream;
    for (int i = 0; i < frames; ++i)
        CFrameCodec::encode(cmsg{1, 0, std::string(16, 'f')}, stream);

    const auto t0 = Clock::now();
    std::thread writer([&] { link.writeAll(stream); });
    const auto deadline = t0 + 60s;
    // Yields on each pass because this thread shares the single core with the threads being
    // measured. The 60 s deadline ends the wait if frames go missing.
    while (seen.load(std::memory_order_relaxed) < frames && Clock::now() < deadline)
        std::this_thread::yield();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    client.stop();
    return seen.load() / seconds;
}

// The cutter alone, for comparison.
double cutterFramesPerSecond(int frames) {
    std::string stream;
    for (int i = 0; i < frames; ++i)
        CFrameCodec::encode(cmsg{1, 0, std::string(16, 'f')}, stream);
    CFrameCodec cutter;
    cmsg m;
    size_t cut = 0;
    const auto t0 = Clock::now();
    // Feeds pieces of 1024 bytes, so a frame may begin in one piece and end in the next. Each
    // piece is drained before the next is fed, and the last one is cut to what remains.
    for (size_t at = 0; at < stream.size(); at += 1024) {
        cutter.feed(stream.data() + at, std::min<size_t>(1024, stream.size() - at));
        while (cutter.next(m))
            ++cut;
    }
    return cut / std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    // Every frame is logged twice; the figures include formatting the lines, not printing them.
    engine::setLogSink([](const std::string&) {});

    const Percentiles wake = askToWire(true, 1000);
    const Percentiles plain = askToWire(false, 300);
    const Percentiles rtt = roundTrip(5000);
    const Percentiles raw = rawRoundTrip(5000);
    const double cutOnly = cutterFramesPerSecond(1000000);
    // Runs last because it pins the calling thread to core 0 and never restores the mask; any
    // bench after it would be confined to that core too.
    const double fps = framesPerSecond(300000);

    std::printf("ask to wire, wake-up:      p50 %8.1f us  p99 %8.1f us\n", wake.p50, wake.p99);
    std::printf("ask to wire, plain wait:   p50 %8.1f us  p99 %8.1f us\n", plain.p50, plain.p99);
    std::printf("round trip to listener:    p50 %8.1f us  p99 %8.1f us\n", rtt.p50, rtt.p99);
    std::printf("raw blocking round trip:   p50 %8.1f us  p99 %8.1f us\n", raw.p50, raw.p99);
    // A bench that gave up leaves zeros, so the ratio prints as 0.00 instead of dividing by zero.
    std::printf("round trip / raw (p50):    %.2f\n", raw.p50 > 0 ? rtt.p50 / raw.p50 : 0.0);
    std::printf("plain / wake-up (p99):     %.1f\n", wake.p99 > 0 ? plain.p99 / wake.p99 : 0.0);
    std::printf("cutter alone:              %.0f frames/s\n", cutOnly);
    std::printf("cut and dispatched:        %.0f frames/s on one core\n", fps);
    std::printf(
        "{\"ask_to_wire_p50_us\": %.1f, \"ask_to_wire_p99_us\": %.1f, \"plain_wait_p50_us\": %.1f, "
        "\"plain_wait_p99_us\": %.1f, \"rtt_p50_us\": %.1f, \"rtt_p99_us\": %.1f, "
        "\"raw_rtt_p50_us\": %.1f, \"frames_per_s\": %.0f}\n",
        wake.p50, wake.p99, plain.p50, plain.p99, rtt.p50, rtt.p99, raw.p50, fps);
    return 0;
}
