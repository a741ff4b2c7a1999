#pragma once

#include "rules/CGame.h"
#include "rules/CRandom.h"

namespace bots {

// What a computer player does next in its seat.
struct Decision {
    enum Kind { kNone, kThrow, kBuild, kUseCard } kind = kNone;
    int idx = 0;   // build option
    int card = 0;  // card or magic to play, and on what
    int param = 0;
};

// The computer players' choices: pure functions over the game's state and a random stream.
// The game server acts on them after pacing (CGame::paceSeconds).
class CBotBrain {
  public:
    // kThrow in kWaitThrow (kUseCard first, now and then, when `useCards`), kBuild in
    // kWaitBuild, for `seat` on turn; else kNone.
    static Decision decide(const rules::CGame& game, int seat, rules::CRandom& rng,
                           bool useCards = true);
    // Option 1 (chain store or hotel) when the lot has it, else 0.
    static int chooseBuild(const rules::CGame& game, int house);
    // One random card of the hand with a legal target, or card 0 when there is none.
    static Decision chooseCard(const rules::CGame& game, int seat, rules::CRandom& rng);
    // Decides with the game's bot stream and runs the decision: the outcome to send (ok false
    // when there was nothing to do). An absent human's seat is played with useCards false.
    // With cards, a turn's first act may buy a card first (shop); *bought tells what it bought.
    static rules::Outcome act(rules::CGame& game, int seat, int secs, bool useCards = true,
                              rules::BuyResult* bought = nullptr);
    // Now and then, at the start of its turn and with gems to spend, the seat takes its free
    // store refresh and buys one card it can pay for, through the store a player uses. The
    // purchase (cardid 0 when none); nothing is shown to the other seats.
    static rules::BuyResult shop(rules::CGame& game, int seat, rules::CRandom& rng);

    static constexpr int kCardChancePct = 20;
    static constexpr int kShopChancePct = 25;
};

}  // namespace bots
