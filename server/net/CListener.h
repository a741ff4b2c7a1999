#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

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

  private:
    void doAccept();

    asio::ip::tcp::acceptor m_acceptor;
    const char* m_kind;
    IFrameHandler& m_handler;
    uint16_t m_port = 0;
    static std::atomic<uint32_t> s_nextId;
};

}  // namespace tolvsrv
