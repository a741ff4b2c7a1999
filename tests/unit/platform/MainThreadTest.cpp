/*
 * Tests the queue behind engine::runOnMainThread: tasks may be posted from other threads, and they
 * run on the thread that calls drainMainThread, here the test's own. The queue is shared by the
 * whole process, so the fixture empties it before a test posts or counts anything. Both
 * pendingMainThreadTasks and the result of a drain are compared with the number of tasks posted.
 */
#include "engine/platform/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct DrainFirst : ::testing::Test {
    void SetUp() override { engine::drainMainThread(); }
};

using MainThreadTest = DrainFirst;

TEST_F(MainThreadTest, TasksFromManyThreadsAllRunInTheirThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kPerThread; ++i) {
                // Only the main thread touches `seen`, inside the task.
                engine::runOnMainThread([t, i, &seen] { seen[t].push_back(i); });
            }
        });
    }
    // After the joins no thread can still post, so the pending count below is exact: 4 * 200 =
    // 800.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(engine::pendingMainThreadTasks(), std::size_t(kThreads * kPerThread));
    EXPECT_EQ(engine::drainMainThread(), std::size_t(kThreads * kPerThread));
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(seen[t][i], i);
    }
}

// A drain must leave tasks posted during it for the next one, so a task that posts itself again
// cannot keep a single drain running for ever.
TEST_F(MainThreadTest, TaskQueuedWhileDrainingRunsOnTheNextDrain) {
    int outer = 0;
    int inner = 0;
    engine::runOnMainThread([&] {
        ++outer;
        engine::runOnMainThread([&] { ++inner; });
    });
    EXPECT_EQ(engine::drainMainThread(), 1u);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(engine::drainMainThread(), 1u);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(engine::drainMainThread(), 0u);
}

TEST_F(MainThreadTest, EmptyTaskIsIgnored) {
    engine::runOnMainThread(std::function<void()>());
    EXPECT_EQ(engine::pendingMainThreadTasks(), 0u);
}

TEST_F(MainThreadTest, ConcurrentPostAndDrainLoseNothing) {
    std::atomic<bool> done{false};
    int ran = 0;
    constexpr int kTasks = 2000;
    std::thread poster([&] {
        for (int i = 0; i < kTasks; ++i)
            engine::runOnMainThread([&ran] { ++ran; });
        done = true;
    });
    while (!done)
        engine::drainMainThread();
    poster.join();
    // Tasks posted after the loop's last drain but before done was seen are still queued here.
    engine::drainMainThread();
    EXPECT_EQ(ran, kTasks);
}

}  // namespace
