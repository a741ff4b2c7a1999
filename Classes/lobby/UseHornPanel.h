#pragma once

#include <string>

#include "engine/ColorLayer.h"

namespace engine::ui {
class TextField;
class Widget;
}  // namespace engine::ui

// The horn's input: a modal panel over the bag where the player types the line a horn item
// carries to every player. It stays open after a send, for the next horn.
class UseHornPanel : public engine::ColorLayer {
  public:
    static constexpr const char* kName = "USE_HORN";
    static constexpr const char* kInput = "INPUT";
    static constexpr const char* kSend = "SEND";
    static constexpr const char* kClose = "CLOSE";
    static constexpr int kHornItem = 901;

    static UseHornPanel* create();

    bool init();
    void onSendChat(engine::ui::Widget* sender);
    void onCloseDlg(engine::ui::Widget* sender);

    engine::ui::TextField* input() const { return m_input; }

    std::string describe() const override { return "UseHornPanel"; }

    UseHornPanel();

  private:
    // Tips go to the lobby: the bag's parent.
    engine::Node* lobby() const;

    engine::ui::TextField* m_input = nullptr;
};
