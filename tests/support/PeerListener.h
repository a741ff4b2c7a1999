#pragma once

#include <chrono>

#include "support/PeerLink.h"

// A listening socket on 127.0.0.1 standing in for a game server in the tests.
class PeerListener {
  public:
    // port 0 picks a free one; backlog 0 makes a listener whose queue fills with one connection.
    explicit PeerListener(unsigned short port = 0, int backlog = 16);
    ~PeerListener();
    PeerListener(const PeerListener&) = delete;
    PeerListener& operator=(const PeerListener&) = delete;

    bool listening() const { return m_fd >= 0; }
    unsigned short port() const { return m_port; }
    // The next connection, or an invalid link after the time-out.
    PeerLink accept(std::chrono::milliseconds timeout = PeerLink::kWait);
    int acceptedCount() const { return m_accepted; }
    void close();

  private:
    int m_fd = -1;
    unsigned short m_port = 0;
    int m_accepted = 0;
};
