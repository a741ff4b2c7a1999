/*
 * Opens blocking IPv4 loopback sockets and builds a one-shot HTTP POST on top of them. httpPost
 * takes its own connection from connect, pushes the request through sendAll, reads until the
 * header block ends and closes the descriptor itself, while a caller of connect has to close what
 * it gets.
 */
#include "RawLoopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace rawloop {

int connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Turns off Nagle's algorithm, so a small write is not held back while earlier data is
    // unacknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const char* data, size_t n) {
    while (n) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        data += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

int httpPost(uint16_t port, const std::string& path, const std::string& body,
             const std::string& headers, std::chrono::milliseconds limit) {
    int fd = connect(port);
    if (fd < 0) return 0;
    std::string req =
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        headers + "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    sendAll(fd, req.data(), req.size());
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline &&
           got.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // The short poll brings the loop back to its deadline check about every 20 ms while the
        // peer is silent.
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[1024];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    int status = 0;
    // The minor version is matched but not stored, so "HTTP/1.1 403" gives 403; without a status
    // line the 0 stays.
    std::sscanf(got.c_str(), "HTTP/1.%*d %d", &status);
    return status;
}

}  // namespace rawloop
