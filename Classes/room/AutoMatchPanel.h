#pragma once

#include <string>

#include "engine/ui/Layout.h"

namespace engine {
namespace ui {
class Button;
class Text;
}  // namespace ui
}  // namespace engine

// The panel shown while the server searches a match: the kind of match, a running clock and
// a close button that asks to cancel. It goes only when the server answers the cancel (or the
// match is found); its owner (the lobby or the room scene) removes it then.
class AutoMatchPanel : public engine::ui::Layout {
  public:
    static constexpr const char* kName = "AUTO_MATCH_PANEL";
    static constexpr const char* kSecs = "SECS";
    static constexpr const char* kLabel = "LABEL";
    static constexpr const char* kClose = "CLOSE";
    static constexpr int kZOrder = 1000;

    // autotype 1 one against one, 2 two against two, anything else a team search.
    static AutoMatchPanel* create(int autotype);

    // One frame of the owner scene: counts it and rewrites the clock.
    void tick();
    // The owner scene's per-frame call: ticks the panel named kName under `owner`, if any.
    static void showAutoMatchSecs(engine::Node* owner);
    // "mm:ss" of a whole number of seconds; minutes keep every digit past 99.
    static std::string clockText(int seconds);

    int frames() const { return m_frames; }
    void setFrames(int frames) { m_frames = frames; }
    int autotype() const { return m_autotype; }
    engine::ui::Text* secsText() const { return m_secs; }
    engine::ui::Button* closeButton() const { return m_close; }

    std::string describe() const override { return "AutoMatchPanel"; }

    AutoMatchPanel();

  private:
    bool init(int autotype);

    int m_autotype = 0;
    int m_frames = 1;
    engine::ui::Text* m_secs = nullptr;
    engine::ui::Button* m_close = nullptr;
};
