#pragma once

#include "control/CRole.h"
#include "engine/ui/Button.h"
#include "engine/ui/LoadingBar.h"
#include "lobby/CommonDlg.h"

// One role's account card: picture, nickname, level and experience, id, luck and cash bonus,
// wealth, games, win rate, today's gain and the title; for another player also the friend
// application.
class MyAccountDlg : public CommonDlg {
  public:
    static constexpr const char* kApply = "BTN_APPLY";

    static MyAccountDlg* create(CRole& role, bool other);
    bool init(CRole& role, bool other);

    // The title level (1-6) of a rank score.
    static int titleLevel(int rank);
    // The experience bar's percent, 0-100 (0 when the next level needs nothing).
    static float expPercent(int exp, int levExp);
    // The win rate text: the whole percent and "%", "0%" without games.
    static std::string winRate(int win, int lose);

    engine::ui::Button* applyButton() const { return m_apply; }
    engine::ui::LoadingBar* expBar() const { return m_exp; }

    MyAccountDlg();

  private:
    engine::ui::Button* m_apply = nullptr;
    engine::ui::LoadingBar* m_exp = nullptr;
};
