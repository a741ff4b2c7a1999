#pragma once

#include <cstddef>
#include <functional>

namespace engine {

// Queues `task` to run on the main thread, from any thread. Tasks run in the order queued.
void runOnMainThread(std::function<void()> task);

// Runs the tasks queued so far, on the main thread (the Director calls it once per frame).
// Tasks queued while draining, including by a running task, wait for the next drain.
// Returns how many tasks ran.
std::size_t drainMainThread();

// Number of tasks waiting; for tests and diagnostics.
std::size_t pendingMainThreadTasks();

}  // namespace engine
