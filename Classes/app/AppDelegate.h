#pragma once

#include <functional>

#include "engine/platform/Application.h"

namespace engine {
class Scene;
}

// The application delegate: prepares the view, the frame rate and the resource search path,
// loads the configuration store and runs the launch scene; pauses the background music in the
// background and resumes it in the foreground when the player has music on.
class AppDelegate : public engine::Application {
  public:
    // Makes the first scene (an autoreleased scene). Set by the launch module before start-up.
    using SceneFactory = std::function<engine::Scene*()>;
    static void setLaunchSceneFactory(SceneFactory factory);

    engine::ContextAttributes contextAttributes() const override;
    bool launched() override;
    void enteredBackground() override;
    void willEnterForeground() override;

    // Starts the background track when "MUSIC" is on (the default).
    static void playMusic();
    // Stops the background track whatever "MUSIC" says; its data stays loaded.
    static void stopMusic();

    struct Resolution {
        float width;
        float height;
    };
    static constexpr Resolution kDesignResolution{1280, 720};
    static constexpr double kFrameInterval = 1.0 / 60;
    static constexpr const char* kViewName = "mebo";
    static constexpr const char* kResourceDir = "res";
    static constexpr const char* kMusicKey = "MUSIC";
    static constexpr const char* kMusicPath = "music/bgm01.mp3";
    static constexpr float kMusicVolume = 0.618f;
};
