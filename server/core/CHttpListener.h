#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tolvsrv {

// An HTTP server on 127.0.0.1 with its own accept thread; one request per connection.
class CHttpListener {
  public:
    // `name` starts the log line when the port cannot be taken.
    explicit CHttpListener(std::string name);
    ~CHttpListener();
    CHttpListener(const CHttpListener&) = delete;
    CHttpListener& operator=(const CHttpListener&) = delete;

    // A fresh server gets its handlers from `routes`, then listens on `port` (0: any free one).
    bool start(uint16_t port, const std::function<void(httplib::Server&)>& routes);
    void stop();
    uint16_t port() const { return m_port; }

  private:
    std::string m_name;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    uint16_t m_port = 0;
};

}  // namespace tolvsrv
