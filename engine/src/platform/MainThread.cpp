#include "engine/platform/MainThread.h"

#include <deque>
#include <mutex>
#include <utility>

namespace engine {

namespace {

struct TaskQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
};

TaskQueue& queue() {
    static TaskQueue q;
    return q;
}

}  // namespace

void runOnMainThread(std::function<void()> task) {
    if (!task) return;
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(task));
}

std::size_t drainMainThread() {
    TaskQueue& q = queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        batch.swap(q.tasks);
    }
    // Run outside the lock so that a task may queue more work (it runs next frame).
    for (auto& task : batch)
        task();
    return batch.size();
}

std::size_t pendingMainThreadTasks() {
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.tasks.size();
}

}  // namespace engine
