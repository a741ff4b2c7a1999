/*
 * Checks when once() callbacks fire, and what delays, replaces or cancels them. Time advances in
 * fixed 1/60 s frames, so a delay turns into a frame count: 1.0 s is 60 frames and 0.1 s is 6.
 * Tests step to just before the due frame and then over it, or well past it where nothing may
 * fire. The last test covers work handed over from another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "EngineFixture.h"
#include "engine/Scene.h"
#include "engine/platform/MainThread.h"

using namespace engine;

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, OneShotFiresOnTheFrameItsDelayEnds) {
    Scene* s = Scene::create();
    director()->runScene(s);
    int fired = 0;
    s->once("step", 1.0f, [&] { ++fired; });
    director()->stepFrames(59);
    EXPECT_EQ(fired, 0);
    director()->stepFrames(1);
    EXPECT_EQ(fired, 1);
    director()->stepFrames(100);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, OneShotScheduledInsideAFrameCountsFromTheNextFrame) {
    Scene* s = Scene::create();
    director()->runScene(s);
    uint64_t scheduledAt = 0, firedAt = 0;
    struct Starter : Node {
        std::function<void()> fn;
        void update(float) override {
            if (fn) fn();
            // Cleared after its first run: scheduling key "k" again on each frame would keep
            // replacing the pending callback.
            fn = nullptr;
        }
    };
    Starter* st = make<Starter>();
    s->addChild(st);
    st->enableUpdate();
    st->fn = [&] {
        scheduledAt = director()->frameCount();
        st->once("k", 0.5f, [&] { firedAt = director()->frameCount(); });
    };
    director()->stepFrames(40);
    // 0.5 s is 30 frames. Counting the scheduling frame itself would give 29.
    EXPECT_EQ(firedAt - scheduledAt, 30u);
}

TEST_F(SchedulerTest, SameKeyReplacesThePendingCallback) {
    Scene* s = Scene::create();
    director()->runScene(s);
    std::vector<int> fired;
    s->once("//", 1.0f, [&] { fired.push_back(1); });
    director()->stepFrames(30);
    s->once("//", 1.0f, [&] { fired.push_back(2); });
    // The first callback was due at frame 60, inside this span; its replacement is due at 30 + 60
    // = 90.
    director()->stepFrames(59);
    EXPECT_TRUE(fired.empty());
    director()->stepFrames(1);
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST_F(SchedulerTest, PausedAndCoveredNodesStandStill) {
    Scene* s = Scene::create();
    director()->runScene(s);
    int fired = 0;
    s->once("k", 0.1f, [&] { ++fired; });
    s->pause();
    director()->stepFrames(30);
    EXPECT_EQ(fired, 0);
    s->resume();
    director()->pushScene(Scene::create());
    director()->stepFrames(30);  // covered after the first of these frames
    EXPECT_EQ(fired, 0);
    director()->popScene();
    // The delay needs 6 frames of the scene running. It got one before the push landed; the pop
    // uses up the first frame here, and the other five complete it.
    director()->stepFrames(6);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, RemovingANodeCancelsItsCallbacks) {
    Scene* s = Scene::create();
    director()->runScene(s);
    Node* n = Node::create();
    s->addChild(n);
    int fired = 0;
    n->once("k", 0.1f, [&] { ++fired; });
    n->removeFromParent();
    director()->stepFrames(30);
    EXPECT_EQ(fired, 0);
}

TEST_F(SchedulerTest, MainThreadTasksRunAtTheStartOfTheNextFrame) {
    Scene* s = Scene::create();
    director()->runScene(s);
    std::vector<std::string> order;
    struct Updater : Node {
        std::vector<std::string>* order;
        void update(float) override { order->push_back("update"); }
    };
    Updater* u = make<Updater>();
    u->order = &order;
    s->addChild(u);
    u->enableUpdate();
    std::thread t([&] { runOnMainThread([&] { order.push_back("task"); }); });
    // Joining first guarantees that the task is queued before the frame starts. The task itself
    // runs on this thread, so order needs no lock.
    t.join();
    director()->stepFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"task", "update"}));
}
