/*
 * Wraps an eventfd whose counter signal raises, making the descriptor readable until drain reads
 * it.
 */
#include "net/CWakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/Log.h"

CWakeup::CWakeup() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0) engine::log("Wake-up descriptor failed: %s", std::strerror(errno));
}

CWakeup::~CWakeup() {
    if (m_fd >= 0) close(m_fd);
}

void CWakeup::signal() {
    if (m_fd < 0) return;
    const uint64_t one = 1;
    // EAGAIN means the counter is already non-zero: the waiter wakes anyway.
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CWakeup::drain() {
    if (m_fd < 0) return;
    uint64_t count = 0;
    // One read takes the whole count and resets it to zero, so several signals need one drain;
    // with nothing signalled it fails with EAGAIN.
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}
