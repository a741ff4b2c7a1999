/*
 * Drives the Director frame by frame and checks its timing, its visible area and its stack of
 * scenes. Scenes write their lifecycle events into Counts through a raw pointer, so a test can
 * still read what happened to a scene after it is gone. Pushes, pops and replacements take effect
 * at the end of a frame, which is why a stepFrames call sits between such a request and the checks
 * of its result. The fixture supplies a fixed step, so expected values follow from counting
 * frames.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Scene.h"
#include "engine/View.h"

using namespace engine;

namespace {

struct Counts {
    int updates = 0;
    int enters = 0;
    int exits = 0;
    int destroyed = 0;
};

class CountingScene : public Scene {
  public:
    explicit CountingScene(Counts* c) : m_c(c) {}
    ~CountingScene() override { ++m_c->destroyed; }
    void onEnter() override {
        Scene::onEnter();
        ++m_c->enters;
        // Requested on every entry, so a scene uncovered by a pop asks for updates again.
        enableUpdate();
    }
    void onExit() override {
        ++m_c->exits;
        Scene::onExit();
    }
    void update(float) override { ++m_c->updates; }

  private:
    Counts* m_c;
};

}  // namespace

// The counters outlive the scenes, which the fixture's tear-down destroys.
class DirectorTest : public EngineTest {
  protected:
    Counts a, b, c, bottom, top;
};

TEST_F(DirectorTest, FrameIntervalGivesSixtyFramesPerSecond) {
    // The cast truncates, so a quotient even slightly below 60 would read as 59.
    EXPECT_EQ(static_cast<int>(1 / director()->frameInterval()), 60);
    director()->stepFrames(3600);
    EXPECT_NEAR(director()->time(), 60.0, 1e-9);
}

TEST_F(DirectorTest, FixedHeightPolicyWidensTheVisibleArea) {
    View* v = View::create("test");
    v->setDesignResolution(1280, 720, View::Policy::FixedHeight);
    director()->setView(v);
    EXPECT_EQ(director()->visibleSize(), Size(1280, 720));
    v->setFrameSize(2340, 1080);
    // The height stays at 720 and the width follows the frame's aspect: 2340 * 720 / 1080 = 1560.
    EXPECT_NEAR(director()->visibleSize().width, 2340.0f * 720 / 1080, 1e-3);
    EXPECT_EQ(director()->visibleSize().height, 720);
    v->setFrameSize(640, 360);
    EXPECT_EQ(director()->visibleSize(), Size(1280, 720));
    director()->setView(nullptr);
}

TEST_F(DirectorTest, OnlyTheTopSceneUpdates) {
    director()->runScene(make<CountingScene>(&bottom));
    director()->stepFrames(2);
    EXPECT_EQ(bottom.updates, 2);
    director()->pushScene(make<CountingScene>(&top));
    director()->stepFrames(5);
    // The push lands at the end of the first frame, which still updated the bottom scene.
    EXPECT_EQ(bottom.updates, 3);
    // Four of the five frames come after the push has landed.
    EXPECT_EQ(top.updates, 4);
    EXPECT_EQ(bottom.exits, 1);
}

TEST_F(DirectorTest, SceneChangesWaitForTheEndOfTheFrame) {
    CountingScene* first = make<CountingScene>(&a);
    director()->runScene(first);
    CountingScene* second = make<CountingScene>(&b);
    director()->pushScene(second);
    // runScene took effect at once, as nothing was running; the push is still pending.
    EXPECT_EQ(director()->runningScene(), first);
    EXPECT_EQ(director()->sceneCount(), 1u);
    director()->stepFrames(1);
    EXPECT_EQ(director()->runningScene(), second);
    director()->popScene();
    EXPECT_EQ(director()->runningScene(), second);
    director()->stepFrames(1);
    EXPECT_EQ(director()->runningScene(), first);
    EXPECT_EQ(b.destroyed, 1);
}

TEST_F(DirectorTest, UncoveredSceneGetsOnEnterAgain) {
    director()->runScene(make<CountingScene>(&a));
    EXPECT_EQ(a.enters, 1);
    director()->pushScene(make<CountingScene>(&b));
    director()->stepFrames(1);
    director()->popScene();
    director()->stepFrames(1);
    EXPECT_EQ(a.enters, 2);
    EXPECT_EQ(a.exits, 1);
    EXPECT_EQ(b.enters, 1);
    EXPECT_EQ(b.exits, 1);
}

TEST_F(DirectorTest, ReplaceDestroysTheOldScene) {
    director()->runScene(make<CountingScene>(&a));
    director()->pushScene(make<CountingScene>(&b));
    director()->stepFrames(1);
    director()->replaceScene(make<CountingScene>(&c));
    director()->stepFrames(1);
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(c.enters, 1);
    // The replacement takes the slot of the top scene and leaves the one below it.
    EXPECT_EQ(director()->sceneCount(), 2u);
    EXPECT_EQ(a.enters, 1);  // the bottom scene stayed covered
}

TEST_F(DirectorTest, EndStopsAfterTheCurrentFrame) {
    director()->runScene(make<CountingScene>(&a));
    director()->stepFrames(1);
    struct Ender : Node {
        void update(float) override { Director::getInstance()->end(); }
    };
    Ender* e = make<Ender>();
    director()->runningScene()->addChild(e);
    e->enableUpdate();
    director()->stepFrames(10);
    EXPECT_TRUE(director()->ended());
    // One update from the first step and one from the frame in which end() is called; the other
    // nine requested frames do not run.
    EXPECT_EQ(a.updates, 2);
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(director()->sceneCount(), 0u);
}

TEST_F(DirectorTest, RunUntilStopsAtTheConditionOrTheLimit) {
    director()->runScene(Scene::create());
    uint64_t start = director()->frameCount();
    // The equality holds for a single frame count, so the condition has to be tested on every
    // frame to be caught.
    EXPECT_TRUE(director()->runUntil([&] { return director()->frameCount() - start == 7; }, 100));
    EXPECT_EQ(director()->frameCount() - start, 7u);
    EXPECT_FALSE(director()->runUntil([] { return false; }, 5));
}
