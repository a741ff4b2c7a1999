// Trimmed atlases against untrimmed ones: the built tree's frames, drawn through the engine,
// must give the same pixels as the same frames generated whole; and the trimmed fields of a
// description written by the generator come back from the engine's frame cache.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AssetGenerator.h"
#include "BuiltManifest.h"
#include "PlistWriter.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "unit/platform/TempDir.h"

using namespace engine;

namespace {

constexpr int kPage = 2048;

class TrimmedAtlases : public ::testing::Test {
  protected:
    void SetUp() override {
        Director* d = Director::getInstance();
        d->purge();
        d->setClock(Director::Clock::Fixed);
        // Every frame drawn in full: the pictures are compared, not what tracking redraws.
        d->setRedrawTracking(false);
        d->setDrawEveryFrame(true);
        View* v = View::create("trim");
        v->setFrameSize(kPage, kPage);
        v->setDesignResolution(kPage, kPage);
        d->setView(v);
        m_root = FileUtils::getInstance()->resourceRoot();
        m_paths = FileUtils::getInstance()->searchPaths();
        FileUtils::getInstance()->setResourceRoot(TOLV_RES_DIR);
        FileUtils::getInstance()->setSearchPaths({""});
    }
    void TearDown() override {
        Director* d = Director::getInstance();
        d->purge();
        d->setView(nullptr);
        d->setRedrawTracking(true);
        d->setDrawEveryFrame(false);
        FileUtils::getInstance()->setResourceRoot(m_root);
        FileUtils::getInstance()->setSearchPaths(m_paths);
    }

    // The frame as drawn with the sprites placed bottom-left at `at`, ARGB rows top first.
    std::vector<uint32_t> draw(const std::vector<SpriteFrame*>& frames,
                               const std::vector<Vec2>& at) {
        Scene* scene = Scene::create();
        // Half-transparent edges show against a coloured ground.
        scene->addChild(ColorLayer::create(Rgba(40, 90, 160, 255)));
        for (size_t i = 0; i < frames.size(); ++i) {
            Sprite* s = Sprite::fromFrame(frames[i]);
            s->setAnchor(0, 0);
            s->setPosition(at[i]);
            scene->addChild(s);
        }
        Director* d = Director::getInstance();
        d->runScene(scene);
        d->stepFrames(1);
        std::vector<uint32_t> out;
        SDL_Surface* px = d->view()->readPixels();
        EXPECT_NE(px, nullptr);
        if (!px) return out;
        out.resize(static_cast<size_t>(px->w) * px->h);
        for (int y = 0; y < px->h; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(px->pixels) +
                                                          static_cast<size_t>(y) * px->pitch),
                        px->w, out.begin() + static_cast<size_t>(y) * px->w);
        SDL_FreeSurface(px);
        return out;
    }

    std::string m_root;
    std::vector<std::string> m_paths;
};

}  // namespace

TEST_F(TrimmedAtlases, EveryFrameDrawsAsItsUntrimmedPicture) {
    // The same atlases generated whole, as the reference.
    TempDir whole;
    ASSERT_FALSE(whole.path().empty());
    assets::GeneratorOptions options = builtOptions(whole.path());
    options.atlasesOnly = true;
    options.trim = false;
    assets::AssetGenerator generator(options);
    assets::GeneratorStats stats;
    std::string error;
    ASSERT_TRUE(generator.run(&stats, &error)) << error;

    SpriteFrameCache trimmedCache, wholeCache;
    std::vector<RefPtr<Texture>> textures;
    uint64_t trimmedBytes = 0, wholeBytes = 0;
    for (const auto& a : builtManifest().atlases()) {
        RefPtr<Texture> t(Texture::createFromFile(a.name + ".png"));
        RefPtr<Texture> w(Texture::createFromFile(whole.path() + "/" + a.name + ".png"));
        ASSERT_TRUE(t && w) << a.name;
        ASSERT_TRUE(trimmedCache.addSpriteFramesWithFile(a.name + ".plist", t.get())) << a.name;
        ASSERT_TRUE(
            wholeCache.addSpriteFramesWithFile(whole.path() + "/" + a.name + ".plist", w.get()))
            << a.name;
        trimmedBytes += static_cast<uint64_t>(t->pixelWidth()) * t->pixelHeight() * 4;
        wholeBytes += static_cast<uint64_t>(w->pixelWidth()) * w->pixelHeight() * 4;
        textures.push_back(t);
        textures.push_back(w);
    }
    std::printf("decoded atlases: %.1f MB trimmed, %.1f MB whole\n", trimmedBytes / 1048576.0,
                wholeBytes / 1048576.0);

    // Pages of frames laid out in shelves, drawn both ways and compared pixel for pixel.
    std::vector<std::string> names;
    for (const auto& a : builtManifest().atlases())
        for (const auto& f : a.frames)
            names.push_back(f.name);
    int trimmedFrames = 0;
    size_t next = 0;
    std::vector<std::string> differ;
    while (next < names.size()) {
        std::vector<SpriteFrame*> cut, full;
        std::vector<Vec2> at;
        std::vector<Rect> cells;  // top-left origin, frame pixels
        int x = 0, y = 0, shelf = 0;
        for (; next < names.size(); ++next) {
            SpriteFrame* t = trimmedCache.spriteFrame(names[next]);
            SpriteFrame* w = wholeCache.spriteFrame(names[next]);
            ASSERT_TRUE(t && w) << names[next];
            ASSERT_EQ(t->originalSize(), w->originalSize()) << names[next];
            ASSERT_FALSE(w->trimmed()) << names[next];
            int fw = static_cast<int>(w->originalSize().width);
            int fh = static_cast<int>(w->originalSize().height);
            if (x + fw > kPage) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            if (y + fh > kPage) break;
            trimmedFrames += t->trimmed();
            cut.push_back(t);
            full.push_back(w);
            at.emplace_back(static_cast<float>(x), static_cast<float>(kPage - y - fh));
            cells.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(fw),
                               static_cast<float>(fh));
            x += fw + 1;
            shelf = std::max(shelf, fh + 1);
        }
        ASSERT_FALSE(cut.empty()) << names[next] << " is bigger than a page";
        std::vector<uint32_t> a = draw(cut, at), b = draw(full, at);
        ASSERT_EQ(a.size(), b.size());
        // The page shows pictures, not only the ground.
        ASSERT_GT(std::count_if(b.begin(), b.end(), [&b](uint32_t p) { return p != b.back(); }), 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            const Rect& c = cells[i];
            bool same = true;
            for (int yy = static_cast<int>(c.minY()); same && yy < c.maxY(); ++yy)
                for (int xx = static_cast<int>(c.minX()); same && xx < c.maxX(); ++xx)
                    same = a[static_cast<size_t>(yy) * kPage + xx] ==
                           b[static_cast<size_t>(yy) * kPage + xx];
            if (!same) differ.push_back(names[next - cells.size() + i]);
        }
        // Nothing is drawn outside the cells either.
        EXPECT_TRUE(a == b);
    }
    EXPECT_TRUE(differ.empty()) << differ.size() << " frames differ, the first " << differ.front();
    // Most pictures do not fill their whole box.
    EXPECT_GT(trimmedFrames, static_cast<int>(names.size()) / 2);
    EXPECT_LT(trimmedBytes, wholeBytes);
}

TEST(TrimmedPlist, TheEngineReadsBackTheTrimmedFields) {
    struct Case {
        const char* name;
        assets::PackedRect rect, source;
        int sourceW, sourceH;
    };
    // Odd margins give half-pixel offsets; a clear picture keeps one pixel; an untrimmed frame
    // (no source size) stands for itself.
    const Case cases[] = {
        {"even.png", {1, 1, 20, 10}, {10, 5, 20, 10}, 40, 20},
        {"odd.png", {23, 1, 7, 9}, {0, 4, 7, 9}, 40, 21},
        {"corner.png", {1, 13, 5, 5}, {35, 0, 5, 5}, 40, 30},
        {"clear.png", {33, 1, 1, 1}, {0, 0, 1, 1}, 64, 48},
        {"whole.png", {1, 20, 12, 12}, {0, 0, 0, 0}, 0, 0},
    };
    std::vector<assets::PlistFrame> frames;
    for (const auto& c : cases)
        frames.push_back(assets::PlistFrame{c.name, c.rect, c.source, c.sourceW, c.sourceH});
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string path = dir.path() + "/trim.plist";
    std::ofstream(path) << assets::PlistWriter::write(frames, "trim.png", 64, 48);

    SpriteFrameCache cache;
    ASSERT_TRUE(cache.addSpriteFramesWithFile(path, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFrame* f = cache.spriteFrame(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->rect(), Rect(c.rect.x, c.rect.y, c.rect.w, c.rect.h));
        EXPECT_FALSE(f->rotated());
        bool whole = c.sourceW == 0;
        Size source = whole ? Size(c.rect.w, c.rect.h) : Size(c.sourceW, c.sourceH);
        EXPECT_EQ(f->originalSize(), source);
        EXPECT_EQ(f->trimmed(), !whole);
        // Node space is y up: the box's bottom edge sits source height - (y + h) up.
        Rect expect = whole ? Rect(0, 0, c.rect.w, c.rect.h)
                            : Rect(c.source.x, source.height - c.source.y - c.source.h, c.source.w,
                                   c.source.h);
        EXPECT_EQ(f->drawRect(), expect);
        // The sprite is as big as the source.
        EXPECT_EQ(Sprite::fromFrame(f)->contentSize(), source);
    }
}
