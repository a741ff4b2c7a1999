#pragma once

#include <string>

#include "control/CUIMsg.h"
#include "engine/ColorLayer.h"

namespace engine {
class Node;
namespace ui {
class ListView;
class TextField;
class Widget;
}  // namespace ui
}  // namespace engine

// The lobby's world chat panel: the lines every player sent (horn lines in magenta), newest at
// the bottom, and a field to send a line of one's own. Created hidden; the lobby slides it in.
class CChat : public engine::ColorLayer {
  public:
    static constexpr const char* kInputBar = "INPUT_BAR";
    static constexpr const char* kInput = "INPUT";
    static constexpr const char* kSend = "SEND";
    static constexpr const char* kHide = "HIDE";
    static constexpr const char* kList = "LIST";
    static constexpr const char* kHeader = "HEADER";
    static constexpr const char* kContent = "CONTENT";
    static constexpr float kWidth = 364;
    static constexpr float kHeight = 380;
    static constexpr float kRowWidth = 360;
    static constexpr float kContentWidth = 348;
    static constexpr int kFontSize = 14;
    // A new line may go this many seconds after the last one at the earliest (exclusive).
    static constexpr int kTalkLimitSecs = 4;
    static constexpr int kTipZ = 100;

    static CChat* create();

    bool init();
    // Appends one broadcast line ("nickname", "content", "ishorn") and scrolls to it.
    void addChat(const CUIMsg& msg);
    void onSendChat(engine::ui::Widget* sender);
    void onCloseDlg(engine::ui::Widget* sender);

    engine::ui::ListView* list() const { return m_list; }
    engine::ui::TextField* input() const { return m_input; }

    // How many lines a text of this natural width takes in the content box.
    static int lineCount(float naturalWidth);
    // The floating text tip on `on` (the lobby), above its dialogs.
    static void showTip(engine::Node* on, const std::string& text);

    std::string describe() const override { return "CChat"; }

    CChat();

  private:
    engine::ui::ListView* m_list = nullptr;
    engine::ui::TextField* m_input = nullptr;
};
