/*
 * Feeds touches and keys straight into the Director's input and checks which listeners hear them
 * and in what order. listening() builds a node whose listener appends "name:phase" to a shared
 * log, and tap() sends one touch through its three phases. Most tests compare the whole log, so a
 * missing, extra or misplaced call shows up. What onBegan returns decides whether a listener gets
 * the later phases of that touch, and swallowing takes effect only together with such a claim.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"

using namespace engine;

namespace {

class TouchTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_scene = Scene::create();
        director()->runScene(m_scene);
    }
    // A node covering (0,0)-(100,100) of its parent whose listener records into m_log.
    Node* listening(Node* parent, const std::string& name, int z, bool claims, bool swallow) {
        Node* n = Node::create();
        n->setContentSize(100, 100);
        parent->addChild(n, z, name);
        TouchListener* l = TouchListener::create();
        l->setSwallow(swallow);
        // name is captured by copy, because the callbacks run long after the caller's string may
        // be gone.
        l->onBegan = [this, name, claims](Touch*) {
            m_log.push_back(name + ":began");
            return claims;
        };
        l->onMoved = [this, name](Touch*) { m_log.push_back(name + ":moved"); };
        l->onEnded = [this, name](Touch*) { m_log.push_back(name + ":ended"); };
        director()->input().addTouchListener(l, n);
        return n;
    }
    void tap(const Vec2& p) {
        director()->input().touchBegan(0, p);
        // Sent at the same point, so a claiming listener logs "moved" even though the touch has
        // not travelled.
        director()->input().touchMoved(0, p);
        director()->input().touchEnded(0, p);
    }
    Scene* m_scene = nullptr;
    std::vector<std::string> m_log;
};

}  // namespace

TEST_F(TouchTest, FrontToBackChildrenBeforeParentsHigherZFirst) {
    Node* back = listening(m_scene, "back", 0, false, false);
    listening(back, "backChild", 0, false, false);
    listening(m_scene, "front", 5, false, false);
    listening(m_scene, "middle", 1, false, false);
    listening(m_scene, "behind", -1, false, false);
    tap({10, 10});
    // Nobody claims, so every listener is asked once and no moved or ended follows. Siblings go by
    // z (5, 1, 0, -1), and backChild precedes its parent.
    EXPECT_EQ(m_log, (std::vector<std::string>{"front:began", "middle:began", "backChild:began",
                                               "back:began", "behind:began"}));
}

TEST_F(TouchTest, ClaimingBringsMovedAndEndedAndSwallowingStopsTheRest) {
    struct Case {
        bool frontClaims, frontSwallows;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"front:began", "front:moved", "front:ended"}},
        {true,
         false,
         {"front:began", "back:began", "front:moved", "back:moved", "front:ended", "back:ended"}},
        // Swallowing without claiming lets the touch through.
        {false, true, {"front:began", "back:began", "back:moved", "back:ended"}},
    };
    // Nodes, listeners and log are reset for each case, or entries from the previous one would mix
    // in. The back listener claims every time, so its lines show whether front let the touch
    // through.
    for (const Case& c : cases) {
        m_scene->removeAllChildren();
        director()->input().clear();
        m_log.clear();
        listening(m_scene, "back", 0, true, false);
        listening(m_scene, "front", 1, c.frontClaims, c.frontSwallows);
        tap({10, 10});
        EXPECT_EQ(m_log, c.expected);
    }
}

TEST_F(TouchTest, HiddenDisabledAndUnlistenedNodesTakeNoTouch) {
    Node* hiddenParent = Node::create();
    m_scene->addChild(hiddenParent, 3);
    // This node is visible itself; its parent alone is hidden, which must be enough to keep the
    // touch away.
    listening(hiddenParent, "underHidden", 0, true, true);
    hiddenParent->setVisible(false);
    Node* self = listening(m_scene, "hidden", 2, true, true);
    self->setVisible(false);
    Node* off = listening(m_scene, "disabled", 1, true, true);
    off->setVisible(true);
    // A plain node in front with no listener does not stop anything.
    Node* dim = Node::create();
    dim->setContentSize(1000, 1000);
    m_scene->addChild(dim, 10);
    listening(m_scene, "back", 0, true, true);
    // Disable the listener bound to "disabled".
    director()->input().removeListenersOf(off);
    TouchListener* l = TouchListener::create();
    l->onBegan = [this](Touch*) {
        m_log.push_back("disabled:began");
        return true;
    };
    l->setEnabled(false);
    director()->input().addTouchListener(l, off);
    tap({10, 10});
    // Each node in front of "back" is ruled out for its own reason, so the touch falls through to
    // z 0.
    EXPECT_EQ(m_log, (std::vector<std::string>{"back:began", "back:moved", "back:ended"}));
}

TEST_F(TouchTest, CoveredSceneTakesNoTouchOrKey) {
    listening(m_scene, "lobby", 0, true, true);
    int backs = 0;
    KeyListener* k = KeyListener::create();
    k->onReleased = [&](int code) {
        if (code == Key::Back) ++backs;
    };
    director()->input().addKeyListener(k, m_scene);
    Scene* top = Scene::create();
    director()->pushScene(top);
    // The push lands at the end of this frame; until then the lobby scene would still be the one
    // running.
    director()->stepFrames(1);
    listening(top, "top", 0, true, true);
    tap({10, 10});
    director()->input().keyPressed(Key::Back);
    director()->input().keyReleased(Key::Back);
    EXPECT_EQ(m_log, (std::vector<std::string>{"top:began", "top:moved", "top:ended"}));
    // The covered scene's key listener stays registered but is passed over.
    EXPECT_EQ(backs, 0);
    director()->popScene();
    director()->stepFrames(1);
    director()->input().keyReleased(Key::Back);
    // After the pop the same listener hears keys again, without being added anew.
    EXPECT_EQ(backs, 1);
}

TEST_F(TouchTest, ListenerOfADestroyedNodeIsGone) {
    Node* n = listening(m_scene, "gone", 0, true, true);
    n->removeFromParent();
    // Ends the frame so that the pool lets go too; with its parent gone, the node is then
    // destroyed.
    director()->stepFrames(1);
    tap({10, 10});
    EXPECT_TRUE(m_log.empty());
    EXPECT_FALSE(director()->input().touchActive(0));
}

TEST_F(TouchTest, RemovingTheNodeMidTouchStopsDelivery) {
    Node* n = listening(m_scene, "panel", 0, true, true);
    director()->input().touchBegan(0, {1, 1});
    // The panel has claimed the touch by now, so its node disappears while later phases are still
    // owed to it.
    n->removeFromParent();
    director()->stepFrames(1);
    director()->input().touchMoved(0, {2, 2});
    director()->input().touchEnded(0, {2, 2});
    // The moves and the end are dropped instead of reaching a listener whose node is gone.
    EXPECT_EQ(m_log, std::vector<std::string>{"panel:began"});
}

TEST_F(TouchTest, TouchCarriesItsLocations) {
    // No content size is set, yet the listener is expected to get the touch: the test does not
    // depend on the point lying inside the node.
    Node* n = Node::create();
    m_scene->addChild(n);
    TouchListener* l = TouchListener::create();
    Vec2 start, prev, loc;
    l->onBegan = [](Touch*) { return true; };
    l->onMoved = [&](Touch* t) {
        start = t->startLocation();
        prev = t->previousLocation();
        loc = t->location();
    };
    director()->input().addTouchListener(l, n);
    director()->input().touchBegan(0, {1, 2});
    director()->input().touchMoved(0, {3, 4});
    director()->input().touchMoved(0, {5, 6});
    // Each move overwrites the three values, so these checks see the second one: the start is
    // still the began point, and the previous location is that of the first move.
    EXPECT_EQ(start, Vec2(1, 2));
    EXPECT_EQ(prev, Vec2(3, 4));
    EXPECT_EQ(loc, Vec2(5, 6));
}
