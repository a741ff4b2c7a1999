#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/cmsg.h"
#include "support/Wait.h"

// The network tests' name for waitUntil.
inline bool awaitTrue(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    return waitUntil(pred, timeout);
}

// Collects what the listeners were called with, from the message thread.
class Received {
  public:
    void add(const cmsg& m) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_msgs.push_back(m);
        m_cond.notify_all();
    }
    bool awaitCount(size_t n,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_msgs.size() >= n; });
    }
    std::vector<cmsg> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_msgs;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_msgs.size();
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<cmsg> m_msgs;
};

// A gate a listener waits at until the test opens it (bounded, so a failing test cannot hang).
class Gate {
  public:
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    bool pass(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};
