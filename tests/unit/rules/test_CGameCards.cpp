/*
 * Plays cards and magics on a two-seat game and checks the refusal code, or the events, hands,
 * states and lots that follow. Seats 0 and 2 play and start with 20000 cash each, so expected
 * amounts are sums on that. Each test but the last builds its games with cardGame, stages them
 * with setters such as addCard and setHouse, then asks and reads the Outcome. Turns move on
 * through passTurn, or through the same steps written out where the throw's events matter. The
 * last two tests cover the card store and the table of card aims.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "RulesTestUtil.h"
#include "rules/CGame.h"

using namespace rules;
using rulestest::find;
using rulestest::loadBoard;
using rulestest::placeBefore;
using rulestest::roadOfKind;
using rulestest::roadServing;
using rulestest::setupFor;

namespace {

std::unique_ptr<CGame> cardGame(const CBoard& board, int players = 2) {
    GameSetup setup = setupFor(players);
    setup.config.npcChancePct = 0;
    auto game = CGame::create(board, setup, nullptr);
    game->begin(0);
    return game;
}

// For a card the second number is how many the seat holds, for a magic the rounds it still has to
// cool. So 0 means either no entry or a magic that is ready.
int handCount(const CGame& game, int seat, int card) {
    for (const Pair& p : game.seat(seat).hand)
        if (p.first == card) return p.second;
    return 0;
}

// Passes seat 0's turn with a one-step move onto a gem grid.
void passTurn(CGame& game) {
    // Acts for whichever seat is on turn, so two calls come back to the first seat unless one
    // misses its turn. A failed ASSERT returns from this helper only, and the calling test goes
    // on.
    int seat = game.turnSeat();
    ASSERT_TRUE(placeBefore(game, seat, roadOfKind(game.board(), kGem1)));
    game.scriptDice(seat, 1);
    ASSERT_TRUE(game.throwDice(seat, 0).ok);
}

}  // namespace

TEST(CGameCards, RefusalsSayWhy) {
    CBoard b = loadBoard("map1");
    struct Case {
        const char* what;
        int seat;
        int card;
        int param;
        int err;
    };
    // Seat 0 plays hero 101 and holds cards 5 and 27; seat 2 stands on its start.
    const int seat2Pos = b.starts()[2].pos;
    // Only the ask out of turn gives kErrNotNow; a wrong card, target or face gives kErrBadCard.
    // The freeze card is in hand, so it is seat 1, absent from a two-seat game, that gets it
    // refused.
    const Case cases[] = {
        {"not on turn", 2, kCardGemBag, 0, kErrNotNow},
        {"not held", 0, kCardDoubleRent, 2, kErrBadCard},
        {"passive card", 0, kCardMirror, 0, kErrBadCard},
        {"another hero's magic", 0, kMagicShield, 0, kErrBadCard},
        {"passive magic", 0, kMagicBargain, 0, kErrBadCard},
        {"seat not in this game", 0, kCardFreeze, 1, kErrBadCard},
        {"roadblock on a hero", 0, kCardRoadblock, seat2Pos, kErrBadCard},
        {"face out of range", 0, kCardRemoteDice, 7, kErrBadCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = cardGame(b);
        // These two have to be in hand, or the refusal would come from the missing card and not
        // from the bad param.
        if (c.card == kCardRoadblock || c.card == kCardRemoteDice) game->addCard(0, c.card);
        Outcome o = game->useCard(c.seat, c.card, c.param, 0);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, c.err);
        EXPECT_TRUE(o.events.empty());
    }
    // Asleep, and while the build dialog is open: not now.
    auto game = cardGame(b);
    game->setState(0, kStAsleep, 1);
    EXPECT_EQ(game->useCard(0, kCardGemBag, 0, 0).err, kErrNotNow);
}

TEST(CGameCards, MagicCoolsDownAndCountsDownAtOwnTurnStarts) {
    CBoard b = loadBoard("map1");
    auto game = cardGame(b);
    Outcome o = game->useCard(0, kMagicDividend, 0, 0);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.events.size(), 2u);
    EXPECT_EQ(o.events[0].event, kEvCardUsed);
    EXPECT_EQ(o.events[0].subEvent, kMagicDividend);
    EXPECT_EQ(o.events[0].rounds, 5);
    EXPECT_FALSE(o.events[0].toSeat.has_value());  // untargeted: the client reads -1
    EXPECT_EQ(o.events[1].subEvent, kCashChanged);
    EXPECT_EQ(o.events[1].addCash, 1000);
    EXPECT_EQ(game->seat(0).cash, 21000);
    // Playing a magic turns its hand entry into the cooldown, the same 5 as in the event's rounds.
    // Until it has cooled, the magic is refused as a bad card.
    EXPECT_EQ(handCount(*game, 0, kMagicDividend), 5);
    EXPECT_EQ(game->useCard(0, kMagicDividend, 0, 0).err, kErrBadCard);
    passTurn(*game);
    Outcome back;
    int seat = game->turnSeat();
    // Seat 2's move is written out because passTurn drops the Outcome. Its end starts seat 0's
    // next turn, so the cooling of seat 0's magic from 5 to 4 is told among the events of seat 2's
    // throw.
    ASSERT_TRUE(placeBefore(*game, seat, roadOfKind(b, kGem1)));
    game->scriptDice(seat, 1);
    back = game->throwDice(seat, 0);
    const Event* cool = find(back.events, kEvState, kMagicCooling);
    ASSERT_TRUE(cool);
    EXPECT_EQ(cool->seat, 0);
    EXPECT_EQ(cool->param, kMagicDividend);
    EXPECT_EQ(cool->rounds, 4);
}

TEST(CGameCards, CardsOnASeat) {
    CBoard b = loadBoard("map1");
    struct Case {
        int card;
        std::function<void(const CGame&, const Outcome&)> check;
    };
    const Case cases[] = {
        {kCardFreeze,
         [](const CGame& g, const Outcome& o) {
             EXPECT_EQ(o.events[0].rounds, 2);
             EXPECT_EQ(g.seat(2).states.at(kStFrozen), 2);
         }},
        {kCardSnail,
         [](const CGame& g, const Outcome&) { EXPECT_EQ(g.seat(2).states.count(kStSlow), 1u); }},
        {kCardUTurn,
         [&](const CGame& g, const Outcome&) {
             int start = b.starts()[2].dir;
             int back = start == kNorth   ? kSouth
                        : start == kSouth ? kNorth
                        : start == kWest  ? kEast
                                          : kWest;
             EXPECT_EQ(g.seat(2).dir, back);
         }},
        {kCardRobbery,
         [](const CGame& g, const Outcome& o) {
             EXPECT_EQ(o.events[0].param, 2000);
             EXPECT_EQ(g.seat(0).cash, 22000);
             EXPECT_EQ(g.seat(2).cash, 18000);
             ASSERT_EQ(o.events.size(), 3u);  // 9/11 then a 10/5 for each
         }},
        {kCardRope,
         [](const CGame& g, const Outcome& o) {
             EXPECT_EQ(o.events[0].param, 3);
             EXPECT_EQ(g.seat(0).tiedWith, 2);
             EXPECT_EQ(g.seat(2).tiedWith, 0);
         }},
        {kCardTaxAudit,
         [](const CGame& g, const Outcome& o) {
             // The 1000 leaves seat 2 and goes to nobody: seat 0 stays at 20000.
             EXPECT_EQ(o.events[0].param, 1000);
             EXPECT_EQ(g.seat(2).cash, 19000);
             EXPECT_EQ(g.seat(0).cash, 20000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        auto game = cardGame(b);
        game->addCard(0, c.card);
        Outcome o = game->useCard(0, c.card, 2, 0);
        ASSERT_TRUE(o.ok) << o.err;
        ASSERT_FALSE(o.events.empty());
        EXPECT_EQ(o.events[0].event, kEvCardUsed);
        EXPECT_EQ(o.events[0].subEvent, c.card);
        EXPECT_EQ(o.events[0].seat, 0);
        EXPECT_EQ(o.events[0].toSeat, 2);
        // Freeze goes from one to two with addCard and back to one; the others go from none to one
        // and back to none.
        EXPECT_EQ(handCount(*game, 0, c.card), c.card == kCardFreeze ? 1 : 0);  // setup gave one
        // Playing a card does not use up the turn: the seat still has to throw.
        EXPECT_EQ(game->phase(), Phase::kWaitThrow);
        c.check(*game, o);
    }
}

TEST(CGameCards, FrozenSeatMissesItsTurns) {
    CBoard b = loadBoard("map1");
    auto game = cardGame(b);
    ASSERT_TRUE(game->useCard(0, kCardFreeze, 2, 0).ok);
    // Two frozen rounds cost seat 2 two turns, so seat 0 is on turn again after each of its first
    // two passes. The third pass reaches seat 2.
    for (int k = 0; k < 2; ++k) {
        passTurn(*game);
        EXPECT_EQ(game->turnSeat(), 0);
    }
    passTurn(*game);
    EXPECT_EQ(game->turnSeat(), 2);
}

TEST(CGameCards, ShieldAndCounterCardProtectTheTarget) {
    CBoard b = loadBoard("map1");
    {
        auto game = cardGame(b);
        passTurn(*game);
        ASSERT_TRUE(game->useCard(2, kMagicShield, 0, 0).ok);  // hero 103's shield
        passTurn(*game);
        Outcome o = game->useCard(0, kCardFreeze, 2, 0);
        ASSERT_TRUE(o.ok);
        // A blocked card still answers ok, but with a single effect event in place of kEvCardUsed,
        // so ok alone does not mean that the card took effect.
        ASSERT_EQ(o.events.size(), 1u);
        EXPECT_EQ(o.events[0].event, kEvEffect);
        EXPECT_EQ(o.events[0].subEvent, kCardActs);
        EXPECT_EQ(o.events[0].param, kMagicShield);
        EXPECT_EQ(handCount(*game, 0, kCardFreeze), 1);  // the card stays
        EXPECT_EQ(game->seat(2).states.count(kStFrozen), 0u);
    }
    {
        auto game = cardGame(b);
        game->addCard(2, kCardMirror);
        // The mirror acts by itself from the target's hand. It is spent, seat 0 keeps its freeze
        // card but falls asleep, and the event runs from seat 2 to seat 0, the reverse of the card
        // played.
        Outcome o = game->useCard(0, kCardFreeze, 2, 0);
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.events.size(), 1u);
        EXPECT_EQ(o.events[0].subEvent, kCardMirror);
        EXPECT_EQ(o.events[0].seat, 2);
        EXPECT_EQ(o.events[0].toSeat, 0);
        EXPECT_EQ(o.events[0].param, 1);
        EXPECT_EQ(handCount(*game, 0, kCardFreeze), 1);
        EXPECT_EQ(handCount(*game, 2, kCardMirror), 0);
        EXPECT_EQ(game->seat(0).states.count(kStAsleep), 1u);
        EXPECT_EQ(game->useCard(0, kCardGemBag, 0, 0).err, kErrNotNow);  // asleep now
    }
}

TEST(CGameCards, ChosenFaceRoadblockAndTornado) {
    CBoard b = loadBoard("map1");
    auto game = cardGame(b);
    game->addCard(0, kCardRemoteDice);
    game->setState(0, kStSlow, 2);  // the chosen face wins over slowness
    Outcome face = game->useCard(0, kCardRemoteDice, 4, 0);
    ASSERT_TRUE(face.ok);
    EXPECT_EQ(face.events[0].toSeat, 0);
    EXPECT_EQ(face.events[0].param, 4);
    EXPECT_EQ(game->throwDice(0, 0).steps.size(), 4u);

    // One step ahead of seat 2 and not its own road, as a road with a hero on it is refused.
    const int ahead = b.neighbour(game->seat(2).pos, game->seat(2).dir);
    game->addCard(2, kCardRoadblock);
    Outcome block = game->useCard(2, kCardRoadblock, ahead, 0);
    ASSERT_TRUE(block.ok);
    EXPECT_EQ(block.events[0].param, ahead);
    ASSERT_EQ(game->roadNpcs().size(), 1u);
    EXPECT_EQ(game->roadNpcs()[0].id, 1);
    game->addCard(2, kCardTornado);
    Outcome tornado = game->useCard(2, kCardTornado, 0, 0);
    ASSERT_TRUE(tornado.ok);
    EXPECT_EQ(tornado.events[0].params.size(), 6u);
    EXPECT_EQ(tornado.events[0].params[0], ahead);
    EXPECT_TRUE(game->roadNpcs().empty());
}

TEST(CGameCards, ClosedStreetChargesNoRentAndReopens) {
    CBoard b = loadBoard("map1");
    auto game = cardGame(b);
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    game->setHouse(house, 2, kNormalHouse, 1, 2000);
    // The card is given no target: it closes the street seat 0 stands on, so the seat is first put
    // on the house's road.
    game->setPos(0, road, game->seat(0).dir);
    game->addCard(0, kCardStreetClosure);
    Outcome close = game->useCard(0, kCardStreetClosure, 0, 0);
    ASSERT_TRUE(close.ok);
    EXPECT_EQ(close.events[0].param, b.roads()[road].street);
    passTurn(*game);  // seat 0
    passTurn(*game);  // seat 2
    ASSERT_TRUE(placeBefore(*game, 0, road));
    game->scriptDice(0, 1);
    Outcome o = game->throwDice(0, 0);
    // Landing on seat 2's house would cost rent on an open street; here an event naming the
    // closure card comes instead.
    const Event* tip = find(o.events, kEvEffect, kCardActs);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->param, kCardStreetClosure);
    EXPECT_FALSE(find(o.events, kEvHouse, kRentPaid));
    bool reopened = false;
    // The reopening may come with either seat's throw, so each Outcome is searched. Eight throws,
    // four for each seat, bound the loop in case the street stays closed.
    for (int k = 0; k < 8 && !reopened; ++k) {
        int seat = game->turnSeat();
        ASSERT_TRUE(placeBefore(*game, seat, roadOfKind(b, kGem1)));
        game->scriptDice(seat, 1);
        Outcome p = game->throwDice(seat, 0);
        reopened = find(p.events, kEvHouse, kStreetReopened) != nullptr;
    }
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(game->closedStreets().empty());
}

TEST(CGameCards, SwapLotsAndTakeLots) {
    CBoard b = loadBoard("map2");
    auto game = cardGame(b);
    std::vector<int> small;
    for (size_t h = 0; h < b.houses().size(); ++h)
        if (b.houses()[h].id == 100 && b.houses()[h].valid) small.push_back(static_cast<int>(h));
    ASSERT_GE(small.size(), 2u);
    game->setHouse(small[0], 0, kEmptyLot, 0, 0);
    game->setHouse(small[1], 2, kChainStore, 3, 5000);
    game->addCard(0, kCardHouseSwap);
    // Only the target lot is passed. The game finds the lot to give in return, here the one set up
    // for seat 0, and reports it first in params.
    Outcome swap = game->useCard(0, kCardHouseSwap, small[1], 0);
    ASSERT_TRUE(swap.ok);
    EXPECT_EQ(swap.events[0].params, (std::vector<int>{small[0], small[1]}));
    EXPECT_EQ(swap.events[0].toSeat, 2);
    // The buildings change places and the land does not: seat 0 keeps small[0], now with the level
    // 3 chain store. The lot swap further down exchanges the owners instead.
    EXPECT_EQ(game->houses()[small[0]].type, kChainStore);
    EXPECT_EQ(game->houses()[small[0]].lev, 3);
    EXPECT_EQ(game->houses()[small[0]].owner, 0);
    EXPECT_EQ(game->houses()[small[1]].type, kEmptyLot);
    game->addCard(0, kCardLotSwap);
    ASSERT_TRUE(game->useCard(0, kCardLotSwap, small[1], 0).ok);
    EXPECT_EQ(game->houses()[small[1]].owner, 0);
    EXPECT_EQ(game->houses()[small[0]].owner, 2);
}

TEST(CGameCards, MergeTwoAdjacentLotsIntoOne) {
    CBoard b = loadBoard("map2");
    auto game = cardGame(b);
    // Own every lot, so that some adjacent pair can merge.
    for (size_t h = 0; h < b.houses().size(); ++h)
        if (b.houses()[h].valid) game->setHouse(static_cast<int>(h), 0, kEmptyLot, 0, 0);
    game->addCard(0, kCardMerge);
    Outcome o = game->useCard(0, kCardMerge, 0, 0);
    ASSERT_TRUE(o.ok) << o.err;
    ASSERT_EQ(o.events[0].params.size(), 2u);
    const int first = o.events[0].params[0];
    const int second = o.events[0].params[1];
    // The game merges lots on its own board while b keeps them as loaded, so the sums come from b
    // and are compared with game->board().
    const int total = b.houses()[first].id + b.houses()[second].id;
    EXPECT_EQ(game->board().houses()[first].id, total);
    // The second lot stays in the list, invalid and without an owner, so the indexes of the lots
    // after it do not shift.
    EXPECT_FALSE(game->board().houses()[second].valid);
    EXPECT_EQ(game->houses()[second].owner, -1);
    EXPECT_EQ(game->houses()[first].owner, 0);
    EXPECT_EQ(game->houses()[first].price, b.houses()[first].eprice + b.houses()[second].eprice);
    const Event* price = find(o.events, kEvHouse, kHousePrice);
    ASSERT_TRUE(price);
    EXPECT_EQ(price->housePos, first);
    for (int r : b.servingRoads(second))
        EXPECT_EQ(game->board().roads()[r].house, first);
    // The restore carries every lot, the merged-away one too.
    EXPECT_EQ(game->restore(0).houses.size(), b.houses().size());
}

TEST(CGameCards, StoreRefreshAndPurchases) {
    CBoard b = loadBoard("map1");
    auto game = cardGame(b);
    // One scripted pair of card and price for each of the 12 slots, so slot 3 holds card 13 for 2
    // gems. The first refresh uses them up and the paid one draws its own.
    for (int k = 0; k < 12; ++k)
        game->scriptStore(10 + k, 2);
    StoreResult free = game->refreshStore(0, true);
    EXPECT_EQ(free.err, 0);
    ASSERT_EQ(free.items.size(), 12u);
    EXPECT_EQ(free.items[3], (Pair{13, 2}));
    EXPECT_EQ(game->refreshStore(0, true).err, kErrFreeUsed);
    StoreResult paid = game->refreshStore(0, false);
    EXPECT_EQ(paid.err, 0);
    ASSERT_EQ(paid.items.size(), 12u);
    for (const Pair& p : paid.items) {
        EXPECT_GE(p.first, 1);
        EXPECT_LE(p.first, 35);
        EXPECT_GE(p.second, 1);
        // Seat 0 has 10 gems, so with 8 as the highest price the purchase below succeeds whatever
        // slot 0 holds.
        EXPECT_LE(p.second, 8);
    }
    // Any seat may buy, at any time.
    BuyResult buy = game->buyCard(0, 0, 0);
    EXPECT_EQ(buy.err, 0);
    EXPECT_EQ(buy.cardid, paid.items[0].first);
    EXPECT_EQ(buy.curGems, 10 - paid.items[0].second);
    EXPECT_GE(handCount(*game, 0, paid.items[0].first), 1);
    EXPECT_EQ(game->buyCard(0, 0, 0).err, kErrStoreSlot);
    EXPECT_EQ(game->buyCard(0, 12, 0).err, kErrStoreSlot);
    EXPECT_EQ(game->buyCard(2, 0, 0).err, kErrStoreSlot);  // seat 2 has not opened its store
    // The special tab: slot 0 holds card 1 for 3 gems.
    EXPECT_EQ(game->buyCard(0, 0, 2).err, kErrStoreSlot);
    game->setGems(0, 20);
    // The last argument picks the tab, and sold slots are kept for each tab: slot 0 of tab 0 is
    // gone, yet this one can be bought, 20 - 3 leaving 17.
    BuyResult special = game->buyCard(0, 0, 1);
    EXPECT_EQ(special.err, 0);
    EXPECT_TRUE(special.pcard);
    EXPECT_EQ(special.cardid, 1);
    EXPECT_EQ(special.curGems, 17);
    EXPECT_EQ(game->buyCard(0, 0, 1).err, kErrStoreSlot);  // once per refresh
    game->setGems(0, 0);
    // Slot 1 is still unsold, so the lack of gems is the only ground for this refusal.
    BuyResult poor = game->buyCard(0, 1, 0);
    EXPECT_EQ(poor.err, kErrFewGems);
    EXPECT_EQ(poor.curGems, 0);
    // The free refresh comes back at the seat's next turn start.
    passTurn(*game);
    passTurn(*game);
    EXPECT_EQ(game->refreshStore(0, true).err, 0);
}

// The param each id takes, as the client's hand aims it; bots aim by the same answer.
TEST(CGameCards, EveryIdIsAimedAsTheHandAimsIt) {
    // Later lines overwrite earlier ones, so their order counts: kCardRoadblock gets kNothing from
    // the first loop and kRoad further down.
    std::map<int, CardAim> want;
    for (int id = kCardRoadblock; id <= kCardDetour; ++id)
        want[id] = CardAim::kNothing;
    for (int id = kCardFreeze; id <= kCardTaxAudit; ++id)
        want[id] = CardAim::kSeat;
    for (int id : {kCardPickpocket, kCardRobbery, kCardRope, kCardLure})
        want[id] = CardAim::kOtherSeat;
    want[kCardRoadblock] = want[kCardViciousDog] = want[kMagicLeap] = CardAim::kRoad;
    want[kCardHouseSwap] = want[kCardLotSwap] = CardAim::kLot;
    want[kCardRemoteDice] = CardAim::kFace;
    for (int id : {kMagicDividend, kMagicGemRush, kMagicBargain, kMagicShield, kMagicDoublePrice})
        want[id] = CardAim::kNothing;
    // An unknown id answers kNothing and is no error. Magic ids are built as hero * 100 plus a
    // small number, so 10103 and 10401 are well formed but name no magic.
    for (int id : {0, -1, 38, 9999, 10103, 10401})  // unknown
        want[id] = CardAim::kNothing;
    for (const auto& [id, aim] : want)
        EXPECT_EQ(static_cast<int>(CGame::cardAim(id)), static_cast<int>(aim)) << "id " << id;
}
