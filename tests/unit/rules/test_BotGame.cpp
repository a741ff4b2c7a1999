/*
 * Runs `CBotBrain` against real games and checks its choices through the rules' own results. Whole
 * games are driven by `act` until the final statement, while the smaller tests call `decide`,
 * `chooseBuild`, `chooseCard` and `shop` directly on a prepared position. Preparation comes first:
 * the game is begun, then gems, cards and store contents are set, then the bot is asked. Random
 * choices use seeded generators and are repeated, so that a rule has to hold over many draws.
 */
#include <gtest/gtest.h>

#include "RulesTestUtil.h"
#include "bots/CBotBrain.h"
#include "rules/CGame.h"

using namespace rules;
using bots::CBotBrain;
using bots::Decision;

namespace {

// Accepts a link in any of the four directions, as a recorded step does not say which way it went.
bool isNeighbour(const CBoard& b, int from, int to) {
    for (int d = 1; d <= 4; ++d)
        if (b.neighbour(from, d) == to) return true;
    return false;
}

}  // namespace

// Computer players alone play every board, in both sizes, to the statement; every frame they
// cause keeps what the client relies on.
TEST(BotGame, BotsAlonePlayEveryBoardToTheEnd) {
    // These totals run across all eight games, since a single game may see no build, card or
    // purchase. The checks after the loops make sure that each kind of action was exercised at
    // all.
    int builds = 0;
    int cards = 0;
    int bought = 0;
    for (const char* map : {"map1", "map2", "map3", "map4"})
        for (int players : {2, 4}) {
            SCOPED_TRACE(std::string(map) + " with " + std::to_string(players));
            CBoard b = rulestest::loadBoard(map);
            GameSetup setup = rulestest::setupFor(players, kUnlimited, 11);
            auto game = CGame::create(b, setup, nullptr);
            ASSERT_TRUE(game);
            ASSERT_TRUE(game->begin(0).ok);
            int moves = 0;
            Outcome lastOutcome;
            // The limit turns a game that never finishes into a failed `over` check instead of a
            // hanging test.
            while (!game->over() && moves < 5000) {
                // The state is sampled before `act`, which may move the seat, spend its gems and
                // pass the turn on. Later checks compare against these values.
                const int seat = game->turnSeat();
                const int from = game->seat(seat).pos;
                const bool building = game->phase() == Phase::kWaitBuild;
                const int played = game->cardsThisTurn();
                BuyResult purchase;
                const int gems = game->seat(seat).gems;
                Outcome o = CBotBrain::act(*game, seat, moves, true, &purchase);
                ASSERT_TRUE(o.ok);
                // `cardid` stays 0 when nothing was bought. A purchase does not replace the
                // action: the same call must still produce the outcome checked below.
                if (purchase.cardid != 0) {
                    ++bought;
                    EXPECT_LT(purchase.curGems, gems);
                    EXPECT_EQ(0, purchase.err);
                }
                ++moves;
                // Counts the acts that answered a build dialog, whatever the answer was.
                builds += building;
                ASSERT_FALSE(o.events.empty());
                if (game->cardsThisTurn() > played) {
                    // A card: a 1403 between moves; the same seat throws next.
                    ++cards;
                    EXPECT_LE(game->cardsThisTurn(), 1);
                    EXPECT_FALSE(o.move);
                    EXPECT_EQ(game->turnSeat(), seat);
                    EXPECT_EQ(game->phase(), Phase::kWaitThrow);
                    // A card leaves the turn open, so the path checks and the check on how a move
                    // ends do not apply to it.
                    continue;
                }
                if (o.move) {
                    ASSERT_GE(o.steps.size(), 1u);
                    ASSERT_LE(o.steps.size(), 7u);
                    int prev = from;
                    for (size_t k = 0; k < o.steps.size(); ++k) {
                        int p = o.steps[k];
                        // A jump is recorded as a step of its own, from a vortex to its pair, and
                        // those two grids need not be neighbours. Each step is tested from the one
                        // before it, starting at the position held before the act.
                        bool jump = b.roads()[prev].id == kVortex && b.vortexPair(prev) == p;
                        ASSERT_TRUE(isNeighbour(b, prev, p) || jump) << "step " << k;
                        prev = p;
                    }
                }
                // Every seat is checked, not just the one that acted, because a move can also
                // change what other players hold.
                for (int s : game->order())
                    ASSERT_GE(game->seat(s).cash, 0);
                // A move ends with the next turn start, a build dialog or the end.
                const Event& end = o.events.back();
                bool fine = (end.event == kEvState &&
                             (end.subEvent == kTurnStart || end.subEvent == kGameOver)) ||
                            (end.event == kEvHouse && end.subEvent == kHouseMayBuild);
                ASSERT_TRUE(fine) << end.event << "/" << end.subEvent;
                // The statement is the last event of the last move, so that outcome has to survive
                // the loop.
                lastOutcome = o;
            }
            ASSERT_TRUE(game->over());
            const Event& over = lastOutcome.events.back();
            ASSERT_EQ(over.subEvent, kGameOver);
            ASSERT_EQ(over.nodes.size(), static_cast<size_t>(players));
            // Winners first, one side only.
            int winners = 0;
            // A winner's index must equal the number of winners already seen. Win flags 1,1,0,0
            // pass, while 1,0,1,0 fails at index 2, where only one winner has been counted.
            for (size_t k = 0; k < over.nodes.size(); ++k) {
                if (over.nodes[k].win) {
                    EXPECT_EQ(static_cast<int>(k), winners);
                    ++winners;
                }
            }
            EXPECT_EQ(winners, players / 2);
            EXPECT_EQ(CBotBrain::decide(*game, game->turnSeat(), game->botStream()).kind,
                      Decision::kNone);
        }
    EXPECT_GT(builds, 0);
    EXPECT_GT(cards, 0);
    EXPECT_GT(bought, 0);
}

TEST(BotGame, BotsBuildChainStoresAndHotelsWhereTheLotAllows) {
    CBoard b = rulestest::loadBoard("map1");
    auto game = rulestest::makeGame(b, 2);
    for (size_t h = 0; h < b.houses().size(); ++h) {
        // Lots of size 300 take choice 0 and the smaller sizes take choice 1.
        int expected = b.houses()[h].id == 300 ? 0 : 1;
        EXPECT_EQ(CBotBrain::chooseBuild(*game, static_cast<int>(h)), expected);
    }
    // Not begun, not its turn: nothing to do; without cards it throws.
    CRandom rng(1);
    EXPECT_EQ(CBotBrain::decide(*game, 0, rng).kind, Decision::kNone);
    game->begin(0);
    EXPECT_EQ(CBotBrain::decide(*game, 2, rng).kind, Decision::kNone);
    // The generator advances between calls while the game stays the same, so one lucky draw cannot
    // hide a different decision.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(CBotBrain::decide(*game, 0, rng, false).kind, Decision::kThrow);
}

TEST(BotGame, ABotCardAlwaysHasALegalTarget) {
    CBoard b = rulestest::loadBoard("map1");
    auto game = rulestest::makeGame(b, 4);
    game->begin(0);
    // `kCardCount` is itself a card number, so the loop includes it and the hand holds one of each
    // card in the range.
    for (int c = kCardRoadblock; c <= kCardCount; ++c)
        game->addCard(0, c);
    CRandom rng(3);
    int chosen = 0;
    // The chosen cards are checked but not played, so each of the 200 draws picks from the same
    // full hand and board. A `checkCard` result of 0 means the rules would accept the card with
    // that parameter.
    for (int k = 0; k < 200; ++k) {
        Decision d = CBotBrain::chooseCard(*game, 0, rng);
        ASSERT_EQ(d.kind, Decision::kUseCard);
        EXPECT_EQ(game->checkCard(0, d.card, d.param), 0) << d.card << " on " << d.param;
        ++chosen;
    }
    EXPECT_EQ(chosen, 200);
}

namespace {

// A game of two on map1, begun; the seat on turn holds `gems`.
std::unique_ptr<CGame> shopGame(int gems, int* seat) {
    // Static, so the map is parsed once and the board outlives each game returned from here.
    static const CBoard b = rulestest::loadBoard("map1");
    auto game = rulestest::makeGame(b, 2);
    EXPECT_TRUE(game->begin(0).ok);
    *seat = game->turnSeat();
    // Gems can be set only after `begin`, when the seat on turn is known.
    game->setGems(*seat, gems);
    return game;
}

}  // namespace

// A computer player's purchase goes through the store a player's purchase takes: the turn's
// free refresh, a slot it can pay for, gems paid, the card in its hand, the slot sold.
TEST(BotShop, BuysACardItCanPayForFromItsFreeRefresh) {
    int seat = 0;
    auto game = shopGame(5, &seat);
    // Only the last slot is cheap enough.
    for (int k = 0; k < 11; ++k)
        game->scriptStore(kCardFreeze, 6);
    game->scriptStore(kCardFlowers, 5);
    CRandom rng(5);
    BuyResult bought;
    // A call may decline to buy, so it is repeated until a purchase comes back.
    for (int k = 0; k < 100 && bought.cardid == 0; ++k)
        bought = CBotBrain::shop(*game, seat, rng);
    ASSERT_EQ(kCardFlowers, bought.cardid);
    EXPECT_EQ(11, bought.idx);
    EXPECT_FALSE(bought.pcard);
    EXPECT_EQ(0, bought.curGems);
    EXPECT_EQ(0, game->seat(seat).gems);
    bool held = false;
    // A hand entry pairs a card with how many of it are held.
    for (const Pair& p : game->seat(seat).hand)
        held |= p.first == kCardFlowers && p.second == 1;
    EXPECT_TRUE(held);
    // The free refresh and the slot are spent as a player's would be.
    EXPECT_EQ(kErrFreeUsed, game->refreshStore(seat, true).err);
    // With 50 gems the refusal can only come from the sold slot, not from the price.
    game->setGems(seat, 50);
    EXPECT_EQ(kErrStoreSlot, game->buyCard(seat, 11, 0).err);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(0, CBotBrain::shop(*game, seat, rng).cardid) << "one refresh a turn";
}

TEST(BotShop, LeavesTheStoreAloneWhenItCannotBuy) {
    struct Case {
        const char* name;
        int gems;
        int price;
        bool onTurn;
        bool refreshSpent;  // the free refresh was taken
    };
    // With no gems the bot does not even refresh. With 3 gems against a price of 4 it takes the
    // free refresh, finds nothing affordable and keeps its gems. Off turn it leaves the store
    // alone although it could pay.
    const Case cases[] = {
        {"no gems", 0, 1, true, false},
        {"every card too dear", 3, 4, true, true},
        {"not its turn", 50, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int seat = 0;
        auto game = shopGame(0, &seat);
        // In this game of two, the seat that opens is not the last in the order, so this picks the
        // waiting one.
        if (!c.onTurn) seat = game->order().back();
        game->setGems(seat, c.gems);
        for (int k = 0; k < 12; ++k)
            game->scriptStore(kCardFreeze, c.price);
        const std::vector<Pair> hand = game->seat(seat).hand;
        CRandom rng(9);
        for (int k = 0; k < 100; ++k)
            EXPECT_EQ(0, CBotBrain::shop(*game, seat, rng).cardid);
        EXPECT_EQ(hand, game->seat(seat).hand);
        EXPECT_EQ(c.gems, game->seat(seat).gems);
        // This refresh is a probe that would itself use up the free one, so it has to come after
        // the bot's calls.
        EXPECT_EQ(c.refreshSpent ? kErrFreeUsed : 0, game->refreshStore(seat, true).err);
    }
}

TEST(BotShop, ACardPlayedThisTurnEndsTheChanceToShop) {
    int seat = 0;
    auto game = shopGame(50, &seat);
    game->addCard(seat, kCardGemBag);
    // The play must succeed, or the calls below would be testing a turn in which shopping is still
    // allowed.
    ASSERT_TRUE(game->useCard(seat, kCardGemBag, 0, 0).ok);
    CRandom rng(2);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(0, CBotBrain::shop(*game, seat, rng).cardid);
    // The free refresh is still available, which shows that the bot stopped before touching the
    // store.
    EXPECT_EQ(0, game->refreshStore(seat, true).err);
}
