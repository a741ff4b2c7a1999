/*
 * Checks which pixels a clipping node lets through, by comparing colours in captured pictures.
 * Most tests set strong colours against each other, one behind the node and one inside it, so a
 * pixel tells at once whether the content was drawn or cut. The cases go from a plain stencil and
 * its inverse to an empty stencil, an alpha threshold, half-transparent content and nodes within
 * nodes.
 */
#include "WidgetFixture.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ClippingTest : public WidgetTest {
  protected:
    // A full-screen clipping node over a white-and-red scene, holding a black 160 layer.
    ClippingNode* guide(Node* stencil) {
        // Opaque red lies behind everything and the node holds an opaque blue layer. A blue pixel
        // was let through by the stencil, a red one was cut.
        scene()->addChild(ColorLayer::create(Rgba(255, 0, 0, 255)), -1);
        ClippingNode* c = ClippingNode::create(stencil);
        c->addChild(ColorLayer::create(Rgba(0, 0, 255, 255)));
        scene()->addChild(c, 100, std::string("GUIDING_CLID"));
        return c;
    }
    // Takes the lower corner and the side: square(100, 100, 200) covers 100 to 300 both ways. The
    // stencil's colour never shows; its shape is what counts.
    static DrawNode* square(float x, float y, float side) {
        DrawNode* d = DrawNode::create();
        d->solidRect({x, y}, {x + side, y + side}, Rgba(255, 255, 255, 255));
        return d;
    }
};

}  // namespace

TEST_F(ClippingTest, ShowsItsChildrenOnlyInsideTheStencil) {
    guide(square(100, 100, 200));
    Image img = capture();
    EXPECT_TRUE(close(img.at(200, 200), 0xff0000ff));
    EXPECT_TRUE(close(img.at(50, 50), 0xffff0000));
    EXPECT_TRUE(close(img.at(350, 200), 0xffff0000));
}

TEST_F(ClippingTest, InvertedCutsAHoleWhereTheStencilIs) {
    ClippingNode* c = guide(square(100, 100, 200));
    c->setInverted(true);
    Image img = capture();
    EXPECT_TRUE(close(img.at(200, 200), 0xffff0000)) << "the hole shows what lies behind";
    EXPECT_TRUE(close(img.at(50, 50), 0xff0000ff));
    EXPECT_TRUE(close(img.at(900, 600), 0xff0000ff));
}

TEST_F(ClippingTest, AnEmptyStencilHidesAllOrInvertedNothing) {
    // A plain node draws nothing, so no pixel belongs to the stencil: normally the whole content
    // is cut, inverted the whole content shows.
    ClippingNode* c = guide(Node::create());
    EXPECT_TRUE(close(capture().at(640, 360), 0xffff0000));
    c->setInverted(true);
    EXPECT_TRUE(close(capture().at(640, 360), 0xff0000ff));
}

TEST_F(ClippingTest, AlphaThresholdDecidesWhichStencilPixelsCut) {
    // A stencil picture whose alpha rises from 0 on the left to 255 on the right.
    std::vector<uint8_t> px(256 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = &px[static_cast<std::size_t>((y * 256 + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            // The column is the alpha, so column 60 has alpha 60 in every row.
            p[3] = static_cast<uint8_t>(x);
        }
    Sprite* mask = Sprite::fromTexture(Texture::createFromRgba(px.data(), 256, 64, "ramp"));
    // With the anchor in the corner, column n lands on x = 100 + n. The mask covers 100 to 356
    // across and 100 to 164 upwards.
    mask->setAnchor(0, 0);
    mask->setPosition(100, 100);
    ClippingNode* c = guide(mask);
    c->setInverted(true);
    // Half of 255 is about 127, which puts alpha 60 below the threshold and 200 above it.
    // Inverted, a pixel above it becomes part of the hole and shows red.
    c->setAlphaThreshold(0.5f);
    Image img = capture();
    EXPECT_TRUE(close(img.at(100 + 60, 130), 0xff0000ff)) << "alpha 60: below, no hole";
    EXPECT_TRUE(close(img.at(100 + 200, 130), 0xffff0000)) << "alpha 200: above, a hole";
    // At 1.0 the alpha no longer decides: alpha 60 now cuts too. The point at y = 200 is above the
    // mask's upper edge at 164, so it stays blue.
    c->setAlphaThreshold(1.0f);
    img = capture();
    EXPECT_TRUE(close(img.at(100 + 60, 130), 0xffff0000))
        << "every drawn pixel cuts " << std::hex << img.at(160, 130);
    EXPECT_TRUE(close(img.at(100 + 60, 200), 0xff0000ff))
        << "outside the stencil " << std::hex << img.at(160, 200);
}

TEST_F(ClippingTest, SemiTransparentContentKeepsItsColour) {
    scene()->addChild(ColorLayer::create(Rgba(255, 255, 255, 255)), -1);
    // The point checked below is inside this stencil, so it shows the half-transparent layer mixed
    // with the white and not the white alone.
    ClippingNode* c = ClippingNode::create(square(0, 0, 400));
    c->addChild(ColorLayer::create(Rgba(0, 0, 0, 160)));
    scene()->addChild(c);
    // White under black at 160/255: 255 * 95 / 255 = 95.
    EXPECT_TRUE(close(capture().at(200, 200), 0xff5f5f5f, 3));
}

TEST_F(ClippingTest, PicturesInsideAreClippedAndClippingNodesNest) {
    scene()->addChild(ColorLayer::create(Rgba(255, 0, 0, 255)), -1);
    std::vector<uint8_t> px(200 * 200 * 4);
    // Four bytes make a pixel. Red and blue keep the zero the vector starts with.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i + 1] = 255;  // green, opaque
        px[i + 3] = 255;
    }
    // Outer: an inverted node with a hole at (100..140, 100..140); inside it, a node that
    // shows a 200 x 200 green picture only within (50..250, 50..150).
    ClippingNode* outer = ClippingNode::create(square(100, 100, 40));
    outer->setInverted(true);
    DrawNode* band = DrawNode::create();
    band->solidRect({50, 50}, {250, 150}, Rgba(255, 255, 255, 255));
    ClippingNode* inner = ClippingNode::create(band);
    Sprite* pic = Sprite::fromTexture(Texture::createFromRgba(px.data(), 200, 200, "green"));
    pic->setAnchor(0, 0);
    // The picture covers 50 to 250 across and 0 to 200 upwards, more than the band in height, so
    // the band's upper edge at 150 can be seen cutting it.
    pic->setPosition(50, 0);
    inner->addChild(pic);
    // The inner node is itself content of the outer one, so a pixel has to pass both stencils.
    outer->addChild(inner);
    scene()->addChild(outer);
    Image img = capture();
    EXPECT_TRUE(close(img.at(200, 100), 0xff00ff00)) << "inside both";
    // This point is inside the band and the picture, so the outer hole alone removes it.
    EXPECT_TRUE(close(img.at(120, 120), 0xffff0000)) << "in the outer hole";
    EXPECT_TRUE(close(img.at(200, 180), 0xffff0000)) << "outside the inner band";
    EXPECT_TRUE(close(img.at(20, 100), 0xffff0000)) << "beside the picture";
    // Pictures elsewhere still draw after the nested nodes.
    Sprite* after = Sprite::fromTexture(Texture::createFromRgba(px.data(), 200, 200, "green2"));
    after->setAnchor(0, 0);
    after->setPosition(600, 300);
    // Drawn after the nested nodes because of its higher order, and placed outside the band.
    // Clipping left switched on by them would cut it and leave red here.
    scene()->addChild(after, 10);
    EXPECT_TRUE(close(capture().at(700, 400), 0xff00ff00));
}
