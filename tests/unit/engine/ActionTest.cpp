/*
 * Checks how actions on a node advance with the frame clock: on which frame they end, how they
 * chain, and what stops them. The fixture puts one node into a running scene; a test gives it an
 * action, steps the director a counted number of frames and compares position, rotation,
 * visibility or recorded frame numbers. A frame is 1/60 s, so a duration in seconds times 60 gives
 * the frame of completion. Callbacks write into locals of the test, so an action that can still
 * fire has to be stopped before those locals go away.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Actions.h"
#include "engine/Scene.h"

using namespace engine;

namespace {

class ActionTest : public EngineTest {
  protected:
    // The base set-up has to come first because the director is used straight after it. The node
    // is added to the scene already handed to the director, so actions started on it in a test
    // advance with the next frame.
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
    // Raw pointers that hold no reference. A test that takes the node out of the scene and goes on
    // using it needs a RefPtr of its own.
    Scene* m_scene = nullptr;
    Node* m_node = nullptr;
};

// Runs fn from inside a frame's update phase, as game code does.
class InUpdate : public Node {
  public:
    std::function<void()> fn;
    // The callback is moved out and fn cleared before the call, so it runs once and may itself
    // assign a new fn for a later update. With fn empty, the node can stay in the scene at no
    // further effect.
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
    // 0.4 s is 24 frames: after 12 the node is half way at (20, 40), after 23 the action still
    // counts as running, and the 24th ends it on the exact target.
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
        // Both cases record the current frame count as the start. A start from inside an update
        // therefore must not use up any of the move's time in that same frame, or the call would
        // come after 29 frames instead of 30.
        auto start = [&] {
            startFrame = director()->frameCount();
            n->runAction(Sequence::create({MoveBy::create(0.5f, {30, 0}), CallFunc::create([&] {
                                               callFrame = director()->frameCount();
                                               // Exact comparison: the move has to have written its
                                               // end value before the next step of the sequence
                                               // runs.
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
            // This one frame runs the update that calls start; the 40 that follow leave ten to
            // spare after the 30-frame move.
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
        // The two leading calls take no time, so both run in the frame that starts the sequence.
        // The move then needs six full frames: nothing new is logged after five, and the last call
        // comes on the sixth, in the step that ends the move.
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
    // The move ends on frame 60 and the rotation on frame 72. Between them the count stays at 1,
    // because the spawn is counted as one action whatever number of children it has.
    m_node->runAction(Spawn::create({MoveBy::create(1.0f, {60, 0}), RotateBy::create(1.2f, 90)}));
    director()->stepFrames(60);
    EXPECT_EQ(m_node->position(), Vec2(60, 0));
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    director()->stepFrames(12);
    EXPECT_EQ(m_node->runningActionCount(), 0u);
    EXPECT_NEAR(m_node->rotation(), 90, 1e-3);
}

// Starting hidden is the telling case: an action that simply ended by showing the node would pass
// when it starts visible and fail here.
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
        // Six blinks over 120 frames must give at least one observed flip each. Only a lower bound
        // is checked, so the exact on and off pattern is left open.
        EXPECT_GE(changes, 6);
        EXPECT_EQ(m_node->runningActionCount(), 0u);
        EXPECT_EQ(m_node->visible(), startVisible);
    }
}

TEST_F(ActionTest, StoppingAForeverBlinkRestoresVisibility) {
    // An endless action never reaches an end of its own, so the visibility has to be put back by
    // the stop itself.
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
    // Three passes of 0.1 s end on frames 6, 12 and 18. The 12 further frames would expose a
    // fourth pass, since the whole list is compared.
    director()->stepFrames(30);
    EXPECT_EQ(at, (std::vector<uint64_t>{6, 12, 18}));

    // 0.042 s frames do not divide the frame interval; a long forever loop stays on time.
    Node* r = Node::create();
    m_scene->addChild(r);
    r->runAction(RepeatForever::create(RotateBy::create(0.25f, 90)));
    director()->stepFrames(600);
    // 600 frames are 10 s, or 40 passes of 90 degrees. The expected 3600 also means that rotation
    // adds up and is not wrapped at 360.
    EXPECT_NEAR(r->rotation(), 3600, 1e-2);
}

TEST_F(ActionTest, StopByTagLeavesOtherActionsRunning) {
    Action* walk = RepeatForever::create(MoveBy::create(1.0f, {10, 0}));
    walk->setTag(6);
    m_node->runAction(walk);
    // This rotation has no tag, so stopping tag 6 must leave it alone. It reaches 30 degrees after
    // 60 frames in all, half of them after the walk was stopped.
    m_node->runAction(RotateBy::create(1.0f, 30));
    director()->stepFrames(30);
    m_node->stopActionsByTag(6);
    EXPECT_EQ(m_node->actionByTag(6), nullptr);
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    float x = m_node->position().x;
    director()->stepFrames(30);
    EXPECT_EQ(m_node->position().x, x);
    EXPECT_NEAR(m_node->rotation(), 30, 1e-3);
    // The first rotation has ended by now, so a new one is started to give stopAllActions
    // something untagged to stop.
    m_node->runAction(RotateBy::create(1.0f, 30));
    m_node->stopAllActions();
    EXPECT_EQ(m_node->runningActionCount(), 0u);
}

TEST_F(ActionTest, RemoveSelfTakesTheNodeOutAndStopsTheRest) {
    int after = 0;
    m_node->setName("FX");
    // The last call takes no time and would be due in the same step as the removal on frame 6. It
    // must still not run, because removing the node ends the sequence that is being stepped. The
    // result is looked up by name through the scene, without touching the node again.
    m_node->runAction(Sequence::create(
        {Delay::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { ++after; })}));
    director()->stepFrames(6);
    EXPECT_EQ(m_scene->child("FX"), nullptr);
    EXPECT_EQ(after, 0);
}

TEST_F(ActionTest, ActionsStartedBeforeEnteringBeginOnEnter) {
    // The reference keeps the node alive during the 60 frames in which it has no parent. That is
    // twice the length of the move, yet no time counts until the node enters the scene; the full
    // 30 frames run from there.
    RefPtr<Node> n = Node::create();
    n->runAction(MoveBy::create(0.5f, {30, 0}));
    director()->stepFrames(60);
    EXPECT_EQ(n->position(), Vec2(0, 0));
    m_scene->addChild(n.get());
    director()->stepFrames(30);
    EXPECT_EQ(n->position(), Vec2(30, 0));
}

TEST_F(ActionTest, RemovingFromTheParentStopsActions) {
    // Keeps the node alive between its removal and its return. Actions are dropped on removal, not
    // paused: the move covers one unit a frame, so x stays at 10 through the later 60 frames,
    // where a resumed move would have gone on to 60.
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
    // 0.5 s is 30 frames, so frame 15 is the top of the single jump: half of the 100 across and
    // the full height of 256. The landing is compared exactly.
    m_node->runAction(JumpTo::create(0.5f, {100, 0}, 256, 1));
    director()->stepFrames(15);
    EXPECT_NEAR(m_node->position().x, 50, 1e-2);
    EXPECT_NEAR(m_node->position().y, 256, 1e-2);
    director()->stepFrames(15);
    EXPECT_EQ(m_node->position(), Vec2(100, 0));
}

TEST_F(ActionTest, FadeScaleAndPlace) {
    // Place takes no time, so the fade ends on frame 30. The scale takes 12 more, and Hide runs in
    // the same step that finishes it, on frame 42.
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
    // The first call stops the sequence while that sequence is being stepped. Two instant calls
    // normally run in one step, so the sequence has to notice the stop before it moves on to the
    // second.
    m_node->runAction(Sequence::create(
        {CallFunc::create([&] { m_node->stopAllActions(); }), CallFunc::create([&] { ++later; })}));
    director()->stepFrames(3);
    EXPECT_EQ(later, 0);
}

// An instant action uses up no time, so repeating until the frame's time is spent would never
// finish. One pass a frame bounds it: ten frames, ten calls.
TEST_F(ActionTest, ForeverOfAnInstantActionRunsOncePerFrame) {
    int calls = 0;
    m_node->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    director()->stepFrames(10);
    EXPECT_EQ(calls, 10);
}

// Durations that are not whole frames (1/60 s): the time a step of a sequence, spawn or repeat
// leaves over in the frame that finishes it goes to the next step, so each marker fires in the
// first frame at which the summed durations have passed. Without the carry every step would
// round up to whole frames (a 0.025 s step would take two frames, a 0.01 s step one).
namespace {

struct CarryCase {
    const char* name;
    // Builds the action; `mark` is a call that records the frame it runs in.
    std::function<Action*(const std::function<Action*()>& mark)> make;
    // In ascending order and not empty, since the last entry sets how long the case runs. A number
    // that appears twice means two marks in one frame.
    std::vector<uint64_t> frames;  // frames after the start at which the marks fire
};

// Builds n pairs of a delay and a mark, so mark k is due at k times each seconds. The factory is
// called once per pair, which gives every place in the sequence its own action object.
Sequence* steps(int n, float each, const std::function<Action*()>& mark) {
    std::vector<Action*> list;
    for (int i = 0; i < n; ++i) {
        list.push_back(Delay::create(each));
        list.push_back(mark());
    }
    return Sequence::create(list);
}

}  // namespace

TEST_F(ActionTest, TimeLeftOverFromAStepCarriesIntoTheNext) {
    const float seventh = 1.0f / 7;
    // Each expected frame is the summed time in frames, rounded up. For 0.025 s the sums 1.5, 3,
    // 4.5 and 6 give 2, 3, 5 and 6. Sums that land on a whole frame, such as seven times 1/7 s on
    // frame 60, must not slip to the next one through float rounding.
    const std::vector<CarryCase> cases = {
        // 1.5 frames a step
        {"sequence of 0.025 s",
         [](auto mark) { return steps(6, 0.025f, mark); },
         {2, 3, 5, 6, 8, 9}},
        // 8.57 frames a step; seven of them end on the 60th frame
        {"sequence of 1/7 s",
         [&](auto mark) { return steps(7, seventh, mark); },
         {9, 18, 26, 35, 43, 52, 60}},
        // shorter than a frame: some frames finish two steps
        {"sequence of 0.01 s",
         [](auto mark) { return steps(10, 0.01f, mark); },
         {1, 2, 2, 3, 3, 4, 5, 5, 6, 6}},
        {"repeat of 0.025 s",
         [](auto mark) { return Repeat::create(steps(1, 0.025f, mark), 4); },
         {2, 3, 5, 6}},
        {"repeat of 1/7 s",
         [&](auto mark) { return Repeat::create(steps(1, seventh, mark), 7); },
         {9, 18, 26, 35, 43, 52, 60}},
        {"repeat of 0.01 s",
         [](auto mark) { return Repeat::create(steps(1, 0.01f, mark), 5); },
         {1, 2, 2, 3, 3}},
        {"forever of 0.025 s",
         [](auto mark) { return RepeatForever::create(steps(1, 0.025f, mark)); },
         {2, 3, 5, 6, 8, 9, 11, 12}},
        // a spawn ends with its longest child and hands on what that one left over
        {"spawn then a step",
         [&](auto mark) {
             // The inner steps mark frames 2, 3, 5 and 6. The longest child ends at 8.57 frames,
             // giving the mark on 9; another 1.5 frames make 10.07, giving 11.
             return Sequence::create({Spawn::create({Delay::create(0.01f), steps(4, 0.025f, mark),
                                                     Delay::create(seventh)}),
                                      mark(), Delay::create(0.025f), mark()});
         },
         {2, 3, 5, 6, 9, 11}},
        {"spawn of sequences",
         [](auto mark) {
             // The children mark 1, 2, 2 and 2, 3 side by side. The spawn ends at exactly 3
             // frames, which adds the second 3, and 0.6 of a frame later comes 4. Marks record the
             // frame alone, so their order within one frame is not checked.
             return Sequence::create(
                 {Spawn::create({steps(3, 0.01f, mark), steps(2, 0.025f, mark)}), mark(),
                  Delay::create(0.01f), mark()});
         },
         {1, 2, 2, 2, 3, 3, 4}},
        {"repeat of a spawn",
         [](auto mark) {
             // The 0.025 s child decides the length, so each pass takes 1.5 frames. The shorter
             // delay, done after 0.6, must not set what is carried over.
             return Repeat::create(
                 Sequence::create(
                     {Spawn::create({Delay::create(0.01f), Delay::create(0.025f)}), mark()}),
                 4);
         },
         {2, 3, 5, 6}},
        {"repeat inside a sequence",
         [&](auto mark) {
             // Two passes end at 1.5 and 3 frames; the spawn adds 8.57, and 11.57 rounds up to 12.
             return Sequence::create({Repeat::create(steps(1, 0.025f, mark), 2),
                                      Spawn::create({Delay::create(0.01f), Delay::create(seventh)}),
                                      mark()});
         },
         {2, 3, 12}},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> at;
        // Read before the action starts, so the first frame stepped afterwards counts as 1.
        const uint64_t base = director()->frameCount();
        Node* n = Node::create();
        m_scene->addChild(n);
        n->runAction(c.make([&] {
            return CallFunc::create([&] { at.push_back(director()->frameCount() - base); });
        }));
        // The three spare frames let a slightly late mark be recorded with its real frame number,
        // which makes a failure easier to read than a missing entry.
        director()->stepFrames(static_cast<int>(c.frames.back()) + 3);
        // the endless one keeps going; only the first marks are compared
        if (at.size() > c.frames.size()) at.resize(c.frames.size());
        EXPECT_EQ(at, c.frames);
        // Needed for the endless case: removal stops its action, which would otherwise keep
        // writing to this pass's list after the list is gone.
        n->removeFromParent();
    }
}

TEST_F(ActionTest, AnIntervalAfterAPartFrameStepStartsWithTheLeftOver) {
    // 0.025 s ends 1/120 s into the second frame; that much of the 0.1 s move is done there.
    m_node->runAction(Sequence::create({Delay::create(0.025f), MoveBy::create(0.1f, {60, 0})}));
    director()->stepFrames(1);
    EXPECT_EQ(m_node->position().x, 0);
    director()->stepFrames(1);
    EXPECT_NEAR(m_node->position().x, 5, 1e-3);
    director()->stepFrames(5);  // 7/60 s in all: 0.0917 s of the move
    EXPECT_NEAR(m_node->position().x, 55, 1e-3);
    EXPECT_EQ(m_node->runningActionCount(), 1u);
    director()->stepFrames(1);  // 0.125 s have passed
    EXPECT_EQ(m_node->position(), Vec2(60, 0));
    EXPECT_EQ(m_node->runningActionCount(), 0u);
}
