#pragma once

#include <array>
#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"

// The rank board that slides in from the left edge of the lobby: three tabs (week, summary,
// score) over three lists filled from the control core's stored board. It stays a hidden child
// of the lobby after its first use and is reused.
class RankDlg : public engine::Node {
  public:
    static constexpr const char* kTabWeek = "TAB_WEEK";
    static constexpr const char* kTabSummary = "TAB_SUMMARY";
    static constexpr const char* kTabScore = "TAB_SCORE";
    static constexpr const char* kClose = "BTN_CLOSE";
    static constexpr int kBoards = 3;
    static constexpr float kSlideSecs = 0.3f;

    static RankDlg* create();
    bool init();

    // Slides in and asks for a new board.
    void onPopDlg();
    // With no sender every list is cleared and the first tab is taken (a new board arrived).
    void onClickTab(engine::ui::CheckBox* sender);
    // Fills the list of board `type` (1 week, 2 summary, 3 score) once per board.
    void loadRankItems(int type);
    void onCloseDlg();

    bool ready() const { return m_ready; }
    engine::ui::CheckBox* tab(int type) const;
    engine::ui::ListView* list(int type) const;
    engine::Sprite* background() const { return m_bg; }

    RankDlg();

  private:
    engine::Sprite* m_bg = nullptr;
    std::array<engine::ui::CheckBox*, kBoards> m_tabs{};
    std::array<engine::ui::ListView*, kBoards> m_lists{};
    bool m_ready = false;
};
