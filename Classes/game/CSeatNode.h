#pragma once

#include <string>

#include "engine/ui/Layout.h"

namespace engine {
class Sprite;
class Touch;
namespace ui {
class Text;
}
}  // namespace engine

// One seat on the seats panel: its colour mark, hero icon, nickname and coins (seat style), or
// the local player's own panel with coins and gems (own style).
class CSeatNode : public engine::ui::Layout {
  public:
    enum class Style { Seat, Own };
    static constexpr const char* kMark = "MARK";
    static constexpr const char* kIcon = "ICON";
    static constexpr const char* kCoins = "COINS";
    static constexpr const char* kGems = "GEMS";
    static constexpr const char* kNickname = "NICKNAME";
    static constexpr const char* kOver = "OVER";
    static constexpr const char* kColorBar = "COLOR_BAR";
    static constexpr const char* kFrame = "FRAME";
    // The mark's blinking, so it can be stopped alone.
    static constexpr int kTipTag = 7;

    static CSeatNode* create(Style style, int seat);

    void setAvatar(int heroId);
    void setNickname(const std::string& nickname);
    void setCoins(int coins);
    void setGems(int gems);
    // The gems the own panel shows (its text read back as a number).
    int gems() const;
    void setGameOver();

    // The colour mark blinks twice a second until stopTip.
    void tip();
    void stopTip();
    bool tipping() const { return m_tipping; }

    // The seat when the touch, moved 40 left and 40 up, falls on this item; -1 otherwise. A
    // hit marks the item as selected.
    int pointOut(const engine::Touch* touch);
    void hideSelected();
    bool selected() const { return m_selected; }

    int seat() const { return m_seat; }
    Style style() const { return m_style; }
    engine::ui::Text* coinsText() const { return m_coins; }
    engine::ui::Text* gemsText() const { return m_gems; }
    engine::ui::Text* nicknameText() const { return m_nickname; }
    engine::Sprite* icon() const { return m_icon; }
    engine::Sprite* mark() const { return m_mark; }

    std::string describe() const override;

    CSeatNode();

  private:
    bool init(Style style, int seat);

    int m_seat = -1;
    bool m_selected = false;
    bool m_tipping = false;
    Style m_style = Style::Seat;
    engine::Sprite* m_mark = nullptr;
    engine::Sprite* m_icon = nullptr;
    engine::ui::Text* m_coins = nullptr;
    engine::ui::Text* m_gems = nullptr;
    engine::ui::Text* m_nickname = nullptr;
};
