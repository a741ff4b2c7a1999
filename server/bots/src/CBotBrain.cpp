#include "bots/CBotBrain.h"

namespace bots {

Decision CBotBrain::decide(const rules::CGame& game, int seat) {
    Decision d;
    if (game.over() || seat != game.turnSeat()) return d;
    if (game.phase() == rules::Phase::kWaitThrow) {
        d.kind = Decision::kThrow;
    } else if (game.phase() == rules::Phase::kWaitBuild) {
        d.kind = Decision::kBuild;
        d.idx = chooseBuild(game, game.pendingBuild());
    }
    return d;
}

int CBotBrain::chooseBuild(const rules::CGame& game, int house) {
    // A chain store or a hotel earns more than a plain house wherever the lot allows one.
    return game.buildOptions(house) > 1 ? 1 : 0;
}

rules::Outcome CBotBrain::act(rules::CGame& game, int seat, int secs) {
    Decision d = decide(game, seat);
    switch (d.kind) {
        case Decision::kThrow:
            return game.throwDice(seat, secs);
        case Decision::kBuild:
            return game.build(seat, d.idx, secs);
        default:
            return rules::Outcome();
    }
}

}  // namespace bots
