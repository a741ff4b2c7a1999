#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tolvsrv {

class CServer;

// The loopback-only control channel of test mode: forced errors, drops, raw frames and pushes,
// and a look at the server's state. Every request carries the configured token.
class CControl {
  public:
    explicit CControl(CServer& server);
    ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    bool start(uint16_t port);
    void stop();
    uint16_t port() const { return m_port; }

  private:
    void routes();

    CServer& m_server;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    uint16_t m_port = 0;
};

}  // namespace tolvsrv
