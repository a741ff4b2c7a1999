#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvsrv {

// A few threads for slow pure work (password hashing) that must not stall the event loop.
// A job touches nothing the loop owns; it posts its result back to the loop itself.
class CWorkerPool {
  public:
    explicit CWorkerPool(unsigned threads);
    // Drops the jobs not yet started and waits for the running ones.
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    void run(std::function<void()> job);

  private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace tolvsrv
