#include <fstream>

#include "RenderFixture.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

using namespace engine;

namespace {

constexpr uint32_t kBlack = 0xff000000, kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

std::string frameEntry(const std::string& name, const std::string& rect, bool rotated,
                       const std::string& source) {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{0,0}</string><key>rotated</key>" +
           (rotated ? "<true/>" : "<false/>") + "<key>sourceSize</key><string>" + source +
           "</string></dict>";
}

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
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist", t));
    EXPECT_EQ(cache().spriteFrame("red.png")->texture(), t);
}

TEST_F(AtlasTest, BadDescriptionsAreLoggedAndAddNothing) {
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
    EXPECT_TRUE(cache().addSpriteFramesWithFile("junk.plist", nullptr));
    EXPECT_EQ(cache().size(), 0u);
    EXPECT_TRUE(logs.contains("broken.plist"));
    EXPECT_TRUE(logs.contains("missing.plist"));
    EXPECT_TRUE(logs.contains("b.png"));
}

TEST_F(AtlasTest, MissingFrameKeepsThePictureAndLogsOnce) {
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    Sprite* sp = Sprite::fromFrame("red.png");
    LogCapture logs;
    EXPECT_FALSE(sp->setFrame("house_9_9.png"));
    EXPECT_FALSE(sp->setFrame("house_9_9.png"));
    EXPECT_EQ(sp->frameName(), "red.png");
    EXPECT_EQ(sp->spriteFrame(), cache().spriteFrame("red.png"));
    std::string text = logs.text();
    EXPECT_EQ(text.find("house_9_9.png"), text.rfind("house_9_9.png"));
    EXPECT_NE(text.find("house_9_9.png"), std::string::npos);

    Sprite* empty = Sprite::fromFrame("never_there.png");
    EXPECT_EQ(empty->contentSize(), Size(0, 0));
    EXPECT_EQ(empty->spriteFrame(), nullptr);
    EXPECT_EQ(Sprite::fromFrame("")->spriteFrame(), nullptr);
    EXPECT_EQ(Sprite::fromFile("no/such.png")->contentSize(), Size(0, 0));
}

TEST_F(AtlasTest, MissedFramesAreListedUntilReset) {
    ASSERT_TRUE(cache().addSpriteFramesWithFile("ui/atlas.plist"));
    cache().resetMissingFrames();
    Sprite* sp = Sprite::fromFrame("red.png");
    sp->setFrame("gone_a.png");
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
    Sprite::fromFrame("red.png");
    EXPECT_EQ(cache().missingFrames(), (std::set<std::string>{"red.png"}));
}

namespace {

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
    RefPtr<Animation> a = Animation::createWithNames(m_names, 0.1f);
    m_sprite->runAction(Animate::create(a.get()));
    EXPECT_EQ(shown(30), (std::vector<std::string>{"fx.0001.png", "fx.0002.png", "fx.0003.png",
                                                   "fx.0004.png", "rest.png"}));
    m_sprite->runAction(Animate::create(a.get(), true));
    director()->stepFrames(30);
    EXPECT_EQ(m_sprite->frameName(), "fx.0004.png");
    EXPECT_EQ(m_sprite->contentSize(), Size(40, 10));
}

TEST_F(AnimTest, ReversedPlaysBackwards) {
    RefPtr<Animation> a = Animation::createWithNames(m_names, 0.1f);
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
    director()->stepFrames(5);
    EXPECT_EQ(m_sprite->frameName(), "fx.0002.png");
    director()->stepFrames(18);
    EXPECT_EQ(m_sprite->frameName(), "fx.0001.png");
    m_sprite->stopActionsByTag(6);
    EXPECT_EQ(m_sprite->frameName(), "rest.png");
}

TEST_F(AnimTest, MissingAnimationFramesAreLeftOut) {
    LogCapture logs;
    Animation* a = Animation::createWithNames({"fx.0001.png", "gone.png", "fx.0002.png"}, 0.1f);
    EXPECT_EQ(a->frameCount(), 2u);
    EXPECT_TRUE(logs.contains("gone.png"));
    EXPECT_NEAR(a->duration(), 0.2, 1e-6);
}
