/*
 * Drives a real HTTP listener over loopback with raw sockets, so that requests can be cut short,
 * trickled or malformed. The fixture starts the listener with chosen limits and one echo route,
 * which counts the requests that reach it. Peer sends bytes and gathers whatever comes back until
 * the server closes or a time limit passes. Tests then judge the status, the body, the closing of
 * the connection and the count, which shows whether a refused request ever got to the handler.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CHttpListener.h"

using namespace tolvsrv;
using namespace std::chrono_literals;

namespace {

// A raw loopback peer, to send what a library client would not.
class Peer {
  public:
    explicit Peer(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only recorded, so a test can also expect it, as the last one does
        // after stop().
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Peer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // The destructor closes the descriptor, so a copy would close it twice.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return m_ok; }
    bool send(const std::string& s) {
        // MSG_NOSIGNAL turns writing to a closed connection into a failed send; otherwise SIGPIPE
        // would end the test process.
        return ::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // What arrives until the server closes, or `limit` passes.
    std::string readAll(std::chrono::milliseconds limit = 5s) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Recomputed on each pass, so that a slow drip of bytes cannot stretch the total wait
            // beyond limit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return out;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result a reset or other error; both count as
            // closed. Running out of time leaves m_closed as it was.
            if (n <= 0) {
                m_closed = true;
                return out;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    // True once the server has closed this connection (a reset counts).
    bool closedWithin(std::chrono::milliseconds limit) {
        readAll(limit);
        return m_closed;
    }

  private:
    int m_fd = -1;
    bool m_ok = false;
    bool m_closed = false;
};

// extra goes between two header lines, so it must consist of whole lines that each end in \r\n.
std::string postOf(const std::string& body, const std::string& extra = "") {
    return "POST /echo HTTP/1.1\r\nHost: x\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int statusOf(const std::string& answer) {
    // Gives 0 for an empty or foreign answer. Otherwise the number starts at offset 9, the length
    // of "HTTP/1.1 ", and atoi stops at the space behind it.
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::atoi(answer.c_str() + 9);
}

std::string bodyOf(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

class HttpListenerTest : public ::testing::Test {
  protected:
    void start(const CHttpListener::Limits& limits) {
        listener = std::make_unique<CHttpListener>("test", limits);
        // Port 0 asks for any free port; the real one is known only once start() has succeeded.
        ASSERT_TRUE(listener->start(0, [this](httplib::Server& http) {
            http.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
                ++served;
                res.set_content(req.body, "text/plain");
            });
        }));
        port = listener->port();
    }

    // Returns once the server closes the connection, so an answer followed by an open connection
    // would cost the full five seconds.
    std::string ask(const std::string& raw) {
        Peer p(port);
        EXPECT_TRUE(p.ok());
        p.send(raw);
        return p.readAll();
    }

    std::unique_ptr<CHttpListener> listener;
    uint16_t port = 0;
    // Atomic because the handler counts outside the test's own thread.
    std::atomic<int> served{0};
};

}  // namespace

TEST_F(HttpListenerTest, HandlersGetTheWholeBodyAndNothingAfterIt) {
    start({});
    std::string body(20000, 'b');
    // A different last byte makes a cut or shifted body show up in the comparison.
    body.back() = 'e';
    std::string answer = ask(postOf(body) + "GET /echo HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
    EXPECT_EQ(bodyOf(answer), body);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_EQ(served, 1) << "the bytes after the sized body are not a second request";
}

TEST_F(HttpListenerTest, TricklingPeersHoldNoWorker) {
    CHttpListener::Limits limits;
    limits.workers = 1;
    limits.requestMs = 60000;  // only the trickle's own pace ends it
    start(limits);
    std::vector<std::unique_ptr<Peer>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<Peer>(port));
        // The header line is left open, so none of these 40 requests ever becomes complete.
        ASSERT_TRUE(slow.back()->send("POST /echo HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        // At most 100 rounds of 50 ms, about five seconds, which outlasts the three seconds a
        // single answer is given below.
        for (int round = 0; round < 100 && trickling; ++round) {
            for (auto& p : slow)
                p->send("a");
            std::this_thread::sleep_for(50ms);
        }
    });
    // Each would wait behind the one worker if a trickler could take it.
    for (int i = 0; i < 5; ++i) {
        Peer p(port);
        ASSERT_TRUE(p.send(postOf("hello")));
        std::string answer = p.readAll(3s);
        EXPECT_EQ(bodyOf(answer), "hello") << "request " << i << " was not answered in time";
    }
    trickling = false;
    // The thread uses slow and trickling by reference, so it has to end before they go out of
    // scope.
    trickle.join();
    EXPECT_EQ(served, 5);
}

TEST_F(HttpListenerTest, ARequestThatDoesNotArriveInTimeIsClosed) {
    CHttpListener::Limits limits;
    limits.requestMs = 200;
    start(limits);
    Peer head(port);
    // One peer stalls inside the head, the other after 3 of its 10 declared body bytes, so the
    // time limit is tested in both phases.
    ASSERT_TRUE(head.send("POST /echo HTTP/1.1\r\nHost: x\r\n"));
    Peer body(port);
    ASSERT_TRUE(body.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
    EXPECT_TRUE(head.closedWithin(5s));
    EXPECT_TRUE(body.closedWithin(5s));
    EXPECT_EQ(served, 0);
}

TEST_F(HttpListenerTest, BodiesAndHeadsOverTheLimitsAreRefusedUnread) {
    CHttpListener::Limits limits;
    limits.maxBody = 1000;
    limits.maxHead = 512;
    start(limits);
    struct Case {
        std::string raw;
        int status;
    };
    // The limits are inclusive: a body of 1000 bytes passes and 1001 gets 413. A chunked body
    // declares no length and gets 411, while a malformed length or two that disagree get 400. A
    // head over 512 bytes gets 431 whether or not its end has arrived.
    const std::vector<Case> cases = {
        // declared far over the cap, and not one byte of it sent: the answer needs none
        {"POST /echo HTTP/1.1\r\nContent-Length: 268435456\r\n\r\n", 413},
        {postOf(std::string(1001, 'x')), 413},
        {postOf(std::string(1000, 'x')), 200},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"POST /echo HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"POST /echo HTTP/1.1\r\nX-Pad: " + std::string(600, 'p') + "\r\n\r\n", 431},
        {"POST /echo HTTP/1.1\r\nX-Pad: " + std::string(600, 'p'), 431},  // no end in sight
    };
    for (const Case& c : cases) {
        std::string answer = ask(c.raw);
        EXPECT_EQ(statusOf(answer), c.status) << c.raw.substr(0, 80) << "\n" << answer;
    }
    // Only the 1000-byte body reached the handler.
    EXPECT_EQ(served, 1);
}

TEST_F(HttpListenerTest, AnAskToContinueIsAnsweredBeforeTheBody) {
    start({});
    Peer p(port);
    ASSERT_TRUE(p.send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
    // The connection stays open here, so this read returns when its 500 ms run out, with just the
    // interim answer.
    std::string interim = p.readAll(500ms);
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(p.send("hello"));
    std::string answer = p.readAll();
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(bodyOf(answer), "hello");
}

TEST_F(HttpListenerTest, OnePeerCannotHoldEveryConnection) {
    CHttpListener::Limits limits;
    // All peers come from the loopback address, so these eight use up both the per-peer and the
    // total allowance.
    limits.maxPerPeer = 8;
    limits.maxConnections = 8;
    limits.requestMs = 60000;
    start(limits);
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<Peer>(port));
        // One byte starts a request that never finishes, and the 60-second limit is too long to be
        // what closes it.
        ASSERT_TRUE(idle.back()->send("P"));
    }
    // All eight fit at first: the newest is still open after 200 ms.
    ASSERT_TRUE(idle.back()->closedWithin(200ms) == false);
    EXPECT_EQ(bodyOf(ask(postOf("newcomer"))), "newcomer");
    EXPECT_TRUE(idle.front()->closedWithin(2s)) << "the oldest unfinished request made room";
}

TEST_F(HttpListenerTest, StopClosesEveryConnectionAtOnce) {
    CHttpListener::Limits limits;
    limits.requestMs = 60000;
    start(limits);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 20; ++i) {
        peers.push_back(std::make_unique<Peer>(port));
        // Odd peers stop in mid-head and even ones send nothing, so stop() has to close both
        // kinds.
        if (i % 2) peers.back()->send("POST /echo HTTP/1.1\r\nHost: x\r\n");
    }
    // the listener has taken them all before it is stopped
    ASSERT_EQ(bodyOf(ask(postOf("ready"))), "ready");
    listener->stop();
    // With a request limit of 60 seconds, a close within two can only come from stop().
    for (auto& p : peers)
        EXPECT_TRUE(p->closedWithin(2s));
    Peer late(port);
    EXPECT_FALSE(late.ok()) << "nothing listens after stop";
}
