#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"
#include "engine/testing/TestDriver.h"
#include "game/CMyAnimation.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/Wait.h"

// A headless 1280 x 720 view over the generated resource tree, the atlases of the named
// folders under plist/ in the frame cache, the effect table loaded, and a fresh scene.
class EffectsScene : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = HeadlessDirector::open("effects");
        engine::FileUtils::getInstance()->setResourceRoot(TOLV_RES_DIR);
        engine::FileUtils::getInstance()->setSearchPaths({""});
        m_scene = engine::Scene::create();
        d->runScene(m_scene);
        d->stepFrames(1);
    }
    void TearDown() override {
        CMyAnimation::unloadAll();
        HeadlessDirector::close();
    }

    // Adds every atlas below res/plist/<folder>/ for each folder.
    static void loadAtlases(std::initializer_list<const char*> folders) {
        for (const char* folder : folders)
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
    }

    static void loadEffects() {
        loadAtlases({"effect", "tip", "pic", "ui"});
        CMyAnimation::loadGameScenePlist();
        CMyAnimation::loadData();
    }

    engine::Scene* scene() const { return m_scene; }
    engine::TestDriver& driver() { return m_driver; }
    static int framesFor(double seconds) { return static_cast<int>(seconds * 60 + 0.5); }

  private:
    engine::Scene* m_scene = nullptr;
    engine::TestDriver m_driver;
};
