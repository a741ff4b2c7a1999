#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/CConnection.h"
#include "net/COutputBudget.h"

namespace tolvsrv {

// Accepts TCP connections on the loopback interface and hands each to the handler. The open
// connections of every listener are held below the descriptor limit, so files, the database
// and the web entry still open; past it, and whenever the system runs out of descriptors,
// newcomers are refused at once and accepting pauses a little instead of spinning.
class CListener {
  public:
    // Descriptors left to the rest of the process under the soft limit.
    static constexpr int kSpareDescriptors = 64;
    static constexpr std::chrono::milliseconds kBackoff{100};
    // Refused in one go when out of descriptors, before the pause.
    static constexpr int kRefuseBatch = 64;

    CListener(asio::io_context& io, const char* kind, IFrameHandler& handler);
    ~CListener();

    // Binds 127.0.0.1:port (0 = any free port); false with a log line when it cannot.
    bool listen(uint16_t port);
    uint16_t port() const { return m_port; }
    void stop();

    // Tests of the client's connect failures: "refuse" stops listening, "blackhole" accepts
    // and never reads or writes, "normal" serves again on the same port.
    bool setMode(const std::string& mode);
    // The frame a refused newcomer gets before the close; none by default.
    void setRefusal(uint16_t cmd, uint16_t err);
    // The most connections open at once over every listener of the process.
    static int maxConnections();

  private:
    void doAccept();
    void refuse(asio::ip::tcp::socket socket);
    void refusePending();
    void backOff();

    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_backoff;
    const char* m_kind;
    IFrameHandler& m_handler;
    std::shared_ptr<COutputBudget> m_budget = std::make_shared<COutputBudget>();
    uint16_t m_port = 0;
    bool m_blackhole = false;
    std::vector<asio::ip::tcp::socket> m_held;
    std::string m_refusal;
    int m_reserve = -1;  // closed to accept and refuse when descriptors run out
    static std::atomic<uint32_t> s_nextId;
};

}  // namespace tolvsrv
