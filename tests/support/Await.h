#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/cmsg.h"

// Polls a condition until it holds or the time-out passes (never a fixed sleep as a hand-off).
inline bool awaitTrue(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
