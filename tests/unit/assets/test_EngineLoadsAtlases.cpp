// The generated tree read back through the engine's own file search, texture loading and
// frame cache, as the client does at launch.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BuiltManifest.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"

namespace {

// The file search is a singleton shared by the whole test program, so the fixture saves its root
// and search paths and puts them back, whatever a test set in between.
class EngineLoadsAtlases : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(0), 0);
        IMG_Init(IMG_INIT_PNG);
        m_root = engine::FileUtils::getInstance()->resourceRoot();
        m_paths = engine::FileUtils::getInstance()->searchPaths();
    }
    void TearDown() override {
        engine::FileUtils::getInstance()->setResourceRoot(m_root);
        engine::FileUtils::getInstance()->setSearchPaths(m_paths);
        // Objects waiting in the pool are released while SDL is still up; textures must not
        // outlive the libraries beneath them.
        engine::AutoreleasePool::drain();
        IMG_Quit();
        SDL_Quit();
    }

    std::string m_root;
    std::vector<std::string> m_paths;
};

}  // namespace

TEST_F(EngineLoadsAtlases, EveryManifestFrameIsFoundWithItsSize) {
    // The client's layout: the root holds res/, and "res" is a search path after the root.
    auto* files = engine::FileUtils::getInstance();
    // The root is the folder above the tree, so "plist/..." is not found directly under it but
    // through the "res" search path.
    files->setResourceRoot(std::filesystem::path(TOLV_RES_DIR).parent_path().string());
    files->setSearchPaths({""});  // the root itself first
    files->addSearchPath("res");
    // Set up ahead of the first load, so the messages searched at the end include those from
    // loading.
    engine::LogCapture log;
    engine::SpriteFrameCache cache;
    std::vector<engine::RefPtr<engine::Texture>> textures;
    for (const auto& a : builtManifest().atlases()) {
        // Atlases listed as sync are added by their description alone, with no picture passed in;
        // the others get a texture that was loaded beforehand.
        bool sync = false;
        for (const auto& s : builtManifest().syncAtlases())
            sync = sync || s == a.name;
        if (sync) {
            EXPECT_TRUE(cache.addSpriteFramesWithFile(a.name + ".plist")) << a.name;
            continue;
        }
        // The preload binds each description to the picture it loaded first.
        engine::RefPtr<engine::Texture> tex(engine::Texture::createFromFile(a.name + ".png"));
        ASSERT_TRUE(tex) << a.name;
        EXPECT_TRUE(cache.addSpriteFramesWithFile(a.name + ".plist", tex.get())) << a.name;
        // Holding a reference keeps the textures alive past the drain below, so the memory figure
        // covers them together.
        textures.push_back(tex);
    }
    engine::AutoreleasePool::drain();
    // Reported, not asserted: the resident size with every atlas held, for the record.
    std::ifstream status("/proc/self/status");
    // Where /proc does not exist the stream fails to open and the loop does not run. "VmRSS:" is
    // six characters long, hence the offset.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) {
            std::printf("resident with every atlas loaded: %s\n", line.c_str() + 6);
            RecordProperty("VmRSS", line.substr(6));
        }
    size_t frames = 0;
    for (const auto& a : builtManifest().atlases())
        for (const auto& f : a.frames) {
            engine::SpriteFrame* sf = cache.spriteFrame(f.name);
            ASSERT_NE(sf, nullptr) << f.name;
            // The original size is that of the untrimmed picture, so it has to match the manifest
            // even when the atlas holds a smaller box.
            EXPECT_EQ(sf->originalSize().width, f.width) << f.name;
            EXPECT_EQ(sf->originalSize().height, f.height) << f.name;
            ++frames;
        }
    // A frame name used in two atlases would be counted twice here but stored once in the cache,
    // so equality also shows that the names are unique.
    EXPECT_EQ(cache.size(), frames);
    for (const char* bad : {"outside", "skipped", "not found", "cannot", "no usable"})
        EXPECT_FALSE(log.contains(bad)) << log.text();
}

TEST_F(EngineLoadsAtlases, FilesResolveWithEitherRoot) {
    auto* files = engine::FileUtils::getInstance();
    // A mix of names with and without the leading "res/", as the same spelling has to work from
    // both roots. With the root above the tree, "img/maps/..." resolves through the "res" path;
    // with the root at the tree, it resolves directly.
    const char* names[] = {"res/img/houses/normal_1x1_lev1.png",
                           "res/img/houses/empty_3x3_lev0.png",
                           "img/maps/map_ico/map1.png",
                           "Common/lev_num.png",
                           "music/bgm01.mp3",
                           "plist/ui/launch.plist"};
    for (std::string root :
         {std::filesystem::path(TOLV_RES_DIR).parent_path().string(), std::string(TOLV_RES_DIR)}) {
        files->setResourceRoot(root);
        // Replaces the list, so paths from the first pass do not carry over into the second.
        files->setSearchPaths({""});
        files->addSearchPath("res");
        for (const char* n : names)
            EXPECT_FALSE(files->fullPathForFilename(n).empty()) << n << " from " << root;
    }
}
