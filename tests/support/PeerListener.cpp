/*
 * Opens a TCP listener on the loopback address and hands each accepted connection to the caller as
 * a PeerLink, which then owns the descriptor. A setup that fails leaves m_fd at -1, and accept()
 * then answers with an invalid link at once.
 */
#include "support/PeerListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

PeerListener::PeerListener(unsigned short port, int backlog) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname() writes the bound address back into `addr`; with port 0 that is the only way to
    // learn which port the kernel picked.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(m_fd, backlog) < 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        close();
        return;
    }
    m_port = ntohs(addr.sin_port);
}

PeerListener::~PeerListener() {
    close();
}

void PeerListener::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

PeerLink PeerListener::accept(std::chrono::milliseconds timeout) {
    if (m_fd < 0) return PeerLink();
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return PeerLink();
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return PeerLink();
    // Switches off Nagle's algorithm, so small frames are not held back to be joined with later
    // ones.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++m_accepted;
    return PeerLink(fd);
}
