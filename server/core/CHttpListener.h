#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace tolvsrv {

// An HTTP server on 127.0.0.1, one request per connection. One thread does every socket read
// and write without blocking: it accepts, gathers each request whole (head and body) before a
// handler sees it, and sends the answers. A few workers run the handlers on the gathered
// bytes, so a peer that trickles its bytes holds a descriptor until its deadline, never a
// worker.
class CHttpListener {
  public:
    struct Limits {
        size_t maxHead = 8 * 1024;     // request line and headers
        size_t maxBody = 1024 * 1024;  // a larger declared body gets 413 and is not read
        int requestMs = 5000;          // the whole request must arrive within this
        int writeMs = 5000;            // the whole answer must leave within this
        size_t maxConnections = 512;   // open at once; the oldest unfinished request yields
        size_t maxPerPeer = 64;        // the same, per peer address
        size_t workers = 8;            // threads that run the handlers
    };

    // `name` starts the log lines.
    explicit CHttpListener(std::string name);
    CHttpListener(std::string name, const Limits& limits);
    ~CHttpListener();
    CHttpListener(const CHttpListener&) = delete;
    CHttpListener& operator=(const CHttpListener&) = delete;

    // A fresh server gets its handlers from `routes`, then listens on `port` (0: any free one).
    bool start(uint16_t port, const std::function<void(httplib::Server&)>& routes);
    // Stops accepting and closes every connection, answered or not; returns once the socket
    // thread and the workers have ended.
    void stop();
    uint16_t port() const { return m_port; }

  private:
    class Impl;

    std::string m_name;
    Limits m_limits;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};

}  // namespace tolvsrv
