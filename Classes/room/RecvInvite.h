#pragma once

#include <cstdint>
#include <string>

#include "control/CUIMsg.h"
#include "engine/ui/Layout.h"

namespace engine {
class Sprite;
namespace ui {
class Button;
class Widget;
}  // namespace ui
}  // namespace engine

// A received room invitation in the bottom-right corner of the running scene: who invites,
// the map, the kind of room and its game mode, with accept and ignore. Accept asks to join the
// room; either button closes the dialog.
class RecvInvite : public engine::ui::Layout {
  public:
    static constexpr const char* kName = "ROOM_INVITE";
    static constexpr int kZOrder = 100;
    static constexpr const char* kNickname = "NICKNAME";
    static constexpr const char* kMapIcon = "MAP_ICON";
    static constexpr const char* kMapFrame = "MAP_FRAME";
    static constexpr const char* kKind = "KIND";
    static constexpr const char* kMode = "MODE";
    static constexpr const char* kAccept = "ACCEPT";
    static constexpr const char* kIgnore = "IGNORE";

    // Copies what it needs from the invitation (UI message 1012).
    static RecvInvite* create(const CUIMsg& msg);

    void onAcceptInvite(engine::ui::Widget* sender);

    uint32_t roomid() const { return m_roomid; }
    // The file the map icon was loaded from.
    const std::string& mapFile() const { return m_mapFile; }
    engine::ui::Button* acceptButton() const { return m_accept; }
    engine::ui::Button* ignoreButton() const { return m_ignore; }

    std::string describe() const override { return "RecvInvite"; }

    RecvInvite();

  private:
    bool init(const CUIMsg& msg);

    uint32_t m_roomid = 0;
    std::string m_mapFile;
    engine::ui::Button* m_accept = nullptr;
    engine::ui::Button* m_ignore = nullptr;
};
