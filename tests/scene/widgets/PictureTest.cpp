/*
 * Checks picture widgets and drawing nodes in two ways: by the sizes they report and by the pixels
 * of a captured frame. The pixel tests register flat-coloured pictures, place a node in the scene,
 * capture, and sample points just inside and outside the expected edges. Sample points use scene
 * coordinates with y pointing up, and places where nothing is drawn read as opaque black. Packed
 * colours hold alpha in the high byte, then red, green and blue, while Rgba() takes red first and
 * alpha last.
 */
#include "WidgetFixture.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgressTimer.h"
#include "engine/ui/Button.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"

using namespace engine;
using namespace engine::ui;

namespace {
class PictureTest : public WidgetTest {};
}  // namespace

TEST_F(PictureTest, ImageViewFromAFrameOrAFileStretchedToASize) {
    solidFrame("hero.png", 40, 20, 0xffff8000);
    writePng("icon.png", 16, 16, [](int, int) -> uint32_t { return 0xff00ffff; });
    ImageView* a = ImageView::create("hero.png");
    EXPECT_EQ(a->contentSize(), Size(40, 20));
    // Res::File makes the name refer to the file just written, where the default looks up a
    // registered frame.
    ImageView* b = ImageView::create("icon.png", Res::File);
    EXPECT_EQ(b->contentSize(), Size(16, 16));
    b->stretchTo(72, 72);
    EXPECT_EQ(b->contentSize(), Size(72, 72));
    // Stretching changes the widget's size but leaves the picture's own size readable.
    EXPECT_EQ(b->pictureSize(), Size(16, 16));
    b->setPosition(200, 200);
    scene()->addChild(b);
    Image img = capture();
    // Half of 72 is 36, so an offset of 34 is just inside the corner and the offset of 40 below is
    // just outside the edge.
    EXPECT_TRUE(close(img.at(200 - 34, 200 + 34), 0xff00ffff)) << "stretched to its corners";
    EXPECT_TRUE(close(img.at(200 - 40, 200), 0xff000000));
}

TEST_F(PictureTest, AMissingPictureIsEmptyAndLoggedOnce) {
    // The capture has to start before the first create(), which may already log the missing name.
    LogCapture logs;
    ImageView* v = ImageView::create("nowhere.png");
    ImageView::create("nowhere.png");
    EXPECT_EQ(v->contentSize(), Size(0, 0));
    scene()->addChild(v);
    m_driver.step();
    std::string text = logs.text();
    // This check must come first: with an empty log the next one would compare npos with npos and
    // pass.
    EXPECT_NE(text.find("nowhere.png"), std::string::npos);
    // The first and last occurrence are the same, so two views and a drawn frame produced one
    // message. The button below is made after the text was taken and does not count here.
    EXPECT_EQ(text.find("nowhere.png"), text.rfind("nowhere.png"));
    Button* b = Button::create("nowhere.png");
    EXPECT_EQ(b->contentSize(), Size(0, 0));
}

TEST_F(PictureTest, LoadingBarShowsItsPercentFromTheLeft) {
    solidFrame("bar.png", 200, 20, 0xff00c000);
    LoadingBar* bar = LoadingBar::create("bar.png");
    bar->setAnchor(0, 0);
    bar->setPosition(100, 100);
    scene()->addChild(bar);
    struct Case {
        // Values outside 0 to 100 are clamped: -5 shows 0 and 250 shows 100. The expression 17 *
        // 100 / 87 is integer division, so the bar is handed 19 and not 19.54.
        float set, shown;
    } cases[] = {{-5, 0}, {0, 0}, {50, 50}, {17 * 100 / 87, 19}, {100, 100}, {250, 100}};
    for (const Case& c : cases) {
        bar->setPercent(c.set);
        EXPECT_EQ(bar->percent(), c.shown) << c.set;
        EXPECT_EQ(bar->contentSize(), Size(200, 20)) << "the size never changes";
    }
    // The bar covers x 100 to 300, so at 50 percent the lit part ends at 200, between the samples
    // at 195 and 205.
    bar->setPercent(50);
    Image img = capture();
    EXPECT_TRUE(close(img.at(105, 110), 0xff00c000));
    EXPECT_TRUE(close(img.at(195, 110), 0xff00c000));
    EXPECT_TRUE(close(img.at(205, 110), 0xff000000));
    EXPECT_TRUE(close(img.at(295, 110), 0xff000000));
    // The percent is kept and only the side changes, so the lit half is now x 200 to 300.
    bar->setFrom(LoadingBar::From::Right);
    img = capture();
    EXPECT_TRUE(close(img.at(105, 110), 0xff000000));
    EXPECT_TRUE(close(img.at(295, 110), 0xff00c000));
}

TEST_F(PictureTest, LayoutBackgroundTakesItsSizeAndClippingCutsChildren) {
    solidFrame("panel.png", 240, 100, 0xff404080);
    solidFrame("wide.png", 600, 50, 0xffffffff);
    Layout* l = Layout::create();
    l->setBackground("panel.png");
    // The layout was created without a size and takes that of its background.
    EXPECT_EQ(l->contentSize(), Size(240, 100));
    l->setPosition(100, 100);
    l->setClip(true);
    ImageView* child = ImageView::create("wide.png");
    // The child is 600 wide and centred at 120, so it would reach screen x 520. The layout ends at
    // 340, which puts the sample at 360 in the cut part.
    child->setPosition(120, 50);
    l->addChild(child);
    scene()->addChild(l);
    Image img = capture();
    EXPECT_TRUE(close(img.at(110, 110), 0xff404080)) << "background";
    EXPECT_TRUE(close(img.at(200, 150), 0xffffffff)) << "child inside";
    EXPECT_TRUE(close(img.at(360, 150), 0xff000000)) << "child cut at the layout's edge";
    // A button in the cut-off part takes no touch there.
    solidFrame("b.png", 100, 40, 0xff000080);
    Button* b = Button::create("b.png");
    b->setPosition(260, 50);  // half outside the layout
    l->addChild(b);
    int clicks = 0;
    b->onClick([&](Widget*) { ++clicks; });
    // The button covers screen x 310 to 410 and shows only up to 340. Clipping has to limit
    // touches as well as drawing: 360 must miss and 325 must hit.
    m_driver.tap(Vec2{360, 150});
    EXPECT_EQ(clicks, 0);
    m_driver.tap(Vec2{325, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PictureTest, DrawNodeRectanglesAndALayerColour) {
    DrawNode* d = DrawNode::create();
    d->setPosition(100, 100);
    // The left edge runs along x 104 on screen, so the sample at 105 needs the line to have some
    // thickness.
    d->rect({4, 4}, {116, 146}, Rgba(0, 255, 0, 255), 2);
    d->solidRect({200, 0}, {260, 60}, Rgba(255, 0, 0, 255));
    scene()->addChild(d);
    ColorLayer* half = ColorLayer::create(Rgba(0, 0, 255, 128), 100, 100);
    half->setPosition(500, 100);
    scene()->addChild(half);
    Image img = capture();
    EXPECT_TRUE(close(img.at(105, 150), 0xff00ff00)) << "left edge";
    EXPECT_TRUE(close(img.at(160, 150), 0xff000000)) << "inside the outline";
    EXPECT_TRUE(close(img.at(330, 130), 0xffff0000));
    // Alpha 128 of full blue over black gives about 0x80. The tolerance of 2 allows for rounding
    // in the blend.
    EXPECT_TRUE(close(img.at(550, 150), 0xff000080, 2));
    d->clear();
    // The node stays in the scene; only its shapes are gone from the next capture.
    EXPECT_TRUE(close(capture().at(330, 130), 0xff000000));
}

TEST_F(PictureTest, RadialProgressSweepsItsPicture) {
    solidFrame("magic_timer_mask.png", 100, 100, 0xffffffff);
    ProgressTimer* pt = ProgressTimer::create("magic_timer_mask.png");
    pt->setReverse(true);
    pt->setPercentage(25);
    pt->setPosition(300, 300);
    scene()->addChild(pt, 0, std::string("PT"));
    Image img = capture();
    // Reversed: counter-clockwise from twelve o'clock, so a quarter covers the top-left.
    EXPECT_TRUE(close(img.at(270, 330), 0xffffffff));
    // A clockwise sweep would fill this top right quarter, so this sample and the one before tell
    // the two directions apart.
    EXPECT_TRUE(close(img.at(330, 330), 0xff000000));
    EXPECT_TRUE(close(img.at(270, 270), 0xff000000));
}
