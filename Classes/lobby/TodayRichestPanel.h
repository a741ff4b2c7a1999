#pragma once

#include "control/CUIMsg.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Text.h"

// Today's richest role at the top of the lobby: a round avatar over a frame and the nickname.
class TodayRichestPanel : public engine::Node {
  public:
    static constexpr float kHeadSide = 108;

    static TodayRichestPanel* create();
    bool init();
    // From the lobby's 1906 message: "roleid", "nickname", "avatar".
    void updateData(const CUIMsg& msg);

    engine::Sprite* head() const { return m_head; }
    engine::ui::Text* nickname() const { return m_nickname; }

    TodayRichestPanel();

  private:
    engine::Sprite* m_head = nullptr;
    engine::ui::Text* m_nickname = nullptr;
};
