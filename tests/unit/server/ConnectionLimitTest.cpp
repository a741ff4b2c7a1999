// A connection whose peer leaves our answers unread: its frames wait in the socket instead of
// being answered into memory, and it is served again once the peer reads; over the shared
// budget, the peer holding the most is the one closed.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CLog.h"
#include "net/CConnection.h"
#include "net/COutputBudget.h"

namespace {

using namespace std::chrono_literals;
using tolvsrv::CConnection;
using tolvsrv::ConnectionPtr;

// Fits the 16-bit length field of a frame; with the 6-byte header, one answer is 32774 bytes on
// the wire.
constexpr size_t kAnswer = 32 * 1024;

// Answers every frame with kAnswer bytes.
class Answering : public tolvsrv::IFrameHandler {
  public:
    // Runs on the loop thread while the test thread reads the counters, which is why they are
    // atomic.
    void onFrame(const ConnectionPtr& conn, tolvsrv::Frame& f) override {
        ++frames;
        conn->send(f.cmd, 0, std::string(kAnswer, 'a'));
    }
    void onClosed(const ConnectionPtr&) override { ++closed; }
    std::atomic<int> frames{0};
    std::atomic<int> closed{0};
};

class ConnectionLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        tolvsrv::CLog::setQuiet(true);
        m_acceptor.open(asio::ip::tcp::v4());
        // Port 0 lets the kernel pick a free one, and pair() reads it back from local_endpoint().
        m_acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        m_acceptor.listen();
        m_loop = std::thread([this] { m_io.run(); });
    }
    // The connections are closed on the loop thread, where they are used. Only then is the work
    // guard dropped, so that run() can return and the join can finish before the members are
    // destroyed.
    void TearDown() override {
        asio::post(m_io, [this] {
            for (auto& c : m_conns)
                c->close("rst");
            m_conns.clear();
        });
        m_work.reset();
        m_loop.join();
        tolvsrv::CLog::setQuiet(false);
    }

    // A connected pair with small kernel buffers, so what waits is held by the connection.
    asio::ip::tcp::socket pair(ConnectionPtr& server,
                               std::shared_ptr<tolvsrv::COutputBudget> budget = nullptr) {
        asio::ip::tcp::socket peer(m_io);
        peer.open(asio::ip::tcp::v4());
        // Set before connecting, because the TCP handshake already settles how the receive window
        // is scaled.
        peer.set_option(asio::socket_base::receive_buffer_size(4096));
        peer.connect(m_acceptor.local_endpoint());
        asio::ip::tcp::socket accepted = m_acceptor.accept();
        accepted.set_option(asio::socket_base::send_buffer_size(4096));
        // server is captured by reference, so this function must not return before the posted work
        // has run; the wait below sees to that. m_ids and m_conns are touched on the loop thread
        // only.
        asio::post(m_io, [&, s = std::make_shared<asio::ip::tcp::socket>(std::move(accepted)),
                          budget]() mutable {
            server =
                std::make_shared<CConnection>(std::move(*s), ++m_ids, "test", m_handler, budget);
            m_conns.push_back(server);
            server->start();
        });
        while (!done([&] { return server != nullptr; })) {
        }
        return peer;
    }
    // Runs pred on the loop thread and blocks until it has finished, so pred may look at
    // connections without a lock. Calling it from the loop thread would wait forever for itself.
    bool done(const std::function<bool()>& pred) {
        bool ok = false;
        std::atomic<bool> ran{false};
        asio::post(m_io, [&] {
            ok = pred();
            // Set after ok is written, so the waiting thread sees the finished result even though
            // ok is a plain bool.
            ran = true;
        });
        while (!ran)
            std::this_thread::sleep_for(1ms);
        return ok;
    }
    bool within(std::chrono::milliseconds limit, const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(pred)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    asio::io_context m_io;
    // Keeps run() from returning while no socket work is pending.
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_io.get_executor()};
    asio::ip::tcp::acceptor m_acceptor{m_io};
    std::thread m_loop;
    Answering m_handler;
    std::vector<ConnectionPtr> m_conns;
    uint32_t m_ids = 0;
};

TEST_F(ConnectionLimits, ReadingPausesWhileAnswersWaitAndResumesWhenThePeerReads) {
    ConnectionPtr conn;
    asio::ip::tcp::socket peer = pair(conn);
    // 900 asks whose answers come to 28 MB, far over the connection's cap of 4 MB
    constexpr int kAsks = 900;
    std::string asks;
    // An ask is a bare header: command 0x0771, which is 1905, then error 0 and length 0. The
    // explicit 6 is needed because the zero bytes would otherwise end the string early.
    for (int i = 0; i < kAsks; ++i)
        asks += std::string("\x07\x71\x00\x00\x00\x00", 6);
    asio::write(peer, asio::buffer(asks));
    std::this_thread::sleep_for(500ms);
    int handled = m_handler.frames.load();
    // 225 answers would be about 7 MB, which leaves room above the cap for what the kernel buffers
    // take.
    EXPECT_LT(handled, kAsks / 4) << "answers stop being made while the peer reads none";
    EXPECT_TRUE(done([&] { return conn->open(); })) << "a pause, not a close";
    // One whole answer past the threshold is allowed, since a frame handled just below it still
    // adds its 32774 bytes.
    EXPECT_TRUE(done([&] { return conn->unsent() <= CConnection::kReadPause + kAnswer + 6; }));

    // the peer reads: every ask is answered, in order and whole
    size_t want = static_cast<size_t>(kAsks) * (kAnswer + 6);
    size_t got = 0;
    std::vector<char> buf(256 * 1024);
    peer.non_blocking(false);
    // Blocking reads run until 900 * 32774 = 29496600 bytes have come, or until the connection
    // ends and the count falls short.
    while (got < want) {
        asio::error_code ec;
        size_t n = peer.read_some(asio::buffer(buf), ec);
        if (ec) break;
        got += n;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(m_handler.frames.load(), kAsks);
    EXPECT_EQ(m_handler.closed.load(), 0);
}

TEST_F(ConnectionLimits, OverTheSharedBudgetTheSlowestReaderIsClosed) {
    auto budget = std::make_shared<tolvsrv::COutputBudget>(2 * 1024 * 1024);
    ConnectionPtr big, small;
    asio::ip::tcp::socket bigPeer = pair(big, budget);
    asio::ip::tcp::socket smallPeer = pair(small, budget);
    // pushes neither peer reads: 1.5 MB to one, then 0.75 MB to the other
    ASSERT_TRUE(done([&] {
        // 48 * 32768 = 1572864 bytes stay under the budget of 2097152, so this connection is still
        // open afterwards.
        for (int i = 0; i < 48; ++i)
            big->sendRaw(std::string(kAnswer, 'b'));
        return big->open();
    }));
    EXPECT_TRUE(done([&] {
        // Another 786432 bytes bring the pushed sum to 2359296, over the budget. The connection
        // pushing at that moment holds less, so it survives and the other one is closed.
        for (int i = 0; i < 24; ++i)
            small->sendRaw(std::string(kAnswer, 's'));
        return !big->open() && small->open();
    })) << "the one holding the most goes";
    // Closing the big holder has to give its share back to the budget.
    EXPECT_TRUE(done([&] { return budget->total() <= budget->limit(); }));
    EXPECT_EQ(m_handler.closed.load(), 1);
}

}  // namespace
