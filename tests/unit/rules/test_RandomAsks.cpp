/*
 * Throws random asks at a game and checks after each one that its state still makes sense. The
 * asks come from a CRandom seeded from the game's own seed, so a failing map and seed can be run
 * again with the same asks. Each ask may be refused; what counts is that expectConsistent holds
 * afterwards.
 */
#include <gtest/gtest.h>

#include "RulesTestUtil.h"
#include "rules/CGame.h"
#include "rules/CRandom.h"

using namespace rules;

namespace {

// What must hold after any sequence of asks, good or bad.
void expectConsistent(const CGame& game) {
    for (int seat : game.order()) {
        const SeatState& s = game.seat(seat);
        ASSERT_GE(s.cash, 0);
        ASSERT_GE(s.gems, 0);
        ASSERT_GE(s.pos, 0);
        ASSERT_LT(s.pos, static_cast<int>(game.board().roads().size()));
        ASSERT_GE(s.dir, 1);
        ASSERT_LE(s.dir, 4);
        // A magic may stand at 0, which means ready, but a card must leave the hand when its last
        // copy goes.
        for (const Pair& p : s.hand)
            ASSERT_GE(p.second, p.first >= kMagicBase ? 0 : 1);
        // A state that has run out must be erased, not kept at 0.
        for (const auto& [state, rounds] : s.states)
            ASSERT_GT(rounds, 0) << state;
    }
    for (size_t h = 0; h < game.houses().size(); ++h) {
        const HouseState& hs = game.houses()[h];
        if (hs.owner < 0) continue;
        ASSERT_TRUE(game.board().houses()[h].valid);
        ASSERT_FALSE(game.seat(hs.owner).out) << "a seat out of the game still owns lot " << h;
        ASSERT_GE(hs.lev, 0);
        ASSERT_LE(hs.lev, 5);
    }
    if (!game.over()) {
        ASSERT_FALSE(game.seat(game.turnSeat()).out);
    }
}

}  // namespace

// Asks from any seat with any values, in any order: refused or answered, never a broken game.
TEST(RandomAsks, AnySequenceLeavesAConsistentGame) {
    for (const char* map : {"map1", "map4"})
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(map) + " seed " + std::to_string(seed));
            CBoard b = rulestest::loadBoard(map);
            // Odd seeds play with four seats, even ones with two, and every third seed is
            // time-limited: seed 3 has four seats and a time limit, seed 6 two.
            auto game = rulestest::makeGame(b, seed % 2 ? 4 : 2,
                                            seed % 3 ? kUnlimited : kTimeLimited, seed);
            CRandom r(seed * 977);
            game->begin(0);
            for (int step = 0; step < 400 && !game->over(); ++step) {
                // -1 and 4 are never seats, and with two players 1 and 3 are absent too.
                const int seat = r.range(-1, 4);
                const int secs = step * 3;
                // Throws get two of the eight numbers, so that turns move on more often.
                switch (r.range(0, 7)) {
                    case 0:
                    case 1:
                        game->throwDice(seat, secs);
                        break;
                    case 2:
                        game->build(seat, r.range(-2, 3), secs);
                        break;
                    case 3:
                        game->useCard(seat, r.range(0, 40), r.range(-2, 80), secs);
                        break;
                    case 4:
                        game->useCard(seat, (r.range(101, 103)) * 100 + r.range(1, 2),
                                      r.range(-1, 80), secs);
                        break;
                    case 5:
                        game->refreshStore(seat, r.range(0, 1));
                        break;
                    case 6:
                        game->buyCard(seat, r.range(-1, 13), r.range(0, 3));
                        break;
                    default:
                        game->autoPlay(secs);
                        break;
                }
                expectConsistent(*game);
                // A failed ASSERT leaves only expectConsistent, so the loop has to stop itself
                // here.
                if (::testing::Test::HasFatalFailure()) return;
            }
            Restore snap = game->restore(0);
            EXPECT_EQ(snap.houses.size(), b.houses().size());
        }
}
