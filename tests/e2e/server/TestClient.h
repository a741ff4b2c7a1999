/*
 * Sends framed messages over a loopback TCP connection and hands back the frames that arrive.
 * Received bytes go into a frame cutter; next() takes whole frames out of it and reads the socket
 * only when none is ready, and expect() and closedWithin() are loops around next(). The socket,
 * the cutter and m_closed belong to one connection and are renewed by connect(), while skipped
 * frames pile up across connections.
 */
#pragma once

#include <arpa/inet.h>
#include <google/protobuf/message_lite.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/CFrameCutter.h"

// A real TCP client of the gate or game port, as the game's client speaks to it.
class TestClient {
  public:
    TestClient() = default;
    ~TestClient() { close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connect(uint16_t port) {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close();
            return false;
        }
        int one = 1;
        // Small frames leave at once instead of being held back to be joined with later ones.
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Part of a frame left from an earlier connection would garble the new stream, so the
        // cutter starts empty.
        m_cutter = tolvsrv::CFrameCutter();
        m_closed = false;
        return true;
    }

    // Can be called repeatedly, since the descriptor goes back to -1. m_closed is left alone: it
    // tells of the connection ending under a read, not of this call.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    bool sendRaw(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            // send may take only some of the bytes, so the loop goes on from there. MSG_NOSIGNAL
            // makes a closed peer a false return instead of a SIGPIPE that would end the test
            // process.
            ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    bool sendBody(uint16_t cmd, const std::string& body) {
        return sendRaw(*tolvsrv::CFrameCutter::encode(cmd, 0, body));
    }
    bool send(uint16_t cmd, const google::protobuf::MessageLite& msg) {
        return sendBody(cmd, msg.SerializeAsString());
    }
    bool sendEmpty(uint16_t cmd) { return sendBody(cmd, std::string()); }

    // The next frame, waiting at most `ms`.
    std::optional<tolvsrv::Frame> next(int ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            // Frames already received come out first, even after the connection has ended, so an
            // answer sent just before a close is not lost.
            if (auto f = m_cutter.next()) return f;
            if (m_closed) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            // always look at the socket once, even when the time is already up
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) {
                if (left <= 0) return std::nullopt;
                continue;
            }
            char buf[8192];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = true;
                continue;
            }
            m_cutter.feed(buf, static_cast<size_t>(n));
        }
    }

    // Skips frames until one of `cmd` arrives; the skipped ones are kept in skipped().
    std::optional<tolvsrv::Frame> expect(uint16_t cmd, int ms = 10000) {
        // One deadline covers the whole search, so a stream of other frames cannot stretch the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return std::nullopt;
            auto f = next(static_cast<int>(left));
            if (!f) return std::nullopt;
            if (f->cmd == cmd) return f;
            // A later expect() does not look in here, so a frame passed over once is found only
            // through skipped().
            m_skipped.push_back(*f);
        }
    }

    // True when the server closes the connection within `ms`.
    bool closedWithin(int ms) {
        // Frames read while waiting are dropped, not kept in skipped(), and ms runs anew after
        // each one.
        while (next(ms)) {
        }
        return m_closed;
    }

    template <class M>
    static M parse(const tolvsrv::Frame& f) {
        // An empty body leaves the fields at their defaults, so a test reading an empty frame sees
        // default values, not an error.
        M m;
        m.ParseFromString(f.body);
        return m;
    }

    std::deque<tolvsrv::Frame>& skipped() { return m_skipped; }
    bool closed() const { return m_closed; }

  private:
    int m_fd = -1;
    // Set when recv returns 0 or fails, cleared by a successful connect(); a failed send does not
    // set it.
    bool m_closed = false;
    tolvsrv::CFrameCutter m_cutter;
    std::deque<tolvsrv::Frame> m_skipped;
};
