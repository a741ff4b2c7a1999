#pragma once

#include <chrono>
#include <string>

#include "net/cmsg.h"

// The server end of one accepted test connection: blocking socket, every wait bounded.
class PeerLink {
  public:
    static constexpr std::chrono::milliseconds kWait{10000};

    PeerLink() = default;
    explicit PeerLink(int fd) : m_fd(fd) {}
    ~PeerLink();
    PeerLink(PeerLink&& other) noexcept;
    PeerLink& operator=(PeerLink&& other) noexcept;
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    bool valid() const { return m_fd >= 0; }
    bool writeAll(const std::string& bytes);
    // Reads exactly n bytes; false on EOF, error or time-out.
    bool readExactly(size_t n, std::string& out, std::chrono::milliseconds timeout = kWait);
    bool readFrame(cmsg& out, std::chrono::milliseconds timeout = kWait);
    // True once the client closed its end (EOF or reset), reading away anything before it.
    bool waitClosed(std::chrono::milliseconds timeout = kWait);
    void close();

  private:
    // False once the deadline passes or poll fails.
    bool waitReadable(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
};
