// Prop cards and magic: one rule per id, each a named check and a named effect.
#include <algorithm>
#include <iterator>
#include <set>

#include "RulesDetail.h"
#include "rules/CGame.h"

namespace rules {

using detail::isMagic;
using detail::make;
using detail::opposite;

// The prop-card event every seat is shown, and what the card changed, shown after it.
struct CGame::CardPlay {
    // The effect fills this in while it runs, for example with the amount taken or the lots
    // involved, so useCard adds it to the outcome after the effect returns.
    Event used;
    // Effects queue their follow-up events here instead of writing to the outcome. That way they
    // come after the card event even though they are made before it is finished.
    std::vector<Event> after;
};

namespace {

// True for the two aims whose param is a seat number. useCard relies on this to decide whether a
// shield or mirror can answer and whether toSeat is filled in.
bool aimsAtSeat(CardAim aim) {
    return aim == CardAim::kSeat || aim == CardAim::kOtherSeat;
}

}  // namespace

// Ordered by id: cards 1-37 sit at index id - 1, the magics after them.
const CGame::CardRule CGame::kCardRules[] = {
    {kCardRoadblock, CardAim::kRoad, &CGame::roadIsFree, &CGame::cardRoadblock},
    {kCardViciousDog, CardAim::kRoad, &CGame::roadIsFree, &CGame::cardViciousDog},
    {kCardHouseSwap, CardAim::kLot, &CGame::canSwapWith, &CGame::cardHouseSwap},
    {kCardLotSwap, CardAim::kLot, &CGame::canSwapWith, &CGame::cardLotSwap},
    {kCardFreeze, CardAim::kSeat, nullptr, &CGame::cardFreeze},
    {kCardSnail, CardAim::kSeat, nullptr, &CGame::cardSnail},
    {kCardUTurn, CardAim::kSeat, nullptr, &CGame::cardUTurn},
    {kCardRentStrike, CardAim::kSeat, nullptr, &CGame::cardRentStrike},
    {kCardDoubleRent, CardAim::kSeat, nullptr, &CGame::cardDoubleRent},
    {kCardPickpocket, CardAim::kOtherSeat, nullptr, &CGame::cardPickpocket},
    {kCardRobbery, CardAim::kOtherSeat, nullptr, &CGame::cardRobbery},
    {kCardRope, CardAim::kOtherSeat, nullptr, &CGame::cardRope},
    {kCardFlowers, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardRottenEgg, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardCheer, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardBoo, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardHighFive, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardWink, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardThumbsUp, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardRaspberry, CardAim::kSeat, nullptr, &CGame::cardShowOnly},
    {kCardLure, CardAim::kOtherSeat, &CGame::targetHasNpc, &CGame::cardLure},
    {kCardTaxAudit, CardAim::kSeat, nullptr, &CGame::cardTaxAudit},
    {kCardRemoteDice, CardAim::kFace, nullptr, &CGame::cardRemoteDice},
    {kCardTornado, CardAim::kNothing, nullptr, &CGame::cardTornado},
    {kCardStreetClosure, CardAim::kNothing, &CGame::standsOnStreet, &CGame::cardStreetClosure},
    {kCardAngel, CardAim::kNothing, &CGame::standsOnStreet, &CGame::cardAngel},
    {kCardGemBag, CardAim::kNothing, nullptr, &CGame::cardGemBag},
    {kCardCashGift, CardAim::kNothing, nullptr, &CGame::cardCashGift},
    {kCardSeizeLot, CardAim::kNothing, &CGame::standsByRivalLot, &CGame::cardSeizeLot},
    {kCardMerge, CardAim::kNothing, &CGame::canMerge, &CGame::cardMerge},
    {kCardFireworks, CardAim::kNothing, nullptr, &CGame::cardShowOnly},
    {kCardLandGrant, CardAim::kNothing, &CGame::standsByFreeLot, &CGame::cardLandGrant},
    {kCardExorcise, CardAim::kNothing, &CGame::hasNpc, &CGame::cardExorcise},
    {kCardAmulet, CardAim::kNothing, nullptr, &CGame::cardAmulet},
    {kCardLuckyStar, CardAim::kNothing, nullptr, &CGame::cardShowOnly},
    {kCardMirror, CardAim::kNothing, nullptr, nullptr},  // acts when a card is aimed at it
    {kCardDetour, CardAim::kNothing, nullptr, nullptr},  // acts when a road NPC is met
    {kMagicDividend, CardAim::kNothing, nullptr, &CGame::magicDividend},
    {kMagicGemRush, CardAim::kNothing, nullptr, &CGame::magicGemRush},
    {kMagicLeap, CardAim::kRoad, nullptr, &CGame::magicLeap},
    {kMagicBargain, CardAim::kNothing, nullptr, nullptr},  // acts when rent is paid
    {kMagicShield, CardAim::kNothing, nullptr, &CGame::magicShield},
    {kMagicDoublePrice, CardAim::kNothing, nullptr, &CGame::magicDoublePrice},
};

// Cards in the first range are found by position, without comparing ids: card 5 gives index 4, the
// freeze row. A row inserted, removed or moved among them would silently give later cards another
// card's rule. Magics are searched by id, so their order is free.
const CGame::CardRule* CGame::cardRule(int card) {
    if (card >= kCardRoadblock && card <= kCardDetour) return &kCardRules[card - kCardRoadblock];
    for (const CardRule& r : kCardRules)
        if (r.id == card) return &r;
    // An unknown id ends here as null, which cardAim and checkCard both test for.
    return nullptr;
}

// Passive and unknown cards answer kNothing, the same as cards that need no target, so this answer
// alone does not say that a card can be played.
CardAim CGame::cardAim(int card) {
    const CardRule* rule = cardRule(card);
    return rule && rule->effect ? rule->aim : CardAim::kNothing;
}

// ---------------------------------------------------------------- checks

int CGame::checkCard(int seat, int card, int param) const {
    // The turn test comes before the seat is used as an index, so a seat number that is not the
    // current one is refused before m_seats is touched.
    if (m_phase != Phase::kWaitThrow || seat != m_turnSeat) return kErrNotNow;
    const SeatState& s = m_seats[seat];
    if (s.states.count(kStAsleep)) return kErrNotNow;
    const CardRule* rule = cardRule(card);
    if (!rule || !rule->effect) return kErrBadCard;  // unknown or passive
    if (isMagic(card)) {
        if (magicCooling(seat, card) != 0) return kErrBadCard;  // not its magic, or cooling
    } else {
        // Prop cards must be in the hand with a count above zero; an entry whose count has dropped
        // to zero does not qualify.
        bool held = false;
        for (const Pair& p : s.hand)
            held |= p.first == card && p.second > 0;
        if (!held) return kErrBadCard;
    }
    // The aim has to be tested before the rule's own check. Checks such as canSwapWith and
    // targetHasNpc index straight into the lots or seats with param and do no range test of their
    // own.
    if (!aimFits(seat, rule->aim, param)) return kErrBadCard;
    if (rule->check && !(this->*rule->check)(seat, param)) return kErrBadCard;
    return 0;
}

// Decides whether param is a usable value for this kind of aim: an index for roads, lots and
// seats, or a face from 1 to 6. For kNothing param is ignored, so any value passes.
bool CGame::aimFits(int seat, CardAim aim, int param) const {
    switch (aim) {
        case CardAim::kRoad:
            return param >= 0 && param < static_cast<int>(m_board.roads().size());
        case CardAim::kLot:
            // Lot numbers index both m_houses, which holds owners and prices, and the board's
            // houses, which hold the geometry. The two lists must stay in step.
            return param >= 0 && param < static_cast<int>(m_houses.size()) &&
                   m_board.houses()[param].valid;
        case CardAim::kOtherSeat:
            // Own seat is refused here, and everything else then goes through the ordinary seat
            // test below: in range, taken, and not out of the game.
            if (param == seat) return false;
            [[fallthrough]];
        case CardAim::kSeat:
            return param >= 0 && param <= 3 && hasSeat(param) && !m_seats[param].out;
        case CardAim::kFace:
            return param >= 1 && param <= 6;
        case CardAim::kNothing:
            return true;
    }
    return false;
}

// Gives the valid lot next to the hero's grid, or -1 when the grid is not plain, has no lot, or
// its lot is not valid. The seize and grant checks share it, which is why their effects can read
// the grid's house directly.
int CGame::lotBeside(int seat) const {
    const RoadGrid& here = m_board.roads()[m_seats[seat].pos];
    return here.id == kPlain && here.house >= 0 && m_board.houses()[here.house].valid ? here.house
                                                                                      : -1;
}

// A grid with either an NPC or a hero on it is refused, so these cards do not stack a second
// blocker on an occupied grid.
bool CGame::roadIsFree(int, int param) const {
    return npcAt(param) < 0 && !heroAt(param);
}

// A rival's lot, and the user owns a lot of the same size to give for it.
bool CGame::canSwapWith(int seat, int param) const {
    const HouseState& t = m_houses[param];
    // An unowned lot has a negative owner and is refused. Comparing sides rather than seats also
    // refuses the user's own lots and those of a seat on the same side.
    if (t.owner < 0 || sideOf(t.owner) == sideOf(seat)) return false;
    // The conditions here match those in swapPartner. They must stay alike, because the swap
    // effects index with its result and do not test for -1.
    const int nh = static_cast<int>(m_houses.size());
    for (int i = 0; i < nh; ++i)
        if (m_houses[i].owner == seat && m_board.houses()[i].valid &&
            m_board.houses()[i].id == m_board.houses()[param].id)
            return true;
    return false;
}

bool CGame::targetHasNpc(int, int param) const {
    return m_seats[param].npc != 0;
}

// Closure and angel use the street number as an index, so a grid with a negative street has to be
// turned away here.
bool CGame::standsOnStreet(int seat, int) const {
    return m_board.roads()[m_seats[seat].pos].street >= 0;
}

bool CGame::standsByRivalLot(int seat, int) const {
    const int h = lotBeside(seat);
    return h >= 0 && m_houses[h].owner >= 0 && sideOf(m_houses[h].owner) != sideOf(seat);
}

bool CGame::standsByFreeLot(int seat, int) const {
    const int h = lotBeside(seat);
    return h >= 0 && m_houses[h].owner < 0;
}

// The full search runs here and again in cardMerge. Nothing that affects it changes in between, so
// the effect finds the same pair this check found.
bool CGame::canMerge(int seat, int) const {
    int other = -1;
    return mergeCandidate(seat, &other) >= 0;
}

bool CGame::hasNpc(int seat, int) const {
    return m_seats[seat].npc != 0;
}

// ---------------------------------------------------------------- playing a card

Outcome CGame::useCard(int seat, int card, int param, int secs) {
    (void)secs;
    Outcome o;
    // Everything is validated before any state changes, so a refused card returns an error with
    // the game untouched. Past this point the rule and its effect are known to exist, and the
    // effects trust param without testing it again.
    o.err = checkCard(seat, card, param);
    if (o.err) return o;
    o.ok = true;
    o.seat = seat;
    // Counted before the shield and mirror are looked at, so a card that gets blocked still counts
    // towards this turn.
    ++m_cardsThisTurn;
    const CardRule& rule = *cardRule(card);
    const bool atSeat = aimsAtSeat(rule.aim);
    // A card aimed at the user's own seat skips both defences, so a player's shield or mirror does
    // not block their own card.
    if (atSeat && param != seat) {
        SeatState& target = m_seats[param];
        if (target.shieldRounds > 0) {
            // The shield answers for the target; the card stays with its user.
            Event t = make(kEvEffect, kCardActs);
            t.seat = param;
            t.param = kMagicShield;
            t.efid = 1;
            o.events.push_back(t);
            return o;
        }
        // The shield is asked first, so a shielded target keeps its mirror. Otherwise the mirror
        // is used up, the user falls asleep for one round, and the card's effect does not run.
        // This returns before the user's card is taken or a magic's cooldown starts.
        if (takeCard(param, kCardMirror)) {
            Event e = make(kEvCardUsed, kCardMirror);
            e.seat = param;
            e.toSeat = seat;
            e.param = 1;
            o.events.push_back(e);
            addState(seat, kStAsleep, 1, true);
            return o;
        }
    }
    if (isMagic(card))
        setMagicCooling(seat, card, m_setup.config.magicCooldown);
    else
        takeCard(seat, card);
    // The common fields are set before the effect runs, so an effect can add to them or replace
    // them.
    CardPlay play;
    play.used = make(kEvCardUsed, card);
    play.used.seat = seat;
    if (atSeat) play.used.toSeat = param;
    if (isMagic(card)) play.used.rounds = m_setup.config.magicCooldown;
    (this->*rule.effect)(seat, param, play);
    o.events.push_back(play.used);
    o.events.insert(o.events.end(), play.after.begin(), play.after.end());
    return o;
}

// Shared by the cards that put a timed state on a seat. The number of rounds applied is also the
// number shown, so the two cannot drift apart.
void CGame::stateCard(int target, int state, bool fresh, CardPlay& play) {
    const int rounds = m_setup.config.cardStateRounds;
    addState(target, state, rounds, fresh);
    play.used.rounds = rounds;
}

// Adds the gems first so that the event carries both the gain and the new total: 3 gems plus 5
// gives addGem 5 and curGem 8.
void CGame::gemsGained(int seat, int gems, CardPlay& play) {
    SeatState& s = m_seats[seat];
    s.gems += gems;
    Event g = make(kEvGem, 0);
    g.seat = seat;
    g.addGem = gems;
    g.curGem = s.gems;
    play.after.push_back(g);
}

void CGame::cardRoadblock(int, int param, CardPlay& play) {
    m_npcs.push_back({kNpcRoadblock, param, m_setup.config.blockLifeRounds});
    play.used.param = param;
}

void CGame::cardViciousDog(int, int param, CardPlay& play) {
    m_npcs.push_back({kNpcViciousDog, param, m_setup.config.blockLifeRounds});
    play.used.param = param;
}

namespace {

// The user's cheapest valid lot of the target lot's size: what it gives in a swap.
int swapPartner(const CBoard& board, const std::vector<HouseState>& houses, int seat, int target) {
    const int size = board.houses()[target].id;
    int mine = -1;
    for (size_t i = 0; i < houses.size(); ++i)
        if (houses[i].owner == seat && board.houses()[i].valid && board.houses()[i].id == size &&
            (mine < 0 || houses[i].price < houses[mine].price))
            mine = static_cast<int>(i);
    return mine;
}

}  // namespace

// The buildings change places while the owners stay: type, level and price move together so that
// each lot's price still belongs to the house standing on it.
void CGame::cardHouseSwap(int seat, int param, CardPlay& play) {
    const int mine = swapPartner(m_board, m_houses, seat, param);
    play.used.toSeat = m_houses[param].owner;
    play.used.params = {mine, param};
    HouseState& a = m_houses[mine];
    HouseState& b = m_houses[param];
    std::swap(a.type, b.type);
    std::swap(a.lev, b.lev);
    std::swap(a.price, b.price);
}

void CGame::cardLotSwap(int seat, int param, CardPlay& play) {
    const int mine = swapPartner(m_board, m_houses, seat, param);
    // The rival has to be remembered before the target lot is overwritten; otherwise both lots
    // would end up with the user. Here the owners change places and the buildings stay where they
    // are.
    const int other = m_houses[param].owner;
    play.used.toSeat = other;
    play.used.params = {mine, param};
    m_houses[param].owner = seat;
    m_houses[mine].owner = other;
}

void CGame::cardFreeze(int, int param, CardPlay& play) {
    stateCard(param, kStFrozen, false, play);
}

void CGame::cardSnail(int, int param, CardPlay& play) {
    stateCard(param, kStSlow, true, play);
}

void CGame::cardUTurn(int, int param, CardPlay&) {
    m_seats[param].dir = opposite(m_seats[param].dir);
}

void CGame::cardRentStrike(int, int param, CardPlay& play) {
    stateCard(param, kStNoIncome, true, play);
}

void CGame::cardDoubleRent(int, int param, CardPlay& play) {
    stateCard(param, kStDoubleRent, true, play);
}

void CGame::cardPickpocket(int seat, int param, CardPlay& play) {
    std::vector<int> cards = propCards(param);
    // An empty hand is not an error. The card is already spent by now, and the event goes out with
    // no stolen card in params.
    if (cards.empty()) return;
    // The draw includes both ends, so the upper bound is size - 1: with three cards it picks index
    // 0, 1 or 2.
    int c = cards[m_draws.range(0, static_cast<int>(cards.size()) - 1)];
    takeCard(param, c);
    giveCard(seat, c);
    play.used.params.push_back(c);
}

void CGame::cardRobbery(int seat, int param, CardPlay& play) {
    SeatState& t = m_seats[param];
    // The product is computed in 64 bits because cash times a percentage can exceed an int even
    // when the result fits. The division drops the fraction: 10 percent of 1999 is 199.
    int amount = static_cast<int>(static_cast<long long>(t.cash) * m_setup.config.stealPct / 100);
    play.used.param = amount;
    t.cash -= amount;
    m_seats[seat].cash += amount;
    play.after.push_back(cashEvent(param, -amount));
    play.after.push_back(cashEvent(seat, amount));
}

// Both seats get the same number of rounds, and each one's tiedWith points at the other. The two
// links have to be set as a pair.
void CGame::cardRope(int seat, int param, CardPlay& play) {
    const int rounds = m_setup.config.tiedRounds;
    addState(seat, kStTied, rounds, true);
    addState(param, kStTied, rounds, true);
    m_seats[seat].tiedWith = param;
    m_seats[param].tiedWith = seat;
    play.used.param = rounds;
}

void CGame::cardLure(int seat, int param, CardPlay& play) {
    SeatState& s = m_seats[seat];
    SeatState& t = m_seats[param];
    // The NPC and its remaining rounds are read before the target is cleared at the end. Whatever
    // NPC the user already had is replaced.
    play.used.param = t.npc;
    play.used.rounds = t.npcRounds;
    s.npc = t.npc;
    s.npcRounds = t.npcRounds;
    // This NPC brings sleep with it, so the sleep moves too. The target's remaining sleep is
    // carried over, or the NPC's remaining rounds if the target is not asleep now. With 2 rounds
    // of sleep left, the target wakes and the user sleeps for 2.
    if (t.npc == kNpcMuddleGod) {
        int sleep = t.states.count(kStAsleep) ? t.states[kStAsleep] : t.npcRounds;
        t.states.erase(kStAsleep);
        addState(seat, kStAsleep, sleep, true);
    }
    t.npc = 0;
    t.npcRounds = 0;
}

// Works out the amount as cardRobbery does, but nobody receives it, so there is a single cash
// event. The aim allows the user's own seat.
void CGame::cardTaxAudit(int, int param, CardPlay& play) {
    SeatState& t = m_seats[param];
    int amount = static_cast<int>(static_cast<long long>(t.cash) * m_setup.config.bankTaxPct / 100);
    play.used.param = amount;
    t.cash -= amount;
    play.after.push_back(cashEvent(param, -amount));
}

void CGame::cardRemoteDice(int seat, int param, CardPlay& play) {
    play.used.toSeat = seat;
    play.used.param = param;
    // The chosen face goes to the front of the seat's dice, ahead of values already waiting there.
    m_seatDice[seat].insert(m_seatDice[seat].begin(), param);
    // Holds the seat that chose, not the face it chose.
    m_chosenFace = seat;
}

void CGame::cardTornado(int seat, int, CardPlay& play) {
    // The path starts with the grid after the hero's, so the hero's own grid is cleared only if
    // the path leads back to it.
    play.used.params = roadAhead(seat, 6);
    for (int p : play.used.params) {
        // The index is looked up afresh for each grid because every erase shifts the NPCs behind
        // it. A grid the path visits twice simply finds nothing the second time.
        int n = npcAt(p);
        if (n >= 0) m_npcs.erase(m_npcs.begin() + n);
    }
}

void CGame::cardStreetClosure(int seat, int, CardPlay& play) {
    int street = m_board.roads()[m_seats[seat].pos].street;
    // The count is set, not added to, so closing a street that is already closed restarts it at
    // the configured length.
    m_closed[street] = m_setup.config.closedRounds;
    play.used.param = street;
}

// Every built house of the street, once per lot, goes up a level.
void CGame::cardAngel(int seat, int, CardPlay& play) {
    int street = m_board.roads()[m_seats[seat].pos].street;
    play.used.param = street;
    const std::vector<int>& roads = m_board.streets()[street].rgrids;
    for (size_t k = 1; k < roads.size(); ++k) {
        int h = m_board.roads()[roads[k]].house;
        if (h < 0 || h == m_board.roads()[roads[k - 1]].house) continue;
        HouseState& house = m_houses[h];
        // Empty lots have no house to raise, and the level stops at 5: a level 4 house still goes
        // up, a level 5 house is passed over without an event.
        if (house.type == kEmptyLot || house.lev > 4) continue;
        house.lev += 1;
        // Each level adds half of the lot's eprice, rounded down: with an eprice of 500, a price
        // of 800 becomes 1050.
        house.price += m_board.houses()[h].eprice / 2;
        Event p = make(kEvHouse, kHousePrice);
        p.housePos = h;
        p.housePrice = house.price;
        play.after.push_back(p);
    }
}

void CGame::cardGemBag(int seat, int, CardPlay& play) {
    play.used.param = m_setup.config.cardGems;
    gemsGained(seat, m_setup.config.cardGems, play);
}

void CGame::cardCashGift(int seat, int, CardPlay& play) {
    const int cash = m_setup.config.cardCash;
    m_seats[seat].cash += cash;
    play.used.param = cash;
    play.after.push_back(cashEvent(seat, cash));
}

// Only the owner changes; the house, its level and its price pass on as they are. standsByRivalLot
// has already made sure that h is a real lot.
void CGame::cardSeizeLot(int seat, int, CardPlay& play) {
    int h = m_board.roads()[m_seats[seat].pos].house;
    m_houses[h].owner = seat;
    play.used.param = h;
}

void CGame::cardLandGrant(int seat, int, CardPlay& play) {
    int h = m_board.roads()[m_seats[seat].pos].house;
    m_houses[h].owner = seat;
    // A granted lot starts at its base price from the board, replacing whatever price was recorded
    // for it.
    m_houses[h].price = m_board.houses()[h].eprice;
    play.used.param = h;
}

void CGame::cardMerge(int seat, int, CardPlay& play) {
    int second = -1;
    // The order of the pair matters: first is the lot that grows and keeps its place, second is
    // the one absorbed into it. The price event below therefore names first alone.
    int first = mergeCandidate(seat, &second);
    m_board.merge({first, second});
    clearLot(first, true);
    clearLot(second, false);
    play.used.params = {first, second};
    Event p = make(kEvHouse, kHousePrice);
    p.housePos = first;
    p.housePrice = m_houses[first].price;
    play.after.push_back(p);
}

void CGame::cardExorcise(int seat, int, CardPlay& play) {
    SeatState& s = m_seats[seat];
    play.used.param = s.npc;
    // Sleep goes with the NPC that brings it, so this has to be tested before npc is cleared. For
    // other NPCs a sleeping state is left alone.
    if (s.npc == kNpcMuddleGod) s.states.erase(kStAsleep);
    s.npc = 0;
    s.npcRounds = 0;
}

// The ward is a flag, not a count, so a second amulet played while one is active adds nothing.
void CGame::cardAmulet(int seat, int, CardPlay& play) {
    m_seats[seat].ward = true;
    play.used.param = 0;
}

// Deliberately empty: the card event itself is the whole result. These cards still need a non-null
// effect, because checkCard treats a null one as passive and refuses the card.
void CGame::cardShowOnly(int, int, CardPlay&) {}

void CGame::magicDividend(int seat, int, CardPlay& play) {
    const int cash = m_setup.config.magicCash;
    m_seats[seat].cash += cash;
    play.after.push_back(cashEvent(seat, cash));
}

void CGame::magicGemRush(int seat, int, CardPlay& play) {
    gemsGained(seat, m_setup.config.magicGems, play);
}

// The hero lands on the road grid facing its way when the grid goes on that way, else the
// first way it does go on.
void CGame::magicLeap(int seat, int param, CardPlay& play) {
    SeatState& s = m_seats[seat];
    // Keeps the old direction if the landing grid continues that way. Otherwise the lowest
    // direction from 1 to 4 with a neighbour wins, and if none has one the old direction stays.
    int dir = s.dir;
    if (m_board.neighbour(param, dir) == -1)
        for (int d = 1; d <= 4; ++d)
            if (m_board.neighbour(param, d) != -1) {
                dir = d;
                break;
            }
    s.pos = param;
    s.dir = dir;
    play.used.roadPos = param;
    play.used.param = dir;
}

void CGame::magicShield(int seat, int, CardPlay&) {
    // Set rather than added, so casting again restarts the rounds. useCard tests this counter
    // before it lets another seat's card through.
    m_seats[seat].shieldRounds = m_setup.config.magicRounds;
}

void CGame::setShield(int seat, int rounds) {
    // Negative rounds become 0, which useCard reads as no shield, and a seat that is not in the
    // game is ignored.
    if (hasSeat(seat)) m_seats[seat].shieldRounds = std::max(0, rounds);
}

void CGame::magicDoublePrice(int seat, int, CardPlay&) {
    m_seats[seat].doublePriceRounds = m_setup.config.magicRounds;
}

// ---------------------------------------------------------------- where cards reach

std::vector<int> CGame::roadAhead(int seat, int count) const {
    // Walks on from the hero's grid, preferring straight ahead, then the lowest-numbered side
    // turn, then back the way it came. One grid before a dead end whose roads link both ways, the
    // result is the end grid, then the hero's own grid, and so on, so a grid can appear more than
    // once.
    const SeatState& s = m_seats[seat];
    std::vector<int> out;
    int pos = s.pos;
    int dir = s.dir;
    for (int k = 0; k < count; ++k) {
        // Zero means no way chosen yet, which works because directions run from 1 to 4.
        int take = m_board.neighbour(pos, dir) != -1 ? dir : 0;
        for (int d = 1; d <= 4 && take == 0; ++d)
            if (d != opposite(dir) && m_board.neighbour(pos, d) != -1) take = d;
        if (take == 0) take = opposite(dir);
        int next = m_board.neighbour(pos, take);
        // Reached when even turning back leads nowhere. The list is then shorter than count,
        // possibly empty.
        if (next < 0) break;
        out.push_back(next);
        pos = next;
        dir = take;
    }
    return out;
}

// Returns the lot that grows and puts the absorbed one in second, which must not be null. If no
// pair fits it returns -1 and leaves second unwritten. Both orders of each pair are tried, since
// the result depends on which lot is the one that grows, and the first fit in street order wins.
int CGame::mergeCandidate(int seat, int* second) const {
    const std::vector<HouseGrid>& lots = m_board.houses();
    for (const Street& st : m_board.streets())
        for (int f : st.hgrids)
            for (int g : st.hgrids) {
                if (f == g || m_houses[f].owner != seat || m_houses[g].owner != seat) continue;
                // A lot's id divided by 100 is its side in grids, so the sum is capped at a side
                // of 3: 100 with 200 is allowed, 200 with 200 is not.
                if (!lots[f].valid || !lots[g].valid || lots[f].id + lots[g].id > 300) continue;
                // The merge is tried on a copy because it changes the board, and this search also
                // runs from a check that must leave the game as it was.
                CBoard trial = m_board;
                if (!trial.merge({f, g})) continue;
                // The grown lot must cover both and nothing else: no road, no other lot.
                const HouseGrid& m = trial.houses()[f];
                const int n = m.id / 100;
                // A lot spreads from its corner towards smaller x and larger y. With id 200 at (5,
                // 3) the cells are (5, 3), (5, 4), (4, 3) and (4, 4).
                std::set<std::pair<int, int>> cells;
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        cells.insert({m.x - a, m.y + b});
                bool fits = true;
                // Both old lots are measured on the real board, where they still have their sizes
                // from before the merge.
                for (int h : {f, g}) {
                    const int side = lots[h].id / 100;
                    for (int a = 0; a < side; ++a)
                        for (int b = 0; b < side; ++b)
                            fits &= cells.count({lots[h].x - a, lots[h].y + b}) > 0;
                }
                for (const RoadGrid& r : m_board.roads())
                    fits &= !cells.count({r.x, r.y});
                for (size_t o = 0; o < lots.size() && fits; ++o) {
                    if (static_cast<int>(o) == f || static_cast<int>(o) == g) continue;
                    const int side = lots[o].id / 100;
                    for (int a = 0; a < side; ++a)
                        for (int b = 0; b < side; ++b)
                            fits &= !cells.count({lots[o].x - a, lots[o].y + b});
                }
                for (const auto& [x, y] : cells) {
                    // Turns the grid cell into its place on the map picture, where a cell takes up
                    // 100 by 50: cell (2, 5) lands at u 150, v 175. The upper limits subtract one
                    // cell's size so that the whole cell stays inside the map, not just its
                    // corner.
                    int u = (y - x) * 50, v = (x + y) * 25;
                    fits &= u >= 0 && u <= m_board.width() - 100 && v >= 0 &&
                            v <= m_board.height() - 50;
                }
                if (!fits) continue;
                *second = g;
                return f;
            }
    return -1;
}

}  // namespace rules
