/*
 * Plays scripted games against CGame and checks the events, steps and seat state that come back. A
 * typical test loads a board, creates a game, calls begin() and then forces one landing at a time,
 * reading the Outcome of that move. Chance is taken out with scriptDice, scriptNews and
 * scriptCard, while setters such as setCash, setHouse and setState put a game straight into the
 * position under test. Turn order matters: a game of two uses seats 0 and 2, and a seat's move
 * must be played out before the other may throw. Effects that belong to a turn start, such as
 * countdowns, therefore show up in the Outcome of the move before it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RulesTestUtil.h"
#include "rules/CGame.h"

using namespace rules;
using rulestest::count;
using rulestest::find;
using rulestest::harmlessRoad;
using rulestest::indexOf;
using rulestest::loadBoard;
using rulestest::placeBefore;
using rulestest::roadOfKind;
using rulestest::roadServing;
using rulestest::setupFor;
using rulestest::stepOnto;

namespace {

// A game without road NPCs, so that a scripted walk meets nobody it did not ask for.
std::unique_ptr<CGame> quietGame(const CBoard& board, int players, int mode = kUnlimited,
                                 int roundCap = 60) {
    GameSetup setup = setupFor(players, mode);
    // With the chance left above zero, a road NPC could appear on a scripted path and change
    // steps, cash or gems that the tests compare exactly.
    setup.config.npcChancePct = 0;
    setup.config.roundCap = roundCap;
    std::string error;
    auto game = CGame::create(board, setup, &error);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer. A refused setup is reported here with its error text, and a
    // null pointer goes back to the caller.
    EXPECT_TRUE(game) << error;
    return game;
}

// Needs at least one event, as back() on an empty vector is undefined. The result refers into the
// Outcome, so a temporary Outcome may be passed just when the reference is used up within the same
// expression.
const Event& last(const Outcome& o) {
    return o.events.back();
}

}  // namespace

TEST(CGame, RefusesBadSetUps) {
    CBoard b = loadBoard("map1");
    struct Case {
        const char* what;
        int players;
        int mode;
        std::vector<int> seats;
    };
    // The count, the mode and the seat numbers are checked separately. Two players must sit on
    // seats 0 and 2, one per side, so 0 and 1 is refused although the count matches.
    const Case cases[] = {
        {"three players", 3, kUnlimited, {0, 1, 2}},
        {"unknown mode", 2, 3, {0, 2}},
        {"two players on seats 0 and 1", 2, kUnlimited, {0, 1}},
        {"four players missing seat 3", 4, kUnlimited, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSetup setup = setupFor(2);
        setup.playerNum = c.players;
        setup.gameMode = c.mode;
        // The seats from setupFor(2) are dropped so that a row can also name a seat list that
        // disagrees with its player count.
        setup.seats.clear();
        for (int s : c.seats) {
            SeatSetup seat;
            seat.seat = s;
            setup.seats.push_back(seat);
        }
        std::string error;
        EXPECT_FALSE(CGame::create(b, setup, &error));
        // A refusal must also explain itself through the error string.
        EXPECT_FALSE(error.empty());
    }
}

TEST(CGame, StartingSeatsComeFromTheBoardAndTheRoles) {
    CBoard b = loadBoard("map1");
    GameSetup setup = setupFor(4);
    // Raises the starting cash of one seat, to show that the bonus is applied per seat.
    setup.seats[1].cashPct = 10;
    auto game = CGame::create(b, setup, nullptr);
    ASSERT_TRUE(game);
    std::vector<InitSeat> seats = game->initSeats();
    ASSERT_EQ(seats.size(), 4u);
    for (const InitSeat& s : seats) {
        SCOPED_TRACE(s.seat);
        EXPECT_EQ(s.pos, b.starts()[s.seat].pos);
        EXPECT_EQ(s.dir, b.starts()[s.seat].dir);
        // The bonus is a percentage on top of the base: 20000 plus 10 % gives 22000 for seat 1.
        EXPECT_EQ(s.cash, s.seat == 1 ? 22000 : 20000);
        EXPECT_EQ(s.gems, 10);
        // Heroes repeat after three seats: seats 0 to 3 get 101, 102, 103 and 101 again. The magic
        // ids follow from the hero, so seat 1 holds 10201 and 10202.
        int hero = 101 + s.seat % 3;
        // Magics first in id order, cooled down; then one of each hero card.
        std::vector<Pair> hand = {
            {hero * 100 + 1, 0}, {hero * 100 + 2, 0}, {kCardFreeze, 1}, {kCardGemBag, 1}};
        EXPECT_EQ(s.cards, hand);
        EXPECT_EQ(s.pcards, (std::vector<Pair>{{1, 3}, {2, 4}}));
    }
    // The play order alternates between the sides, so it differs from the seat numbers: 0 and 1
    // are on side 0, and seat 2 plays between them.
    EXPECT_EQ(game->order(), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(game->seat(1).side, 0);
    EXPECT_EQ(game->seat(2).side, 1);
}

TEST(CGame, BeginsWithTheFirstSeatsTurnOnce) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    EXPECT_FALSE(game->throwDice(0, 0).ok);  // not begun
    Outcome o = game->begin(3);
    ASSERT_TRUE(o.ok);
    EXPECT_FALSE(o.move);
    ASSERT_EQ(o.events.size(), 1u);
    EXPECT_EQ(o.events[0].event, kEvState);
    EXPECT_EQ(o.events[0].subEvent, kTurnStart);
    EXPECT_EQ(o.events[0].seat, 0);
    EXPECT_EQ(o.events[0].rounds, 1);
    // The argument of begin() is the current game time, and the turn start event carries it on as
    // its secs.
    EXPECT_EQ(o.events[0].secs, 3);
    // A second begin() is refused and must leave the running turn as it was, still waiting for
    // seat 0 to throw.
    EXPECT_FALSE(game->begin(3).ok);
    EXPECT_EQ(game->phase(), Phase::kWaitThrow);
}

TEST(CGame, OnlyTheSeatOnTurnThrowsAndStepsFollowTheRoad) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    EXPECT_FALSE(game->throwDice(2, 0).ok);
    // Seat 0 is on turn, but no build dialog is open, so the phase alone makes this call fail.
    EXPECT_FALSE(game->build(0, 0, 0).ok);
    // Read before the throw, because the steps list holds the grids walked onto and not the one
    // the seat started from.
    int from = game->seat(0).pos;
    // Fixes the next throw at 4, which must give exactly four steps.
    game->scriptDice(0, 4);
    Outcome o = game->throwDice(0, 5);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.move);
    EXPECT_EQ(o.seat, 0);
    ASSERT_EQ(o.steps.size(), 4u);
    int prev = from;
    for (int p : o.steps) {
        // Adjacent entries of the steps must be linked on the board in one of the four directions.
        // A walk that skipped a grid would fail here.
        const RoadGrid& g = b.roads()[prev];
        EXPECT_TRUE(g.north == p || g.south == p || g.east == p || g.west == p);
        prev = p;
    }
    EXPECT_EQ(game->seat(0).pos, o.steps.back());
    // The move ends with the next seat's turn start.
    EXPECT_EQ(last(o).subEvent, kTurnStart);
    EXPECT_EQ(last(o).seat, 2);
    // The time passed to throwDice stamps the turn start that the same call produces.
    EXPECT_EQ(last(o).secs, 5);
    EXPECT_EQ(game->turnSeat(), 2);
}

TEST(CGame, BuyBuildLevelAndRentOnALot) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 100);
    // A negative result means that the board has no such road, and the index could not be used
    // below.
    ASSERT_GE(road, 0);
    const int house = b.roads()[road].house;
    const int eprice = b.houses()[house].eprice;
    game->begin(0);

    // Seat 0 buys the empty lot.
    Outcome buy = stepOnto(*game, 0, road);
    const Event* bought = find(buy.events, kEvHouse, kHouseBought);
    ASSERT_TRUE(bought);
    EXPECT_EQ(bought->seat, 0);
    EXPECT_EQ(bought->housePos, house);
    const Event* cost = find(buy.events, kEvState, kCashChanged);
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->addCash, -eprice);
    // A landing buys the lot at once, with no question to the player, and the whole lot price
    // leaves the starting 20000.
    EXPECT_EQ(game->seat(0).cash, 20000 - eprice);
    EXPECT_EQ(game->houses()[house].owner, 0);

    // Seat 2 pays rent on the empty lot: 5 % of the owner's lots on that street.
    int streetRent = 0;
    // Collected in ascending lot order, since the event's params are compared element by element.
    std::vector<int> counted;
    for (size_t i = 0; i < game->houses().size(); ++i)
        if (game->houses()[i].owner == 0 && b.houses()[i].street == b.houses()[house].street) {
            // The 5 % is rounded down per lot before adding up. Two lots at 1010 give 50 + 50 =
            // 100, while 5 % of their sum would be 101.
            streetRent += game->houses()[i].price * 5 / 100;
            counted.push_back(static_cast<int>(i));
        }
    Outcome rent = stepOnto(*game, 2, road);
    const Event* paid = find(rent.events, kEvHouse, kRentPaid);
    const Event* got = find(rent.events, kEvHouse, kRentReceived);
    ASSERT_TRUE(paid && got);
    EXPECT_EQ(paid->seat, 2);
    EXPECT_EQ(paid->addCash, streetRent);
    EXPECT_EQ(paid->params, counted);
    EXPECT_EQ(got->seat, 0);
    EXPECT_EQ(got->addCash, streetRent);
    // Seat 2 has not paid for anything before, so the rent is the whole difference from 20000.
    EXPECT_EQ(game->seat(2).cash, 20000 - streetRent);

    // Seat 0 comes back: the build dialog opens and the move ends there.
    Outcome mayBuild = stepOnto(*game, 0, road);
    // The dialog event has to be the last one: a turn start after it would mean that the turn
    // passed before the player had answered.
    EXPECT_EQ(last(mayBuild).event, kEvHouse);
    EXPECT_EQ(last(mayBuild).subEvent, kHouseMayBuild);
    EXPECT_EQ(last(mayBuild).param, 100);
    EXPECT_EQ(game->phase(), Phase::kWaitBuild);
    // While the answer is pending, even the seat on turn cannot throw, and the other seat cannot
    // answer for it.
    EXPECT_FALSE(game->throwDice(0, 0).ok);
    EXPECT_FALSE(game->build(2, 0, 0).ok);

    // Taken after the landing, so that the build price is measured on its own, apart from the
    // purchase and the rent received.
    int before = game->seat(0).cash;
    // Option 1 stands for the chain store on this lot.
    Outcome built = game->build(0, 1, 0);
    ASSERT_TRUE(built.ok);
    // Building does not walk the hero, so the outcome is not flagged as a move.
    EXPECT_FALSE(built.move);
    ASSERT_GE(built.events.size(), 3u);
    EXPECT_EQ(built.events[0].subEvent, kHouseBuilt);
    EXPECT_EQ(built.events[0].houseType, kChainStore);
    EXPECT_EQ(built.events[0].houseLev, 1);
    // Building costs the lot price once more and doubles the value: a lot bought for 1000 becomes
    // a house priced 2000.
    EXPECT_EQ(built.events[0].housePrice, eprice * 2);
    EXPECT_EQ(built.events[1].subEvent, kCashChanged);
    EXPECT_EQ(built.events[1].addCash, -eprice);
    EXPECT_EQ(game->seat(0).cash, before - eprice);
    EXPECT_EQ(last(built).subEvent, kTurnStart);

    // A chain store charges 20 % of its price for each of the owner's chain stores.
    Outcome chain = stepOnto(*game, 2, road);
    paid = find(chain.events, kEvHouse, kRentPaid);
    ASSERT_TRUE(paid);
    // The rent follows the current house price, not the lot price: for a lot of 1000 it is 2000 *
    // 20 / 100 = 400.
    EXPECT_EQ(paid->addCash, eprice * 2 * 20 / 100);
    EXPECT_EQ(paid->houseType, kChainStore);
    // One chain store is owned, so its lot is the single one counted, even if the street holds
    // other lots of seat 0.
    EXPECT_EQ(paid->params, std::vector<int>{house});

    // The owner raises it one level at a time, paying half the lot's price.
    Outcome up = stepOnto(*game, 0, road);
    const Event* lev = find(up.events, kEvHouse, kHouseLevel);
    ASSERT_TRUE(lev);
    EXPECT_EQ(lev->houseLev, 2);
    // The amount paid is added to the house price: with a lot of 1000, level 2 costs 500 and the
    // price goes from 2000 to 2500.
    EXPECT_EQ(lev->housePrice, eprice * 2 + eprice / 2);
    EXPECT_EQ(find(up.events, kEvState, kCashChanged)->addCash, -(eprice / 2));
}

TEST(CGame, BuildOptionOutOfRangeBuildsANormalHouse) {
    CBoard b = loadBoard("map3");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 300);
    ASSERT_GE(road, 0);
    const int house = b.roads()[road].house;
    game->begin(0);
    // The arguments are lot, owner, type, level and price. Owning the empty lot from the start
    // lets the first landing open the build dialog instead of buying.
    game->setHouse(house, 0, kEmptyLot, 0, 0);
    stepOnto(*game, 0, road);
    ASSERT_EQ(game->phase(), Phase::kWaitBuild);
    EXPECT_EQ(game->buildOptions(house), 1);
    Outcome o = game->build(0, 1, 0);  // a 3x3 lot has only option 0
    // An option at or beyond buildOptions() is not refused: it falls back to the normal house, so
    // the player's turn still completes.
    EXPECT_EQ(o.events[0].houseType, kNormalHouse);
}

TEST(CGame, HotelGuestStaysAndItsTurnsAreSkipped) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 200);
    ASSERT_GE(road, 0);
    const int house = b.roads()[road].house;
    game->setHouse(house, 0, kHotel, 3, 4000);
    game->begin(0);
    // Seat 0 has to play first, as seat 2 may not throw before its turn.
    stepOnto(*game, 0, harmlessRoad(b));
    Outcome stay = stepOnto(*game, 2, road);
    const Event* paid = find(stay.events, kEvHouse, kRentPaid);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->houseType, kHotel);
    // A hotel charges 30 % of its price, here 1200.
    EXPECT_EQ(paid->addCash, 4000 * 30 / 100);
    // The stay grows with the level in integer steps: level 3 gives 1 + 1 = 2 turns.
    EXPECT_EQ(paid->param, 1 + 3 / 2);
    // Seat 2's next two turns pass with a countdown and a tip, and seat 0 plays on.
    for (int left = 1; left >= 0; --left) {
        // Seat 0's throw ends its turn, then seat 2's turn is skipped within the same call, so the
        // countdown, the tip and seat 0's new turn start are found in one Outcome.
        Outcome o = stepOnto(*game, 0, harmlessRoad(b));
        const Event* c = find(o.events, kEvState, kCountdown);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->seat, 2);
        EXPECT_EQ(c->param, kCountHotel);
        EXPECT_EQ(c->roadPos, road);
        EXPECT_EQ(c->rounds, left);
        EXPECT_TRUE(find(o.events, kEvEffect, kHotelTip));
        EXPECT_EQ(last(o).seat, 0);
    }
    // The countdown reached 0 on the previous move, so this time the turn does go to seat 2.
    Outcome o = stepOnto(*game, 0, harmlessRoad(b));
    EXPECT_EQ(last(o).seat, 2);
}

TEST(CGame, PrisonSkipsTwoTurnsWithTips) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    // Landing on the grid itself locks the seat up. The event's param tells for how many turns.
    Outcome in = stepOnto(*game, 0, roadOfKind(b, kPrison));
    const Event* p = find(in.events, kEvPrison, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->param, 2);
    for (int left = 1; left >= 0; --left) {
        // As with the hotel, the skipped turn is reported by the other seat's move: seat 2 throws,
        // seat 0 counts down, and seat 2 is on turn again.
        Outcome o = stepOnto(*game, 2, harmlessRoad(b));
        const Event* c = find(o.events, kEvState, kCountdown);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->seat, 0);
        EXPECT_EQ(c->param, kStPrison);
        EXPECT_EQ(c->rounds, left);
        EXPECT_TRUE(find(o.events, kEvEffect, kPrisonTip));
        EXPECT_EQ(last(o).seat, 2);
    }
    // The two turns are served, so seat 0 plays. The temporary Outcome lives until the end of this
    // statement, which is long enough for last().
    EXPECT_EQ(last(stepOnto(*game, 2, harmlessRoad(b))).seat, 0);
}

TEST(CGame, SpecialGridsPayAsTheyShould) {
    CBoard b = loadBoard("map1");
    struct Case {
        int kind;
        int gems;  // gained
        int cash;  // change
        int type;  // event shown
    };
    const Case cases[] = {
        {kGem1, 1, 0, kEvGem},       {kGem2, 2, 0, kEvGem},     {kGem3, 3, 0, kEvGem},
        {kGem5, 5, 0, kEvGem},       {kBank, 0, 1000, kEvBank}, {kHospital, 0, -500, kEvHospital},
        {kCardGrid, 0, 0, kEvCards},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new game per row keeps the starting 10 gems and 20000 cash as the base for the
        // expected values.
        auto game = quietGame(b, 2);
        game->begin(0);
        Outcome o = stepOnto(*game, 0, roadOfKind(b, c.kind));
        const Event* e = find(o.events, c.type, 0);
        ASSERT_TRUE(e);
        // Gems and cash are both compared in every row, so a bank that also paid gems, or a gem
        // grid that touched the cash, would fail.
        EXPECT_EQ(game->seat(0).gems, 10 + c.gems);
        EXPECT_EQ(game->seat(0).cash, 20000 + c.cash);
        if (c.type == kEvGem) {
            EXPECT_EQ(e->addGem, c.gems);
            // The event carries the change and the new total: kGem5 gives addGem 5 and curGem 15.
            EXPECT_EQ(e->curGem, 10 + c.gems);
        }
        if (c.type == kEvBank || c.type == kEvHospital) {
            EXPECT_EQ(e->addCash, c.cash);
            EXPECT_EQ(e->curCash, 20000 + c.cash);
        }
        if (c.type == kEvCards) {
            // The card is drawn by chance here, so the test can ask for just one card with an id
            // within 1 to 35.
            ASSERT_EQ(e->addCards.size(), 1u);
            EXPECT_GE(e->addCards[0], 1);
            EXPECT_LE(e->addCards[0], 35);
        }
    }
}

TEST(CGame, NewsByScript) {
    CBoard b = loadBoard("map1");
    const int newsRoad = roadOfKind(b, kNewsGrid);
    struct Case {
        int sub;
        int cash;
        int state;
    };
    const Case cases[] = {{kNewsLottery, 1000, 0},
                          {kNewsFine, -800, 0},
                          {kNewsFoodPoisoning, 0, kStAsleep},
                          {kNewsBlessed, 0, kStBlessed},
                          {kNewsSpeeding, 0, kStPrison}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        auto game = quietGame(b, 2);
        game->begin(0);
        // Has to be set before the landing, which is when the news is drawn.
        game->scriptNews(c.sub);
        Outcome o = stepOnto(*game, 0, newsRoad);
        const Event* e = find(o.events, kEvNews, c.sub);
        ASSERT_TRUE(e);
        EXPECT_EQ(game->seat(0).cash, 20000 + c.cash);
        if (c.cash) {
            EXPECT_EQ(e->addCash, c.cash);
        }
        // A zero in the table means that no state is expected from this news, so nothing is looked
        // up.
        if (c.state) {
            EXPECT_EQ(game->seat(0).states.count(c.state), 1u);
        }
        // News 2 also moves the hero: roadPos names the grid it is taken to, which must be a
        // prison, and the seat must stand there and no longer on the news grid.
        if (c.sub == 2) {
            EXPECT_EQ(b.roads()[*e->roadPos].id, kPrison);
            EXPECT_EQ(game->seat(0).pos, *e->roadPos);
        }
    }
}

TEST(CGame, AsleepLastsThroughTheNextOwnTurn) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    game->scriptNews(kNewsFoodPoisoning);
    stepOnto(*game, 0, roadOfKind(b, kNewsGrid));
    // At seat 0's next turn start it still sleeps (the client throws for it)...
    Outcome o = stepOnto(*game, 2, harmlessRoad(b));
    // No countdown has been sent yet, so the state is untouched at the first turn start after the
    // news.
    EXPECT_EQ(count(o.events, kEvState, kCountdown), 0);
    EXPECT_EQ(game->seat(0).states.count(kStAsleep), 1u);
    // ...and wakes at the one after.
    stepOnto(*game, 0, harmlessRoad(b));
    o = stepOnto(*game, 2, harmlessRoad(b));
    const Event* c = find(o.events, kEvState, kCountdown);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->param, kStAsleep);
    // A countdown of 0 is the sign that the state ends, and the state must be gone from the seat
    // at that same moment.
    EXPECT_EQ(c->rounds, 0);
    EXPECT_EQ(game->seat(0).states.count(kStAsleep), 0u);
}

TEST(CGame, VortexAddsAJumpToItsPair) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    const int vortex = roadOfKind(b, kVortex);
    const int pair = b.vortexPair(vortex);
    // Puts seat 0 one grid ahead of the vortex, so that a throw of 1 lands on it.
    ASSERT_TRUE(placeBefore(*game, 0, vortex));
    game->scriptDice(0, 1);
    Outcome o = game->throwDice(0, 0);
    // The jump is appended as a step of its own: a throw of 1 gives two entries, the vortex and
    // then its pair.
    EXPECT_EQ(o.steps, (std::vector<int>{vortex, pair}));
    EXPECT_EQ(game->seat(0).pos, pair);
    // The old walking direction may not exist at the new place. The seat must face a real
    // neighbour, as -1 means that there is none.
    EXPECT_NE(b.neighbour(pair, game->seat(0).dir), -1);
}

TEST(CGame, RoadNpcsAreMetOnTheWay) {
    CBoard b = loadBoard("map1");
    const int target = roadOfKind(b, kGem1);
    struct Case {
        int npc;
        size_t steps;
    };
    // The steps column shows whether the NPC ends the walk. The throw is 3 and the NPC stands on
    // the first grid, so the roadblock leaves one step and the others let the hero finish all
    // three.
    const Case cases[] = {{kNpcRoadblock, 1},     {kNpcRobber, 3},    {kNpcThief, 3},
                          {kNpcTreasureChest, 3}, {kNpcWealthGod, 3}, {kNpcMuddleGod, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npc);
        auto game = quietGame(b, 2);
        game->begin(0);
        ASSERT_EQ(game->addRoadNpc(c.npc, target, 5).size(), 1u);
        ASSERT_TRUE(placeBefore(*game, 0, target));
        // More than one step is needed here, since with a throw of 1 a meeting in passing would
        // look the same as a stop.
        game->scriptDice(0, 3);
        Outcome o = game->throwDice(0, 0);
        EXPECT_EQ(o.steps.size(), c.steps);
        EXPECT_EQ(o.steps[0], target);
        const Event* met = find(o.events, kEvNpc, c.npc);
        ASSERT_TRUE(met);
        EXPECT_EQ(met->seat, 0);
        EXPECT_EQ(met->roadPos, target);  // always given: the client removes that NPC
        // Once met, the NPC leaves the road, whether or not it attaches itself to the hero.
        EXPECT_TRUE(game->roadNpcs().empty());
        if (c.npc == 3) {
            // The seat starts with 20000, so losing 2000 leaves 18000.
            EXPECT_EQ(met->addCash, -2000);
            EXPECT_EQ(met->curCash, 18000);
        }
        if (c.npc == 4) {
            // Two of the 10 starting gems are taken.
            EXPECT_EQ(met->curGem, 8);
        }
        if (c.npc == 13) {
            // The NPC adds three gems to the starting 10.
            EXPECT_EQ(met->curGem, 13);
        }
        // These two attach themselves to the seat that met them, with three rounds to go. The
        // seat's npc field holds the id from then on.
        if (c.npc == 8 || c.npc == 11) {
            EXPECT_EQ(met->rounds, 3);
            EXPECT_EQ(game->seat(0).npc, c.npc);
            // An attached god acts after the landing.
            const Event* act = find(o.events, kEvEffect, kNpcActs);
            ASSERT_TRUE(act);
            EXPECT_EQ(act->param, c.npc);
        }
    }
}

TEST(CGame, BankruptcyEndsAGameOfTwo) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 200);
    const int house = b.roads()[road].house;
    const int other = b.roads()[roadServing(b, 100)].house;
    // The high price pushes the rent far above the 100 that seat 2 will have left.
    game->setHouse(house, 0, kHotel, 5, 100000);
    // Gives the loser a house of its own, so that its removal can be seen when the seat goes out.
    game->setHouse(other, 2, kNormalHouse, 1, 1600);
    game->begin(0);
    stepOnto(*game, 0, harmlessRoad(b));
    game->setCash(2, 100);
    Outcome o = stepOnto(*game, 2, road);
    const Event* paid = find(o.events, kEvHouse, kRentPaid);
    ASSERT_TRUE(paid);
    // The payment is cut to what the payer has: 100 are paid, the cash stops at 0 and does not go
    // negative.
    EXPECT_EQ(paid->addCash, 100);
    EXPECT_EQ(paid->curCash, 0);
    const int demolished = indexOf(o.events, kEvHouse, kHouseDemolished);
    ASSERT_GE(demolished, 0);
    EXPECT_EQ(o.events[demolished].params, std::vector<int>{other});
    // An owner of -1 marks a lot that nobody owns, so it can be bought again.
    EXPECT_EQ(game->houses()[other].owner, -1);
    // The loser is out, then the winner is told, then the statement, winners first.
    ASSERT_GE(o.events.size(), 3u);
    const Event& out = o.events[o.events.size() - 3];
    const Event& won = o.events[o.events.size() - 2];
    const Event& over = o.events.back();
    EXPECT_EQ(out.subEvent, kSeatEnd);
    EXPECT_EQ(out.seat, 2);
    // The param of the seat end event tells the result: 0 for a loss, 1 for a win.
    EXPECT_EQ(out.param, 0);
    EXPECT_EQ(won.subEvent, kSeatEnd);
    EXPECT_EQ(won.seat, 0);
    EXPECT_EQ(won.param, 1);
    EXPECT_EQ(over.subEvent, kGameOver);
    ASSERT_EQ(over.nodes.size(), 2u);
    EXPECT_EQ(over.nodes[0].seat, 0);
    EXPECT_TRUE(over.nodes[0].win);
    EXPECT_EQ(over.nodes[0].exp, 100);
    EXPECT_EQ(over.nodes[0].coins, 200);
    // Wealth is a tenth of the final assets, rounded down. Reading assets() after the end works
    // because the final position is kept.
    EXPECT_EQ(over.nodes[0].wealth, game->assets(0) / 10);
    EXPECT_EQ(over.nodes[1].seat, 2);
    EXPECT_FALSE(over.nodes[1].win);
    EXPECT_EQ(over.nodes[1].exp, 30);
    EXPECT_EQ(over.nodes[1].coins, 50);
    // The move that ends the game must not start another turn after the loser is out.
    EXPECT_EQ(count(o.events, kEvState, kTurnStart), 0);
    EXPECT_TRUE(game->over());
    EXPECT_FALSE(game->throwDice(0, 0).ok);
    EXPECT_FALSE(game->autoPlay(0).ok);
    // The results stay readable after the end, in the same order as the statement, so entry 1 is
    // the loser.
    ASSERT_EQ(game->results().size(), 2u);
    EXPECT_EQ(game->results()[1].rankDelta, -10);
}

TEST(CGame, ATeamWinsWhenBothOfTheOtherTeamAreOut) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 4);
    const int hospital = roadOfKind(b, kHospital);
    game->begin(0);
    // With no cash at all, the hospital fee is enough to put the seat out.
    game->setCash(0, 0);
    Outcome first = stepOnto(*game, 0, hospital);
    const Event* h = find(first.events, kEvHospital, 0);
    ASSERT_TRUE(h);
    // There was nothing to take, so the event shows 0 and not the full fee of 500.
    EXPECT_EQ(h->addCash, 0);
    EXPECT_TRUE(find(first.events, kEvState, kSeatEnd));
    EXPECT_FALSE(game->over());  // seat 1 still plays for team A
    // The order is 0, 2, 1, 3, so seat 2 follows although seat 0 has just gone out.
    EXPECT_EQ(last(first).seat, 2);
    // Seat 2 needs a turn of its own before seat 1 may throw.
    stepOnto(*game, 2, harmlessRoad(b));
    game->setCash(1, 0);
    Outcome second = stepOnto(*game, 1, hospital);
    ASSERT_TRUE(game->over());
    const Event& over = second.events.back();
    ASSERT_EQ(over.subEvent, kGameOver);
    ASSERT_EQ(over.nodes.size(), 4u);
    // Winners come first, and seats 2 and 3 win together as one side although seat 3 has not moved
    // yet.
    EXPECT_EQ(over.nodes[0].seat, 2);
    EXPECT_EQ(over.nodes[1].seat, 3);
    EXPECT_TRUE(over.nodes[0].win && over.nodes[1].win);
    EXPECT_FALSE(over.nodes[2].win || over.nodes[3].win);
    // Seat 1 is told it lost when it goes out; seat 0 was told before, not again.
    std::vector<std::pair<int, int>> ends;
    for (const Event& e : second.events)
        if (e.event == kEvState && e.subEvent == kSeatEnd) ends.push_back({*e.seat, *e.param});
    // The pairs are seat and result. The losing seat is told first, then both winners.
    EXPECT_EQ(ends, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}}));
}

TEST(CGame, TimeLimitEndsTheGameAtTheNextTurnStart) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2, kTimeLimited);
    game->begin(0);
    // The last argument is the game time in seconds. At 599 the next turn still starts, so the
    // limit lies above it.
    Outcome early = stepOnto(*game, 0, harmlessRoad(b), 599);
    EXPECT_EQ(last(early).subEvent, kTurnStart);
    // Makes seat 0 clearly richer, so that the order of the statement does not rest on a tie.
    game->setCash(0, 30000);
    // Seat 2 may finish its move at 600. The limit is applied where the next turn would start, so
    // the game ends inside this call.
    Outcome late = stepOnto(*game, 2, harmlessRoad(b), 600);
    EXPECT_TRUE(game->over());
    EXPECT_EQ(count(late.events, kEvState, kTurnStart), 0);
    const Event& over = late.events.back();
    ASSERT_EQ(over.subEvent, kGameOver);
    EXPECT_EQ(over.nodes[0].seat, 0);  // the larger assets win
    EXPECT_TRUE(over.nodes[0].win);
}

TEST(CGame, EndNowComparesAssetsThenCash) {
    CBoard b = loadBoard("map1");
    const int house = b.roads()[roadServing(b, 100)].house;
    {
        auto game = quietGame(b, 2);
        // A game that has not begun cannot be ended.
        EXPECT_FALSE(game->endNow(0).ok);
        game->begin(0);
        game->setCash(0, 10000);
        game->setCash(2, 5000);
        // House prices count towards the assets, so seat 2 wins with less cash.
        game->setHouse(house, 2, kNormalHouse, 1, 6000);  // 11000 against 10000
        Outcome o = game->endNow(10);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.events.back().nodes[0].seat, 2);
    }
    {
        auto game = quietGame(b, 2);
        game->begin(0);
        game->setCash(0, 10000);
        game->setCash(2, 15000);
        // Seat 0 has 10000 + 5000 and seat 2 has 15000 + 0, which leaves the decision to the cash.
        game->setHouse(house, 0, kNormalHouse, 1, 5000);  // equal assets, seat 2 has more cash
        EXPECT_EQ(game->endNow(10).events.back().nodes[0].seat, 2);
    }
    {
        auto game = quietGame(b, 2);
        game->begin(0);  // all equal: seat 0's side
        EXPECT_EQ(game->endNow(10).events.back().nodes[0].seat, 0);
    }
}

TEST(CGame, UnlimitedGameEndsAfterTheLastRound) {
    CBoard b = loadBoard("map2");
    auto game = quietGame(b, 2, kUnlimited, 3);
    game->begin(0);
    int turnStarts = 0;
    // The limit of 100 moves keeps the test from running on if the round cap fails. The check on
    // over() after the loop then reports it.
    for (int k = 0; k < 100 && !game->over(); ++k) {
        // Plays for whichever seat is on turn and answers an open build dialog too, so the loop
        // need not look at the phase.
        Outcome o = game->autoPlay(0);
        ASSERT_TRUE(o.ok);
        for (const Event& e : o.events)
            if (e.event == kEvState && e.subEvent == kTurnStart) {
                EXPECT_LE(*e.rounds, 3);
                ++turnStarts;
            }
    }
    EXPECT_TRUE(game->over());
    // The counter stays at the last round played and is not moved on to 4 when the game ends.
    EXPECT_EQ(game->round(), 3);
    EXPECT_LE(turnStarts, 5);  // 6 turns at most, the first came from begin()
}

TEST(CGame, RestoreDescribesTheRunningGame) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    game->begin(0);
    // The move is made at time 10, which becomes the start of seat 2's turn and the base for the
    // time left below.
    stepOnto(*game, 0, road, 10);  // bought
    // The next calls give one value to the different parts of a restore: a state, an attached NPC,
    // a closed street and the account figures.
    game->setState(2, kStSlow, 2);
    game->setNpc(2, kNpcWealthGod, 3);
    game->closeStreet(b.houses()[house].street, 2);
    game->setAccount(0, 900, 4);
    Restore r = game->restore(14);
    EXPECT_EQ(r.turnseat, 2);
    EXPECT_EQ(r.rounds, 1);
    // The time handed to restore() is passed on, not the time at which the turn began.
    EXPECT_EQ(r.secs, 14);
    // The time left shrinks by 60 per second from 1440: the turn began at 10, so at 14 four
    // seconds are gone and 1200 remain.
    EXPECT_EQ(r.timev, 1440 - 60 * 4);
    // At 100 the turn is 90 seconds old and the formula would go below zero, so the value is held
    // at 0.
    EXPECT_EQ(game->restore(100).timev, 0);
    // The list has an entry for every lot of the board, owned or not, so a lot's index can be used
    // directly. A seat of -1 means no owner.
    ASSERT_EQ(r.houses.size(), b.houses().size());
    EXPECT_EQ(r.houses[house].seat, 0);
    for (size_t i = 0; i < r.houses.size(); ++i)
        if (static_cast<int>(i) != house) {
            EXPECT_EQ(r.houses[i].seat, -1);
        }
    ASSERT_EQ(r.seats.size(), 2u);
    EXPECT_EQ(r.seats[0].coins, 900);
    EXPECT_EQ(r.seats[0].tickets, 4);
    // The seats are listed by position and not by number: in a game of two, entry 1 is seat 2.
    EXPECT_EQ(r.seats[1].seat, 2);
    EXPECT_EQ(r.seats[1].npc, 8);
    EXPECT_EQ(r.seats[1].states, (std::vector<Pair>{{kStSlow, 2}}));
    EXPECT_EQ(r.disStreets, std::vector<int>{b.houses()[house].street});
    std::vector<Event> follow = game->restoreFollowUps();
    // The single owned lot gives a single price event. Seat 2 is waiting to throw, so no dialog is
    // added.
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].subEvent, kHousePrice);
    EXPECT_EQ(follow[0].housePos, house);
}

TEST(CGame, RestoreOfAPendingBuildReopensTheDialog) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    // Set before begin(), so that the first landing stops at the build dialog.
    game->setHouse(house, 0, kEmptyLot, 0, 0);
    game->begin(0);
    stepOnto(*game, 0, road);
    ASSERT_EQ(game->phase(), Phase::kWaitBuild);
    std::vector<Event> follow = game->restoreFollowUps();
    // The dialog comes last, after the events that bring the board up to date.
    EXPECT_EQ(follow.back().subEvent, kHouseMayBuild);
    EXPECT_EQ(follow.back().housePos, house);
    // A timeout builds option 0 and passes the turn.
    Outcome o = game->autoPlay(0);
    EXPECT_EQ(o.events[0].houseType, kNormalHouse);
    EXPECT_EQ(game->phase(), Phase::kWaitThrow);
}

TEST(CGame, RestoreOfAGameWithASeatOutTellsItsEndAgain) {
    CBoard b = loadBoard("map1");
    // Four players are needed: in a game of two the first seat to go out would end the game, and
    // there would be nothing to restore.
    auto game = quietGame(b, 4);
    game->begin(0);
    game->setCash(0, 0);
    stepOnto(*game, 0, roadOfKind(b, kHospital));
    ASSERT_FALSE(game->over());
    ASSERT_TRUE(game->seat(0).out);
    std::vector<std::pair<int, int>> ends;
    for (const Event& e : game->restoreFollowUps())
        if (e.event == kEvState && e.subEvent == kSeatEnd) ends.push_back({*e.seat, *e.param});
    // Seat 0 is the one seat told about, with 0 for lost. Its partner and the other side are still
    // playing.
    EXPECT_EQ(ends, (std::vector<std::pair<int, int>>{{0, 0}}));
    // Told first: the rest of the follow-ups are about the board.
    EXPECT_EQ(game->restoreFollowUps().front().subEvent, kSeatEnd);
}

TEST(CGame, SameSeedSameGameAndTheSerialChangesIt) {
    CBoard b = loadBoard("map4");
    // Plays up to 60 automatic moves and flattens what happened into one list of numbers, so that
    // two whole games can be compared at once.
    auto play = [&](uint64_t serial) {
        GameSetup setup = setupFor(4);
        setup.serial = serial;
        auto game = CGame::create(b, setup, nullptr);
        std::vector<int> trace;
        game->begin(0);
        for (int k = 0; k < 60 && !game->over(); ++k) {
            // The move number doubles as the game time, so both runs with the same serial also see
            // the same times.
            Outcome o = game->autoPlay(k);
            trace.insert(trace.end(), o.steps.begin(), o.steps.end());
            for (const Event& e : o.events) {
                trace.push_back(e.event * 100 + e.subEvent);
                // Events without a cash figure are recorded as -1, so that a figure missing in one
                // run shows up as a difference.
                trace.push_back(e.curCash.value_or(-1));
            }
        }
        return trace;
    };
    // The game is created anew for both runs, so equal traces mean that chance depends on the
    // setup and not on anything left over from an earlier game.
    EXPECT_EQ(play(1), play(1));
    EXPECT_NE(play(1), play(2));
}

TEST(CGame, ASlowHeroWalksOneStep) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    game->setState(0, kStSlow, 2);
    // The throw of 5 is well above 1, so the single step must come from the slow state.
    game->scriptDice(0, 5);
    EXPECT_EQ(game->throwDice(0, 0).steps.size(), 1u);
}

TEST(CGame, AnAttachedGodActsOnThreeLandingsThenLeaves) {
    CBoard b = loadBoard("map1");
    auto game = quietGame(b, 2);
    game->begin(0);
    const int gem = roadOfKind(b, kGem1);
    // The god stands on the gem grid and is picked up by the first landing, which already counts
    // as one of its three acts.
    game->addRoadNpc(8, gem, 5);
    int acts = 0;
    std::vector<int> countdowns;
    // The two seats take turns, so ten turns give seat 0 five landings, two more than the god may
    // act on.
    for (int turn = 0; turn < 10; ++turn) {
        Outcome o = stepOnto(*game, game->turnSeat(), gem);
        for (const Event& e : o.events) {
            // Events may lack a seat. Comparing an empty optional with 0 is false, so such events
            // are not counted for seat 0.
            if (e.event == kEvEffect && e.subEvent == kNpcActs && e.seat == 0) ++acts;
            if (e.event == kEvState && e.subEvent == kCountdown && e.seat == 0 &&
                e.param == kCountNpc) {
                countdowns.push_back(*e.rounds);
            }
        }
    }
    EXPECT_EQ(acts, 3);
    // The count falls after each act, and 0 is still sent to tell that the god leaves.
    EXPECT_EQ(countdowns, (std::vector<int>{2, 1, 0}));
    // An npc of 0 means that none is attached.
    EXPECT_EQ(game->seat(0).npc, 0);
}

// Seat 2 stops beside seat 0's level-1 house (price 2000, alone on its street): 10 % rent.
TEST(CGame, RentModifiers) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    struct Case {
        const char* what;
        int ownerHero;
        int payerHero;
        std::function<void(CGame&)> before;  // on seat 0's turn
        std::function<void(CGame&)> onTurn;  // on seat 2's turn, before it moves
        int rent;                            // paid; -1: no payment at all
        // The tip is the event that explains the changed rent. A tipType of 0 means that none is
        // looked for, and a tipParam of 0 leaves the event's param unchecked.
        int tipType;
        int tipSub;
        int tipParam;
    };
    auto none = [](CGame&) {};
    // The plain rent is 10 % of 2000 = 200, and the other rows double it to 400, halve it to 100
    // or cancel it. A half rent needs no callback, because the payer's hero brings it along.
    const Case cases[] = {
        {"plain", 101, 101, none, none, 200, 0, 0, 0},
        {"payer blessed", 101, 101, [](CGame& g) { g.setState(2, kStBlessed, 2); }, none, -1, 0, 0,
         0},
        {"owner earns nothing", 101, 101, [](CGame& g) { g.setState(0, kStNoIncome, 2); }, none, -1,
         0, 0, 0},
        {"payer pays double", 101, 101, [](CGame& g) { g.setState(2, kStDoubleRent, 2); }, none,
         400, 0, 0, 0},
        {"bad-luck god", 101, 101, [](CGame& g) { g.setNpc(2, kNpcBadLuckGod, 3); }, none, 400,
         kEvEffect, kNpcActs, kNpcBadLuckGod},
        {"owner's double price", 103, 101,
         [](CGame& g) { ASSERT_TRUE(g.useCard(0, kMagicDoublePrice, 0, 0).ok); }, none, 400,
         kEvEffect, kCardActs, kMagicDoublePrice},
        {"payer's half rent", 101, 102, none, none, 100, kEvCardUsed, kMagicBargain, 0},
        {"payer's shield", 101, 103, none,
         [](CGame& g) { ASSERT_TRUE(g.useCard(2, kMagicShield, 0, 0).ok); }, -1, kEvEffect,
         kCardActs, kMagicShield},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSetup setup = setupFor(2);
        setup.config.npcChancePct = 0;
        setup.seats[0].heroId = c.ownerHero;
        // The magics must be replaced together with the hero, since their ids are built from it:
        // hero 103 gets 10301 and 10302.
        setup.seats[0].magics = {c.ownerHero * 100 + 1, c.ownerHero * 100 + 2};
        setup.seats[1].heroId = c.payerHero;
        setup.seats[1].magics = {c.payerHero * 100 + 1, c.payerHero * 100 + 2};
        auto game = CGame::create(b, setup, nullptr);
        ASSERT_TRUE(game);
        game->setHouse(house, 0, kNormalHouse, 1, 2000);
        game->begin(0);
        // Runs while seat 0 may still throw, which the card in one of the rows needs. An ASSERT
        // inside the callback leaves just the callback, and the case goes on from here.
        c.before(*game);
        // Passes the turn on, so that onTurn finds seat 2 waiting to throw.
        stepOnto(*game, 0, harmlessRoad(b));
        c.onTurn(*game);
        // Both amounts are read right before the landing, so the differences below come from the
        // rent alone and not from earlier moves.
        const int cash0 = game->seat(0).cash;
        const int cash2 = game->seat(2).cash;
        Outcome o = stepOnto(*game, 2, road);
        const Event* paid = find(o.events, kEvHouse, kRentPaid);
        if (c.rent < 0) {
            EXPECT_FALSE(paid);
            EXPECT_EQ(game->seat(2).cash, cash2);
        } else {
            ASSERT_TRUE(paid);
            EXPECT_EQ(paid->addCash, c.rent);
            EXPECT_EQ(game->seat(2).cash, cash2 - c.rent);
            // The owner gains exactly what the payer loses, so nothing is lost on the way.
            EXPECT_EQ(game->seat(0).cash, cash0 + c.rent);
        }
        if (c.tipType) {
            int tip = indexOf(o.events, c.tipType, c.tipSub);
            ASSERT_GE(tip, 0);
            if (c.tipParam) {
                EXPECT_EQ(o.events[tip].param, c.tipParam);
            }
            // Where the rent is cancelled there is no payment event, and the tip has nothing to be
            // ordered against.
            if (paid) {
                EXPECT_LT(tip, indexOf(o.events, kEvHouse, kRentPaid));  // said before the payment
            }
        }
    }
}

TEST(CGame, ATiedPartnerPaysHalfTheRent) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    auto game = quietGame(b, 4);
    game->setHouse(house, 0, kNormalHouse, 1, 2000);
    game->begin(0);
    stepOnto(*game, 0, harmlessRoad(b));
    // The rope is not in the starting hand, so seat 2 is given one before it can play it.
    game->addCard(2, kCardRope);
    // Ties seat 3, the partner on the same side. This has to happen on seat 2's own turn, before
    // it walks.
    Outcome tie = game->useCard(2, kCardRope, 3, 0);
    ASSERT_TRUE(tie.ok);
    Outcome o = stepOnto(*game, 2, road);
    const int tip = indexOf(o.events, kEvEffect, kCardActs);
    ASSERT_GE(tip, 0);
    EXPECT_EQ(o.events[tip].param, kCardRope);
    EXPECT_EQ(o.events[tip].seat, 2);
    EXPECT_EQ(o.events[tip].toSeat, 3);
    // The partner's share follows the tip directly, so the two events can be shown together.
    const Event& share = o.events[tip + 1];
    EXPECT_EQ(share.subEvent, kCashChanged);
    EXPECT_EQ(share.seat, 3);
    EXPECT_EQ(share.addCash, -100);
    // The rent of 200 is split: seat 2 pays 100 itself, seat 3 pays the other 100, and the owner
    // still receives the full 200.
    EXPECT_EQ(find(o.events, kEvHouse, kRentPaid)->addCash, 100);
    EXPECT_EQ(find(o.events, kEvHouse, kRentReceived)->addCash, 200);
    EXPECT_EQ(game->seat(0).cash, 20200);
}

TEST(CGame, NewsOnHousesCardsAndPrices) {
    CBoard b = loadBoard("map1");
    const int newsRoad = roadOfKind(b, kNewsGrid);
    // The first three valid lots of the board are used, as not every house entry can hold a house.
    std::vector<int> lots;
    for (size_t h = 0; h < b.houses().size() && lots.size() < 3; ++h)
        if (b.houses()[h].valid) lots.push_back(static_cast<int>(h));
    {  // 1: up to two built houses drop to empty lots, owners kept
        auto game = quietGame(b, 2);
        // Three built houses stand ready where at most two may fall, and their types differ, to
        // show that hotels and chain stores are hit too.
        game->setHouse(lots[0], 2, kNormalHouse, 2, 3000);
        game->setHouse(lots[1], 2, kHotel, 1, 3000);
        game->setHouse(lots[2], 2, kChainStore, 1, 3000);
        game->begin(0);
        game->scriptNews(kNewsEarthquake);
        Outcome o = stepOnto(*game, 0, newsRoad);
        const Event* e = find(o.events, kEvNews, 1);
        ASSERT_TRUE(e);
        // The param repeats the number of lots listed in params.
        EXPECT_EQ(e->param, 2);
        ASSERT_EQ(e->params.size(), 2u);
        for (int h : e->params) {
            EXPECT_EQ(game->houses()[h].type, kEmptyLot);
            EXPECT_EQ(game->houses()[h].owner, 2);
        }
    }
    {  // 3: every built house of one street drops
        auto game = quietGame(b, 2);
        for (int h : lots)
            game->setHouse(h, 2, kNormalHouse, 1, 2000);
        game->begin(0);
        game->scriptNews(kNewsStorm);
        Outcome o = stepOnto(*game, 0, newsRoad);
        const Event* e = find(o.events, kEvNews, 3);
        ASSERT_TRUE(e);
        for (int h : e->params) {
            // The street is not scripted, so the lots are compared with the first one reported and
            // not with a fixed street.
            EXPECT_EQ(b.houses()[h].street, b.houses()[e->params[0]].street);
            EXPECT_EQ(game->houses()[h].type, kEmptyLot);
        }
    }
    {  // 5: one or two cards lost
        auto game = quietGame(b, 2);
        game->begin(0);
        game->scriptNews(kNewsPickpockets);
        Outcome o = stepOnto(*game, 0, newsRoad);
        const Event* e = find(o.events, kEvNews, 5);
        ASSERT_TRUE(e);
        // The number lost is left to chance, so the rest of the hand is worked out from the event.
        ASSERT_GE(e->params.size(), 1u);
        ASSERT_LE(e->params.size(), 2u);
        int left = 0;
        for (const Pair& p : game->seat(0).hand)
            left += p.first < 100 ? p.second : 0;
        EXPECT_EQ(left, 2 - static_cast<int>(e->params.size()));
    }
    {  // 7: a card gained; 9: owned lots cost 10 % more
        auto game = quietGame(b, 2);
        game->setHouse(lots[0], 2, kNormalHouse, 1, 2000);
        game->begin(0);
        game->scriptNews(kNewsFoundCard);
        // Names the card that the news will hand out, which would otherwise be drawn by chance.
        game->scriptCard(kCardFireworks);
        Outcome o = stepOnto(*game, 0, newsRoad);
        const Event* e = find(o.events, kEvNews, 7);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->param, kCardFireworks);
        game->scriptNews(kNewsPropertyBoom);
        // Seat 2 lands this time, since seat 0's move has passed the turn on.
        o = stepOnto(*game, 2, newsRoad);
        ASSERT_TRUE(find(o.events, kEvNews, 9));
        const Event* price = find(o.events, kEvHouse, kHousePrice);
        ASSERT_TRUE(price);
        EXPECT_EQ(price->housePos, lots[0]);
        // The lot's price of 2000 plus 10 % gives 2200, sent in a price event of its own.
        EXPECT_EQ(price->housePrice, 2200);
    }
}

TEST(CGame, AttachedGodsAct) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    const int street = b.houses()[house].street;
    struct Case {
        int npc;
        int type;  // the event that shows the act
        int sub;
    };
    const Case cases[] = {{kNpcThunderGod, kEvHouse, kHouseDemolished},
                          {kNpcBuilderGod, kEvHouse, kHouseReplaced},
                          {kNpcPovertyGod, kEvState, kCashChanged},
                          {kNpcFortuneGod, kEvCards, 0},
                          {kNpcLandGod, kEvEffect, kNpcActs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npc);
        auto game = quietGame(b, 2);
        // Another lot on the same street for the thunder god; one of seat 0's for the builder.
        int other = -1;
        for (int h : b.streets()[street].hgrids)
            if (h != house) other = h;
        // The target belongs to seat 2, as the thunder god acts against another seat's house.
        if (c.npc == 5) game->setHouse(other >= 0 ? other : house, 2, kNormalHouse, 1, 2000);
        if (c.npc == 6) game->setHouse(house, 0, kNormalHouse, 1, 2000);
        if (c.npc == 12) game->setCash(0, 100);  // too poor to buy: the god hands it over
        game->begin(0);
        // Attached directly and not met on the road, so the act comes from the landing itself.
        game->setNpc(0, c.npc, 3);
        Outcome o = stepOnto(*game, 0, c.npc == 5 && other < 0 ? roadOfKind(b, kGem1) : road);
        const int act = indexOf(o.events, kEvEffect, kNpcActs);
        ASSERT_GE(act, 0);
        EXPECT_EQ(o.events[act].param, c.npc);
        // The effect must come after the announcement, so the search starts at its index. That
        // index is included, because for the land god the announcement is itself the event looked
        // for.
        ASSERT_TRUE(find(o.events, c.type, c.sub, act));
        if (c.npc == 5) {
            EXPECT_EQ(game->houses()[other].owner, -1);
        }
        if (c.npc == 6) {
            // The house began at level 1, so a level of 2 or more proves that it was raised.
            EXPECT_GE(game->houses()[house].lev, 2);
        }
        if (c.npc == 7) {
            EXPECT_LT(game->seat(0).cash, 20000);
        }
        if (c.npc == 12) {
            // The announcement names the lot that is handed over. With 100 in cash seat 0 could
            // not have bought it.
            EXPECT_EQ(o.events[act].housePos, house);
            EXPECT_EQ(game->houses()[house].owner, 0);
        }
    }
}

TEST(CGame, WardAndGuardCardSpareAMeeting) {
    CBoard b = loadBoard("map1");
    const int gem = roadOfKind(b, kGem1);
    // The two cards protect in different ways: 34 has to be played beforehand, while 37 works from
    // the hand when the NPC is reached.
    for (int card : {34, 37}) {
        SCOPED_TRACE(card);
        auto game = quietGame(b, 2);
        game->begin(0);
        game->addCard(0, card);
        if (card == 34) {
            ASSERT_TRUE(game->useCard(0, kCardAmulet, 0, 0).ok);
        }
        game->addRoadNpc(3, gem, 5);
        Outcome o = stepOnto(*game, 0, gem);
        // The meeting is left out altogether, and the card event with the NPC's id as its param
        // takes its place.
        EXPECT_FALSE(find(o.events, kEvNpc, 3));
        const Event* used = find(o.events, kEvCardUsed, card);
        ASSERT_TRUE(used);
        EXPECT_EQ(used->param, 3);
        const Event* gone = find(o.events, kEvState, kRoadNpcCountdown);
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->roadPos, gem);
        // The NPC still leaves the road. No meeting event tells the client so, which is why a
        // countdown of 0 for its grid is sent.
        EXPECT_EQ(gone->rounds, 0);
        // Without the card this NPC would have taken 2000.
        EXPECT_EQ(game->seat(0).cash, 20000);
        EXPECT_TRUE(game->roadNpcs().empty());
        // The card is used up by the meeting it prevented, so neither of the two may still be in
        // the hand.
        for (const Pair& p : game->seat(0).hand)
            EXPECT_NE(p.first, card);
    }
}
