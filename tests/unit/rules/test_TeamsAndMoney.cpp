// Two against two (who pays whom, what a card may do to a teammate) and the edges of money
// (paying exactly all one's cash, spending exactly what one has).
#include <gtest/gtest.h>

#include <functional>

#include "RulesTestUtil.h"
#include "rules/CGame.h"

using namespace rules;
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

// Every seat plays hero 101, whose magics act only when played, so no bargain halves a rent.
std::unique_ptr<CGame> plainGame(const CBoard& board, int players) {
    GameSetup setup = setupFor(players);
    setup.config.npcChancePct = 0;
    for (SeatSetup& s : setup.seats) {
        s.heroId = 101;
        s.magics = {kMagicDividend, kMagicGemRush};
    }
    auto game = CGame::create(board, setup, nullptr);
    EXPECT_TRUE(game);
    game->begin(0);
    return game;
}

// Passes turns with harmless steps until `seat` is on turn.
void passUntil(CGame& game, int seat) {
    const int harmless = harmlessRoad(game.board());
    for (int k = 0; k < 4 && game.turnSeat() != seat; ++k)
        stepOnto(game, game.turnSeat(), harmless);
    ASSERT_EQ(game.turnSeat(), seat);
}

// A second valid lot on the same street as `house`, or -1.
int streetNeighbour(const CBoard& b, int house) {
    for (size_t i = 0; i < b.houses().size(); ++i)
        if (static_cast<int>(i) != house && b.houses()[i].valid &&
            b.houses()[i].street == b.houses()[house].street)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

// Seats 0 and 1 play against seats 2 and 3. Lot `house` is worth 200 rent on its own; a
// teammate's lot on the same street counts for nobody.
TEST(TwoAgainstTwo, RentIsPaidToRivalsOnlyAndOnTheOwnersLotsOnly) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    const int neighbour = streetNeighbour(b, house);
    ASSERT_GE(neighbour, 0);
    struct Case {
        int owner;
        int lander;
        bool teammateOnStreet;  // the owner's teammate owns the street's other lot
        int rent;               // 0: no rent at all
    };
    const Case cases[] = {
        {0, 1, false, 0},   {1, 0, false, 0},   {2, 3, false, 0},   {3, 2, false, 0},
        {0, 2, false, 200}, {0, 3, false, 200}, {1, 2, false, 200}, {2, 0, false, 200},
        {3, 1, false, 200}, {0, 2, true, 200},  {2, 1, true, 200},  {0, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << ", lander " << c.lander
                                        << (c.teammateOnStreet ? ", teammate on the street" : ""));
        auto game = plainGame(b, 4);
        game->setHouse(house, c.owner, kNormalHouse, 1, 2000);
        const int mate = c.owner ^ 1;
        if (c.teammateOnStreet) game->setHouse(neighbour, mate, kNormalHouse, 1, 2000);
        passUntil(*game, c.lander);
        int before[4];
        for (int s = 0; s < 4; ++s)
            before[s] = game->seat(s).cash;
        Outcome o = stepOnto(*game, c.lander, road);
        const Event* paid = find(o.events, kEvHouse, kRentPaid);
        const Event* got = find(o.events, kEvHouse, kRentReceived);
        if (c.rent == 0) {
            EXPECT_FALSE(paid);
            EXPECT_FALSE(got);
        } else {
            ASSERT_TRUE(paid && got);
            EXPECT_EQ(paid->seat, c.lander);
            EXPECT_EQ(paid->addCash, c.rent);
            EXPECT_EQ(paid->params, std::vector<int>{house});
            EXPECT_EQ(got->seat, c.owner);
            EXPECT_EQ(got->addCash, c.rent);
        }
        for (int s = 0; s < 4; ++s) {
            const int change = s == c.lander ? -c.rent : (s == c.owner ? c.rent : 0);
            EXPECT_EQ(game->seat(s).cash, before[s] + change) << "seat " << s;
        }
        EXPECT_EQ(game->houses()[house].owner, c.owner);  // nobody buys a teammate's lot
    }
}

// A tied partner pays half the rent, unless the partner is the owner: then the payer pays all.
TEST(TwoAgainstTwo, ATiedPayerPaysAllWhenTiedToTheOwner) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    struct Case {
        const char* what;
        int partner;
        int payerPays;
        int partnerPays;
    };
    const Case cases[] = {
        {"tied to a teammate", 3, 100, 100},
        {"tied to a rival who is not the owner", 1, 100, 100},
        {"tied to the owner", 0, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = plainGame(b, 4);
        game->setHouse(house, 0, kNormalHouse, 1, 2000);
        passUntil(*game, 2);
        game->addCard(2, kCardRope);
        ASSERT_TRUE(game->useCard(2, kCardRope, c.partner, 0).ok);
        const int partnerBefore = game->seat(c.partner).cash;
        const int ownerBefore = game->seat(0).cash;
        Outcome o = stepOnto(*game, 2, road);
        const Event* paid = find(o.events, kEvHouse, kRentPaid);
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->addCash, c.payerPays);
        EXPECT_EQ(find(o.events, kEvHouse, kRentReceived)->addCash, 200);
        if (c.partner == 0) {
            EXPECT_EQ(game->seat(0).cash, ownerBefore + 200);
            EXPECT_LT(indexOf(o.events, kEvEffect, kCardActs), 0);  // no share was asked
        } else {
            EXPECT_EQ(game->seat(c.partner).cash, partnerBefore - c.partnerPays);
            EXPECT_EQ(game->seat(0).cash, ownerBefore + 200);
        }
    }
}

// Cards and gods that act on "the other side" leave a teammate's lots alone.
TEST(TwoAgainstTwo, CardsAndGodsSpareTeammates) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    int other = -1;  // a second 100 lot for seat 0 to give in a swap
    for (size_t i = 0; i < b.houses().size() && other < 0; ++i)
        if (static_cast<int>(i) != house && b.houses()[i].valid && b.houses()[i].id == 100)
            other = static_cast<int>(i);
    ASSERT_GE(other, 0);
    for (int owner : {1, 2}) {  // 1: seat 0's teammate, 2: a rival
        SCOPED_TRACE(testing::Message() << "lot of seat " << owner);
        const bool rival = owner == 2;
        const int expected = rival ? 0 : kErrBadCard;
        for (int card : {kCardHouseSwap, kCardLotSwap}) {
            auto game = plainGame(b, 4);
            game->setHouse(house, owner, kNormalHouse, 1, 2000);
            game->setHouse(other, 0, kNormalHouse, 1, 1000);
            game->addCard(0, card);
            EXPECT_EQ(game->checkCard(0, card, house), expected) << "card " << card;
        }
        {
            auto game = plainGame(b, 4);
            game->setHouse(house, owner, kEmptyLot, 0, 0);
            game->addCard(0, kCardSeizeLot);
            game->setPos(0, road, kNorth);
            EXPECT_EQ(game->checkCard(0, kCardSeizeLot, 0), expected);
        }
        {
            // The thunder god on seat 0 demolishes a rival's house on its street, never a
            // teammate's; the land god takes a rival's empty lot, never a teammate's.
            auto game = plainGame(b, 4);
            game->setHouse(house, owner, kNormalHouse, 1, 2000);
            game->setNpc(0, kNpcThunderGod, 3);
            Outcome o = stepOnto(*game, 0, road);
            EXPECT_EQ(find(o.events, kEvHouse, kHouseDemolished) != nullptr, rival);
            EXPECT_EQ(game->houses()[house].type == kNormalHouse, !rival);
            EXPECT_EQ(game->houses()[house].owner, rival ? -1 : owner);
        }
        {
            auto game = plainGame(b, 4);
            game->setHouse(house, owner, kEmptyLot, 0, 0);
            game->setNpc(0, kNpcLandGod, 3);
            stepOnto(*game, 0, road);
            EXPECT_EQ(game->houses()[house].owner, rival ? 0 : owner);
        }
    }
}

// A payment of exactly all one's cash leaves the seat in the game with nothing; one more than
// it has, and it pays what it has and goes out.
TEST(Money, PayingExactlyAllOnesCashIsNotBankruptcy) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    struct Case {
        const char* what;
        int players;
        int payer;
        int due;
        // Sets the stage with the payer's cash (which the case may give to a tied partner
        // instead) and makes the payment.
        std::function<Outcome(CGame&, int cash)> pay;
    };
    const Case cases[] = {
        {"rent", 2, 0, 200,
         [&](CGame& g, int cash) {
             g.setHouse(house, 2, kNormalHouse, 1, 2000);
             g.setCash(0, cash);
             return stepOnto(g, 0, road);
         }},
        {"hospital", 2, 0, 500,
         [&](CGame& g, int cash) {
             g.setCash(0, cash);
             return stepOnto(g, 0, roadOfKind(b, kHospital));
         }},
        {"news: fine", 2, 0, 800,
         [&](CGame& g, int cash) {
             g.setCash(0, cash);
             g.scriptNews(kNewsFine);
             return stepOnto(g, 0, roadOfKind(b, kNewsGrid));
         }},
        {"a tied partner's half", 4, 3, 100,
         [&](CGame& g, int cash) {
             g.setHouse(house, 0, kNormalHouse, 1, 2000);
             passUntil(g, 2);
             g.addCard(2, kCardRope);
             EXPECT_TRUE(g.useCard(2, kCardRope, 3, 0).ok);
             g.setCash(3, cash);
             return stepOnto(g, 2, road);
         }},
    };
    for (const Case& c : cases) {
        for (int cash : {c.due, c.due - 1}) {
            const bool exact = cash == c.due;
            SCOPED_TRACE(testing::Message() << c.what << (exact ? ": exactly" : ": one short"));
            auto game = plainGame(b, c.players);
            Outcome o = c.pay(*game, cash);
            EXPECT_EQ(game->seat(c.payer).cash, 0);
            EXPECT_EQ(game->seat(c.payer).out, !exact);
            bool told = false;
            for (const Event& e : o.events)
                told |= e.event == kEvState && e.subEvent == kSeatEnd && e.seat == c.payer;
            EXPECT_EQ(told, !exact);
            if (c.players == 2) {
                EXPECT_EQ(game->over(), !exact);
            }
        }
    }
}

// Buying, building and levelling need the whole price in cash; a store card the whole price
// in gems. Exactly enough is enough.
TEST(Money, SpendingExactlyWhatOneHasIsAllowed) {
    CBoard b = loadBoard("map1");
    const int road = roadServing(b, 100);
    const int house = b.roads()[road].house;
    const int eprice = b.houses()[house].eprice;
    struct Case {
        const char* what;
        int price;
        bool paysNow;  // false: only offered, nothing spent yet
        bool inGems;
        // Sets the stage with what seat 0 has, spends and says whether it happened.
        std::function<bool(CGame&, int has)> spend;
    };
    const Case cases[] = {
        {"buying a lot", eprice, true, false,
         [&](CGame& g, int cash) {
             g.setCash(0, cash);
             stepOnto(g, 0, road);
             return g.houses()[house].owner == 0;
         }},
        {"the build dialog", eprice, false, false,
         [&](CGame& g, int cash) {
             g.setHouse(house, 0, kEmptyLot, 0, 0);
             g.setCash(0, cash);
             stepOnto(g, 0, road);
             return g.phase() == Phase::kWaitBuild;
         }},
        {"a level", eprice / 2, true, false,
         [&](CGame& g, int cash) {
             g.setHouse(house, 0, kNormalHouse, 1, eprice * 2);
             g.setCash(0, cash);
             stepOnto(g, 0, road);
             return g.houses()[house].lev == 2;
         }},
        {"a store card", 6, true, true,
         [&](CGame& g, int gems) {
             g.scriptStore(kCardFreeze, 6);
             EXPECT_EQ(g.refreshStore(0, true).err, 0);
             g.setGems(0, gems);
             BuyResult r = g.buyCard(0, 0, 0);
             EXPECT_EQ(r.err, r.cardid ? 0 : kErrFewGems);
             return r.cardid == kCardFreeze;
         }},
    };
    for (const Case& c : cases) {
        for (int has : {c.price, c.price - 1}) {
            const bool enough = has == c.price;
            SCOPED_TRACE(testing::Message() << c.what << (enough ? ": exactly" : ": one short"));
            auto game = plainGame(b, 2);
            EXPECT_EQ(c.spend(*game, has), enough);
            const int left = c.inGems ? game->seat(0).gems : game->seat(0).cash;
            EXPECT_EQ(left, enough && c.paysNow ? 0 : has) << "what seat 0 has left";
        }
    }
}
