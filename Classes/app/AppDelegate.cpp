/*
 * Brings the game up and keeps the background track in step with the application's life cycle.
 * Start-up runs in a fixed order: view, frame interval, design resolution, search path,
 * configuration store, then the scene made by the factory that was handed in beforehand. The
 * stored music setting is read afresh each time, so a change counts from the next play or
 * foreground event.
 */
#include "app/AppDelegate.h"

#include <algorithm>
#include <utility>

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "engine/platform/BackgroundMusic.h"
#include "engine/platform/KvStore.h"

namespace {

// Built on the first call, so setting the factory does not depend on the order in which static
// objects are initialised.
AppDelegate::SceneFactory& launchSceneFactory() {
    static AppDelegate::SceneFactory factory;
    return factory;
}

bool musicOn() {
    return engine::KvStore::getInstance()->getBool(AppDelegate::kMusicKey, true);
}

}  // namespace

void AppDelegate::setLaunchSceneFactory(SceneFactory factory) {
    launchSceneFactory() = std::move(factory);
}

engine::ContextAttributes AppDelegate::contextAttributes() const {
    engine::ContextAttributes a;
    a.red = a.green = a.blue = a.alpha = 8;
    a.depth = 24;
    a.stencil = 8;
    return a;
}

bool AppDelegate::launched() {
    engine::Director* director = engine::Director::getInstance();
    if (!director->view()) director->setView(engine::View::create(kViewName));
    director->setFrameInterval(kFrameInterval);
    director->view()->setDesignResolution(kDesignResolution.width, kDesignResolution.height,
                                          engine::View::Policy::FixedHeight);

    // After the root, so that paths given from the root ("res/img/...") still resolve.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    auto paths = files->searchPaths();
    if (std::find(paths.begin(), paths.end(), kResourceDir) == paths.end()) {
        files->addSearchPath(kResourceDir);
    }

    CGameCfg* cfg = CGameCfg::instance();
    // A configuration that fails to load ends start-up with false, before the fixed tables are
    // filled or a scene is made.
    if (!cfg->loadJsonCfg()) return false;
    cfg->init();

    SceneFactory& factory = launchSceneFactory();
    // Calling an empty std::function throws, hence the test. A missing factory and one that
    // returns null both end in the log line below, and start-up still reports true.
    engine::Scene* scene = factory ? factory() : nullptr;
    if (scene) {
        director->runScene(scene);
    } else {
        engine::log("start-up: no launch scene to run");
    }
    return true;
}

void AppDelegate::enteredBackground() {
    engine::BackgroundMusic::getInstance()->pause();
}

void AppDelegate::willEnterForeground() {
    if (musicOn()) engine::BackgroundMusic::getInstance()->resume();
}

void AppDelegate::playMusic() {
    if (!musicOn()) return;
    engine::BackgroundMusic* music = engine::BackgroundMusic::getInstance();
    music->play(kMusicPath, true);
    music->setVolume(kMusicVolume);
}

void AppDelegate::stopMusic() {
    engine::BackgroundMusic::getInstance()->stop(false);
}
