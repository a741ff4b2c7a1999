/*
 * Feeds queued jobs to a fixed set of threads, which sleep until run() queues one or the
 * destructor sets the stop flag.
 */
#include "gate/CWorkerPool.h"

namespace tolvsrv {

CWorkerPool::CWorkerPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

CWorkerPool::~CWorkerPool() {
    {
        // The flag is set under the mutex so that a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void CWorkerPool::run(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CWorkerPool::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so other threads can take jobs meanwhile.
        job();
    }
}

}  // namespace tolvsrv
