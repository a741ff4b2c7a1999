/*
 * Checks how sprite frames get from plist descriptions into the frame cache, and how sprites and
 * animations then show them. Each fixture extends RenderTest and fills the director's cache in
 * SetUp: one from a small atlas written to disk, one with sized frames registered directly, one
 * with the same pictures stored both whole and trimmed. The tests then look at the cache's answers
 * and logs, step the director frame by frame, or capture the screen and compare pixels. Helpers
 * that write plist text and paint pixels by formula keep the expected positions computable by
 * hand.
 */
#include <algorithm>
#include <fstream>
#include <functional>

#include "RenderFixture.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/ColorLayer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

using namespace engine;

namespace {

// Colours are packed as 0xAARRGGBB, the form the pixel painters return and captures are compared
// in.
constexpr uint32_t kBlack = 0xff000000, kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// Writes one frame record with a zero offset, meaning an untrimmed picture. The rect is
// "{{x,y},{w,h}}" with the upright width and height even when rotated is true, so a rotated 32x16
// frame covers 16 x 32 texels.
std::string frameEntry(const std::string& name, const std::string& rect, bool rotated,
                       const std::string& source) {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{0,0}</string><key>rotated</key>" +
           (rotated ? "<true/>" : "<false/>") + "<key>sourceSize</key><string>" + source +
           "</string></dict>";
}

// Wraps the frame records in a format 2 plist. The texture is given by bare file name, so the
// atlas in ui/ says "atlas.png" and not "ui/atlas.png".
std::string plist(const std::string& frames, const std::string& texture) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>frames</key><dict>" +
           frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>" +
           texture + "</string></dict></dict></plist>";
}

class AtlasTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // 64 x 32 atlas: "red.png" 16x16 at (0,0); "wide.png" 32x16 stored rotated at (16,0)
        // as 16 wide x 32 tall, its top half (upright) green and bottom half blue.
        writePng("ui/atlas.png", 64, 32, [](int x, int y) -> uint32_t {
            if (x < 16 && y < 16) return kRed;
            if (x >= 16 && x < 32) return x >= 24 ? kGreen : kBlue;
            return 0;
        });
        // "outside.png" starts at x = 60 and is 16 wide, so it would end at 76 in a texture only
        // 64 wide. It is there to be refused while its two neighbours load.
        std::ofstream(path("ui/atlas.plist"))
            << plist(frameEntry("red.png", "{{0,0},{16,16}}", false, "{16,16}") +
                         frameEntry("wide.png", "{{16,0},{32,16}}", true, "{32,16}") +
                         frameEntry("outside.png", "{{60,0},{16,16}}", false, "{16,16}"),
                     "atlas.png");
    }
    SpriteFrameCache& cache() { return director()->frameCache(); }
};

}  // namespace

TEST_F(AtlasTest, ReadsFramesAndSkipsOnesOutsideThePicture) {
    LogCapture logs;
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    EXPECT_TRUE(cache().hasSpriteFrame("red.png"));
    EXPECT_TRUE(cache().hasSpriteFrame("wide.png"));
    EXPECT_FALSE(cache().hasSpriteFrame("outside.png"));
    EXPECT_TRUE(logs.contains("outside.png"));
    SpriteFrame* wide = cache().spriteFrame("wide.png");
    EXPECT_TRUE(wide->rotated());
    EXPECT_EQ(wide->originalSize(), Size(32, 16));
    EXPECT_EQ(Sprite::fromFrame("wide.png")->contentSize(), Size(32, 16));
    // Only the accepted frames are recorded for the file, two of the three described.
    EXPECT_EQ(cache().framesOfFile("ui/atlas.plist").size(), 2u);
}

TEST_F(AtlasTest, RotatedFramesDrawUpright) {
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    Scene* s = Scene::create();
    director()->runScene(s);
    Sprite* sp = Sprite::fromFrame("wide.png");
    sp->setAnchor(0, 0);
    sp->setScale(4);  // 128 x 64 on screen
    s->addChild(sp);
    Image img = capture();
    // Stored turned clockwise: the texture's right column is the frame's top row.
    EXPECT_TRUE(close(img.at(64, 719 - 56), kGreen));
    EXPECT_TRUE(close(img.at(64, 719 - 8), kBlue));
    EXPECT_TRUE(close(img.at(140, 719 - 8), kBlack));
}

TEST_F(AtlasTest, FramesBoundToALoadedTexture) {
    Texture* t = director()->textureCache().addImage("ui/atlas.png");
    ASSERT_NE(t, nullptr);
    // With a texture passed in, the frames must point to that very object, not to a second copy of
    // the picture.
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist", t));
    EXPECT_EQ(cache().spriteFrame("red.png")->texture(), t);
}

TEST_F(AtlasTest, BadDescriptionsAreLoggedAndAddNothing) {
    // Three different faults: XML cut off in the middle, XML that is whole but has no frames
    // table, and a frames table with unusable records, one a string instead of a dict and one
    // whose rect lacks a size.
    std::ofstream(path("broken.plist")) << "<plist><dict><key>frames</key><dict>";
    std::ofstream(path("noframes.plist")) << "<plist><dict><key>x</key><string/></dict></plist>";
    std::ofstream(path("junk.plist")) << plist(
        "<key>a.png</key><string>oops</string><key>b.png</key><dict><key>frame</key>"
        "<string>{{1,2}}</string></dict>",
        "atlas.png");
    LogCapture logs;
    EXPECT_FALSE(cache().addSpriteFramesWithFile("broken.plist", nullptr));
    EXPECT_FALSE(cache().addSpriteFramesWithFile("noframes.plist", nullptr));
    EXPECT_FALSE(cache().addSpriteFramesWithFile("missing.plist"));
    // True here means that the frames table was read, not that a frame came out of it; the size
    // check below shows that both records were dropped.
    EXPECT_TRUE(cache().addSpriteFramesWithFile("junk.plist", nullptr));
    EXPECT_EQ(cache().size(), 0u);
    EXPECT_TRUE(logs.contains("broken.plist"));
    EXPECT_TRUE(logs.contains("missing.plist"));
    EXPECT_TRUE(logs.contains("b.png"));
}

TEST_F(AtlasTest, MissingFrameKeepsThePictureAndLogsOnce) {
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    Sprite* sp = Sprite::fromFrame("red.png");
    // Capturing starts after the sprite exists, so the text holds only what the two failed
    // setFrame calls log.
    LogCapture logs;
    EXPECT_FALSE(sp->setFrame("house_9_9.png"));
    EXPECT_FALSE(sp->setFrame("house_9_9.png"));
    EXPECT_EQ(sp->frameName(), "red.png");
    EXPECT_EQ(sp->spriteFrame(), cache().spriteFrame("red.png"));
    std::string text = logs.text();
    // First and last position being equal means the name was logged at most once. Both would also
    // be equal if it were absent, so the next check rules that out.
    EXPECT_EQ(text.find("house_9_9.png"), text.rfind("house_9_9.png"));
    EXPECT_NE(text.find("house_9_9.png"), std::string::npos);

    // Creation with an unknown frame or file still returns a sprite that can be used, with zero
    // size and no frame, so callers need no null check for this case.
    Sprite* empty = Sprite::fromFrame("never_there.png");
    EXPECT_EQ(empty->contentSize(), Size(0, 0));
    EXPECT_EQ(empty->spriteFrame(), nullptr);
    EXPECT_EQ(Sprite::fromFrame("")->spriteFrame(), nullptr);
    EXPECT_EQ(Sprite::fromFile("no/such.png")->contentSize(), Size(0, 0));
}

TEST_F(AtlasTest, MissedFramesAreListedUntilReset) {
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    // Starts from an empty record, so that the exact set compared below holds only names this test
    // asks for.
    cache().resetMissingFrames();
    Sprite* sp = Sprite::fromFrame("red.png");
    sp->setFrame("gone_a.png");
    // Asking twice adds one entry because the record is a set, and the empty name below is not
    // recorded.
    sp->setFrame("gone_a.png");
    Sprite::fromFrame("gone_b.png");
    Sprite::fromFrame("");
    // Testing for a frame is not asking for it.
    EXPECT_FALSE(cache().hasSpriteFrame("probe_only.png"));
    Animation::createWithNames({"red.png", "gone_c.png"}, 0.1f);
    EXPECT_EQ(cache().missingFrames(),
              (std::set<std::string>{"gone_a.png", "gone_b.png", "gone_c.png"}));
    // Dropping the frames keeps the record; a reset empties it.
    cache().clear();
    EXPECT_EQ(cache().missingFrames().size(), 3u);
    cache().resetMissingFrames();
    EXPECT_TRUE(cache().missingFrames().empty());
    // "red.png" was loaded at the start, but clear() dropped it, so the same request now counts as
    // a miss.
    Sprite::fromFrame("red.png");
    EXPECT_EQ(cache().missingFrames(), (std::set<std::string>{"red.png"}));
}

namespace {

// Four frames named fx.0001.png to fx.0004.png with widths 10, 20, 30 and 40, plus a 1 x 1
// "rest.png" that the sprite shows before an animation starts. They have sizes but no atlas file,
// and the different widths let a test see that the content size follows the frame.
class AnimTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        for (int i = 1; i <= 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "fx.00%02d.png", i);
            director()->frameCache().addSpriteFrame(SpriteFrame::createSized(Size(10.0f * i, 10)),
                                                    name);
            m_names.push_back(name);
        }
        director()->frameCache().addSpriteFrame(SpriteFrame::createSized(Size(1, 1)), "rest.png");
        m_scene = Scene::create();
        director()->runScene(m_scene);
        m_sprite = Sprite::fromFrame("rest.png");
        m_scene->addChild(m_sprite);
    }
    // Steps the director one frame at a time and lists the frame names in the order seen, with
    // repeats in a row merged. A name that returns after another one is listed again, so both
    // order and a return to the rest frame show up.
    std::vector<std::string> shown(int frames) {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            director()->stepFrames(1);
            if (out.empty() || out.back() != m_sprite->frameName())
                out.push_back(m_sprite->frameName());
        }
        return out;
    }
    std::vector<std::string> m_names;
    Scene* m_scene = nullptr;
    Sprite* m_sprite = nullptr;
};

}  // namespace

TEST_F(AnimTest, OnceRestoresTheOriginalFrameUnlessKept) {
    // The reference held here lasts over both runs, so the second Animate can use the animation
    // after the first one has ended.
    RefPtr<Animation> a = Animation::createWithNames(m_names, 0.1f);
    m_sprite->runAction(Animate::create(a.get()));
    // Four frames of 0.1 s take 24 steps of 1/60 s, so 30 steps run past the end and also show
    // what the sprite is left with.
    EXPECT_EQ(shown(30), (std::vector<std::string>{"fx.0001.png", "fx.0002.png", "fx.0003.png",
                                                   "fx.0004.png", "rest.png"}));
    m_sprite->runAction(Animate::create(a.get(), true));
    director()->stepFrames(30);
    EXPECT_EQ(m_sprite->frameName(), "fx.0004.png");
    EXPECT_EQ(m_sprite->contentSize(), Size(40, 10));
}

TEST_F(AnimTest, ReversedPlaysBackwards) {
    RefPtr<Animation> a = Animation::createWithNames(m_names, 0.1f);
    // The true flag has to survive reversed(): the list ends with fx.0001.png and no rest.png,
    // although 30 steps go past the end.
    m_sprite->runAction(Animate::create(a.get(), true)->reversed());
    EXPECT_EQ(shown(30), (std::vector<std::string>{"fx.0004.png", "fx.0003.png", "fx.0002.png",
                                                   "fx.0001.png"}));
}

TEST_F(AnimTest, ForeverLoopsAndEachFrameLastsItsDelay) {
    RefPtr<Animation> a = Animation::createWithNames(m_names, 0.1f);
    Action* loop = RepeatForever::create(Animate::create(a.get()));
    loop->setTag(6);
    m_sprite->runAction(loop);
    // First step shows frame 1 with no time spent; frame 2 after 6 frames of 1/60 s.
    director()->stepFrames(1);
    EXPECT_EQ(m_sprite->frameName(), "fx.0001.png");
    // These make six steps in all, the point where the second frame is due. The 18 further steps
    // bring the total to 24, one full loop of 0.4 s, so the first frame is back.
    director()->stepFrames(5);
    EXPECT_EQ(m_sprite->frameName(), "fx.0002.png");
    director()->stepFrames(18);
    EXPECT_EQ(m_sprite->frameName(), "fx.0001.png");
    // Stopping in mid-loop also gives the sprite its earlier frame back, since this Animate was
    // made without the flag that keeps the last one.
    m_sprite->stopActionsByTag(6);
    EXPECT_EQ(m_sprite->frameName(), "rest.png");
}

TEST_F(AnimTest, MissingAnimationFramesAreLeftOut) {
    LogCapture logs;
    Animation* a = Animation::createWithNames({"fx.0001.png", "gone.png", "fx.0002.png"}, 0.1f);
    EXPECT_EQ(a->frameCount(), 2u);
    EXPECT_TRUE(logs.contains("gone.png"));
    // The missing name takes no time either: two frames left at 0.1 s each give 0.2 s, not 0.3.
    EXPECT_NEAR(a->duration(), 0.2, 1e-6);
}

namespace {

// Three 20 x 12 pictures whose drawn 6 x 4 box sits at (3 + k, 2 + k), stored whole at
// (0, 13k) and trimmed at (30, 1 + 6k) of one 64 x 48 texture.
uint32_t boxPixel(int u, int v) {
    // Points outside the box are fully clear, so callers may pass coordinates that are negative or
    // too large.
    if (u < 0 || v < 0 || u >= 6 || v >= 4) return 0;
    // The four corners get different colours, red, white, blue and green, so a flip or turn in the
    // wrong direction changes the picture.
    if (u < 4 && v < 3) return kRed;
    if (u == 5 && v == 3) return kGreen;
    if (u == 0 && v == 3) return kBlue;
    return 0x80ffffff;  // half-clear white, so blending shows too
}

std::string trimmedEntry(const std::string& name, const std::string& rect,
                         const std::string& offset, const std::string& colour,
                         const std::string& source) {
    std::string e = "<key>" + name + "</key><dict><key>frame</key><string>" + rect + "</string>";
    // An empty offset leaves the key out altogether, which makes the reader work out the position
    // from sourceColorRect.
    if (!offset.empty()) e += "<key>offset</key><string>" + offset + "</string>";
    return e + "<key>rotated</key><false/><key>sourceColorRect</key><string>" + colour +
           "</string><key>sourceSize</key><string>" + source + "</string></dict>";
}

class TrimTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        writePng("trim.png", 64, 48, [](int x, int y) -> uint32_t {
            // Whole pictures repeat every 13 rows, 12 of picture and 1 clear. For k = 1 the
            // picture starts at row 13, and its box covers x 4 to 9 and rows 16 to 19.
            if (x < 20 && y % 13 < 12) {
                int k = y / 13;
                return boxPixel(x - 3 - k, y % 13 - 2 - k);
            }
            // The trimmed boxes start at rows 1, 7 and 13. Each is 4 rows high in a 6-row pitch,
            // so two clear rows part it from the next.
            if (x >= 30 && y >= 1 && (y - 1) / 6 < 3) return boxPixel(x - 30, (y - 1) % 6);
            return 0;
        });
        std::string frames;
        for (int k = 0; k < 3; ++k) {
            std::string n = std::to_string(k);
            frames += frameEntry("whole" + n + ".png",
                                 "{{0," + std::to_string(13 * k) + "},{20,12}}", false, "{20,12}");
            std::string colour =
                "{{" + std::to_string(3 + k) + "," + std::to_string(2 + k) + "},{6,4}}";
            // Source centre (10, 6) to box centre (6 + k, 4 + k), y up.
            frames += trimmedEntry(
                "cut" + n + ".png", "{{30," + std::to_string(1 + 6 * k) + "},{6,4}}",
                "{" + std::to_string(k - 4) + "," + std::to_string(2 - k) + "}", colour, "{20,12}");
            // The same place told by sourceColorRect alone.
            frames +=
                trimmedEntry("rect" + n + ".png", "{{30," + std::to_string(1 + 6 * k) + "},{6,4}}",
                             "", colour, "{20,12}");
        }
        std::ofstream(path("trim.plist")) << plist(frames, "trim.png");
        ASSERT_TRUE(cache().addSpriteFramesWithFile("trim.plist"));
    }
    SpriteFrameCache& cache() { return director()->frameCache(); }

    // One sprite showing `frame`, set up by `place`, on a fresh scene.
    Image draw(const std::string& frame, const std::function<void(Sprite*)>& place) {
        Scene* s = Scene::create();
        s->addChild(ColorLayer::create(Rgba(30, 60, 90, 255)));
        Sprite* sp = Sprite::fromFrame(frame);
        sp->setPosition(200, 150);
        // Runs after the default position is set, so a case can change anything about the sprite
        // before it is drawn.
        place(sp);
        s->addChild(sp);
        director()->runScene(s);
        director()->stepFrames(1);
        return capture();
    }
};

}  // namespace

TEST_F(TrimTest, ATrimmedFrameDrawsWhereTheWholeOneDoes) {
    struct Case {
        const char* what;
        std::function<void(Sprite*)> place;
    };
    const Case cases[] = {
        {"centred", [](Sprite*) {}},
        {"anchor bottom-left", [](Sprite* s) { s->setAnchor(0, 0); }},
        {"anchor off-centre", [](Sprite* s) { s->setAnchor(1, 0.25f); }},
        {"flip x", [](Sprite* s) { s->setFlipX(true); }},
        {"flip y", [](Sprite* s) { s->setFlipY(true); }},
        {"flip both, anchored",
         [](Sprite* s) {
             s->setAnchor(0.2f, 0.9f);
             s->setFlipX(true);
             s->setFlipY(true);
         }},
        {"scale 3", [](Sprite* s) { s->setScale(3); }},
        {"scale 4 x 2, anchored, flipped",
         [](Sprite* s) {
             s->setScale(4, 2);
             s->setAnchor(0, 1);
             s->setFlipX(true);
         }},
        {"mirrored by scale", [](Sprite* s) { s->setScale(-3, 3); }},
        {"turned",
         [](Sprite* s) {
             s->setScale(2);
             s->setRotation(90);
         }},
    };
    // Uses the k = 1 pictures, whose box is off centre in its source. Anchors, flips and turns
    // must therefore work on the full 20 x 12 picture; done on the 6 x 4 box alone, they would put
    // it elsewhere.
    for (const auto& c : cases) {
        Image whole = draw("whole1.png", c.place);
        Image cut = draw("cut1.png", c.place);
        Image rect = draw("rect1.png", c.place);
        ASSERT_GT(whole.w, 0) << c.what;
        // The picture is on screen at all (not only the ground).
        EXPECT_TRUE(std::any_of(whole.px.begin(), whole.px.end(), [&whole](uint32_t p) {
            return p != whole.px.front();
        })) << c.what;
        // The comparison is exact, without the tolerance of close(), because trimming must not
        // move or blend even one pixel differently.
        EXPECT_TRUE(cut.px == whole.px) << c.what;
        EXPECT_TRUE(rect.px == whole.px) << c.what << " (sourceColorRect only)";
    }
    SpriteFrame* cut = cache().spriteFrame("cut1.png");
    EXPECT_TRUE(cut->trimmed());
    EXPECT_FALSE(cache().spriteFrame("whole1.png")->trimmed());
    // The box is at (4, 3) from the top left of a picture 12 high, so its bottom edge is 12 - 3 -
    // 4 = 5 from below. The offset {-3,1} agrees: centre (7, 7) less half the box gives (4, 5).
    EXPECT_EQ(cut->drawRect(), Rect(4, 5, 6, 4));
    EXPECT_EQ(cache().spriteFrame("rect1.png")->drawRect(), Rect(4, 5, 6, 4));
    Sprite* a = Sprite::fromFrame("cut1.png");
    Sprite* b = Sprite::fromFrame("whole1.png");
    for (Sprite* s : {a, b}) {
        s->setAnchor(0.25f, 0.75f);
        s->setScale(2, 3);
        s->setPosition(40, 30);
    }
    EXPECT_EQ(a->contentSize(), Size(20, 12));
    EXPECT_EQ(a->bounds(), b->bounds());
    // Touch hit tests see the same picture: the box's corner maps to the frame's texels.
    float u = 0, v = 0;
    // The point is in the sprite's unscaled content space, y up. It lies 0.5 right of the box's
    // left edge at 4 and 0.5 below its top edge at 9. The trimmed copy starts at texel (30, 7),
    // which gives (30.5, 7.5); multiplying by the texture size, 64 x 48, turns the 0 to 1
    // coordinates back into texels.
    ASSERT_TRUE(a->textureCoordAt(Vec2(4.5f, 8.5f), u, v));
    EXPECT_NEAR(u * 64, 30.5f, 1e-3f);
    EXPECT_NEAR(v * 48, 7.5f, 1e-3f);
}

TEST_F(TrimTest, AnAnimationOfTrimmedFramesKeepsItsPlace) {
    // Plays one set of three frames on a scene of its own and captures each, so two sets can be
    // compared shot by shot. The off-centre anchor, flip and scale would make a placement error
    // visible.
    auto play = [this](const std::string& prefix) {
        Scene* s = Scene::create();
        s->addChild(ColorLayer::create(Rgba(30, 60, 90, 255)));
        Sprite* sp = Sprite::fromFrame(prefix + "0.png");
        sp->setPosition(300, 200);
        sp->setAnchor(0.3f, 0.6f);
        sp->setScale(5);
        sp->setFlipX(true);
        s->addChild(sp);
        director()->runScene(s);
        RefPtr<Animation> anim = Animation::createWithNames(
            {prefix + "0.png", prefix + "1.png", prefix + "2.png"}, 0.1f);
        sp->runAction(Animate::create(anim.get(), true));
        std::vector<Image> shots;
        for (int i = 0; i < 3; ++i) {
            // Captures fall on steps 1, 7 and 13, while frames change at steps 6 and 12, so each
            // shot is taken just after a change.
            director()->stepFrames(i == 0 ? 1 : 6);
            EXPECT_EQ(sp->frameName(), prefix + std::to_string(i) + ".png");
            EXPECT_EQ(sp->contentSize(), Size(20, 12));
            EXPECT_EQ(sp->position(), Vec2(300, 200));
            shots.push_back(capture());
        }
        return shots;
    };
    std::vector<Image> whole = play("whole"), cut = play("cut");
    ASSERT_EQ(whole.size(), cut.size());
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(whole[i].px == cut[i].px) << "frame " << i;
    // The box moves inside the picture from frame to frame, so the shots differ.
    EXPECT_FALSE(whole[0].px == whole[1].px);
}
