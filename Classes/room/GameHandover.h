#pragma once

#include "engine/Layer.h"

namespace engine {
class Scene;
namespace ui {
class Text;
}
}  // namespace engine

// Where the room hands over once the game server has let every seat in: it says so, and stands
// in the game's place on the scene stack until the board scene takes over from it.
class GameHandover : public engine::Layer {
  public:
    static constexpr const char* kName = "GAME_HANDOVER";
    static constexpr const char* kStatus = "STATUS";
    static constexpr const char* kConnectedText = "connected";

    static engine::Scene* createScene();
    static GameHandover* create();

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    engine::ui::Text* status() const { return m_status; }
    // Game messages taken off the game queue so far (nothing draws them here).
    int dropped() const { return m_dropped; }

    std::string describe() const override { return "GameHandover"; }

    GameHandover();

  private:
    bool init();

    engine::ui::Text* m_status = nullptr;
    int m_dropped = 0;
};
