#pragma once

#include <httplib.h>

#include <string>
#include <thread>

// A real HTTP server on a free loopback port: routes are added to routes() before start(), and
// it serves on a thread of its own until stop() or its end.
class LocalHttpServer {
  public:
    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return m_server; }
    // Binds a free port and serves; false when nothing could be bound or it never ran.
    bool start();
    void stop();

    int port() const { return m_port; }
    std::string url(const std::string& path = "") const;

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};
