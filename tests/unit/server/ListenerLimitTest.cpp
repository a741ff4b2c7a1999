// The listener once the process has no descriptor left: newcomers get a refusal they can read,
// accepting pauses instead of spinning, the log says so about once a second, and the first
// descriptor freed serves the next newcomer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CLog.h"
#include "net/CListener.h"

// The undefined-behaviour checks of the asan build open a pipe to probe memory on each check;
// with no descriptor left they report every virtual call as bad.
#if defined(__SANITIZE_ADDRESS__)
#define TOLV_CHECKS_NEED_DESCRIPTORS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLV_CHECKS_NEED_DESCRIPTORS 1
#endif
#endif

namespace {

using namespace std::chrono_literals;
using tolvsrv::CListener;

class Counting : public tolvsrv::IFrameHandler {
  public:
    void onFrame(const tolvsrv::ConnectionPtr&, tolvsrv::Frame&) override { ++frames; }
    void onClosed(const tolvsrv::ConnectionPtr&) override {}
    std::atomic<int> frames{0};
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool connectTo(int fd, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Everything the peer sends until it closes, waiting at most `limit`.
std::string readToEnd(int fd, std::chrono::milliseconds limit) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

class ListenerLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        tolvsrv::CLog::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
        getrlimit(RLIMIT_NOFILE, &m_limit);
    }
    void TearDown() override {
        for (int fd : m_fillers)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
        tolvsrv::CLog::setSink(nullptr);
    }
    size_t linesWith(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const std::string& l : m_lines)
            n += l.find(text) != std::string::npos;
        return n;
    }
    // Takes every descriptor left under a low limit.
    void exhaust() {
        rlimit low = m_limit;
        low.rlim_cur = 128;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::dup(0)) >= 0;)
            m_fillers.push_back(fd);
        ASSERT_EQ(errno, EMFILE);
    }

    rlimit m_limit{};
    std::vector<int> m_fillers;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(ListenerLimits, OutOfDescriptorsRefusesPausesAndServesOnceOneIsFree) {
#ifdef TOLV_CHECKS_NEED_DESCRIPTORS
    GTEST_SKIP() << "the sanitizer's own checks need descriptors";
#endif
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    Counting handler;
    CListener listener(io, "gate", handler);
    listener.setRefusal(1001, 3007);
    ASSERT_TRUE(listener.listen(0));
    std::thread loop([&] { io.run(); });

    // the newcomers' own sockets exist before the descriptors run out; connecting takes none
    std::vector<int> peers;
    for (int i = 0; i < 4; ++i)
        peers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    exhaust();

    ASSERT_TRUE(connectTo(peers[0], listener.port()));
    ASSERT_TRUE(connectTo(peers[1], listener.port()));
    // a login answer saying busy (cmd 1001, err 3007, no body), then the close
    const std::string refusal("\x03\xe9\x0b\xbf\x00\x00", 6);
    EXPECT_EQ(readToEnd(peers[0], 3000ms), refusal);
    EXPECT_EQ(readToEnd(peers[1], 3000ms), refusal);

    // still out of descriptors: the loop waits between tries rather than spinning
    double cpu0 = cpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(cpuSeconds() - cpu0, 0.5);
    size_t logged = linesWith("accept failed");
    EXPECT_GE(logged, 1u);
    EXPECT_LE(logged, 3u) << "about one line a second";

    // one descriptor back: the next newcomer is served
    ::close(m_fillers.back());
    m_fillers.pop_back();
    ASSERT_TRUE(connectTo(peers[2], listener.port()));
    const std::string ask("\x07\x71\x00\x00\x00\x00", 6);
    ASSERT_EQ(::send(peers[2], ask.data(), ask.size(), MSG_NOSIGNAL), 6);
    auto deadline = std::chrono::steady_clock::now() + 3s;
    while (handler.frames.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(handler.frames.load(), 1);

    for (int fd : peers)
        ::close(fd);
    asio::post(io, [&] { listener.stop(); });
    work.reset();
    io.stop();
    loop.join();
}

}  // namespace
