#pragma once

#include <cstdint>
#include <string>

#include "core/CHttpListener.h"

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
    uint16_t port() const { return m_listener.port(); }

  private:
    void routes(httplib::Server& http);

    CServer& m_server;
    CHttpListener m_listener{"control"};
};

}  // namespace tolvsrv
