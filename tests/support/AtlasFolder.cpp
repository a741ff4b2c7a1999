/*
 * Loads the sprite atlases of one resource folder into the sprite frame cache that the director
 * shares with its scenes.
 */
#include "support/AtlasFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/Director.h"
#include "engine/SpriteFrameCache.h"

void loadAtlasFolder(const char* folder) {
    namespace fs = std::filesystem;
    auto& frames = engine::Director::getInstance()->frameCache();
    fs::path dir = fs::path(TOLV_RES_DIR) / "plist" / folder;
    // A failed ASSERT only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".plist") continue;
        std::string rel = "plist/" + std::string(folder) + "/" + entry.path().filename().string();
        ASSERT_TRUE(frames.addSpriteFramesWithFile(rel)) << rel;
    }
}
