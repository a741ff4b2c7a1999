/*
 * Draws small scenes and compares the captured pixels with colours worked out from the scene's
 * geometry. A test puts its scene in place with runScene(), and capture() then draws it without a
 * stepped frame. Design y runs up from the bottom while image rows run down, so the checks turn
 * one into the other with 720 - y. Other tests read the renderer's counters, or draw one scene by
 * two paths and compare the results.
 */
#include "RenderFixture.h"
#include "engine/Actions.h"
#include "engine/Layer.h"
#include "engine/ProgressTimer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"

using namespace engine;

namespace {

constexpr uint32_t kBlack = 0xff000000, kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff,
                   kWhite = 0xffffffff;

// 64 x 64: left half green, right half blue.
uint32_t halves(int x, int) {
    // Column 32 is the first blue one.
    return x < 32 ? kGreen : kBlue;
}

}  // namespace

// The golden picture is computed from the scene's known geometry, not stored.
TEST_F(RenderTest, CaptureMatchesTheDrawnScene) {
    writePng("halves.png", 64, 64, halves);
    Scene* s = Scene::create();
    director()->runScene(s);
    // The layer is placed by its bottom-left corner and the sprites by their centres. The layer
    // thus covers x 0..199, and the 64 wide picture at x = 400 covers 368..431.
    ColorLayer* red = ColorLayer::create(Rgba(255, 0, 0, 255), 200, 100);
    s->addChild(red);
    Sprite* sp = Sprite::fromFile("halves.png");
    sp->setPosition(400, 300);
    s->addChild(sp);
    Sprite* flipped = Sprite::fromFile("halves.png");
    flipped->setPosition(600, 300);
    flipped->setFlipX(true);
    s->addChild(flipped);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each channel, the grey
    // 0xff808080 expected below.
    ColorLayer* veil = ColorLayer::create(Rgba(255, 255, 255, 128), 100, 100);
    veil->setPosition(600, 0);
    s->addChild(veil);
    Node* parent = Node::create();
    parent->setPosition(900, 500);
    // The scale applies to the child, so its 10 x 10 becomes 20 x 20 and covers 900..919 by
    // 500..519.
    parent->setScale(2);
    parent->addChild(ColorLayer::create(Rgba(255, 255, 255, 255), 10, 10));
    s->addChild(parent);
    // A hidden node and a node at opacity 0 draw nothing.
    ColorLayer* hidden = ColorLayer::create(Rgba(255, 255, 255, 255), 50, 50);
    hidden->setPosition(1000, 100);
    hidden->setVisible(false);
    s->addChild(hidden);

    // Gives the colour a pixel should have. The rectangles don't overlap, so the order of the
    // tests doesn't matter. The hidden node has no entry and must show up as black.
    auto expected = [](int x, int row) -> uint32_t {
        // Row 0 is design y 719 and row 719 is design y 0.
        int y = 720 - 1 - row;  // design y of the pixel's centre row
        if (x < 200 && y < 100) return kRed;
        if (x >= 368 && x < 432 && y >= 268 && y < 332) return x < 400 ? kGreen : kBlue;
        if (x >= 568 && x < 632 && y >= 268 && y < 332) return x < 600 ? kBlue : kGreen;
        if (x >= 600 && x < 700 && y < 100) return 0xff808080;
        if (x >= 900 && x < 920 && y >= 500 && y < 520) return kWhite;
        return kBlack;
    };
    Image img = capture();
    ASSERT_EQ(img.w, 1280);
    ASSERT_EQ(img.h, 720);
    int bad = 0;
    for (int row = 0; row < img.h; ++row)
        for (int x = 0; x < img.w; ++x)
            if (!close(img.at(x, row), expected(x, row))) ++bad;
    // Edges may round either way; anything else is a real difference.
    EXPECT_LT(bad, 200) << "pixels off: " << bad;
    // The count above lets almost 200 pixels pass, so points well inside some of the shapes are
    // checked by themselves.
    EXPECT_TRUE(close(img.at(390, 720 - 300), kGreen));
    EXPECT_TRUE(close(img.at(410, 720 - 300), kBlue));
    EXPECT_TRUE(close(img.at(590, 720 - 300), kBlue));
    EXPECT_TRUE(close(img.at(650, 720 - 50), 0xff808080));
    // This point lies inside the hidden 50 x 50 layer at (1000, 100).
    EXPECT_TRUE(close(img.at(1020, 720 - 120), kBlack));
}

TEST_F(RenderTest, SmallerFrameScalesTheDesign) {
    director()->view()->setFrameSize(640, 360);
    Scene* s = Scene::create();
    director()->runScene(s);
    ColorLayer* red = ColorLayer::create(Rgba(255, 0, 0, 255), 640, 360);
    s->addChild(red);
    Image img = capture();
    ASSERT_EQ(img.w, 640);
    // The layer's 640 x 360 design units become 320 x 180 pixels in the bottom-left corner, that
    // is x 0..319 and rows 180..359. The first point is just inside its top-right corner and the
    // second just outside.
    EXPECT_TRUE(close(img.at(310, 190), kRed));
    EXPECT_TRUE(close(img.at(330, 170), kBlack));
}

TEST_F(RenderTest, WideFrameShowsMoreDesignWidth) {
    director()->view()->setFrameSize(2340, 1080);
    Size vs = director()->visibleSize();
    // The height sets the scale: 1080 / 720 = 1.5. The visible width is then 2340 / 1.5 = 1560
    // design units.
    ASSERT_NEAR(vs.width, 1560, 1e-3);
    Scene* s = Scene::create();
    director()->runScene(s);
    ColorLayer* edge = ColorLayer::create(Rgba(0, 0, 255, 255), 20, 20);
    // With this anchor the layer's top-right corner sits at its position. Its 20 units become 30
    // pixels, so it starts at x = 2310; 2335 is inside and 2300 outside.
    edge->setAnchor(1, 1);
    edge->setPosition(vs.width, vs.height);
    s->addChild(edge);
    Image img = capture();
    ASSERT_EQ(img.w, 2340);
    EXPECT_TRUE(close(img.at(2335, 5), kBlue));
    EXPECT_TRUE(close(img.at(2300, 5), kBlack));
}

// capture() only files a request. The callback comes while the next frame is stepped, and it must
// come when writing fails too, with success false.
TEST_F(RenderTest, CaptureOfTheNextFrameCompletesAfterIt) {
    Scene* s = Scene::create();
    director()->runScene(s);
    s->addChild(ColorLayer::create(Rgba(0, 255, 0, 255)));
    bool done = false, ok = false;
    std::string got;
    director()->capture(path("next.png"), [&](bool success, const std::string& p) {
        done = true;
        ok = success;
        got = p;
    });
    EXPECT_FALSE(done);
    director()->stepFrames(1);
    ASSERT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, path("next.png"));
    Image img = readPng(got);
    ASSERT_EQ(img.w, 1280);
    EXPECT_TRUE(close(img.at(640, 360), kGreen));

    bool failed = false;
    // The directory doesn't exist, so the file can't be written.
    director()->capture(path("no/such/dir/x.png"),
                        [&](bool success, const std::string&) { failed = !success; });
    director()->stepFrames(1);
    EXPECT_TRUE(failed);
}

TEST_F(RenderTest, OpacityCascadesIntoTheDrawing) {
    Scene* s = Scene::create();
    director()->runScene(s);
    Node* group = Node::create();
    group->setOpacity(128);
    s->addChild(group);
    group->addChild(ColorLayer::create(Rgba(255, 255, 255, 255), 100, 100));
    Image img = capture();
    // Row 670 is design y 49, inside the layer. The group's 128 reaches the white child, which
    // gives mid grey over black.
    EXPECT_TRUE(close(img.at(50, 670), 0xff808080));
    // Without the cascade the group's opacity applies to the group alone, which has nothing to
    // draw, so the child comes out fully white.
    group->setCascadeOpacity(false);
    img = capture();
    EXPECT_TRUE(close(img.at(50, 670), kWhite));
}

// Checks which path each picture takes through the renderer. Upright pictures are blitted one by
// one; sheared ones can't be and are gathered into a batch.
TEST_F(RenderTest, PicturesGoOutAsBlitsAndShearedOnesInOneBatch) {
    writePng("halves.png", 64, 64, halves);
    Scene* s = Scene::create();
    director()->runScene(s);
    // A parent scaled apart and a turned child shear the child's picture: those batch.
    Node* shearing = Node::create();
    shearing->setScale(2.0f, 0.5f);
    // Z-order 1 draws all the sheared pictures after the plain ones. They follow each other
    // without a blit between them and share one texture, so a single draw call is enough.
    s->addChild(shearing, 1);
    for (int i = 0; i < 100; ++i) {
        Sprite* sp = Sprite::fromFile("halves.png");
        sp->setPosition(static_cast<float>(10 * i), 100);
        // Odd numbers are turned and go under the scaled parent, even ones stay upright: 50 of
        // each.
        if (i % 2) {
            sp->setRotation(30);
            shearing->addChild(sp);
        } else {
            s->addChild(sp);
        }
    }
    capture();
    Renderer& r = director()->view()->renderer();
    // Quads count both kinds, 50 blitted and 50 batched.
    EXPECT_EQ(r.quads(), 100);
    EXPECT_EQ(r.blits(), 50);
    EXPECT_EQ(r.drawCalls(), 1);
}

TEST_F(RenderTest, TurnedPictureDrawsWhereItsTransformSays) {
    writePng("halves.png", 64, 64, halves);
    Scene* s = Scene::create();
    director()->runScene(s);
    Sprite* sp = Sprite::fromFile("halves.png");
    sp->setPosition(640, 360);
    sp->setRotation(180);
    s->addChild(sp);
    Image img = capture();
    // Half a turn puts the blue half on the left.
    EXPECT_TRUE(close(img.at(620, 360), kBlue));
    EXPECT_TRUE(close(img.at(660, 360), kGreen));
    sp->setRotation(90);  // clockwise: the green (left) half goes to the top
    img = capture();
    EXPECT_TRUE(close(img.at(640, 360 - 20), kGreen));
    EXPECT_TRUE(close(img.at(640, 360 + 20), kBlue));
}

TEST_F(RenderTest, RadialProgressSweepsClockwiseFromTwelve) {
    writePng("white.png", 100, 100, [](int, int) { return kWhite; });
    Scene* s = Scene::create();
    director()->runScene(s);
    ProgressTimer* pt = ProgressTimer::create(Sprite::fromFile("white.png"));
    pt->setPosition(640, 360);
    pt->setPercentage(25);
    s->addChild(pt);
    Image img = capture();
    // Picture spans x 590..690, rows 310..410; the first quarter is the top-right.
    EXPECT_TRUE(close(img.at(670, 330), kWhite));
    EXPECT_TRUE(close(img.at(610, 330), kBlack));
    EXPECT_TRUE(close(img.at(670, 390), kBlack));
    // The sweep now runs the other way from twelve o'clock, so the same 25 percent fills the
    // top-left quarter.
    pt->setReverse(true);
    img = capture();
    EXPECT_TRUE(close(img.at(610, 330), kWhite));
    EXPECT_TRUE(close(img.at(670, 330), kBlack));
    pt->setReverse(false);
    pt->setPercentage(100);
    img = capture();
    // The bottom-left was in neither of the quarters above, so this point shows that the full
    // circle is filled.
    EXPECT_TRUE(close(img.at(610, 390), kWhite));
    // The progress action drives the percentage.
    pt->runAction(ProgressFromTo::create(6.0f, 100, 0));
    // At 60 frames a second 180 frames are 3 s, half of the action's 6 s, so the way from 100 to 0
    // is half done.
    director()->stepFrames(180);
    EXPECT_NEAR(pt->percentage(), 50, 1e-3);
}

TEST_F(RenderTest, ATextureFromASurfaceDraws) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surf, nullptr, 0xffff0000);
    Texture* t = Texture::createFromSurface(surf, "text");
    // The surface is gone before anything is drawn, so the texture must not depend on its memory.
    SDL_FreeSurface(surf);
    ASSERT_NE(t, nullptr);
    Scene* s = Scene::create();
    director()->runScene(s);
    Sprite* sp = Sprite::fromTexture(t);
    sp->setAnchor(0, 0);
    sp->setScale(4);
    s->addChild(sp);
    // The content size stays the unscaled 8 x 8. On the screen the picture covers 32 x 32 from the
    // bottom-left corner, so (30, 30) is inside and (34, 34) outside.
    EXPECT_EQ(sp->contentSize(), Size(8, 8));
    Image img = capture();
    EXPECT_TRUE(close(img.at(30, 719 - 30), kRed));
    EXPECT_TRUE(close(img.at(34, 719 - 34), kBlack));
}

namespace {

// Draws a picture clipped to a rectangle, as a clipping widget would.
class ClippedPicture : public Sprite {
  public:
    // Passed to the renderer as it is, without the node's transform, so it is given in scene
    // coordinates.
    Rect clip;
    // Wraps the sprite's drawing in a clip. If Sprite::draw() calls draw() again, m_inside sends
    // that call straight to the base class, so the clip is pushed and popped just once.
    void draw(Renderer& r, const Transform& world, float alpha) override {
        if (m_inside) {
            Sprite::draw(r, world, alpha);
            return;
        }
        m_inside = true;
        r.pushClip(clip);
        Sprite::draw(r, world, alpha);
        r.popClip();
        m_inside = false;
    }

  private:
    // True only while this object's clip is pushed.
    bool m_inside = false;
};

}  // namespace

// The renderer's own blending of upright pictures must look like SDL's.
TEST_F(RenderTest, OwnBlitsMatchSdlBlits) {
    // Soft-edged picture: alpha falls off from the centre, colours vary.
    writePng("soft.png", 40, 30, [](int x, int y) -> uint32_t {
        // Alpha drops by 12 for each step away from (20, 15), counted along both axes: 255 at the
        // centre, 135 after 10 steps, 3 after 21. From 22 steps on it would be negative and is
        // held at 0.
        uint32_t a =
            static_cast<uint32_t>(std::max(0, 255 - 12 * (std::abs(x - 20) + std::abs(y - 15))));
        // The factors keep each channel within its byte: at most 39 * 6 = 234 for red and 29 * 8 =
        // 232 for green.
        return (a << 24) | (static_cast<uint32_t>(x * 6) << 16) |
               (static_cast<uint32_t>(y * 8) << 8) | 0x40;
    });
    Scene* s = Scene::create();
    director()->runScene(s);
    // The layer ends at x = 300, so about half of the pictures below are blended over its colour
    // and the rest over black.
    s->addChild(ColorLayer::create(Rgba(90, 120, 200, 255), 300, 720));
    for (int i = 0; i < 12; ++i) {
        Sprite* sp = Sprite::fromFile("soft.png");
        sp->setPosition(static_cast<float>(30 + 47 * i), static_cast<float>(40 + 31 * i));
        // Opacity goes down from 255 to 90, so the blending is also tried with many factors
        // between opaque and clear.
        sp->setOpacity(static_cast<uint8_t>(255 - 15 * i));
        sp->setFlipX(i % 3 == 0);
        s->addChild(sp);
    }
    Sprite* edge = Sprite::fromFile("soft.png");  // half off the frame
    // The picture spans x 1255..1295 and y -10..20, so both the right and the bottom edge of the
    // frame cut it.
    edge->setPosition(1275, 5);
    s->addChild(edge);
    ClippedPicture* clipped = make<ClippedPicture>();
    clipped->setTexture(std::string("soft.png"));
    clipped->setPosition(700, 500);
    // Covers 690..705 by 490..505, inside the picture's 680..720 by 485..515, so all four sides
    // are cut.
    clipped->clip = Rect(690, 490, 15, 15);
    s->addChild(clipped);

    Image own = capture();
    // The scene stays untouched between the two captures, so the drawing path is the only
    // difference. The setting is put back afterwards.
    director()->view()->renderer().setDirectBlits(false);
    Image sdl = capture();
    director()->view()->renderer().setDirectBlits(true);
    ASSERT_EQ(own.w, sdl.w);
    int off = 0;
    for (int y = 0; y < own.h; ++y)
        for (int x = 0; x < own.w; ++x)
            if (!close(own.at(x, y), sdl.at(x, y), 2)) ++off;
    // The two paths may round differently by up to 2 per channel, but no pixel may be further off.
    EXPECT_EQ(off, 0);
    // The clip really cut the picture: inside drawn, outside not.
    EXPECT_FALSE(close(own.at(700, 719 - 500), kBlack));
    // Column 712 is in the picture but past the clip's right edge at 705. Unclipped, the alpha
    // there would be 255 - 12 * 13 = 99, clearly visible.
    EXPECT_TRUE(close(own.at(712, 719 - 500), kBlack));
}

TEST_F(RenderTest, FrameSizeChangedAfterTexturesStillDraws) {
    writePng("halves.png", 64, 64, halves);
    Scene* s = Scene::create();
    director()->runScene(s);
    Sprite* sp = Sprite::fromFile("halves.png");
    sp->setPosition(640, 360);
    s->addChild(sp);
    // This draws the picture at the first frame size, so the texture is already in use when the
    // size changes.
    capture();
    director()->view()->setFrameSize(640, 360);
    Image img = capture();
    ASSERT_EQ(img.w, 640);
    // At half size the picture is 32 pixels wide around x = 320, so it covers 304..335 with the
    // colours meeting in the middle.
    EXPECT_TRUE(close(img.at(310, 180), kGreen));
    EXPECT_TRUE(close(img.at(330, 180), kBlue));
}
