#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/CConnection.h"

namespace tolvsrv {

// Accepts TCP connections on the loopback interface and hands each to the handler.
class CListener {
  public:
    CListener(asio::io_context& io, const char* kind, IFrameHandler& handler);

    // Binds 127.0.0.1:port (0 = any free port); false with a log line when it cannot.
    bool listen(uint16_t port);
    uint16_t port() const { return m_port; }
    void stop();

    // Tests of the client's connect failures: "refuse" stops listening, "blackhole" accepts
    // and never reads or writes, "normal" serves again on the same port.
    bool setMode(const std::string& mode);

  private:
    void doAccept();

    asio::ip::tcp::acceptor m_acceptor;
    const char* m_kind;
    IFrameHandler& m_handler;
    uint16_t m_port = 0;
    bool m_blackhole = false;
    std::vector<asio::ip::tcp::socket> m_held;
    static std::atomic<uint32_t> s_nextId;
};

}  // namespace tolvsrv
