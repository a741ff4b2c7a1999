/*
 * Tracks how much of the send buffer is written and owns the socket, closing it at destruction.
 */
#include "net/CONNECTION.h"

#include <sys/socket.h>
#include <unistd.h>

CONNECTION::~CONNECTION() {
    closeSocket();
}

void CONNECTION::consumeSent(size_t n) {
    sendHead += n;
    if (sendHead >= sendBuf.size()) {
        sendBuf.clear();
        sendHead = 0;
    } else if (sendHead > (1u << 16) && sendHead > sendBuf.size() / 2) {
        sendBuf.erase(0, sendHead);
        sendHead = 0;
    }
}

void CONNECTION::closeSocket() {
    if (sock < 0) return;
    shutdown(sock, SHUT_RDWR);
    close(sock);
    // Marks the descriptor closed, so the destructor cannot close a number reused since.
    sock = -1;
}
