/*
 * Moves bytes and whole frames over one socket descriptor that the link owns. Each read first goes
 * through waitReadable(), which polls up to a deadline, so recv() on the blocking socket is called
 * only when there is something to report. readFrame() builds on readExactly() and leaves the
 * decoding to CFrameCodec. An m_fd of -1 marks a link that holds no socket.
 */
#include "support/PeerLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "net/CFrameCodec.h"

PeerLink::~PeerLink() {
    close();
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
PeerLink::PeerLink(PeerLink&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

PeerLink& PeerLink::operator=(PeerLink&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void PeerLink::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool PeerLink::writeAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL
        // makes a closed peer an error return instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool PeerLink::waitReadable(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so an interrupted poll does not extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

bool PeerLink::readExactly(size_t n, std::string& out, std::chrono::milliseconds timeout) {
    out.clear();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[65536];
    while (out.size() < n) {
        if (!waitReadable(deadline)) return false;
        // Asks for no more than is missing, so the bytes of a following frame stay in the socket
        // for the next read.
        const size_t want = std::min(sizeof buf, n - out.size());
        const ssize_t got = ::recv(m_fd, buf, want, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out.append(buf, static_cast<size_t>(got));
    }
    return true;
}

bool PeerLink::readFrame(cmsg& out, std::chrono::milliseconds timeout) {
    std::string header;
    if (!readExactly(CFrameCodec::kHeaderSize, header, timeout)) return false;
    // Header bytes 4 and 5 hold the body length, high byte first: 0x01 0x02 means 258 bytes.
    const size_t n =
        (static_cast<unsigned char>(header[4]) << 8) | static_cast<unsigned char>(header[5]);
    std::string body;
    if (n > 0 && !readExactly(n, body, timeout)) return false;
    CFrameCodec cutter;
    cutter.feed(header.data(), header.size());
    cutter.feed(body.data(), body.size());
    return cutter.next(out);
}

bool PeerLink::waitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[65536];
    for (;;) {
        if (!waitReadable(deadline)) return false;
        const ssize_t got = ::recv(m_fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
    }
}
