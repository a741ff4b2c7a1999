/*
 * Picks and carries out the next move of a computer-played seat. act() is the way in: it may shop
 * for a card, asks decide() for a move and runs that move on the game. decide() goes by the game's
 * phase and leaves the details to chooseCard() and chooseBuild(). No state is kept here; chance
 * comes from the stream passed in, so the order of draws matters for repeatable games.
 */
#include "bots/CBotBrain.h"

#include <vector>

namespace bots {

namespace {

// Where a card could be aimed, by the way the client lets a player aim it.
std::vector<int> candidates(const rules::CGame& game, int seat, int card, rules::CRandom& rng) {
    // These are only proposals: chooseCard() puts them to checkCard(), which has the last word.
    // The same square may be listed twice when two seats are close together, which makes it
    // likelier to be drawn.
    std::vector<int> out;
    const rules::CardAim aim = rules::CGame::cardAim(card);
    if (aim == rules::CardAim::kRoad) {
        // In front of a rival, where it hurts.
        for (int s : game.order()) {
            if (s == seat || game.seat(s).out) continue;
            int pos = game.seat(s).pos;
            int dir = game.seat(s).dir;
            // Up to three squares ahead of the seat, fewer where the board has no neighbour that
            // way.
            for (int k = 0; k < 3; ++k) {
                int next = game.board().neighbour(pos, dir);
                if (next < 0) break;
                out.push_back(next);
                pos = next;
            }
        }
    } else if (aim == rules::CardAim::kLot) {
        for (size_t h = 0; h < game.houses().size(); ++h)
            if (game.houses()[h].owner >= 0 && game.houses()[h].owner != seat)
                out.push_back(static_cast<int>(h));
    } else if (aim == rules::CardAim::kSeat || aim == rules::CardAim::kOtherSeat) {
        for (int s : game.order())
            if (s != seat && !game.seat(s).out && game.seat(s).side != game.seat(seat).side)
                out.push_back(s);
    } else if (aim == rules::CardAim::kFace) {
        // One face is drawn at random, so this branch uses up a number of the stream.
        out.push_back(rng.range(1, 6));
    } else {
        // A card that needs no target still gets one entry, or chooseCard() would never check it.
        out.push_back(0);
    }
    return out;
}

}  // namespace

Decision CBotBrain::decide(const rules::CGame& game, int seat, rules::CRandom& rng, bool useCards) {
    Decision d;
    if (game.over() || seat != game.turnSeat()) return d;
    if (game.phase() == rules::Phase::kWaitThrow) {
        // The chance is tested last, so a number is drawn only when a card could be played. The
        // draw runs from 0 to 99, and 0 to 19 mean yes: 20 in 100. When no card fits, the seat
        // throws instead.
        if (useCards && game.cardsThisTurn() == 0 && rng.range(0, 99) < kCardChancePct) {
            Decision c = chooseCard(game, seat, rng);
            if (c.kind == Decision::kUseCard) return c;
        }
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

Decision CBotBrain::chooseCard(const rules::CGame& game, int seat, rules::CRandom& rng) {
    Decision d;
    std::vector<int> cards;
    // The second number is read in two ways: from kMagicBase up an entry is playable at 0, below
    // it only above 0.
    for (const rules::Pair& p : game.seat(seat).hand)
        if (p.first >= rules::kMagicBase ? p.second == 0 : p.second > 0) cards.push_back(p.first);
    // Cards and targets are drawn without putting them back, so each pair is checked at most once
    // and the loops end. With three cards left the draw is 0 to 2.
    while (!cards.empty()) {
        size_t pick = static_cast<size_t>(rng.range(0, static_cast<int>(cards.size()) - 1));
        int card = cards[pick];
        cards.erase(cards.begin() + static_cast<long>(pick));
        std::vector<int> targets = candidates(game, seat, card, rng);
        while (!targets.empty()) {
            size_t t = static_cast<size_t>(rng.range(0, static_cast<int>(targets.size()) - 1));
            if (game.checkCard(seat, card, targets[t]) == 0) {
                d.kind = Decision::kUseCard;
                d.card = card;
                d.param = targets[t];
                return d;
            }
            targets.erase(targets.begin() + static_cast<long>(t));
        }
    }
    return d;
}

// Does nothing unless the seat is on turn, has not thrown or played a card, and has gems. The
// chance comes last, so the other cases leave the stream as it was.
rules::BuyResult CBotBrain::shop(rules::CGame& game, int seat, rules::CRandom& rng) {
    rules::BuyResult none;
    if (game.over() || seat != game.turnSeat() || game.phase() != rules::Phase::kWaitThrow ||
        game.cardsThisTurn() != 0 || game.seat(seat).gems <= 0 ||
        rng.range(0, 99) >= kShopChancePct)
        return none;
    const rules::StoreResult store = game.refreshStore(seat, true);
    if (store.err != 0) return none;  // this turn's free refresh is spent
    // Holds places in the store, not card ids, because buyCard() takes a place. With 5 gems and
    // prices 3, 8 and 5 it holds 0 and 2.
    std::vector<int> affordable;
    for (size_t i = 0; i < store.items.size(); ++i)
        if (store.items[i].second <= game.seat(seat).gems)
            affordable.push_back(static_cast<int>(i));
    if (affordable.empty()) return none;
    const int idx =
        affordable[static_cast<size_t>(rng.range(0, static_cast<int>(affordable.size()) - 1))];
    rules::BuyResult bought = game.buyCard(seat, idx, 0);
    return bought.err == 0 ? bought : none;
}

rules::Outcome CBotBrain::act(rules::CGame& game, int seat, int secs, bool useCards,
                              rules::BuyResult* bought) {
    // Shopping comes before the decision, so a card just bought can be played at once. With
    // useCards false, *bought is left as the caller set it.
    if (useCards) {
        const rules::BuyResult b = shop(game, seat, game.botStream());
        if (bought) *bought = b;
    }
    Decision d = decide(game, seat, game.botStream(), useCards);
    switch (d.kind) {
        case Decision::kThrow:
            return game.throwDice(seat, secs);
        case Decision::kBuild:
            return game.build(seat, d.idx, secs);
        case Decision::kUseCard:
            return game.useCard(seat, d.card, d.param, secs);
        default:
            return rules::Outcome();
    }
}

}  // namespace bots
