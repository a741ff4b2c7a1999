#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Types.h"
#include "json/Json.h"

namespace engine {
class Sprite;
namespace ui {
class Button;
class Text;
}  // namespace ui
}  // namespace engine

// The tutorial game's teacher and touch gate: an almost clear layer above the game's UI that
// swallows every touch except one inside the current target, the teacher with the step's text,
// the continue button and the blinking hand that points at the target.
class CGameGuide : public engine::Layer {
  public:
    static constexpr const char* kName = "OP_LAYER";
    static constexpr const char* kTeacher = "TEACHER";
    static constexpr const char* kText = "TXT";
    static constexpr const char* kContinue = "BTN_CONTINUE";
    static constexpr const char* kHand = "HAND";
    static constexpr const char* kDark = "GUIDE_DARK";
    static constexpr const char* kLabels = "GUIDE_LABELS";
    static constexpr int kZ = 2000;
    static constexpr int kOpacity = 8;

    static CGameGuide* create();

    // The "game_scence" text of guide.json; "" when the section or key is absent.
    static std::string text(const std::string& key);
    // The card store's scripted stock: {"tickets", "coins", "items": [{"cardid", "price"}]}.
    static json::Ptr storeStock();
    void setText(const std::string& key);
    // The teacher (with the continue button) stands on the left or the right of the screen,
    // above the hand of cards and the dice-face panel, so that what the hand points at stays in
    // sight; hidden once the game is over.
    enum class Side { kLeft, kRight };
    void placeTeacher(Side side);
    void hideTeacher();
    engine::Node* teacher() const { return m_teacher; }
    // Only touches inside `target` get through; null lets none through.
    void setGate(engine::Node* target);
    engine::Node* gate() const { return m_gate.get(); }
    // The blinking hand, centred on `target` (or at `local` inside it), named "HAND".
    static engine::Sprite* pointAt(engine::Node* target);
    static engine::Sprite* pointAt(engine::Node* target, engine::Vec2 local);
    // Shows the continue button with the hand on it and the gate on it; `fn` runs once per
    // press, after the button hides.
    void showContinue(std::function<void()> fn);
    engine::ui::Button* continueButton() const { return m_continue; }
    // The darkened screen of the first step with a clear hole and a label beside each region
    // (world rectangles; the label above, or below when there is no room); shrinks away with
    // hideDark.
    void showDark(const std::vector<std::pair<engine::Rect, std::string>>& regions);
    void hideDark();
    // Runs every frame while the guide shows: the steps that follow the player's moves inside
    // the hand, the store and the build dialog watch for them here.
    void setWatch(std::function<void()> fn) { m_watch = std::move(fn); }
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    // What the watch has seen so far, bit by bit.
    int seen() const { return m_seen; }
    void see(int bit) { m_seen |= bit; }

    std::string describe() const override { return "CGameGuide"; }

    CGameGuide();

  private:
    bool init();

    engine::RefPtr<engine::Node> m_gate;
    engine::ui::Button* m_continue = nullptr;
    engine::ui::Text* m_text = nullptr;
    engine::Node* m_teacher = nullptr;
    std::function<void()> m_onContinue;
    std::function<void()> m_watch;
    int m_seen = 0;
};
