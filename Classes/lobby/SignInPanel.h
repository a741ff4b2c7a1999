#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "lobby/PanelDlg.h"

// The daily sign-in panel: six day cells of a reward cycle, the days signed in marked, and the
// button that signs in for today. Rebuilt from the role each time it opens.
class SignInPanel : public PanelDlg {
  public:
    static constexpr int kDays = 6;
    static constexpr const char* kButton = "BTN_GOT";

    // `count` days signed in this cycle, the last at `lastTime` (seconds since the epoch); `now`
    // is the clock the days are counted on.
    static SignInPanel* create(int count, int64_t lastTime, int64_t now = std::time(nullptr));
    bool init(int count, int64_t lastTime, int64_t now);
    // Marks day cell `cell` (0-based) as passed; a cell outside 0..5 is ignored.
    void showPassDay(int cell);

    // The local midnight before `t`.
    static int64_t midnight(int64_t t);
    // The days to mark after the streak rules: 0 when broken or after a full cycle.
    static int passedDays(int count, int64_t lastTime, int64_t now);
    static bool signedToday(int64_t lastTime, int64_t now);

    engine::Sprite* cell(int i) const { return i >= 0 && i < kDays ? m_days[i] : nullptr; }
    bool passed(int i) const;
    engine::ui::Button* button() const { return m_button; }

    SignInPanel();

  private:
    std::array<engine::Sprite*, kDays> m_days{};
    engine::ui::Button* m_button = nullptr;
};
