// Widgets under change tracking: each state change of a widget is drawn once, only around the
// widget, exactly as a full redraw shows it; the clipping node keeps its masked picture.
#include <functional>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/Actions.h"
#include "engine/ColorLayer.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/testing/RedrawCheck.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Runs widgets with change tracking on and reads the director's draw counters. The usual course is
// to settle, change something, step one frame, then check how often and where it drew and compare
// the picture with a full redraw.
class RedrawWidgetsTest : public WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Even with this on, a frame without changes counts no draw while tracking runs, as the
        // clipping node test shows over 30 frames. TearDown() turns it off again.
        director()->setDrawEveryFrame(true);
        director()->setRedrawTracking(true);
        solidFrame("btn.png", 120, 40, 0xff3060a0);
        solidFrame("btn_down.png", 120, 40, 0xff80a0e0);
        solidFrame("btn_off.png", 120, 40, 0xff606060);
        solidFrame("box.png", 30, 30, 0xff202020);
        solidFrame("tick.png", 20, 20, 0xff20e020);
        solidFrame("bar.png", 200, 16, 0xffe0c020);
        solidFrame("row.png", 300, 40, 0xff405060);
        // The backdrop lies at -1, below the other nodes of these tests, so a partial redraw has
        // to paint it again under whatever changed.
        scene()->addChild(ColorLayer::create(Rgba(20, 24, 40, 255)), -1);
    }
    void TearDown() override {
        director()->setDrawEveryFrame(false);
        WidgetTest::TearDown();
    }
    // Lets the scene settle, then counts from zero.
    void settle() {
        // Drawing the newly built scene happens in these frames, and the reset keeps it out of the
        // counts.
        m_driver.step(2);
        director()->resetDrawStats();
    }
    const Director::DrawStats& stats() { return director()->drawStats(); }
    // The last drawn area lies within the design box (plus the pixel the Director adds).
    void expectAreaWithin(const Rect& box, const std::string& what) {
        const Director::DrawStats& s = stats();
        // Boxes count y upwards from the bottom and the drawn area counts it downwards from the
        // top. With a height of 720, a box from y 480 to 520 becomes rows 200 to 240.
        const float h = HeadlessDirector::kHeight;
        // The slack of 2 covers the added pixel and the fraction lost in the cast to int. Design
        // units are compared with pixels directly, which holds only at one pixel per unit.
        EXPECT_GE(s.lastX, static_cast<int>(box.minX()) - 2) << what;
        EXPECT_LE(s.lastX + s.lastW, static_cast<int>(box.maxX()) + 2) << what;
        EXPECT_GE(s.lastY, static_cast<int>(h - box.maxY()) - 2) << what;
        EXPECT_LE(s.lastY + s.lastH, static_cast<int>(h - box.minY()) + 2) << what;
    }
    // A round mask of radius 40 at (300, 300) over a picture, as the lobby's head picture.
    ClippingNode* roundHead(Sprite* face) {
        // The mask is handed to the clipping node as its stencil and is not added to the scene.
        // Its coordinates are relative to the head, so it moves along with it.
        DrawNode* mask = DrawNode::create();
        mask->dot(Vec2(0, 0), 40, Rgba(255, 255, 255, 255));
        ClippingNode* head = ClippingNode::create(mask);
        head->setPosition(300, 300);
        head->addChild(face);
        // Order 2 leaves room for the sprite that a test puts behind the head at order 1.
        scene()->addChild(head, 2);
        return head;
    }
    // Tolerates no differing pixel. The comparison must not disturb the draw counters, since the
    // widget test checks them again right after it.
    static void expectLikeFullRedraw(const std::string& what) {
        engine::testing::RedrawDifference d = engine::testing::compareWithFullRedraw();
        EXPECT_EQ(0, d.pixels) << what << ": " << d.describe();
    }
};

}  // namespace

TEST_F(RedrawWidgetsTest, EachWidgetStateChangeDrawsOnceAroundTheWidget) {
    Button* b = Button::create("btn.png", "btn_down.png", "btn_off.png");
    b->setTitle("Go", 20);
    b->setPosition(200, 500);
    scene()->addChild(b);
    CheckBox* c = CheckBox::create("box.png", "", "tick.png", "", "");
    c->setPosition(500, 500);
    scene()->addChild(c);
    TextField* f = TextField::create("name", 20);
    f->setPosition(800, 500);
    scene()->addChild(f, 0, std::string("FIELD"));
    LoadingBar* bar = LoadingBar::create("bar.png", 20);
    bar->setPosition(300, 200);
    scene()->addChild(bar);
    Text* label = Text::create("7", 24);
    label->setOutline(Rgb(0, 0, 0), 2);
    label->setPosition(900, 200);
    scene()->addChild(label);
    settle();

    struct Case {
        const char* what;
        std::function<void()> change;
        Rect box;  // design box the change may redraw
    };
    // Boxes follow from centre and size: a 120 by 40 button at (200, 500) starts at (140, 480).
    // The boxes for texts are written by hand in the table with room to spare, as their extent
    // depends on the font.
    const Rect button(140, 480, 120, 40), check(485, 485, 30, 30), barBox(200, 192, 200, 16);
    // The cases run in order on the same widgets and build on each other. The release needs the
    // press before it, the backspace needs the typed text, and the bar has to be partly filled for
    // a change of side to show.
    const std::vector<Case> cases = {
        {"button pressed", [&] { m_driver.touchDown(Vec2(200, 500)); }, button},
        {"button released", [&] { m_driver.touchUp(Vec2(200, 500)); }, button},
        {"button disabled", [&] { b->setEnabled(false); }, button},
        {"button dimmed", [&] { b->setBright(false); }, button},
        {"button title", [&] { b->title()->setString("Stop"); }, button},
        {"check box ticked", [&] { c->setSelected(true); }, check},
        {"field focused and typed", [&] { m_driver.type("FIELD", "Ann"); },
         Rect(750, 470, 200, 60)},
        {"field backspace", [&] { f->deleteBackward(); }, Rect(750, 470, 200, 60)},
        {"bar percent", [&] { bar->setPercent(75); }, barBox},
        {"bar from the right", [&] { bar->setFrom(LoadingBar::From::Right); }, barBox},
        {"text", [&] { label->setString("77"); }, Rect(870, 175, 60, 50)},
    };
    // The counters are not reset between cases, so this is the running total expected so far.
    uint64_t draws = 0;
    for (const Case& k : cases) {
        k.change();
        // Whatever a case changes, such as focus and text together, has to be drawn in this single
        // frame.
        m_driver.step(1);
        ++draws;
        EXPECT_EQ(draws, stats().draws) << k.what;
        // Only the last drawn area is recorded, so it must be checked before anything else is
        // drawn.
        expectAreaWithin(k.box, k.what);
        expectLikeFullRedraw(k.what);
        // Quiet frames must add no draw. This also means that a focused field may not cause
        // redraws by itself.
        m_driver.step(3);
        EXPECT_EQ(draws, stats().draws) << k.what << ": drawn more than once";
    }
    EXPECT_EQ(0u, stats().fullDraws);
}

TEST_F(RedrawWidgetsTest, AScrolledListRedrawsOnlyItsOwnArea) {
    ListView* l = ListView::create(Size(300, 120));
    l->setDirection(ListView::Direction::Vertical);
    l->setPosition(100, 100);
    scene()->addChild(l, 0, std::string("LIST"));
    // Eight rows of 40 make 320 in a view of 120, which leaves room for the drag of 60 to scroll.
    for (int i = 0; i < 8; ++i) {
        Layout* row = Layout::create(Size(300, 40));
        row->setBackground("row.png");
        Text* t = Text::create("row " + std::to_string(i), 18);
        t->setPosition(150, 20);
        row->addChild(t);
        l->pushBack(row);
    }
    // This sprite stands well outside the list and does not change, so a redraw reaching it would
    // fail the area check.
    Sprite* far = Sprite::fromFrame("btn.png");
    far->setPosition(1000, 600);
    scene()->addChild(far);
    settle();
    m_driver.drag(Vec2(250, 130), Vec2(250, 190), 6);
    m_driver.step(2);
    // The drag spreads over several frames, so only a lower bound is checked here.
    EXPECT_GE(stats().draws, 1u);
    EXPECT_EQ(0u, stats().fullDraws);
    // The list clips its rows: nothing outside its rectangle is drawn again.
    expectAreaWithin(Rect(100, 100, 300, 120), "scroll");
    expectLikeFullRedraw("scroll");
}

TEST_F(RedrawWidgetsTest, TheClippingNodeKeepsItsMaskedPictureUntilItsStencilOrContentChanges) {
    Sprite* face = Sprite::fromFrame("bar.png");
    // The 200 by 16 picture becomes 120 by 9.6. It is still wider than the mask's diameter of 80,
    // so the mask really cuts it.
    face->setScale(0.6f);
    ClippingNode* head = roundHead(face);
    auto* mask = static_cast<DrawNode*>(head->stencil());
    // Something moving behind the head, and something far away.
    Sprite* behind = Sprite::fromFrame("box.png");
    // The box sits under the centre of the head and is 30 high against the face's 9.6, so part of
    // it shows and its rotation changes visible pixels.
    behind->setPosition(300, 300);
    scene()->addChild(behind, 1);
    Sprite* far = Sprite::fromFrame("tick.png");
    far->setPosition(1100, 600);
    scene()->addChild(far, 1);
    settle();
    Renderer& r = director()->view()->renderer();

    // Unchanged frames: no drawing, no readback.
    uint64_t before = r.readbacks();
    m_driver.step(30);
    EXPECT_EQ(before, r.readbacks());
    EXPECT_EQ(0u, stats().draws);

    // A change elsewhere, and one behind the head: the head is drawn again from its kept
    // picture, and the frame equals a full redraw that masks afresh.
    far->setPosition(1120, 600);
    // Each change gets its own frame, which is why two draws are expected below.
    m_driver.step(1);
    behind->setRotation(30);
    m_driver.step(1);
    EXPECT_EQ(2u, stats().draws);
    // Checked before the comparison, because the full redraw masks afresh and can raise the count
    // itself.
    EXPECT_EQ(before, r.readbacks());
    expectLikeFullRedraw("behind the head");

    // The stencil or the content changes: masked again, once.
    mask->clear();
    mask->dot(Vec2(10, 0), 30, Rgba(255, 255, 255, 255));
    // Clearing and drawing the new dot fall into the same frame, so the mask is rebuilt from the
    // finished stencil.
    m_driver.step(1);
    uint64_t afterStencil = r.readbacks();
    EXPECT_GT(afterStencil, before);
    expectLikeFullRedraw("stencil");
    face->setPositionX(15);
    m_driver.step(1);
    EXPECT_GT(r.readbacks(), afterStencil);
    expectLikeFullRedraw("content");
    // Read again after the comparison, so that readbacks made by the full redraw are not taken for
    // activity in the quiet frames that follow.
    uint64_t settled = r.readbacks();
    m_driver.step(10);
    EXPECT_EQ(settled, r.readbacks());

    // Moving the head itself masks it at its new place.
    head->setPosition(320, 310);
    m_driver.step(1);
    EXPECT_GT(r.readbacks(), settled);
    expectLikeFullRedraw("moved");
}

TEST_F(RedrawWidgetsTest, MaskedPicturesMatchTheUntrackedOnesAndTrackingOffMasksEveryFrame) {
    roundHead(Sprite::fromFrame("bar.png"));
    ClippingNode* hole = ClippingNode::create(DrawNode::create());
    // Inverted, the stencil removes what it covers. The row spans x 550 to 850 and the square cuts
    // out 680 to 720 over its full height, leaving two separate pieces.
    static_cast<DrawNode*>(hole->stencil())
        ->solidRect(Vec2(-20, -20), Vec2(20, 20), Rgba(255, 255, 255, 255));
    hole->setInverted(true);
    hole->setPosition(700, 300);
    hole->addChild(Sprite::fromFrame("row.png"));
    scene()->addChild(hole, 2);
    settle();
    // The tracked picture has to be taken first, while the kept masks are still in use; the same
    // scene is then captured without tracking.
    Image tracked = capture();
    director()->setRedrawTracking(false);
    Image full = capture();
    // Stops here when the sizes differ, since comparing the pixels would then say nothing. The
    // comparison below sits in EXPECT_TRUE so that a failure does not print pixel values.
    ASSERT_EQ(tracked.px.size(), full.px.size());
    EXPECT_TRUE(tracked.px == full.px);

    // Untracked (the safety valve): the mask is made every frame again.
    Renderer& r = director()->view()->renderer();
    uint64_t before = r.readbacks();
    m_driver.step(3);
    // Three frames with two clipping nodes, counted as at least two readbacks per node and frame,
    // make 12.
    EXPECT_GE(r.readbacks(), before + 3 * 4);
    // Puts back the state that SetUp() left before TearDown() runs.
    director()->setRedrawTracking(true);
}
