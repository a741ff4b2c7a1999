/*
 * Checks the scene graph's basic contracts: who owns a node, how children are found and ordered,
 * how coordinates map between spaces, and how opacity, visibility and the running state pass down
 * the tree. Nodes start out owned by a pool that lets go of them when a frame ends, so tests hold
 * roots in RefPtr or by retain() and leave children to their parents. Most tests build a small
 * tree and query it directly; frames are stepped where the pool has to drain.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"

using namespace engine;

namespace {

// Counts its own destruction in an int owned by the test, which must therefore outlive the node.
class Tracked : public Node {
  public:
    explicit Tracked(int* destroyed) : m_destroyed(destroyed) {}
    ~Tracked() override { ++*m_destroyed; }

  private:
    int* m_destroyed;
};

// Lists names in the order children() yields them, so one comparison covers both membership and
// order.
std::vector<std::string> names(const Node* n) {
    std::vector<std::string> out;
    for (Node* c : n->children())
        out.push_back(c->name());
    return out;
}

// The tolerance absorbs float rounding from chained scales and rotations.
void expectNear(const Vec2& a, const Vec2& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
}

}  // namespace

using NodeTest = EngineTest;

TEST_F(NodeTest, PoolFreesWhatNothingRetained) {
    int destroyed = 0;
    make<Tracked>(&destroyed);
    Tracked* kept = make<Tracked>(&destroyed);
    kept->retain();
    Node* parent = Node::create();
    parent->retain();
    parent->addChild(make<Tracked>(&destroyed));
    // The end of the frame drops the pool's references. The first node had no other owner and
    // dies; kept has its retain() and the third node has its parent.
    director()->stepFrames(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->refCount(), 1);
    kept->release();
    EXPECT_EQ(destroyed, 2);
    parent->release();  // takes its child with it
    EXPECT_EQ(destroyed, 3);
}

TEST_F(NodeTest, FindsChildrenByNameAndTagAndRemovesThem) {
    RefPtr<Node> root = Node::create();
    // The type of the third argument selects the key: a string sets the name, an integer the tag.
    root->addChild(Node::create(), 0, std::string("ROOT"));
    root->addChild(Node::create(), 0, 7);
    ASSERT_NE(root->child("ROOT"), nullptr);
    EXPECT_EQ(root->child("MISSING"), nullptr);
    ASSERT_NE(root->childByTag(7), nullptr);
    EXPECT_TRUE(root->removeChild("ROOT"));
    EXPECT_FALSE(root->removeChild("ROOT"));
    EXPECT_EQ(root->child("ROOT"), nullptr);
    EXPECT_TRUE(root->removeChildByTag(7));
    EXPECT_EQ(root->childCount(), 0u);
}

TEST_F(NodeTest, EqualZKeepsOrderOfAdditionAndResettingZIsStable) {
    RefPtr<Node> root = Node::create();
    for (const char* n : {"a", "b", "c", "d"})
        root->addChild(Node::create(), 5, std::string(n));
    root->addChild(Node::create(), 1, std::string("low"));
    EXPECT_EQ(names(root.get()), (std::vector<std::string>{"low", "a", "b", "c", "d"}));
    // Among equal z the order of addition decides, whatever order z was set in.
    root->child("c")->setZOrder(9);
    root->child("a")->setZOrder(9);
    // a reached z 9 after c did, yet comes before it because it was added first.
    EXPECT_EQ(names(root.get()), (std::vector<std::string>{"low", "b", "d", "a", "c"}));
    root->child("low")->setZOrder(9);
    EXPECT_EQ(names(root.get()), (std::vector<std::string>{"b", "d", "a", "c", "low"}));
    root->child("a")->setZOrder(5);
    // Back at z 5, a returns to its place ahead of b and d rather than joining the end of that
    // group.
    EXPECT_EQ(names(root.get()), (std::vector<std::string>{"a", "b", "d", "c", "low"}));
}

TEST_F(NodeTest, NodeAndWorldSpaceThroughScaledAnchoredParents) {
    RefPtr<Node> bar = Node::create();
    bar->setContentSize(400, 100);
    bar->setAnchor(0.5f, 0);
    bar->setPosition(640, 0);
    bar->setScale(1.218f);
    Node* button = Node::create();
    button->setContentSize(80, 80);
    button->setAnchor(0.5f, 0.5f);
    button->setPosition(100, 50);
    bar->addChild(button);

    // Bar origin sits at 640 - 200 * 1.218; the button centre at 100 * 1.218 from there.
    Vec2 world = button->toWorldSpace({40, 40});
    expectNear(world, {640 - 200 * 1.218f + 100 * 1.218f, 50 * 1.218f});
    expectNear(button->toNodeSpace(world), {40, 40});
    // The button's position is where its anchor lies in bar space, and with a centre anchor that
    // is its local (40, 40).
    expectNear(bar->toWorldSpace(button->position()), world);

    bar->setScale(2.0f, 0.5f);
    // The button's corner lies at (100 - 40, 50 - 40) = (60, 10) in the bar. With the bar's origin
    // at x = 640 - 400 = 240, that gives world (360, 5).
    expectNear(button->toWorldSpace({0, 0}), {640 - 400 + 60 * 2, 10 * 0.5f});
    expectNear(button->toNodeSpace(button->toWorldSpace({13, 27})), {13, 27});
}

TEST_F(NodeTest, RotationIsClockwiseAndBoundsCoverIt) {
    RefPtr<Node> n = Node::create();
    n->setContentSize(10, 20);
    n->setRotation(90);
    // With y pointing up, a clockwise quarter turn takes the +x axis to -y.
    expectNear(n->toWorldSpace({10, 0}), {0, -10});
    Rect b = n->bounds();
    // The quarter turn swaps the sides: a 10x20 node covers 20x10.
    EXPECT_NEAR(b.size.width, 20, 1e-3);
    EXPECT_NEAR(b.size.height, 10, 1e-3);
}

TEST_F(NodeTest, FlipLeavesTransformAndContentRectAlone) {
    RefPtr<Node> n = Node::create();
    n->setContentSize(50, 30);
    n->setPosition(10, 10);
    Node* kid = Node::create();
    kid->setPosition(40, 0);
    n->addChild(kid);
    Vec2 before = kid->toWorldSpace({0, 0});
    n->setFlipX(true);
    // Flipping must not mirror children: the kid stays at world (50, 10).
    expectNear(kid->toWorldSpace({0, 0}), before);
    EXPECT_EQ(n->bounds(), Rect(10, 10, 50, 30));
}

TEST_F(NodeTest, OpacityCascadesUnlessTurnedOff) {
    RefPtr<Node> root = Node::create();
    Node* mid = Node::create();
    Node* leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    root->setOpacity(128);
    mid->setOpacity(128);
    // Opacities multiply on a 0 to 255 scale: 128 * 128 / 255 is about 64.
    EXPECT_EQ(leaf->displayedOpacity(), 64);
    mid->setCascadeOpacity(false);
    // With the cascade cut at mid, neither mid's nor root's 128 reaches the leaf, which shows its
    // own full value.
    EXPECT_EQ(leaf->displayedOpacity(), 255);
}

TEST_F(NodeTest, VisibleInTreeLooksAtAncestors) {
    RefPtr<Node> root = Node::create();
    Node* leaf = Node::create();
    root->addChild(leaf);
    EXPECT_TRUE(leaf->visibleInTree());
    root->setVisible(false);
    EXPECT_TRUE(leaf->visible());
    EXPECT_FALSE(leaf->visibleInTree());
}

TEST_F(NodeTest, EnterAndExitFollowTheRunningScene) {
    Scene* s = Scene::create();
    director()->runScene(s);
    Node* a = Node::create();
    EXPECT_FALSE(a->running());
    s->addChild(a);
    EXPECT_TRUE(a->running());
    Node* b = Node::create();
    a->addChild(b);
    EXPECT_TRUE(b->running());
    // Keeps a, and b through it, alive once the scene lets go of a.
    RefPtr<Node> hold(a);
    a->removeFromParent();
    EXPECT_FALSE(a->running());
    EXPECT_FALSE(b->running());
}

TEST_F(NodeTest, ReparentingKeepsTheNodeAlive) {
    int destroyed = 0;
    RefPtr<Node> p1 = Node::create();
    RefPtr<Node> p2 = Node::create();
    Tracked* t = make<Tracked>(&destroyed);
    p1->addChild(t, 0, std::string("HERO"));
    // Drains the pool so that p1 is the sole owner. The move must then take the new reference
    // before dropping the old one, or the node would die on the way.
    director()->stepFrames(1);
    p2->addChild(t, 3);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(t->parent(), p2.get());
    EXPECT_EQ(p1->childCount(), 0u);
    EXPECT_EQ(t->zOrder(), 3);
    EXPECT_EQ(t->refCount(), 1);
}

TEST_F(NodeTest, DumpShowsNamesAndHierarchy) {
    RefPtr<Node> root = Node::create();
    Node* kid = Node::create();
    root->addChild(kid, 2, std::string("LAYER_UI"));
    kid->setVisible(false);
    std::string dump = root->dumpTree();
    // The leading newline and two spaces pin the child to its own line, one level below the root.
    EXPECT_NE(dump.find("\n  Node \"LAYER_UI\" z=2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("hidden"), std::string::npos);
}
