#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Actions.h"
#include "engine/Scene.h"

using namespace engine;

namespace {

class ActionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_scene = Scene::create();
        director()->runScene(m_scene);
        m_node = Node::create();
        m_scene->addChild(m_node);
    }
    // Frames stepped until pred holds (-1 if not within limit).
    int framesUntil(const std::function<bool()>& pred, int limit = 1000) {
        for (int i = 0; i <= limit; ++i) {
            if (pred()) return i;
            director()->stepFrames(1);
        }
        return -1;
    }
    Scene* m_scene = nullptr;
    Node* m_node = nullptr;
};

// Runs fn from inside a frame's update phase, as game code does.
class InUpdate : public Node {
  public:
    std::function<void()> fn;
    void update(float) override {
        if (fn) {
            auto f = std::move(fn);
            fn = nullptr;
            f();
        }
    }
};

}  // namespace

TEST_F(ActionTest, IntervalTakesItsDurationInFrames) {
    m_node->runAction(MoveTo::create(0.4f, {40, 80}));
    director()->stepFrames(12);
    EXPECT_NEAR(m_node->position().x, 20, 1e-3);
    EXPECT_NEAR(m_node->position().y, 40, 1e-3);
    director()->stepFrames(11);
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    director()->stepFrames(1);
    EXPECT_EQ(m_node->runningActionCount(), 0u);
    EXPECT_EQ(m_node->position(), Vec2(40, 80));
}

TEST_F(ActionTest, CallAfterAnIntervalFiresOnTheFrameThatFinishesIt) {
    // Cases: started between frames and started from an update inside a frame.
    for (bool fromUpdate : {false, true}) {
        SCOPED_TRACE(fromUpdate);
        uint64_t startFrame = 0, moveDoneFrame = 0, callFrame = 0;
        Node* n = Node::create();
        m_scene->addChild(n);
        auto start = [&] {
            startFrame = director()->frameCount();
            n->runAction(Sequence::create({MoveBy::create(0.5f, {30, 0}), CallFunc::create([&] {
                                               callFrame = director()->frameCount();
                                               EXPECT_EQ(n->position(), Vec2(30, 0));
                                           })}));
        };
        struct Watch : Node {
            Node* n;
            uint64_t* done;
            void update(float) override {
                if (*done == 0 && n->position().x >= 30)
                    *done = Director::getInstance()->frameCount();
            }
        };
        if (fromUpdate) {
            InUpdate* u = make<InUpdate>();
            m_scene->addChild(u);
            u->enableUpdate();
            u->fn = start;
            director()->stepFrames(1);
        } else {
            start();
        }
        director()->stepFrames(40);
        // 0.5 s = 30 frames after the start frame (or after the last frame before the start).
        EXPECT_EQ(callFrame - startFrame, 30u);
        (void)moveDoneFrame;
        n->removeFromParent();
    }
}

TEST_F(ActionTest, InstantActionsInASequenceRunInTheSameStep) {
    std::vector<std::string> log;
    InUpdate* u = make<InUpdate>();
    m_scene->addChild(u);
    u->enableUpdate();
    uint64_t started = 0;
    u->fn = [&] {
        started = director()->frameCount();
        m_node->runAction(Sequence::create({CallFunc::create([&] { log.push_back("turn"); }),
                                            CallFunc::create([&] { log.push_back("turn2"); }),
                                            MoveBy::create(0.1f, {1, 0}),
                                            CallFunc::create([&] { log.push_back("step"); })}));
    };
    director()->stepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"turn", "turn2"}));
    director()->stepFrames(5);
    EXPECT_EQ(log.size(), 2u);
    director()->stepFrames(1);
    EXPECT_EQ(log.back(), "step");
}

TEST_F(ActionTest, SpawnEndsWithItsLongestAction) {
    m_node->runAction(Spawn::create({MoveBy::create(1.0f, {60, 0}), RotateBy::create(1.2f, 90)}));
    director()->stepFrames(60);
    EXPECT_EQ(m_node->position(), Vec2(60, 0));
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    director()->stepFrames(12);
    EXPECT_EQ(m_node->runningActionCount(), 0u);
    EXPECT_NEAR(m_node->rotation(), 90, 1e-3);
}

TEST_F(ActionTest, FiniteBlinkRestoresTheFirstVisibility) {
    for (bool startVisible : {true, false}) {
        SCOPED_TRACE(startVisible);
        m_node->setVisible(startVisible);
        m_node->runAction(Blink::create(2.0f, 6));
        int changes = 0;
        bool last = m_node->visible();
        for (int i = 0; i < 120; ++i) {
            director()->stepFrames(1);
            if (m_node->visible() != last) ++changes;
            last = m_node->visible();
        }
        EXPECT_GE(changes, 6);
        EXPECT_EQ(m_node->runningActionCount(), 0u);
        EXPECT_EQ(m_node->visible(), startVisible);
    }
}

TEST_F(ActionTest, StoppingAForeverBlinkRestoresVisibility) {
    Action* a = RepeatForever::create(Blink::create(1.0f, 2));
    a->setTag(3);
    m_node->runAction(a);
    director()->stepFrames(5);  // first quarter of a blink: hidden
    EXPECT_FALSE(m_node->visible());
    m_node->stopActionsByTag(3);
    EXPECT_TRUE(m_node->visible());
}

TEST_F(ActionTest, RepeatCarriesLeftoverTime) {
    std::vector<uint64_t> at;
    uint64_t base = director()->frameCount();
    m_node->runAction(Repeat::create(Sequence::create({Delay::create(0.1f), CallFunc::create([&] {
                                                           at.push_back(director()->frameCount() -
                                                                        base);
                                                       })}),
                                     3));
    director()->stepFrames(30);
    EXPECT_EQ(at, (std::vector<uint64_t>{6, 12, 18}));

    // 0.042 s frames do not divide the frame interval; a long forever loop stays on time.
    Node* r = Node::create();
    m_scene->addChild(r);
    r->runAction(RepeatForever::create(RotateBy::create(0.25f, 90)));
    director()->stepFrames(600);
    EXPECT_NEAR(r->rotation(), 3600, 1e-2);
}

TEST_F(ActionTest, StopByTagLeavesOtherActionsRunning) {
    Action* walk = RepeatForever::create(MoveBy::create(1.0f, {10, 0}));
    walk->setTag(6);
    m_node->runAction(walk);
    m_node->runAction(RotateBy::create(1.0f, 30));
    director()->stepFrames(30);
    m_node->stopActionsByTag(6);
    EXPECT_EQ(m_node->actionByTag(6), nullptr);
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    float x = m_node->position().x;
    director()->stepFrames(30);
    EXPECT_EQ(m_node->position().x, x);
    EXPECT_NEAR(m_node->rotation(), 30, 1e-3);
    m_node->runAction(RotateBy::create(1.0f, 30));
    m_node->stopAllActions();
    EXPECT_EQ(m_node->runningActionCount(), 0u);
}

TEST_F(ActionTest, RemoveSelfTakesTheNodeOutAndStopsTheRest) {
    int after = 0;
    m_node->setName("FX");
    m_node->runAction(Sequence::create(
        {Delay::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { ++after; })}));
    director()->stepFrames(6);
    EXPECT_EQ(m_scene->child("FX"), nullptr);
    EXPECT_EQ(after, 0);
}

TEST_F(ActionTest, ActionsStartedBeforeEnteringBeginOnEnter) {
    RefPtr<Node> n = Node::create();
    n->runAction(MoveBy::create(0.5f, {30, 0}));
    director()->stepFrames(60);
    EXPECT_EQ(n->position(), Vec2(0, 0));
    m_scene->addChild(n.get());
    director()->stepFrames(30);
    EXPECT_EQ(n->position(), Vec2(30, 0));
}

TEST_F(ActionTest, RemovingFromTheParentStopsActions) {
    RefPtr<Node> hold(m_node);
    m_node->runAction(MoveBy::create(1.0f, {60, 0}));
    director()->stepFrames(10);
    m_node->removeFromParent();
    EXPECT_EQ(m_node->runningActionCount(), 0u);
    m_scene->addChild(m_node);
    director()->stepFrames(60);
    EXPECT_NEAR(m_node->position().x, 10, 1e-3);
}

TEST_F(ActionTest, JumpPeaksHalfWay) {
    m_node->runAction(JumpTo::create(0.5f, {100, 0}, 256, 1));
    director()->stepFrames(15);
    EXPECT_NEAR(m_node->position().x, 50, 1e-2);
    EXPECT_NEAR(m_node->position().y, 256, 1e-2);
    director()->stepFrames(15);
    EXPECT_EQ(m_node->position(), Vec2(100, 0));
}

TEST_F(ActionTest, FadeScaleAndPlace) {
    m_node->runAction(Sequence::create({Place::create({5, 5}), FadeTo::create(0.5f, 64),
                                        ScaleTo::create(0.2f, 0), Hide::create()}));
    director()->stepFrames(30);
    EXPECT_EQ(m_node->position(), Vec2(5, 5));
    EXPECT_EQ(m_node->opacity(), 64);
    director()->stepFrames(12);
    EXPECT_EQ(m_node->scale(), 0);
    EXPECT_FALSE(m_node->visible());
}

TEST_F(ActionTest, CallThatStopsItsOwnSequenceEndsIt) {
    int later = 0;
    m_node->runAction(Sequence::create(
        {CallFunc::create([&] { m_node->stopAllActions(); }), CallFunc::create([&] { ++later; })}));
    director()->stepFrames(3);
    EXPECT_EQ(later, 0);
}

TEST_F(ActionTest, ForeverOfAnInstantActionRunsOncePerFrame) {
    int calls = 0;
    m_node->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    director()->stepFrames(10);
    EXPECT_EQ(calls, 10);
}
