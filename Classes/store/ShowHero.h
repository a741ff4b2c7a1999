#pragma once

#include "engine/Node.h"

namespace engine::ui {
class Button;
class DigitText;
class ListView;
}  // namespace engine::ui

// One hero in detail: the figure, its magics and cards, its luck value and cash percentage,
// whether the role has it, and the button that puts it on. Shown inside the hero dialog, and
// by the mall as a modal detail with its own background and close button.
class ShowHero : public engine::Node {
  public:
    static constexpr const char* kFigure = "FIGURE";
    static constexpr const char* kGot = "GOT";
    static constexpr const char* kOnFight = "ONFIGHT";
    static constexpr const char* kBackground = "BG";
    static constexpr const char* kClose = "BTN_CLOSE";

    static ShowHero* create(bool modal);

    bool init(bool modal);
    void show(int heroid);
    void onCloseDlg(engine::Node* sender);

    int heroid() const { return m_heroid; }
    engine::ui::ListView* magicList() const { return m_magics; }
    engine::ui::ListView* cardList() const { return m_cards; }
    engine::ui::DigitText* luckNumber() const { return m_luck; }
    engine::ui::DigitText* cashNumber() const { return m_cash; }
    engine::ui::Button* onFightButton() const { return m_onFight; }

    std::string describe() const override { return "ShowHero"; }

    ShowHero();

  private:
    void onFight();

    int m_heroid = 0;
    engine::ui::ListView* m_magics = nullptr;
    engine::ui::ListView* m_cards = nullptr;
    engine::ui::DigitText* m_luck = nullptr;
    engine::ui::DigitText* m_cash = nullptr;
    engine::ui::Button* m_onFight = nullptr;
};
