#pragma once

#include <string>

#include "engine/ColorLayer.h"

namespace engine {
namespace ui {
class Text;
}
}  // namespace engine

// The strip at the top of the game: round number and turn clock, with the game clock in a box
// of its own at the left edge.
class CRoundStatus : public engine::ColorLayer {
  public:
    static constexpr const char* kRound = "ROUNDV";
    static constexpr const char* kTurnClock = "TIMEV";
    static constexpr const char* kGameClock = "GAMETIMEV";
    static constexpr const char* kGameClockBox = "GAMETIME_BOX";
    // The time-limited game (game mode 2) ends at ten minutes.
    static constexpr int kTimedMode = 2;
    static constexpr int kTimedLimit = 600;
    static constexpr int kRedFrom = 20;  // seconds left when the game clock turns red

    static CRoundStatus* create();

    // One frame: the round, the turn's frames left and the game mode.
    void updatev(int round, int countdown, int gameMode);
    void setGameSecs(int secs) { m_gameSecs = secs; }
    int gameSecs() const { return m_gameSecs; }

    engine::ui::Text* roundText() const { return m_round; }
    engine::ui::Text* turnClock() const { return m_turnClock; }
    engine::ui::Text* gameClock() const { return m_gameClock; }

    std::string describe() const override { return "CRoundStatus"; }

    CRoundStatus();

  private:
    bool init();

    engine::ui::Text* m_round = nullptr;
    engine::ui::Text* m_turnClock = nullptr;
    engine::ui::Text* m_gameClock = nullptr;
    int m_gameSecs = 0;
    int m_shownRound = -1;
};
