#pragma once

namespace engine {
class Node;
}

// The horn ticker: one queued horn line at a time runs right to left across the top of the
// running scene. Every scene that shows horns calls reset() when it enters and check() once
// per frame; a scene change takes the running ticker away with the old scene, and the reset
// lets the next horn start in the new one.
class CHorn {
  public:
    static constexpr const char* kTicker = "HORN_TICKER";
    static constexpr int kZOrder = 1000;
    static constexpr float kSpeed = 200;   // points per second
    static constexpr float kFromTop = 96;  // the ticker's middle, below the top edge
    static constexpr float kHeight = 36;
    static constexpr int kFontSize = 30;

    static CHorn* instance();

    // Starts the oldest waiting horn when none is running.
    void check();
    // Also takes a ticker left on the running scene away: it belongs to a scene that was left.
    void reset();
    bool playing() const { return m_playing; }

    CHorn(const CHorn&) = delete;
    CHorn& operator=(const CHorn&) = delete;

  private:
    CHorn() = default;

    bool m_playing = false;
    // Which ticker may clear the flag: a reset hands it to nobody, so a ticker of a scene left
    // earlier (and shown again later) cannot end a newer one's turn.
    unsigned m_turn = 0;
};
