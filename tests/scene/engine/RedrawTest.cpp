// Drawing only what changed: what a frame draws, where, and that the picture always equals a
// full redraw.
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/Actions.h"
#include "engine/ColorLayer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"
#include "engine/TextureCache.h"
#include "engine/testing/RedrawCheck.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// A picture of w x h: a solid colour with a darker left half, so mirroring shows.
Texture* twoTone(int w, int h, Rgb c) {
    // Four bytes per pixel in the order red, green, blue, alpha, rows from the top, with no
    // padding between rows.
    std::vector<uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In a picture 40 wide, pixel (3, 2) starts at byte (2 * 40 + 3) * 4 = 332.
            uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
            // The left half is divided by two: Rgb(240, 160, 40) becomes (120, 80, 20) there. With
            // an odd width the middle column counts as right, so a width of 21 has 10 dark
            // columns.
            int k = x < w / 2 ? 2 : 1;
            p[0] = static_cast<uint8_t>(c.r / k);
            p[1] = static_cast<uint8_t>(c.g / k);
            p[2] = static_cast<uint8_t>(c.b / k);
            p[3] = 255;
        }
    return Texture::createFromRgba(px.data(), w, h);
}

// Frame pixels (x0, y0 top-left, exclusive x1, y1) around a design box, as the Director
// rounds a changed area: a pixel to spare on every side.
struct PixelBox {
    int x0, y0, x1, y1;
};
// Design y runs up and frame rows run down, so maxY gives the top row and minY the bottom one. For
// the 40 x 40 box at (200, 200) in a frame 720 high this is x 179..221 and y 499..541: 720 - 220 -
// 1 and 720 - 180 + 1. Rounding goes outwards first and the spare pixel is added after it.
PixelBox around(float minX, float minY, float maxX, float maxY) {
    const float h = HeadlessDirector::kHeight;
    return {static_cast<int>(std::floor(minX)) - 1, static_cast<int>(std::floor(h - maxY)) - 1,
            static_cast<int>(std::ceil(maxX)) + 1, static_cast<int>(std::ceil(h - minY)) + 1};
}

class RedrawTest : public RenderTest {
  protected:
    // Builds a settled scene with the counters at zero. The base class has to run first, because
    // it opens the director that is configured here. TearDown() undoes the draw-every-frame
    // switch.
    void SetUp() override {
        RenderTest::SetUp();
        director()->setDrawEveryFrame(true);
        director()->setRedrawTracking(true);
        m_scene = Scene::create();
        // Z-order -1 puts the opaque background under both pictures, which are added at 1.
        m_scene->addChild(ColorLayer::create(Rgba(30, 40, 60, 255)), -1);
        // A 40 x 40 picture centred at (200, 200): its box is (180..220, 180..220).
        m_box = Sprite::fromTexture(twoTone(40, 40, Rgb(240, 160, 40)));
        m_box->setPosition(200, 200);
        m_scene->addChild(m_box, 1, std::string("BOX"));
        // Far away, never touched by the box's changes.
        m_far = Sprite::fromTexture(twoTone(30, 30, Rgb(40, 200, 120)));
        m_far->setPosition(1000, 600);
        m_scene->addChild(m_far, 1, std::string("FAR"));
        director()->runScene(m_scene);
        // The new scene is drawn in these frames. Resetting the counters after them means that a
        // test counts only draws caused by its own changes.
        director()->stepFrames(2);
        director()->resetDrawStats();
    }
    // The switch goes back before the base class closes the director it is set on.
    void TearDown() override {
        director()->setDrawEveryFrame(false);
        RenderTest::TearDown();
    }

    const Director::DrawStats& stats() { return director()->drawStats(); }
    // Turns a corner and a size into exclusive edges: lastX 179 with lastW 42 gives x1 = 221, the
    // form around() returns.
    static PixelBox lastArea(const Director::DrawStats& s) {
        return {s.lastX, s.lastY, s.lastX + s.lastW, s.lastY + s.lastH};
    }
    static std::string text(const PixelBox& b) {
        return "x " + std::to_string(b.x0) + ".." + std::to_string(b.x1) + ", y " +
               std::to_string(b.y0) + ".." + std::to_string(b.y1);
    }
    // All four edges must match exactly, so an area that is too large by one pixel fails just as
    // one that is too small does.
    static void expectSame(const PixelBox& want, const PixelBox& got, const std::string& what) {
        EXPECT_TRUE(want.x0 == got.x0 && want.y0 == got.y0 && want.x1 == got.x1 &&
                    want.y1 == got.y1)
            << what << ": drew " << text(got) << ", expected " << text(want);
    }
    // The draw counters can't tell whether an area was too small. This check can: pixels left over
    // from an older frame show up as differences, and not one is tolerated.
    static void expectLikeFullRedraw(const std::string& what) {
        engine::testing::RedrawDifference d = engine::testing::compareWithFullRedraw();
        EXPECT_EQ(0, d.pixels) << what << ": " << d.describe();
    }

  public:
    // The table's changes reach these.
    Scene* m_scene = nullptr;
    // Plain pointers that hold no reference. They can be used while the scene owns the sprites; a
    // test that takes one out and needs it afterwards must keep a RefPtr.
    Sprite* m_box = nullptr;
    Sprite* m_far = nullptr;
};

}  // namespace

TEST_F(RedrawTest, AStaticSceneDrawsAndPresentsNothingOver60Frames) {
    // Setters called with the values the nodes already have change nothing either.
    m_box->runAction(RepeatForever::create(CallFunc::create([this] {
        m_box->setPosition(200, 200);
        m_box->setOpacity(255);
        m_box->setVisible(true);
    })));
    director()->stepFrames(60);
    EXPECT_EQ(0u, stats().draws);
    EXPECT_EQ(0u, stats().presents);
    EXPECT_EQ(0u, stats().pixels);
    // Actions and one-shots still ran every frame.
    bool fired = false;
    m_box->once("probe", 0.5f, [&] { fired = true; });
    // A frame lasts 1/60 s, so 0.5 s is 30 frames. The 31st leaves room for rounding in the summed
    // time.
    director()->stepFrames(31);
    EXPECT_TRUE(fired);
}

// Runs a table of single changes, each on a newly built scene. A change must lead to one partial
// draw whose area covers the place the box left as well as the place it now takes; otherwise the
// old picture would stay on the screen.
TEST_F(RedrawTest, EachKindOfChangeDrawsOnceAndOnlyItsArea) {
    struct Case {
        const char* what;
        std::function<void(RedrawTest&)> change;
        PixelBox area;  // old and new boxes together
    };
    // Half the diagonal of the 40 x 40 box, about 28.28. Turned by 45 degrees the box reaches from
    // 171.72 to 228.28, which around() widens to 170..230.
    const float r45 = 20.0f * std::sqrt(2.0f);
    Texture* wide = twoTone(80, 20, Rgb(90, 90, 250));
    // The lambda for the picture case captures only the raw pointer, so this reference keeps the
    // texture alive until the table is done.
    RefPtr<Texture> keepWide(wide);
    // The areas are unions of the old box (180..220 both ways) and the new one. Moving to (230,
    // 190) gives 210..250 by 170..210, so the union is 180..250 by 170..220. With the anchor at
    // (0, 0) the box starts at its position and covers 200..240. Where the new box lies inside the
    // old one, as with scale x, the old box alone is the area.
    const std::vector<Case> cases = {
        {"position", [](RedrawTest& t) { t.m_box->setPosition(230, 190); },
         around(180, 170, 250, 220)},
        {"scale", [](RedrawTest& t) { t.m_box->setScale(1.5f); }, around(170, 170, 230, 230)},
        {"scale x", [](RedrawTest& t) { t.m_box->setScaleX(0.5f); }, around(180, 180, 220, 220)},
        {"rotation", [](RedrawTest& t) { t.m_box->setRotation(45); },
         around(200 - r45, 200 - r45, 200 + r45, 200 + r45)},
        {"anchor", [](RedrawTest& t) { t.m_box->setAnchor(0, 0); }, around(180, 180, 240, 240)},
        {"content size", [](RedrawTest& t) { t.m_box->setContentSize(Size(60, 40)); },
         around(170, 180, 230, 220)},
        {"picture",
         [wide](RedrawTest& t) {
             // The new frame is wider but lower than the old one: 160..240 by 190..210. The union
             // therefore takes its width from the new picture and its height from the old.
             t.m_box->setSpriteFrame(SpriteFrame::create(wide, Rect(0, 0, 80, 20)));
         },
         around(160, 180, 240, 220)},
        {"colour", [](RedrawTest& t) { t.m_box->setColor(Rgb(255, 0, 0)); },
         around(180, 180, 220, 220)},
        {"opacity", [](RedrawTest& t) { t.m_box->setOpacity(100); }, around(180, 180, 220, 220)},
        {"hidden", [](RedrawTest& t) { t.m_box->setVisible(false); }, around(180, 180, 220, 220)},
        {"flip", [](RedrawTest& t) { t.m_box->setFlipX(true); }, around(180, 180, 220, 220)},
        {"z-order", [](RedrawTest& t) { t.m_box->setZOrder(5); }, around(180, 180, 220, 220)},
        {"child added",
         [](RedrawTest& t) {
             // The child lies wholly outside its parent's box, which ends at 220. The expected
             // area is the child's alone, so adding it must not redraw the parent.
             Sprite* s = Sprite::fromTexture(twoTone(10, 10, Rgb(255, 255, 255)));
             s->setPosition(60, 20);  // box space: (55..65, 15..25) -> world (235..245, 195..205)
             t.m_box->addChild(s);
         },
         around(235, 195, 245, 205)},
        {"removed", [](RedrawTest& t) { t.m_box->removeFromParent(); }, around(180, 180, 220, 220)},
        {"moved to another parent",
         [](RedrawTest& t) {
             // Holds the sprite between leaving one parent and joining the next, when no parent
             // owns it.
             RefPtr<Sprite> keep(t.m_box);
             t.m_box->removeFromParent(false);
             // The position (200, 200) is now counted from that origin, so the centre lands on
             // (1185, 785) and the box covers 1165..1205 by 765..805.
             t.m_far->addChild(t.m_box);  // far's origin is (985, 585)
         },
         // The old place and the new one: one union spanning both.
         around(180, 180, 1205, 805)},
    };
    // GoogleTest has already called SetUp() once. The first TearDown() in the loop pairs with that
    // call, and the last SetUp() is left for GoogleTest's own TearDown().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each change.
        TearDown();
        SetUp();
        c.change(*this);
        director()->stepFrames(1);
        EXPECT_EQ(1u, stats().draws) << c.what;
        // A full draw would give the right picture too, so the partial path has to be checked by
        // its counter.
        EXPECT_EQ(0u, stats().fullDraws) << c.what;
        PixelBox want = c.area;
        // The frame cuts the area.
        want.x0 = std::max(0, want.x0);
        // The move to another parent needs this: its top edge is 720 - 805 - 1 = -86, above the
        // frame.
        want.y0 = std::max(0, want.y0);
        want.x1 = std::min(HeadlessDirector::kWidth, want.x1);
        want.y1 = std::min(HeadlessDirector::kHeight, want.y1);
        expectSame(want, lastArea(stats()), c.what);
        expectLikeFullRedraw(c.what);
        // Drawn once: the frames after it draw nothing.
        director()->stepFrames(5);
        // The count also shows that the comparison with a full redraw neither added to the draws
        // nor left anything marked as changed.
        EXPECT_EQ(1u, stats().draws) << c.what;
    }
}

// Covers nodes whose drawing goes beyond their content rectangle. The text and the still empty
// shape node are put on the screen in one frame, and the counters are reset after it.
TEST_F(RedrawTest, TextAndShapesRedrawWhereTheyDraw) {
    ui::Text* t = ui::Text::create("score 10", 24);
    // The offset moves the shadow right and down, so it sticks out of the text itself and has to
    // be part of the redrawn area.
    t->setShadow(Rgba(0, 0, 0, 255), Vec2(3, -3));
    t->setPosition(600, 300);
    m_scene->addChild(t, 2);
    ui::DrawNode* d = ui::DrawNode::create();
    d->setPosition(100, 500);
    m_scene->addChild(d, 2);
    director()->stepFrames(1);
    director()->resetDrawStats();

    // The string gets longer, so the area must hold the old and the new text. Its exact width
    // depends on the font, which is why only loose limits around x = 600 are checked. The box ends
    // at 220, well clear of them.
    t->setString("score 1000");
    director()->stepFrames(1);
    EXPECT_EQ(1u, stats().draws);
    // Only around the text (its shadow included), nowhere near the box.
    PixelBox got = lastArea(stats());
    EXPECT_GT(got.x0, 400);
    EXPECT_LT(got.x1, 800);
    expectLikeFullRedraw("text");

    // A shape drawn outside the node's (empty) content rectangle.
    d->dot(Vec2(50, 40), 10, Rgba(255, 255, 0, 255));
    director()->stepFrames(1);
    EXPECT_EQ(2u, stats().draws);
    // The node stands at (100, 500), so the dot's centre is (150, 540). With radius 10 it covers
    // 140..160 by 530..550.
    expectSame(around(140, 530, 160, 550), lastArea(stats()), "dot");
    expectLikeFullRedraw("dot");
    // After clearing, the node has nothing left to draw. The area must come from what it drew
    // before, or the dot would stay visible.
    d->clear();
    director()->stepFrames(1);
    EXPECT_EQ(3u, stats().draws);
    expectLikeFullRedraw("cleared");
}

// The sprite is in the scene before it has a picture. When the texture arrives through the
// callback, setting it must count as a change and redraw the place where the sprite now shows.
TEST_F(RedrawTest, ATextureThatFinishesLoadingIsDrawn) {
    writePng("late.png", 32, 32, [](int, int) { return 0xff20e0e0u; });
    Sprite* s = Sprite::create();
    s->setPosition(640, 360);
    m_scene->addChild(s, 3);
    // The callback copies this reference, so the sprite outlives the load whatever happens to the
    // scene.
    RefPtr<Sprite> keep(s);
    director()->textureCache().addImageAsync("late.png",
                                             [keep](Texture* t) { keep->setTexture(t); });
    director()->stepFrames(1);
    director()->resetDrawStats();
    // This waits for the decoding only. The callback runs in a following frame, so one of the
    // three frames below draws the picture and the other two must draw nothing.
    director()->textureCache().waitForDecodes(5);
    director()->stepFrames(3);
    EXPECT_EQ(1u, stats().draws);
    // A 32 x 32 picture centred at (640, 360) reaches 16 to each side.
    expectSame(around(624, 344, 656, 376), lastArea(stats()), "loaded");
    Image img = capture();
    EXPECT_TRUE(close(img.at(640, 360), 0xff20e0e0u));
}

// Cases where a partial draw can't be right because the whole picture changes, or because nothing
// is tracked. In each case that tracks changes, only the first frame may draw.
TEST_F(RedrawTest, SceneChangesAndATrackingSwitchDrawInFull) {
    Scene* next = Scene::create();
    next->addChild(ColorLayer::create(Rgba(200, 0, 0, 255)));
    director()->pushScene(next);
    director()->stepFrames(3);
    EXPECT_EQ(1u, stats().draws);
    EXPECT_EQ(1u, stats().fullDraws);
    director()->popScene();
    director()->stepFrames(3);
    // The counters were not reset after the push, so this is one full draw for the push and one
    // for the pop.
    EXPECT_EQ(2u, stats().fullDraws);
    expectLikeFullRedraw("popped");

    // Off: every frame is drawn in full, changed or not.
    director()->setRedrawTracking(false);
    director()->resetDrawStats();
    director()->stepFrames(10);
    EXPECT_EQ(10u, stats().draws);
    EXPECT_EQ(10u, stats().fullDraws);
    // On again: the first frame in full, then nothing.
    director()->setRedrawTracking(true);
    director()->resetDrawStats();
    director()->stepFrames(10);
    EXPECT_EQ(1u, stats().draws);
    EXPECT_EQ(1u, stats().fullDraws);
}

// The same rule in a real window, whose frame is half the design size. Frames without changes must
// not be presented, and a change must be drawn partially there as well.
TEST_F(RedrawTest, AWindowKeepsItsCanvasAndPresentsOnlyChangedFrames) {
    View* window = View::createWindow("redraw", 640, 360);
    ASSERT_NE(nullptr, window);
    if (!window->windowed()) GTEST_SKIP() << "no window under this video driver";
    window->setDesignResolution(1280, 720);
    // The scene is built after the switch because textures belong to a view's renderer; those of
    // the fixture's scene become empty when the old view goes.
    director()->setView(window);
    Scene* s = Scene::create();
    s->addChild(ColorLayer::create(Rgba(30, 40, 60, 255)), -1);
    Sprite* box = Sprite::fromTexture(twoTone(40, 40, Rgb(240, 160, 40)));
    box->setPosition(200, 200);
    s->addChild(box);
    director()->runScene(s);
    director()->stepFrames(2);
    director()->resetDrawStats();
    director()->stepFrames(30);
    EXPECT_EQ(0u, stats().presents);
    // The old and new boxes together span x 180..280, 100 design units. At half size that is 50
    // frame pixels plus the spare ones, so the width stays under 60; without the scaling it would
    // be over 100.
    box->setPosition(260, 220);
    director()->stepFrames(1);
    EXPECT_EQ(1u, stats().presents);
    EXPECT_EQ(0u, stats().fullDraws);
    // Half-size frame: the area is in frame pixels.
    EXPECT_LT(stats().lastW, 60);
    expectLikeFullRedraw("window");
}

// Applies random changes to a mixed scene and compares the picture with a full redraw after each
// frame. It is there for combinations the table of single changes doesn't reach, such as a moved
// node inside a clipped parent.
TEST_F(RedrawTest, AnySequenceOfChangesShowsWhatAFullRedrawShows) {
    // The fixed seed lets a failing frame be repeated.
    std::mt19937 rng(1234);
    // Returns 0 to n - 1, so n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // A mixed scene: pictures plain, scaled and turned, texts, shapes, a clipping layout and a
    // round-masked clipping node.
    std::vector<RefPtr<Node>> nodes;
    ui::Layout* panel = ui::Layout::create(Size(300, 200));
    panel->setClip(true);
    panel->setBackgroundColor(Rgba(70, 70, 90, 200));
    panel->setPosition(700, 100);
    m_scene->addChild(panel, 1);
    nodes.emplace_back(panel);
    // The pointer is kept because the loop below also changes the mask. The mask isn't in the list
    // of nodes, so it changes only through its own case.
    ui::DrawNode* mask = ui::DrawNode::create();
    mask->dot(Vec2(0, 0), 50, Rgba(255, 255, 255, 255));
    ui::ClippingNode* round = ui::ClippingNode::create(mask);
    round->setPosition(400, 500);
    m_scene->addChild(round, 2);
    nodes.emplace_back(round);
    // Nodes are spread over three kinds of parent: unclipped, clipped to a rectangle and clipped
    // to a circle.
    Node* parents[] = {m_scene, panel, round};
    for (int i = 0; i < 24; ++i) {
        Node* n = nullptr;
        // The 24 nodes make six of each kind.
        switch (i % 4) {
            case 0:
                n = Sprite::fromTexture(twoTone(20 + pick(60), 20 + pick(60),
                                                Rgb(static_cast<uint8_t>(pick(255)), 120, 200)));
                break;
            case 1: {
                ui::Text* t = ui::Text::create("t" + std::to_string(i), 14 + pick(20));
                if (pick(2)) t->setOutline(Rgb(0, 0, 0), 2);
                n = t;
                break;
            }
            case 2: {
                ui::DrawNode* d = ui::DrawNode::create();
                // Translucent shapes are a strict test: a pixel blended twice, or blended over an
                // old picture, gets a visibly different colour.
                d->solidRect(Vec2(0, 0), Vec2(30, 20), Rgba(250, 250, 250, 160));
                n = d;
                break;
            }
            default:
                n = ColorLayer::create(Rgba(200, 80, 80, 120), 40, 30);
                break;
        }
        // Children of the panel keep this screen-wide position, so they can fall outside its 300 x
        // 200 and be clipped away.
        n->setPosition(static_cast<float>(pick(1280)), static_cast<float>(pick(720)));
        if (Node* p = parents[pick(3)]; p == round) {
            // Offsets run from -60 to 59 around the circle's centre. The radius is 50, so some
            // nodes cross its edge.
            n->setPosition(static_cast<float>(pick(120) - 60), static_cast<float>(pick(120) - 60));
            p->addChild(n, pick(5));
        } else {
            p->addChild(n, pick(5));
        }
        nodes.emplace_back(n);
    }
    // Draws the finished scene once, so that the loop starts from a complete picture.
    director()->stepFrames(1);
    int differing = 0;
    for (int frame = 0; frame < 240; ++frame) {
        // One to three changes share a frame and may hit the same node, so their areas have to be
        // merged correctly.
        int changes = 1 + pick(3);
        for (int k = 0; k < changes; ++k) {
            // Picks from 26 nodes: the 24 above, the panel and the clipping node. Changing a
            // parent must also redraw its children.
            Node* n = nodes[static_cast<std::size_t>(pick(static_cast<int>(nodes.size())))].get();
            switch (pick(12)) {
                case 0:
                    n->setPosition(n->position() + Vec2(static_cast<float>(pick(41) - 20),
                                                        static_cast<float>(pick(41) - 20)));
                    break;
                case 1:
                    // Scales run from 0.5 to 2.48.
                    n->setScale(0.5f + static_cast<float>(pick(100)) / 50.0f);
                    break;
                case 2:
                    n->setRotation(static_cast<float>(pick(360)));
                    break;
                case 3:
                    n->setOpacity(static_cast<uint8_t>(pick(256)));
                    break;
                case 4:
                    n->setVisible(!n->visible());
                    break;
                case 5:
                    n->setZOrder(pick(6));
                    break;
                case 6:
                    n->setColor(Rgb(static_cast<uint8_t>(pick(256)), 200, 100));
                    break;
                case 7:
                    // Nodes of another kind are left alone, so this turn may change nothing.
                    if (auto* t = dynamic_cast<ui::Text*>(n))
                        t->setString(std::to_string(pick(99999)));
                    break;
                case 8:
                    if (auto* d = dynamic_cast<ui::DrawNode*>(n))
                        d->dot(Vec2(static_cast<float>(pick(60)), 0), 5, Rgba(0, 255, 0, 255));
                    break;
                case 9:
                    n->setFlipX(!n->flipX());
                    break;
                case 10:
                    // Move it to another parent (not into itself or its own subtree).
                    if (n != panel && n != round && n->parent()) {
                        RefPtr<Node> keep(n);
                        n->removeFromParent(false);
                        // The new parent may be the old one, with another z-order. The position
                        // keeps its numbers but is now counted from the new parent, so the node
                        // usually jumps.
                        parents[pick(3)]->addChild(n, pick(5));
                    }
                    break;
                default:
                    // Nothing in the clipping node or its children changes here, only the mask's
                    // radius, to between 30 and 69. Parts of the children must appear or vanish
                    // all the same.
                    mask->clear();
                    mask->dot(Vec2(0, 0), 30 + static_cast<float>(pick(40)),
                              Rgba(255, 255, 255, 255));
                    break;
            }
        }
        director()->stepFrames(1);
        // Comparing after each frame ties a difference to the changes just made, before later
        // draws can cover it.
        engine::testing::RedrawDifference d = engine::testing::compareWithFullRedraw();
        if (d.pixels != 0 && ++differing <= 3)
            ADD_FAILURE() << "frame " << frame << ": " << d.describe();
    }
    // Each differing frame is counted, though only the first three are described.
    EXPECT_EQ(0, differing);
    // Most frames drew only part of the screen.
    EXPECT_LT(stats().fullDraws, 3u);
}
