#pragma once

#include "rules/CGame.h"

namespace bots {

// What a computer player does next in its seat.
struct Decision {
    enum Kind { kNone, kThrow, kBuild } kind = kNone;
    int idx = 0;  // build option
};

// The computer players' choices: pure functions over the game's state. The game server acts
// on them after pacing (CGame::paceSeconds).
class CBotBrain {
  public:
    // kThrow in kWaitThrow, kBuild in kWaitBuild (for `seat` on turn), else kNone.
    static Decision decide(const rules::CGame& game, int seat);
    // Option 1 (chain store or hotel) when the lot has it, else 0.
    static int chooseBuild(const rules::CGame& game, int house);
    // Runs the decision on the game: the outcome to send (ok false when there was nothing).
    static rules::Outcome act(rules::CGame& game, int seat, int secs);
};

}  // namespace bots
