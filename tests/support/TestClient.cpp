/*
 * Speaks the framed protocol to a server on the loopback address, one blocking socket at a time.
 * Received bytes go through next(), which feeds them to m_codec and returns one frame per call;
 * expect() and closedWithin() are loops around it. Frames that expect() passes over are kept in
 * m_skipped. connect() closes the previous socket first, so one object can serve several
 * connections in turn.
 */
#include "support/TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// Never below 0, because poll() takes a negative time-out as waiting without limit.
int msLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

TestClient::~TestClient() {
    close();
}

bool TestClient::connect(uint16_t port) {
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
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Part of a frame left from the previous connection would otherwise be taken as the start of
    // the new stream.
    m_codec.clear();
    m_closed = false;
    return true;
}

void TestClient::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool TestClient::sendRaw(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string TestClient::wire(uint16_t cmd, uint16_t err, const std::string& body) {
    cmsg m;
    m.cmd = cmd;
    m.err = err;
    m.data = body;
    std::string out;
    CFrameCodec::encode(m, out);
    return out;
}

bool TestClient::sendBody(uint16_t cmd, const std::string& body) {
    std::string bytes = wire(cmd, 0, body);
    // An empty encoding is refused here, since sendRaw() would return true for it without sending
    // anything.
    return !bytes.empty() && sendRaw(bytes);
}

std::optional<cmsg> TestClient::next(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        cmsg f;
        // Buffered frames come before the socket and the closed flag: one recv() can bring several
        // frames, and those that arrived before the peer closed are still handed out.
        if (m_codec.next(f)) return f;
        if (m_closed) return std::nullopt;
        const int left = msLeft(deadline);
        // always look at the socket once, even when the time is already up
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) {
            // A poll that ends early, for instance on a signal, is tried again while time is left.
            if (left <= 0) return std::nullopt;
            continue;
        }
        char buf[8192];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_closed = true;
            continue;
        }
        m_codec.feed(buf, static_cast<size_t>(n));
    }
}

std::optional<cmsg> TestClient::expect(uint16_t cmd, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        const int left = msLeft(deadline);
        // One deadline covers the whole search, so a steady flow of other frames cannot prolong
        // it. With ms at 0 it returns here without calling next().
        if (left <= 0) return std::nullopt;
        auto f = next(left);
        if (!f) return std::nullopt;
        if (f->cmd == cmd) return f;
        m_skipped.push_back(*f);
    }
}

bool TestClient::closedWithin(int ms) {
    // Frames read here are dropped, not added to m_skipped. The loop ends when next() has no more
    // to give, and m_closed tells a closed link from a time-out.
    while (next(ms)) {
    }
    return m_closed;
}
