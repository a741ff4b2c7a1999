/*
 * Runs one game on the server, from the starting seats to the settlement. The phase says what may
 * happen next: begin opens the first turn, a throw walks the hero and settles the landing, and
 * then either a build offer waits for its answer or the turn passes on, until a finish closes the
 * game. Operations change the state at once and append events in the order the client is to show
 * them, so the order of the calls is also the order on screen. Dice, draws and road NPCs have
 * their own random streams, and scripted values are used before random ones.
 */
#include "rules/CGame.h"

#include <algorithm>
#include <deque>
#include <set>

#include "RulesDetail.h"

namespace rules {

using detail::isMagic;
using detail::make;
using detail::opposite;

namespace {

// With four players seats 0 and 1 are one side and 2 and 3 the other, so this order alternates the
// sides. The constructor leaves out seats that are not in the game.
constexpr int kTurnOrder[4] = {0, 2, 1, 3};

// What a starting seat and a restored seat both tell of a seat: where it stands, its money and
// its hand.
template <typename SeatOut>
void copySeatBasics(int seat, const SeatState& s, SeatOut& out) {
    out.seat = seat;
    out.pos = s.pos;
    out.dir = s.dir;
    out.cash = s.cash;
    out.gems = s.gems;
    out.coins = s.coins;
    out.tickets = s.tickets;
    out.cards = s.hand;
}

}  // namespace

// Returns null and a reason for a setup that cannot be played. The constructor relies on these
// tests: it takes a start for each seat and does not look for missing or repeated seats.
std::unique_ptr<CGame> CGame::create(const CBoard& board, const GameSetup& setup,
                                     std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    if (setup.playerNum != 2 && setup.playerNum != 4) {
        *error = "a game has 2 or 4 players";
        return nullptr;
    }
    if (setup.gameMode != kUnlimited && setup.gameMode != kTimeLimited) {
        *error = "unknown game mode";
        return nullptr;
    }
    std::set<int> want = setup.playerNum == 2 ? std::set<int>{0, 2} : std::set<int>{0, 1, 2, 3};
    std::set<int> have;
    for (const SeatSetup& s : setup.seats)
        have.insert(s.seat);
    // The set hides repeats, so the sizes are compared as well: seats 0, 2, 2 give the right set
    // but three entries.
    if (have != want || setup.seats.size() != want.size()) {
        *error = setup.playerNum == 2 ? "a game of two uses seats 0 and 2"
                                      : "a game of four uses seats 0 to 3";
        return nullptr;
    }
    std::string broken = board.check();
    if (!broken.empty()) {
        *error = "bad board: " + broken;
        return nullptr;
    }
    return std::make_unique<CGame>(Token{}, board, setup);
}

// Each kind of chance has its own stream from the same seed and serial, so drawing one more card,
// for example, leaves later dice throws as they were.
CGame::CGame(Token, const CBoard& board, const GameSetup& setup)
    : m_board(board),
      m_setup(setup),
      m_dice(CRandom::derive(setup.seed, setup.serial, 1)),
      m_draws(CRandom::derive(setup.seed, setup.serial, 2)),
      m_npcRng(CRandom::derive(setup.seed, setup.serial, 3)),
      m_bots(CRandom::derive(setup.seed, setup.serial, 4)) {
    const RuleConfig& cfg = m_setup.config;
    for (int seat : kTurnOrder)
        for (const SeatSetup& s : m_setup.seats)
            if (s.seat == seat) m_order.push_back(seat);
    for (const SeatSetup& s : m_setup.seats) {
        // Seats are stored by seat number. In a game of two, entries 1 and 3 stay unused, which is
        // why loops over all four ask hasSeat first.
        SeatState& st = m_seats[s.seat];
        st.seat = s.seat;
        st.side = m_setup.playerNum == 2 ? (s.seat == 0 ? 0 : 1) : (s.seat < 2 ? 0 : 1);
        st.heroId = s.heroId;
        const StartPoint& start = m_board.starts()[s.seat];
        st.pos = start.pos;
        st.dir = start.dir;
        // Multiplied in 64 bits before dividing, so a large configured sum does not overflow. A
        // start of 20000 with a 15 % bonus gives 23000.
        st.cash = static_cast<int>(static_cast<long long>(cfg.startCash) * (100 + s.cashPct) / 100);
        st.gems = cfg.startGems;
        st.coins = s.coins;
        st.tickets = s.tickets;
        // Magics go in first and in id order, as InitSeat promises. Their count is cooling rounds,
        // so 0 means ready for use.
        std::vector<int> magics = s.magics;
        std::sort(magics.begin(), magics.end());
        for (int m : magics)
            st.hand.push_back({m, 0});
        for (int c : s.heroCards)
            giveCard(s.seat, c);
        st.pcards = s.pcards;
        // The store keeps four bought flags for the special cards, so no more than four are kept.
        if (st.pcards.size() > 4) st.pcards.resize(4);
    }
    // One state per lot of the board, those not valid included, so the same index works in
    // m_houses and in the board's list. An unowned lot starts at its empty price.
    for (const HouseGrid& h : m_board.houses()) {
        HouseState hs;
        hs.price = h.eprice;
        m_houses.push_back(hs);
    }
}

// True for a seat that has gone bankrupt too; whether it still plays is told by its out flag.
bool CGame::hasSeat(int seat) const {
    return std::find(m_order.begin(), m_order.end(), seat) != m_order.end();
}

std::vector<InitSeat> CGame::initSeats() const {
    std::vector<InitSeat> out;
    for (int seat = 0; seat < 4; ++seat) {
        if (!hasSeat(seat)) continue;
        const SeatState& s = m_seats[seat];
        InitSeat i;
        copySeatBasics(seat, s, i);
        i.pcards = s.pcards;
        out.push_back(i);
    }
    return out;
}

// Works once: after the first call the phase has moved on and the outcome stays not ok. The
// start-of-turn work comes before the turn event, the same order nextTurn uses.
Outcome CGame::begin(int secs) {
    Outcome o;
    if (m_phase != Phase::kNotStarted) return o;
    o.ok = true;
    m_round = 1;
    m_turnSeat = m_order.front();
    turnStartOf(m_turnSeat, o.events);
    Event e = make(kEvState, kTurnStart);
    e.seat = m_turnSeat;
    e.rounds = m_round;
    e.secs = secs;
    o.events.push_back(e);
    m_turnStartSecs = secs;
    m_phase = Phase::kWaitThrow;
    return o;
}

// Takes any number; throwDice drops those outside 1 to 6 when it comes to them.
void CGame::scriptDice(int seat, int face) {
    m_seatDice[clampSeat(seat)].push_back(face);
}

// ---------------------------------------------------------------- turns

int CGame::nextSeatAfter(int seat, bool* wrapped) const {
    *wrapped = false;
    // Walks the turn order from the given seat and passes over those that are out. k runs up to n,
    // so a sole survivor finds itself again. In the order 0, 2, 1, 3 the seat after 3 has j = 4,
    // which sets wrapped and leads back to seat 0.
    const int n = static_cast<int>(m_order.size());
    int idx = 0;
    for (int i = 0; i < n; ++i)
        if (m_order[i] == seat) idx = i;
    for (int k = 1; k <= n; ++k) {
        int j = idx + k;
        if (j >= n) *wrapped = true;
        int s = m_order[j % n];
        if (!m_seats[s].out) return s;
    }
    return seat;
}

// Ends the current turn and opens the next one, or finishes the game when the round cap or the
// time limit is reached. Callers run checkSides first where a seat may have gone out.
void CGame::nextTurn(std::vector<Event>& out, int secs) {
    m_pendingBuild = -1;
    if (m_phase == Phase::kOver) return;
    // Events of a round change are held back and put after the start-of-turn events of the seat
    // that will play, while skipped seats write to out directly.
    std::vector<Event> wrapEvents;
    int s = m_turnSeat;
    const RuleConfig& cfg = m_setup.config;
    // Every skip counts a blocking state down, so this ends; the bound is only a guard.
    for (int guard = 0; guard < 256; ++guard) {
        bool wrapped = false;
        s = nextSeatAfter(s, &wrapped);
        if (wrapped) {
            ++m_round;
            // With a cap of 60, the wrap that would open round 61 ends the game. The counter is
            // set back so that the last round played is the one reported.
            if (m_setup.gameMode == kUnlimited && m_round > cfg.roundCap) {
                --m_round;
                out.insert(out.end(), wrapEvents.begin(), wrapEvents.end());
                finishByAssets(out);
                return;
            }
            roundWrap(wrapEvents);
        }
        // Tested for each candidate seat before it is skipped or started, so no turn begins once
        // the limit is reached.
        if (m_setup.gameMode == kTimeLimited && secs >= cfg.timeLimitSecs) {
            out.insert(out.end(), wrapEvents.begin(), wrapEvents.end());
            finishByAssets(out);
            return;
        }
        if (!skipTurn(s, out)) break;
    }
    turnStartOf(s, out);
    out.insert(out.end(), wrapEvents.begin(), wrapEvents.end());
    Event e = make(kEvState, kTurnStart);
    e.seat = s;
    e.rounds = m_round;
    e.secs = secs;
    out.push_back(e);
    // The turn seat changes only here, once a seat that can play is found; a game finished above
    // keeps the seat that played last.
    m_turnSeat = s;
    m_turnStartSecs = secs;
    m_phase = Phase::kWaitThrow;
}

// Counts down everything that keeps the seat from playing and tells whether it must sit out. A
// prison stay of 2 costs two turns: the first goes from 2 to 1, the second from 1 to 0, and the
// seat plays on the third. Several blocks run down together, so they do not add up.
bool CGame::skipTurn(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    static const int kBlocking[3] = {kStPrison, kStFrozen, kStKnockedOut};
    bool blocked = false;
    for (int st : kBlocking) {
        auto it = s.states.find(st);
        if (it == s.states.end() || it->second <= 0) continue;
        blocked = true;
        --it->second;
        Event c = make(kEvState, kCountdown);
        c.seat = seat;
        c.param = st;
        c.rounds = it->second;
        out.push_back(c);
        if (st == kStPrison) {
            Event t = make(kEvEffect, kPrisonTip);
            t.seat = seat;
            out.push_back(t);
        } else if (st == kStKnockedOut) {
            // NPC 2 is the vicious dog, the one that knocks a hero out in meetNpc.
            Event t = make(kEvEffect, kNpcActs);
            t.seat = seat;
            t.param = 2;
            t.efid = 1;
            out.push_back(t);
        }
        // Erased last, because the countdown event above still reads the rounds through the
        // iterator.
        if (it->second == 0) s.states.erase(it);
    }
    // A hotel stay is kept apart from the states since it also remembers its road grid, which the
    // event needs. That is why the reset comes after the events.
    if (s.hotel.rounds > 0) {
        blocked = true;
        --s.hotel.rounds;
        Event c = make(kEvState, kCountdown);
        c.seat = seat;
        c.param = kCountHotel;
        c.roadPos = s.hotel.road;
        c.rounds = s.hotel.rounds;
        out.push_back(c);
        Event t = make(kEvEffect, kHotelTip);
        t.seat = seat;
        out.push_back(t);
        if (s.hotel.rounds == 0) s.hotel = HotelStay();
    }
    return blocked;
}

// Work done once at the start of a turn that is really played: the per-turn limits are cleared,
// then states, the attached NPC, magics and the timed effects lose a round. A skipped turn does
// not come here, so these wait while a hero sits in prison.
void CGame::turnStartOf(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    m_store[seat].freeUsed = false;
    m_cardsThisTurn = 0;
    for (auto it = s.states.begin(); it != s.states.end();) {
        // A state given for 2 rounds and marked fresh is left alone at the next turn start, goes
        // to 1 at the one after and ends at the third, so it covers two full turns.
        auto fresh = std::find(s.fresh.begin(), s.fresh.end(), it->first);
        if (fresh != s.fresh.end()) {
            // A state counts the turns it affected: the first one is still to come.
            ++it;
            continue;
        }
        --it->second;
        Event c = make(kEvState, kCountdown);
        c.seat = seat;
        c.param = it->first;
        c.rounds = it->second;
        // The partner is put in the event before the tie is cleared below; afterwards the seat
        // would be lost.
        if (it->first == kStTied) c.toSeat = s.tiedWith;
        out.push_back(c);
        if (it->second <= 0) {
            if (it->first == kStTied) s.tiedWith = -1;
            it = s.states.erase(it);
        } else {
            ++it;
        }
    }
    // A mark spares a state one countdown and no more.
    s.fresh.clear();
    // An attached NPC acted on the landing it was met at already, so it counts from there.
    if (s.npc != 0) {
        // With 3 rounds the NPC acts on the landing of the turn it was met and on the next two;
        // the third turn start takes it to 0 and it leaves before that throw.
        --s.npcRounds;
        Event c = make(kEvState, kCountdown);
        c.seat = seat;
        c.param = kCountNpc;
        c.rounds = s.npcRounds;
        out.push_back(c);
        if (s.npcRounds <= 0) {
            s.npc = 0;
            s.npcRounds = 0;
        }
    }
    // For a magic the second number is cooling rounds, for a prop card it is how many are held.
    // Without the isMagic test each turn would eat a copy of every card.
    for (Pair& p : s.hand) {
        if (!isMagic(p.first) || p.second <= 0) continue;
        --p.second;
        Event c = make(kEvState, kMagicCooling);
        c.seat = seat;
        c.param = p.first;
        c.rounds = p.second;
        out.push_back(c);
    }
    // The decrement sits in the condition, so a shield that has run out is not counted further and
    // the end event is sent just on the step from 1 to 0.
    if (s.shieldRounds > 0 && --s.shieldRounds == 0) {
        Event c = make(kEvState, kMagicEnds);
        c.seat = seat;
        c.param = kMagicShield;
        c.rounds = 0;
        out.push_back(c);
    }
    if (s.doublePriceRounds > 0 && --s.doublePriceRounds == 0) {
        Event c = make(kEvState, kMagicEnds);
        c.seat = seat;
        c.param = kMagicDoublePrice;
        c.rounds = 0;
        out.push_back(c);
    }
}

// Runs when the turn order comes round to its start. Old road NPCs and closed streets are counted
// down before a new NPC is placed, so a grid that has just become free can be used at once.
void CGame::roundWrap(std::vector<Event>& out) {
    for (auto it = m_npcs.begin(); it != m_npcs.end();) {
        if (--it->rounds <= 0) {
            Event e = make(kEvState, kRoadNpcCountdown);
            e.roadPos = it->pos;
            e.rounds = 0;
            out.push_back(e);
            it = m_npcs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_closed.begin(); it != m_closed.end();) {
        if (--it->second <= 0) {
            Event e = make(kEvHouse, kStreetReopened);
            e.param = it->first;
            out.push_back(e);
            it = m_closed.erase(it);
        } else {
            ++it;
        }
    }
    RoadNpc npc;
    bool place = false;
    // A scripted NPC is taken off the list even when its grid is off the road or occupied; then
    // nothing appears in this round. The random chance is not drawn in that case.
    if (!m_npcScript.empty()) {
        npc = m_npcScript.front();
        m_npcScript.erase(m_npcScript.begin());
        place = npc.id >= kNpcRoadblock && npc.id <= kNpcTreasureChest && npc.pos >= 0 &&
                npc.pos < static_cast<int>(m_board.roads().size()) && npcAt(npc.pos) < 0;
    } else if (m_npcRng.chance(m_setup.config.npcChancePct)) {
        // A random NPC needs a plain grid without an NPC or a hero on it. A scripted one needs
        // only a grid without an NPC.
        std::vector<int> free;
        for (size_t i = 0; i < m_board.roads().size(); ++i) {
            int p = static_cast<int>(i);
            if (m_board.roads()[i].id == kPlain && npcAt(p) < 0 && !heroAt(p)) free.push_back(p);
        }
        // The range starts at the robber, so roadblocks and dogs do not come up at random. The id
        // is drawn even when no grid is free, which keeps its place in the stream.
        npc.id = m_npcRng.range(kNpcRobber, kNpcTreasureChest);
        if (!free.empty()) {
            npc.pos = free[m_npcRng.range(0, static_cast<int>(free.size()) - 1)];
            place = true;
        }
    }
    if (place) {
        // Roadblock and dog, ids 1 and 2, stay for blockLifeRounds, the others for npcLifeRounds:
        // 10 and 5 rounds by default.
        npc.rounds = npc.id <= kNpcViciousDog ? m_setup.config.blockLifeRounds
                                              : m_setup.config.npcLifeRounds;
        m_npcs.push_back(npc);
        Event e = make(kEvState, kRoadNpcAppears);
        e.roadPos = npc.pos;
        e.param = npc.id;
        out.push_back(e);
    }
}

bool CGame::sideAlive(int side) const {
    for (int seat : m_order)
        if (m_seats[seat].side == side && !m_seats[seat].out) return true;
    return false;
}

// Finishes the game when a side has no seat left, and returns true if the game is over for
// whatever reason. The caller must then not go on to nextTurn. Side 0 is tested first, so if both
// sides are gone side 1 wins.
bool CGame::checkSides(std::vector<Event>& out) {
    if (m_phase == Phase::kOver) return true;
    if (!sideAlive(0)) {
        finish(1, out);
        return true;
    }
    if (!sideAlive(1)) {
        finish(0, out);
        return true;
    }
    return false;
}

// Cash plus the current price of each lot owned. The sum is made in 64 bits and capped at
// 2000000000 so that it fits an int.
int CGame::assets(int seat) const {
    long long total = m_seats[clampSeat(seat)].cash;
    for (const HouseState& h : m_houses)
        if (h.owner == seat) total += h.price;
    return static_cast<int>(std::min<long long>(total, 2000000000LL));
}

// The side with more assets wins, then the one with more cash, and a full tie goes to side 0. With
// 50000 on each side and cash of 10000 against 12000, side 1 wins.
void CGame::finishByAssets(std::vector<Event>& out) {
    long long total[2] = {0, 0};
    long long cash[2] = {0, 0};
    for (int seat : m_order) {
        total[sideOf(seat)] += assets(seat);
        cash[sideOf(seat)] += m_seats[seat].cash;
    }
    int winner = 0;
    if (total[1] > total[0] || (total[1] == total[0] && cash[1] > cash[0])) winner = 1;
    finish(winner, out);
}

// Closes the game. The events tell each seat's end first and the settlement last, and m_results
// keeps the same figures for later use. The phase is set at the top, so further throws, builds and
// purchases are refused.
void CGame::finish(int winnerSide, std::vector<Event>& out) {
    const RuleConfig& cfg = m_setup.config;
    m_phase = Phase::kOver;
    m_pendingBuild = -1;
    std::vector<int> seats;
    for (int seat = 0; seat < 4; ++seat)
        if (hasSeat(seat)) seats.push_back(seat);
    for (int seat : seats) {
        bool win = sideOf(seat) == winnerSide;
        // A bankrupt seat of the losing side got this event in bankrupt. One on the winning side
        // was told it had lost, so it gets a new event with param 1.
        if (!win && m_seats[seat].out) continue;  // already told
        Event e = make(kEvState, kSeatEnd);
        e.seat = seat;
        e.param = win ? 1 : 0;
        out.push_back(e);
    }
    m_results.clear();
    // Two passes put the winners before the losers, each group in seat order.
    for (int pass = 0; pass < 2; ++pass)
        for (int seat : seats) {
            bool win = sideOf(seat) == winnerSide;
            if (win != (pass == 0)) continue;
            SeatResult r;
            r.seat = seat;
            r.win = win;
            r.exp = win ? cfg.winExp : cfg.loseExp;
            r.coins = win ? cfg.winCoins : cfg.loseCoins;
            r.assets = assets(seat);
            // With a divisor of 10, assets of 34560 give 3456. A divisor of 0 or less from the
            // config gives no wealth instead of a division by zero.
            r.wealth = cfg.wealthDiv > 0 ? r.assets / cfg.wealthDiv : 0;
            r.rankDelta = win ? cfg.winRank : -cfg.loseRank;
            m_results.push_back(r);
        }
    Event over = make(kEvState, kGameOver);
    for (const SeatResult& r : m_results) {
        PayNode n;
        n.seat = r.seat;
        n.exp = r.exp;
        n.coins = r.coins;
        n.wealth = r.wealth;
        n.win = r.win;
        over.nodes.push_back(n);
    }
    out.push_back(over);
}

// Stops a running game and settles it by assets. Before begin or after the end it is refused with
// ok false, so the settlement cannot be made twice.
Outcome CGame::endNow(int secs) {
    (void)secs;
    Outcome o;
    if (m_phase == Phase::kOver || m_phase == Phase::kNotStarted) return o;
    o.ok = true;
    finishByAssets(o.events);
    return o;
}

// Ends a running game in favour of side 0 or 1 whatever the assets; another value is refused.
Outcome CGame::endWithWinner(int side, int secs) {
    (void)secs;
    Outcome o;
    if (m_phase == Phase::kOver || m_phase == Phase::kNotStarted || side < 0 || side > 1) return o;
    o.ok = true;
    finish(side, o.events);
    return o;
}

// ---------------------------------------------------------------- moving

int CGame::stepFrom(int pos, int* dir) {
    // Moves one grid on. A hero goes back the way it came only when there is no other way. *dir is
    // the facing on entry and becomes the direction taken.
    const int back = opposite(*dir);
    std::vector<int> ways;
    for (int d : {kNorth, kSouth, kWest, kEast})
        if (d != back && m_board.neighbour(pos, d) != -1) ways.push_back(d);
    int take = back;
    // With a single way on nothing is drawn, so the random stream and the fork script move only at
    // real forks.
    if (ways.size() == 1) {
        take = ways.front();
    } else if (ways.size() > 1) {
        take = 0;
        // Scripted directions that do not fit this fork are used up and dropped until one fits or
        // the script is empty; then the draw decides.
        while (!m_forkScript.empty() && take == 0) {
            int d = m_forkScript.front();
            m_forkScript.erase(m_forkScript.begin());
            if (std::find(ways.begin(), ways.end(), d) != ways.end()) take = d;
        }
        if (take == 0) take = ways[m_draws.range(0, static_cast<int>(ways.size()) - 1)];
    }
    int next = m_board.neighbour(pos, take);
    if (next == -1) return pos;  // an isolated grid: the board check rules this out
    *dir = take;
    return next;
}

// Tries east, west, south and north in that order and takes the first linked one that differs from
// the current facing. A hero facing east on a grid linked east and north turns north. The order
// must not change, as the client works out the same turn by itself.
int CGame::jumpTurn(int pos, int dir) const {
    // The client turns a hero that lands from a jump this way; both sides must agree.
    if (m_board.neighbour(pos, kEast) != -1 && dir != kEast) return kEast;
    if (m_board.neighbour(pos, kWest) != -1 && dir != kWest) return kWest;
    if (m_board.neighbour(pos, kSouth) != -1 && dir != kSouth) return kSouth;
    if (m_board.neighbour(pos, kNorth) != -1 && dir != kNorth) return kNorth;
    return dir;
}

// Plays a whole throw: dice, walk, vortex, landing, and then a build offer or the next turn.
// Refused unless it is this seat's turn and a throw is due.
Outcome CGame::throwDice(int seat, int secs) {
    Outcome o;
    if (m_phase != Phase::kWaitThrow || seat != m_turnSeat) return o;
    o.ok = true;
    o.move = true;
    o.seat = seat;
    SeatState& s = m_seats[seat];
    int face = 0;
    while (!m_seatDice[seat].empty() && face == 0) {
        int v = m_seatDice[seat].front();
        m_seatDice[seat].erase(m_seatDice[seat].begin());
        if (v >= 1 && v <= 6) face = v;
    }
    if (face == 0) face = m_dice.range(1, 6);
    // A face chosen with card 23 holds even for a slowed hero: the client shows that face.
    if (s.states.count(kStSlow) && m_chosenFace != seat) face = 1;
    // m_chosenFace holds the seat that chose its face, not the face itself, and -1 for none. It is
    // cleared on each throw, so a choice holds for one throw.
    m_chosenFace = -1;

    int pos = s.pos;
    int dir = s.dir;
    bool stop = false;
    // The position is stored after each step, so the seat stands on the right grid whenever the
    // walk ends early. NPCs are met on the grids passed as well as on the last one, and a
    // roadblock ends the walk on its own grid.
    for (int k = 0; k < face && !stop; ++k) {
        pos = stepFrom(pos, &dir);
        o.steps.push_back(pos);
        s.pos = pos;
        s.dir = dir;
        int npc = npcAt(pos);
        if (npc >= 0) meetNpc(seat, npc, o.events, &stop);
        if (s.out) break;
    }
    // A vortex works only as the last grid of a walk that nothing stopped. The jump is added as
    // one more step, so a throw of 3 onto a vortex sends four steps.
    if (!stop && !s.out && m_board.roads()[pos].id == kVortex) {
        int pair = m_board.vortexPair(pos);
        if (pair >= 0) {
            pos = pair;
            dir = jumpTurn(pos, dir);
            o.steps.push_back(pos);
            s.pos = pos;
            s.dir = dir;
            int npc = npcAt(pos);
            if (npc >= 0) meetNpc(seat, npc, o.events, &stop);
        }
    }
    // The grid acts before the lot, and the lot before the attached NPC. News can move the hero to
    // a prison, but landLot then finds a grid that is not plain and does nothing. Each part can
    // bankrupt the hero, hence the test before each.
    if (!s.out) landGrid(seat, o.events);
    if (!s.out) landLot(seat, o.events);
    if (!s.out) attachedActs(seat, o.events);
    if (checkSides(o.events)) return o;
    // The turn stays with this seat while the offer is open; build is what passes it on.
    if (!s.out && m_pendingBuild >= 0) {
        const HouseGrid& g = m_board.houses()[m_pendingBuild];
        const HouseState& h = m_houses[m_pendingBuild];
        // Attached gods may have changed cash or the lot since landing.
        if (h.owner == seat && h.type == kEmptyLot && s.cash >= g.eprice) {
            Event e = make(kEvHouse, kHouseMayBuild);
            e.seat = seat;
            e.housePos = m_pendingBuild;
            e.param = g.id;
            o.events.push_back(e);
            m_phase = Phase::kWaitBuild;
            return o;
        }
        m_pendingBuild = -1;
    }
    nextTurn(o.events, secs);
    return o;
}

// A 300 lot can take a normal house only, the smaller sizes also a second type. An index off the
// list gives 0.
int CGame::buildOptions(int house) const {
    if (house < 0 || house >= static_cast<int>(m_board.houses().size())) return 0;
    return m_board.houses()[house].id == 300 ? 1 : 2;
}

// Answers the build offer. An index out of range counts as option 0, so an accepted answer does
// end the turn.
Outcome CGame::build(int seat, int idx, int secs) {
    Outcome o;
    if (m_phase != Phase::kWaitBuild || seat != m_turnSeat || m_pendingBuild < 0) return o;
    o.ok = true;
    o.seat = seat;
    const int house = m_pendingBuild;
    if (idx < 0 || idx >= buildOptions(house)) idx = 0;
    const HouseGrid& g = m_board.houses()[house];
    HouseState& h = m_houses[house];
    SeatState& s = m_seats[seat];
    // Tested again because setCash or setHouse can change the seat or the lot while the offer is
    // open. If it no longer holds, nothing is built and the turn still goes on.
    if (h.owner == seat && h.type == kEmptyLot && s.cash >= g.eprice) {
        // Option 1 is a chain store on a 100 lot and a hotel on a 200 lot; a 300 lot has been
        // brought to option 0 above.
        h.type = idx == 0 ? kNormalHouse : (g.id == 100 ? kChainStore : kHotel);
        h.lev = 1;
        // The price counts the lot and the building: an empty price of 1000 costs another 1000 to
        // build on and gives a house worth 2000 at level 1.
        h.price = g.eprice * 2;
        Event e = make(kEvHouse, kHouseBuilt);
        e.seat = seat;
        e.housePos = house;
        e.houseType = h.type;
        e.houseLev = h.lev;
        e.housePrice = h.price;
        o.events.push_back(e);
        changeCash(seat, -g.eprice, o.events);
    }
    m_pendingBuild = -1;
    nextTurn(o.events, secs);
    return o;
}

// Does the plain next action for the seat on turn: throws, or builds option 0. In the other phases
// the outcome is empty and not ok.
Outcome CGame::autoPlay(int secs) {
    if (m_phase == Phase::kWaitThrow) return throwDice(m_turnSeat, secs);
    if (m_phase == Phase::kWaitBuild) return build(m_turnSeat, 0, secs);
    return Outcome();
}

// ---------------------------------------------------------------- meetings and landing

int CGame::npcAt(int pos) const {
    // Gives the index in m_npcs, or -1. The index holds only until the list next changes.
    // Placement keeps to one NPC a grid, so the first match is the one.
    for (size_t i = 0; i < m_npcs.size(); ++i)
        if (m_npcs[i].pos == pos) return static_cast<int>(i);
    return -1;
}

bool CGame::heroAt(int pos) const {
    for (int seat : m_order)
        if (!m_seats[seat].out && m_seats[seat].pos == pos) return true;
    return false;
}

// Settles a meeting on the road. A shielded hero passes and the NPC stays where it is; otherwise
// the NPC leaves the road, even if an amulet or a detour card then cancels its effect.
void CGame::meetNpc(int seat, int npcIndex, std::vector<Event>& out, bool* stop) {
    SeatState& s = m_seats[seat];
    if (s.shieldRounds > 0) return;  // a shielded hero meets nobody
    // A copy, since the entry is erased before its fields are used for the last time.
    const RoadNpc npc = m_npcs[npcIndex];
    const RuleConfig& cfg = m_setup.config;
    m_npcs.erase(m_npcs.begin() + npcIndex);
    // The ward is tested first, so a detour card is not spent while an amulet protects the hero.
    // takeCard removes the card as part of the test.
    if (s.ward || takeCard(seat, kCardDetour)) {
        Event e = make(kEvCardUsed, s.ward ? kCardAmulet : kCardDetour);
        e.seat = seat;
        e.param = npc.id;
        if (!s.ward) {
            e.roadPos = npc.pos;
            e.efid = 0;
        }
        // Cleared after the event has been filled in, because the fields above depend on which of
        // the two protected the hero.
        s.ward = false;
        out.push_back(e);
        Event gone = make(kEvState, kRoadNpcCountdown);
        gone.roadPos = npc.pos;
        gone.rounds = 0;
        out.push_back(gone);
        return;
    }
    Event e = make(kEvNpc, npc.id);
    e.seat = seat;
    e.roadPos = npc.pos;
    std::vector<Event> after;
    switch (npc.id) {
        case kNpcRoadblock:
            *stop = true;
            break;
        // The dog does not stop the walk: the hero finishes its move and sits out afterwards, when
        // skipTurn finds the state.
        case kNpcViciousDog:
            addState(seat, kStKnockedOut, cfg.dogRounds, false);
            e.param = cfg.dogRounds;
            break;
        case kNpcRobber: {
            // Rounded down: 12345 in cash at 10 % loses 1234.
            int take = static_cast<int>(static_cast<long long>(s.cash) * cfg.robberPct / 100);
            s.cash -= take;
            e.addCash = -take;
            e.curCash = s.cash;
            e.param = take;
            break;
        }
        case kNpcThief: {
            // Takes no more than the hero has, so gems do not fall below 0.
            int take = std::min(cfg.thiefGems, s.gems);
            s.gems -= take;
            e.curGem = s.gems;
            e.param = take;
            break;
        }
        case kNpcTreasureChest:
            s.gems += cfg.chestGems;
            e.curGem = s.gems;
            e.param = cfg.chestGems;
            break;
        // The gods attach to the hero, and a new one replaces the old, as there is one place for
        // them. Some also act at once here, before their turn in attachedActs.
        default:
            if (npc.id >= kNpcThunderGod && npc.id <= kNpcLandGod) {
                s.npc = npc.id;
                s.npcRounds = cfg.attachRounds;
                e.rounds = cfg.attachRounds;
                if (npc.id == kNpcBadLuckGod) {
                    // One random prop card is lost, if there is any; param tells how many, 0 or 1.
                    std::vector<int> cards = propCards(seat);
                    if (!cards.empty()) {
                        int c = cards[m_draws.range(0, static_cast<int>(cards.size()) - 1)];
                        takeCard(seat, c);
                        e.params.push_back(c);
                    }
                    e.param = static_cast<int>(e.params.size());
                } else if (npc.id == kNpcFortuneGod) {
                    int c = drawCard();
                    giveCard(seat, c);
                    e.params.push_back(c);
                    e.param = 1;
                } else if (npc.id == kNpcMuddleGod) {
                    addState(seat, kStAsleep, cfg.attachRounds, true);
                }
            }
            break;
    }
    out.push_back(e);
}

void CGame::landGrid(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    const RuleConfig& cfg = m_setup.config;
    const int kind = m_board.roads()[s.pos].id;
    switch (kind) {
        case kGem1:
        case kGem2:
        case kGem3:
        case kGem5:
        case kGemX: {
            // For the grids of 1 to 3 gems the kind number is also the amount. The X grid draws 1
            // to 5.
            int add = kind == kGemX ? m_draws.range(1, 5) : (kind == kGem5 ? 5 : kind);
            s.gems += add;
            Event e = make(kEvGem, 0);
            e.seat = seat;
            e.addGem = add;
            e.curGem = s.gems;
            out.push_back(e);
            break;
        }
        case kPrison: {
            // Not marked fresh: prison is counted by skipTurn, which does not look at the marks.
            addState(seat, kStPrison, cfg.prisonRounds, false);
            Event e = make(kEvPrison, 0);
            e.seat = seat;
            e.param = cfg.prisonRounds;
            out.push_back(e);
            break;
        }
        case kBank: {
            // A share of the cash with a floor. At 5 % and a floor of 500, 8000 in cash brings 500
            // and 20000 brings 1000.
            int add = std::max(
                cfg.bankMin, static_cast<int>(static_cast<long long>(s.cash) * cfg.bankPct / 100));
            s.cash += add;
            Event e = make(kEvBank, 0);
            e.seat = seat;
            e.addCash = add;
            e.curCash = s.cash;
            out.push_back(e);
            break;
        }
        case kHospital: {
            bool broke = false;
            // Takes what there is. The payment event goes out before bankrupt adds its own, so the
            // client shows the bill before the seat's end.
            int paid = pay(seat, cfg.hospitalCost, &broke);
            Event e = make(kEvHospital, 0);
            e.seat = seat;
            e.addCash = -paid;
            e.curCash = s.cash;
            out.push_back(e);
            if (broke) bankrupt(seat, out);
            break;
        }
        case kCardGrid:
            drawCardEvent(seat, out);
            break;
        case kNewsGrid:
            news(seat, out);
            break;
        default:
            break;
    }
}

// Settles the lot beside the grid. A free lot is bought without asking, an own empty lot leads to
// a build offer, an own house goes up a level, and a lot of the other side costs rent.
void CGame::landLot(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    const RoadGrid& g = m_board.roads()[s.pos];
    if (g.id != kPlain || g.house < 0 || g.house >= static_cast<int>(m_houses.size())) return;
    const int house = g.house;
    const HouseGrid& lot = m_board.houses()[house];
    if (!lot.valid) return;
    HouseState& h = m_houses[house];
    if (h.owner < 0) {
        // Cash equal to the price is enough, which can leave the buyer with 0; that is not a
        // bankruptcy.
        if (s.cash < lot.eprice) return;
        h.owner = seat;
        h.type = kEmptyLot;
        h.lev = 0;
        h.price = lot.eprice;
        Event e = make(kEvHouse, kHouseBought);
        e.seat = seat;
        e.housePos = house;
        out.push_back(e);
        changeCash(seat, -lot.eprice, out);
        return;
    }
    if (h.owner == seat) {
        if (h.type == kEmptyLot) {
            // Just noted here. throwDice makes the offer after the attached NPC has acted, as that
            // may change the cash.
            if (s.cash >= lot.eprice) m_pendingBuild = house;
            return;
        }
        // A level costs half the empty price and adds the same to the house price. On a lot of
        // 1000 a house goes from 2000 at level 1 to 4000 at level 5.
        const int cost = lot.eprice / 2;
        if (h.lev < m_setup.config.maxLevel && s.cash >= cost) {
            h.lev += 1;
            h.price += cost;
            Event e = make(kEvHouse, kHouseLevel);
            e.seat = seat;
            e.housePos = house;
            e.houseLev = h.lev;
            e.housePrice = h.price;
            out.push_back(e);
            changeCash(seat, -cost, out);
        }
        return;
    }
    if (sideOf(h.owner) == sideOf(seat)) return;  // a teammate's lot
    payRent(seat, house, out);
}

// Works out the rent, then the cases where none is due, then what doubles or halves it, and last
// who pays. The cases without rent come before the bargain magic, so it is not spent on a rent of
// nothing.
void CGame::payRent(int seat, int house, std::vector<Event>& out) {
    SeatState& payer = m_seats[seat];
    const HouseState& h = m_houses[house];
    const int owner = h.owner;
    SeatState& own = m_seats[owner];
    const int street = m_board.houses()[house].street;
    long long rent = 0;
    std::vector<int> counted;
    int stay = 0;
    // The price of this store alone sets the rate, but the owner's stores all over the board
    // multiply it. A store worth 2000 with three stores owned costs 400 * 3 = 1200.
    if (h.type == kChainStore) {
        int stores = 0;
        for (size_t i = 0; i < m_houses.size(); ++i)
            if (m_houses[i].owner == owner && m_houses[i].type == kChainStore) {
                ++stores;
                counted.push_back(static_cast<int>(i));
            }
        rent = static_cast<long long>(h.price) * 20 / 100 * stores;
    } else if (h.type == kHotel) {
        rent = static_cast<long long>(h.price) * 30 / 100;
        counted.push_back(house);
        // Nights at the hotel by level: 1 at level 1, 2 at levels 2 and 3, 3 at level 5.
        stay = 1 + h.lev / 2;
    } else {
        // The owner's valid lots on this street are summed, whatever stands on them, at 5 % plus 5
        // % a level. A house of 2500 at level 2 adds 375 and an empty lot of 1000 adds 50, which
        // makes 425.
        for (size_t i = 0; i < m_houses.size(); ++i) {
            const HouseState& o = m_houses[i];
            if (o.owner != owner || m_board.houses()[i].street != street ||
                !m_board.houses()[i].valid)
                continue;
            rent += static_cast<long long>(o.price) * (5 + 5 * o.lev) / 100;
            counted.push_back(static_cast<int>(i));
        }
    }
    if (street >= 0 && m_closed.count(street)) {
        Event t = make(kEvEffect, kCardActs);
        t.seat = seat;
        t.param = kCardStreetClosure;
        t.efid = 1;
        out.push_back(t);
        return;
    }
    if (payer.shieldRounds > 0) {
        Event t = make(kEvEffect, kCardActs);
        t.seat = seat;
        t.param = kMagicShield;
        t.efid = 1;
        out.push_back(t);
        return;
    }
    if (own.states.count(kStNoIncome) || payer.states.count(kStBlessed)) return;
    // The state and the bad-luck god double the rent once even when both apply. The owner's magic
    // below doubles it again, so four times is the most.
    if (payer.states.count(kStDoubleRent) || payer.npc == kNpcBadLuckGod) {
        rent *= 2;
        if (payer.npc == kNpcBadLuckGod) {
            Event t = make(kEvEffect, kNpcActs);
            t.seat = seat;
            t.param = kNpcBadLuckGod;
            t.efid = 1;
            out.push_back(t);
        }
    }
    if (own.doublePriceRounds > 0) {
        rent *= 2;
        Event t = make(kEvEffect, kCardActs);
        t.seat = owner;
        t.param = kMagicDoublePrice;
        t.efid = 1;
        out.push_back(t);
    }
    // Exactly 0 means held and ready; a seat without this magic gets -1. It works without being
    // played and starts to cool at once.
    if (magicCooling(seat, kMagicBargain) == 0) {
        rent /= 2;
        setMagicCooling(seat, kMagicBargain, m_setup.config.magicCooldown);
        Event m = make(kEvCardUsed, kMagicBargain);
        m.seat = seat;
        m.efid = 0;
        m.rounds = m_setup.config.magicCooldown;
        out.push_back(m);
    }
    // Capped before the cast, so that doubled rents of very high prices still fit an int.
    rent = std::min<long long>(rent, 1000000000LL);
    int due = static_cast<int>(rent);
    int partnerPaid = 0;
    bool partnerBroke = false;
    const int partner = payer.tiedWith;
    // A tied partner pays half, unless it owns the lot or is out. Of 101 the partner pays 50 and
    // the hero 51.
    if (payer.states.count(kStTied) && partner >= 0 && partner != owner && !m_seats[partner].out) {
        int half = due / 2;
        due -= half;
        partnerPaid = pay(partner, half, &partnerBroke);
        Event t = make(kEvEffect, kCardActs);
        t.seat = seat;
        t.toSeat = partner;
        t.param = kCardRope;
        t.efid = 1;
        out.push_back(t);
        out.push_back(cashEvent(partner, -partnerPaid));
    }
    bool broke = false;
    int paid = pay(seat, due, &broke);
    // The owner receives what was really paid, not what was due, so no cash appears from nowhere
    // when a payer runs dry.
    own.cash += paid + partnerPaid;
    Event e = make(kEvHouse, kRentPaid);
    e.seat = seat;
    e.addCash = paid;
    e.curCash = payer.cash;
    e.housePos = house;
    e.houseType = h.type;
    e.params = counted;
    if (h.type == kHotel) e.param = stay;
    out.push_back(e);
    Event r = make(kEvHouse, kRentReceived);
    r.seat = owner;
    r.addCash = paid + partnerPaid;
    r.curCash = own.cash;
    out.push_back(r);
    // A guest who paid nothing or went broke does not stay. The rounds set here make skipTurn hold
    // the seat back.
    if (h.type == kHotel && paid > 0 && !broke) {
        payer.hotel.house = house;
        payer.hotel.road = payer.pos;
        payer.hotel.rounds = stay;
    }
    // Bankruptcies come last so that the rent events go out first. partner is a copy taken
    // earlier, which matters because bankrupt clears tiedWith.
    if (partnerBroke) bankrupt(partner, out);
    if (broke) bankrupt(seat, out);
}

// Lets the attached god act after each landing, the one on which it was met included. Gods that
// find no target return without an event.
void CGame::attachedActs(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    if (s.npc == 0) return;
    const RuleConfig& cfg = m_setup.config;
    const RoadGrid& g = m_board.roads()[s.pos];
    Event act = make(kEvEffect, kNpcActs);
    act.seat = seat;
    act.param = s.npc;
    act.efid = 1;
    switch (s.npc) {
        case kNpcThunderGod: {  // thunder god: one house of the other side on this street
            // A grid without a street, such as a corner, uses the nearest street that can be
            // reached along the road.
            int street = g.street >= 0 ? g.street : streetNear(s.pos);
            int target = -1;
            // The first pass looks for a building, the second accepts an empty lot that is owned.
            // Within a pass the lowest index wins.
            for (int pass = 0; pass < 2 && target < 0; ++pass)
                for (size_t i = 0; i < m_houses.size(); ++i) {
                    const HouseState& h = m_houses[i];
                    if (h.owner < 0 || sideOf(h.owner) == s.side ||
                        m_board.houses()[i].street != street)
                        continue;
                    if (pass == 0 && h.type == kEmptyLot) continue;
                    target = static_cast<int>(i);
                    break;
                }
            if (target < 0) return;
            out.push_back(act);
            // The owner loses the lot as well as the house, unlike the houses that fall in the
            // news.
            clearLot(target, false);
            Event d = make(kEvHouse, kHouseDemolished);
            d.params.push_back(target);
            out.push_back(d);
            return;
        }
        case kNpcBuilderGod: {  // builder god: the cheapest own built house goes up a level for
                                // free
            int target = -1;
            for (size_t i = 0; i < m_houses.size(); ++i) {
                const HouseState& h = m_houses[i];
                if (h.owner != seat || h.type == kEmptyLot || h.lev >= cfg.maxLevel) continue;
                // The strict comparison leaves the lower index in place when two prices are equal.
                if (target < 0 || h.price < m_houses[target].price) target = static_cast<int>(i);
            }
            if (target < 0) return;
            out.push_back(act);
            HouseState& h = m_houses[target];
            h.lev += 1;
            h.price += m_board.houses()[target].eprice / 2;
            Event r = make(kEvHouse, kHouseReplaced);
            r.housePos = target;
            r.houseType = h.type;
            r.houseLev = h.lev;
            r.housePrice = h.price;
            out.push_back(r);
            return;
        }
        case kNpcPovertyGod:
        case kNpcWealthGod: {
            // A share of the present cash: at 10 %, 5000 changes by 500 either way. The cash event
            // follows from changeCash, so act carries no amount.
            int amount = static_cast<int>(static_cast<long long>(s.cash) * cfg.godCashPct / 100);
            act.efid = 0;
            out.push_back(act);
            changeCash(seat, s.npc == kNpcPovertyGod ? -amount : amount, out);
            return;
        }
        case kNpcFortuneGod:
            out.push_back(act);
            drawCardEvent(seat, out);
            return;
        case kNpcMuddleGod:
            out.push_back(act);
            return;
        case kNpcLandGod: {
            // landLot ran first, so an unowned lot is still free here just when the hero could not
            // afford it. An empty lot of the other side changes hands too, after its rent has been
            // paid.
            if (g.id != kPlain || g.house < 0 || !m_board.houses()[g.house].valid) return;
            HouseState& h = m_houses[g.house];
            if (h.type != kEmptyLot || h.owner == seat ||
                (h.owner >= 0 && sideOf(h.owner) == s.side))
                return;
            h.owner = seat;
            act.housePos = g.house;
            out.push_back(act);
            return;
        }
        default:
            return;  // the bad-luck god acts when rent is paid
    }
}

// Draws one news item and carries it out on the seat that landed. Money and cards travel inside
// the news event itself, so no cash or card event follows for them.
void CGame::news(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    const RuleConfig& cfg = m_setup.config;
    const int sub = drawNews();
    Event e = make(kEvNews, sub);
    e.seat = seat;
    switch (sub) {
        case kNewsEarthquake: {
            // Any built house can be hit, the reader's own included. A picked one leaves the list,
            // so the two are different; with one house on the board only that one falls.
            std::vector<int> built;
            for (size_t i = 0; i < m_houses.size(); ++i)
                if (m_houses[i].type != kEmptyLot) built.push_back(static_cast<int>(i));
            for (int k = 0; k < 2 && !built.empty(); ++k) {
                int pick = m_draws.range(0, static_cast<int>(built.size()) - 1);
                e.params.push_back(built[pick]);
                clearLot(built[pick], true);
                built.erase(built.begin() + pick);
            }
            e.param = static_cast<int>(e.params.size());
            out.push_back(e);
            return;
        }
        case kNewsSpeeding: {
            int prison = nearestPrison(s.pos);
            // The hero is put there without steps, and roadPos tells the client where. The grid's
            // own effect does not run, so the rounds come from newsArrestRounds.
            if (prison >= 0) s.pos = prison;
            addState(seat, kStPrison, cfg.newsArrestRounds, false);
            e.roadPos = s.pos;
            e.param = cfg.newsArrestRounds;
            out.push_back(e);
            return;
        }
        case kNewsStorm: {
            int street = m_board.roads()[s.pos].street;
            if (street < 0) street = streetNear(s.pos);
            for (size_t i = 0; i < m_houses.size(); ++i)
                if (m_houses[i].type != kEmptyLot && m_board.houses()[i].street == street &&
                    street >= 0) {
                    e.params.push_back(static_cast<int>(i));
                    clearLot(static_cast<int>(i), true);
                }
            out.push_back(e);
            return;
        }
        case kNewsFoodPoisoning:
            addState(seat, kStAsleep, cfg.newsSleepRounds, true);
            e.param = cfg.newsSleepRounds;
            out.push_back(e);
            return;
        case kNewsPickpockets: {
            int lose = m_draws.range(1, 2);
            for (int k = 0; k < lose; ++k) {
                // Collected anew each time, since takeCard has changed the hand. A short hand ends
                // the loss early.
                std::vector<int> cards = propCards(seat);
                if (cards.empty()) break;
                int c = cards[m_draws.range(0, static_cast<int>(cards.size()) - 1)];
                takeCard(seat, c);
                e.params.push_back(c);
            }
            out.push_back(e);
            return;
        }
        case kNewsLottery:
            s.cash += cfg.newsGain;
            e.addCash = cfg.newsGain;
            e.curCash = s.cash;
            out.push_back(e);
            return;
        case kNewsFoundCard: {
            int c = drawCard();
            giveCard(seat, c);
            e.param = c;
            out.push_back(e);
            return;
        }
        case kNewsFine: {
            bool broke = false;
            int paid = pay(seat, cfg.newsLoss, &broke);
            e.addCash = -paid;
            e.curCash = s.cash;
            out.push_back(e);
            if (broke) bankrupt(seat, out);
            return;
        }
        case kNewsPropertyBoom: {
            e.param = cfg.newsPricePct;
            out.push_back(e);
            // Owned lots rise, empty ones included, rounded down: 2000 at 10 % becomes 2200. The
            // news goes out first and one price event follows for each lot.
            for (size_t i = 0; i < m_houses.size(); ++i) {
                HouseState& h = m_houses[i];
                if (h.owner < 0) continue;
                h.price +=
                    static_cast<int>(static_cast<long long>(h.price) * cfg.newsPricePct / 100);
                Event p = make(kEvHouse, kHousePrice);
                p.housePos = static_cast<int>(i);
                p.housePrice = h.price;
                out.push_back(p);
            }
            return;
        }
        // drawNews gives 1 to 10 and the cases above take the first nine, so this is the blessing.
        default:
            addState(seat, kStBlessed, cfg.newsBlessRounds, true);
            e.param = cfg.newsBlessRounds;
            out.push_back(e);
            return;
    }
}

// ---------------------------------------------------------------- helpers

Event CGame::cashEvent(int seat, int delta) const {
    // Reads the cash as it stands, so it must be called after the change it reports.
    Event e = make(kEvState, kCashChanged);
    e.seat = seat;
    e.addCash = delta;
    e.curCash = m_seats[seat].cash;
    return e;
}

// The floor at 0 matters only for a delta larger than the cash; buying, building and levelling up
// test the cash first.
void CGame::changeCash(int seat, int delta, std::vector<Event>& out) {
    m_seats[seat].cash += delta;
    if (m_seats[seat].cash < 0) m_seats[seat].cash = 0;
    out.push_back(cashEvent(seat, delta));
}

// Takes what is due or all there is, and returns the sum taken. A bill of 500 with 500 in cash is
// paid in full and not broke; with 300 it takes 300 and sets broke. Calling bankrupt is left to
// the caller, so that it can send its own events first.
int CGame::pay(int seat, int amount, bool* broke) {
    SeatState& s = m_seats[seat];
    *broke = s.cash < amount;
    int paid = std::min(s.cash, std::max(0, amount));
    s.cash -= paid;
    return paid;
}

// Takes a seat out of the game: its lots become free, its states end and ties to it are cut. A
// second call does nothing. It does not end the game; checkSides sees to that.
void CGame::bankrupt(int seat, std::vector<Event>& out) {
    SeatState& s = m_seats[seat];
    if (s.out) return;
    std::vector<int> lots;
    for (size_t i = 0; i < m_houses.size(); ++i)
        if (m_houses[i].owner == seat) {
            lots.push_back(static_cast<int>(i));
            clearLot(static_cast<int>(i), false);
        }
    if (!lots.empty()) {
        Event d = make(kEvHouse, kHouseDemolished);
        d.params = lots;
        out.push_back(d);
    }
    s.out = true;
    s.states.clear();
    s.fresh.clear();
    s.npc = 0;
    s.npcRounds = 0;
    s.hotel = HotelStay();
    s.tiedWith = -1;
    // Without this a partner would stay tied to a seat that no longer plays.
    for (SeatState& o : m_seats)
        if (o.tiedWith == seat) {
            o.tiedWith = -1;
            o.states.erase(kStTied);
        }
    Event e = make(kEvState, kSeatEnd);
    e.seat = seat;
    e.param = 0;
    out.push_back(e);
}

// New rounds replace old ones and are not added to them. fresh is for states that turnStartOf
// counts; prison and knock-out pass false, as skipTurn counts those.
void CGame::addState(int seat, int state, int rounds, bool fresh) {
    SeatState& s = m_seats[seat];
    s.states[state] = rounds;
    if (fresh && std::find(s.fresh.begin(), s.fresh.end(), state) == s.fresh.end())
        s.fresh.push_back(state);
}

// Back to an empty lot at its board price. The caller chooses whether the owner keeps it and sends
// the event.
void CGame::clearLot(int house, bool keepOwner) {
    HouseState& h = m_houses[house];
    h.type = kEmptyLot;
    h.lev = 0;
    h.price = m_board.houses()[house].eprice;
    if (!keepOwner) h.owner = -1;
}

// Adds to the stack of that card, or starts one. Magics are kept out of the stacking since their
// count means cooling rounds.
void CGame::giveCard(int seat, int card) {
    std::vector<Pair>& hand = m_seats[seat].hand;
    for (Pair& p : hand)
        if (p.first == card && !isMagic(card)) {
            ++p.second;
            return;
        }
    hand.push_back({card, 1});
}

// Removes one copy and tells whether there was one. An entry that reaches 0 is erased, so a card
// in the hand has a count of at least 1. The return right after the erase matters, as the iterator
// is no longer valid.
bool CGame::takeCard(int seat, int card) {
    std::vector<Pair>& hand = m_seats[seat].hand;
    for (auto it = hand.begin(); it != hand.end(); ++it)
        if (it->first == card && !isMagic(card)) {
            if (--it->second <= 0) hand.erase(it);
            return true;
        }
    return false;
}

// Lists each copy separately, so an even draw follows the numbers held. Two of card 5 and one of
// card 9 give 5, 5, 9, and card 5 is hit two times in three.
std::vector<int> CGame::propCards(int seat) const {
    std::vector<int> out;
    for (const Pair& p : m_seats[seat].hand)
        if (!isMagic(p.first))
            for (int k = 0; k < p.second; ++k)
                out.push_back(p.first);
    return out;
}

void CGame::drawCardEvent(int seat, std::vector<Event>& out) {
    int c = drawCard();
    giveCard(seat, c);
    Event e = make(kEvCards, 0);
    e.seat = seat;
    e.addCards.push_back(c);
    out.push_back(e);
}

// A script may name the passive cards 36 and 37, while the random draw stops at kCardCount, which
// is 35. Scripted values outside 1 to 37 are dropped.
int CGame::drawCard() {
    int scripted = 0;
    while (m_cardScript.takeScript(&scripted))
        if (scripted >= 1 && scripted <= 37) return scripted;
    return m_draws.range(1, kCardCount);
}

int CGame::drawNews() {
    int scripted = 0;
    while (m_newsScript.takeScript(&scripted))
        if (scripted >= 1 && scripted <= 10) return scripted;
    return m_draws.range(kNewsEarthquake, kNewsBlessed);
}

// Three answers in one number: above 0 the rounds left to cool, 0 ready, -1 not held. Test for ==
// 0 before using a magic, as a plain false test would mix up the last two.
int CGame::magicCooling(int seat, int magic) const {
    for (const Pair& p : m_seats[seat].hand)
        if (p.first == magic) return p.second;
    return -1;  // not this seat's magic
}

void CGame::setMagicCooling(int seat, int magic, int rounds) {
    for (Pair& p : m_seats[seat].hand)
        if (p.first == magic) p.second = rounds;
}

// Breadth-first search along the road links, so the first prison taken from the queue is the
// nearest by steps. dist doubles as the mark for visited grids. Gives -1 if none can be reached;
// from must be a grid on the board.
int CGame::nearestPrison(int from) const {
    const int n = static_cast<int>(m_board.roads().size());
    std::vector<int> dist(n, -1);
    std::deque<int> queue{from};
    dist[from] = 0;
    while (!queue.empty()) {
        int p = queue.front();
        queue.pop_front();
        if (m_board.roads()[p].id == kPrison) return p;
        for (int d = 1; d <= 4; ++d) {
            int q = m_board.neighbour(p, d);
            if (q >= 0 && dist[q] < 0) {
                dist[q] = dist[p] + 1;
                queue.push_back(q);
            }
        }
    }
    return -1;
}

// The same search for the first grid that belongs to a street. A grid with a street of its own
// gives that one at once.
int CGame::streetNear(int pos) const {
    const int n = static_cast<int>(m_board.roads().size());
    std::vector<bool> seen(n, false);
    std::deque<int> queue{pos};
    seen[pos] = true;
    while (!queue.empty()) {
        int p = queue.front();
        queue.pop_front();
        if (m_board.roads()[p].street >= 0) return m_board.roads()[p].street;
        for (int d = 1; d <= 4; ++d) {
            int q = m_board.neighbour(p, d);
            if (q >= 0 && !seen[q]) {
                seen[q] = true;
                queue.push_back(q);
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------- restore and set-up

Restore CGame::restore(int secs) const {
    Restore r;
    r.rounds = m_round;
    // The client counts 60 frames a second: ten seconds into a turn of 1440 frames leaves 840.
    // Both limits at 0 keep a late request or a clock that runs behind from giving odd values.
    r.timev = std::max(0, m_setup.config.turnFrames - 60 * std::max(0, secs - m_turnStartSecs));
    if (m_phase == Phase::kOver) r.timev = 0;
    r.secs = secs;
    r.turnseat = m_turnSeat < 0 ? m_order.front() : m_turnSeat;
    for (const HouseState& h : m_houses)
        r.houses.push_back({h.type, h.lev, h.price, h.owner});
    for (int seat = 0; seat < 4; ++seat) {
        if (!hasSeat(seat)) continue;
        const SeatState& s = m_seats[seat];
        RestoreSeat rs;
        copySeatBasics(seat, s, rs);
        rs.npc = s.npc;
        rs.npcRounds = s.npcRounds;
        // A tie needs the partner's seat, so it goes to leagues as {seat, rounds}; the other
        // states go out as {state, rounds}.
        for (const auto& [state, rounds] : s.states) {
            if (state == kStTied) {
                if (s.tiedWith >= 0) rs.leagues.push_back({s.tiedWith, rounds});
                continue;
            }
            rs.states.push_back({state, rounds});
        }
        rs.pcards = s.pcards;
        r.seats.push_back(rs);
    }
    for (const RoadNpc& n : m_npcs)
        r.npcs.push_back({n.id, n.pos, n.rounds});
    for (const auto& [street, rounds] : m_closed)
        r.disStreets.push_back(street);
    r.refreshTicket = m_setup.config.refreshTicket;
    r.refreshCoin = m_setup.config.refreshCoin;
    return r;
}

// Events to send after the restore record: the seats that are out, the prices of owned lots, and
// the build offer if one is open.
std::vector<Event> CGame::restoreFollowUps() const {
    std::vector<Event> out;
    // The record has no place for a seat that is out: its end is told again.
    for (int seat = 0; seat < 4; ++seat) {
        if (!hasSeat(seat) || !m_seats[seat].out) continue;
        Event e = make(kEvState, kSeatEnd);
        e.seat = seat;
        e.param = 0;
        out.push_back(e);
    }
    for (size_t i = 0; i < m_houses.size(); ++i) {
        if (m_houses[i].owner < 0) continue;
        Event e = make(kEvHouse, kHousePrice);
        e.housePos = static_cast<int>(i);
        e.housePrice = m_houses[i].price;
        out.push_back(e);
    }
    // Repeats the offer as throwDice sent it. The phase has not changed, so build still accepts
    // the answer.
    if (m_phase == Phase::kWaitBuild && m_pendingBuild >= 0) {
        Event e = make(kEvHouse, kHouseMayBuild);
        e.seat = m_turnSeat;
        e.housePos = m_pendingBuild;
        e.param = m_board.houses()[m_pendingBuild].id;
        out.push_back(e);
    }
    return out;
}

// Sets a target, not a change: the difference is worked out here, and a negative target counts as
// 0. An unknown seat gives no events.
std::vector<Event> CGame::setCash(int seat, int cash) {
    std::vector<Event> out;
    if (!hasSeat(seat)) return out;
    int delta = std::max(0, cash) - m_seats[seat].cash;
    changeCash(seat, delta, out);
    return out;
}

std::vector<Event> CGame::setGems(int seat, int gems) {
    std::vector<Event> out;
    if (!hasSeat(seat)) return out;
    SeatState& s = m_seats[seat];
    Event e = make(kEvGem, 0);
    e.seat = seat;
    // The difference has to be taken before the new amount is stored on the next line.
    e.addGem = std::max(0, gems) - s.gems;
    s.gems = std::max(0, gems);
    e.curGem = s.gems;
    out.push_back(e);
    return out;
}

// Accepts the prop cards 1 to 37, the passive ones included; magics are refused.
std::vector<Event> CGame::addCard(int seat, int card) {
    std::vector<Event> out;
    if (!hasSeat(seat) || card < kCardRoadblock || card > kCardDetour) return out;
    giveCard(seat, card);
    Event e = make(kEvCards, 0);
    e.seat = seat;
    e.addCards.push_back(card);
    out.push_back(e);
    return out;
}

// Puts a lot in a given state. A negative owner frees it; an owner who is not in the game, or a
// lot that is not valid, changes nothing and gives no events.
std::vector<Event> CGame::setHouse(int house, int owner, int type, int lev, int price) {
    std::vector<Event> out;
    if (house < 0 || house >= static_cast<int>(m_houses.size()) || !m_board.houses()[house].valid)
        return out;
    if (owner >= 0 && !hasSeat(owner)) return out;
    HouseState& h = m_houses[house];
    if (owner < 0) {
        clearLot(house, false);
        Event d = make(kEvHouse, kHouseDemolished);
        d.params.push_back(house);
        out.push_back(d);
        return out;
    }
    h.owner = owner;
    h.type = std::clamp(type, 0, 3);
    // Keeps level and type in step: an empty lot has level 0, a building has 1 to maxLevel.
    h.lev = h.type == kEmptyLot ? 0 : std::clamp(lev, 1, m_setup.config.maxLevel);
    h.price = price > 0 ? price : m_board.houses()[house].eprice;
    Event b = make(kEvHouse, kHouseBought);
    b.seat = owner;
    b.housePos = house;
    out.push_back(b);
    Event r = make(kEvHouse, kHouseReplaced);
    r.housePos = house;
    r.houseType = h.type;
    r.houseLev = h.lev;
    r.housePrice = h.price;
    out.push_back(r);
    return out;
}

// Keeps the rule of one NPC a grid. At least 1 round is given, so it lasts until the next round
// wrap.
std::vector<Event> CGame::addRoadNpc(int id, int pos, int rounds) {
    std::vector<Event> out;
    if (id < 1 || id > 13 || pos < 0 || pos >= static_cast<int>(m_board.roads().size()) ||
        npcAt(pos) >= 0)
        return out;
    m_npcs.push_back({id, pos, std::max(1, rounds)});
    Event e = make(kEvState, kRoadNpcAppears);
    e.roadPos = pos;
    e.param = id;
    out.push_back(e);
    return out;
}

// Moves the hero without events and without the effects of landing. A direction outside 1 to 4
// keeps the present facing.
void CGame::setPos(int seat, int pos, int dir) {
    if (!hasSeat(seat) || pos < 0 || pos >= static_cast<int>(m_board.roads().size())) return;
    m_seats[seat].pos = pos;
    if (dir >= 1 && dir <= 4) m_seats[seat].dir = dir;
}

void CGame::setAccount(int seat, int coins, int tickets) {
    if (!hasSeat(seat)) return;
    m_seats[seat].coins = coins;
    m_seats[seat].tickets = tickets;
}

// 0 rounds or fewer removes the state. A new one is marked fresh, so its first turn start does not
// count it down.
void CGame::setState(int seat, int state, int rounds) {
    if (!hasSeat(seat)) return;
    if (rounds <= 0) {
        m_seats[seat].states.erase(state);
        return;
    }
    addState(seat, state, rounds, true);
}

// Only the gods, ids 5 to 12, can be attached; another id or 0 rounds clears the place.
void CGame::setNpc(int seat, int npc, int rounds) {
    if (!hasSeat(seat)) return;
    SeatState& s = m_seats[seat];
    s.npc = npc >= kNpcThunderGod && npc <= kNpcLandGod && rounds > 0 ? npc : 0;
    s.npcRounds = s.npc ? rounds : 0;
}

// 0 rounds or fewer reopens the street, and a new closure replaces the old count. One round lasts
// until the next round wrap.
void CGame::closeStreet(int street, int rounds) {
    if (street < 0 || street >= static_cast<int>(m_board.streets().size())) return;
    if (rounds <= 0)
        m_closed.erase(street);
    else
        m_closed[street] = rounds;
}

// ---------------------------------------------------------------- card store

StoreResult CGame::refreshStore(int seat, bool free) {
    // Fills the store of any seat in a running game, on turn or not. The free refresh is counted
    // here and given back by turnStartOf; no ticket or coin is taken here for the others.
    StoreResult r;
    if (!hasSeat(seat) || m_phase == Phase::kOver || m_phase == Phase::kNotStarted) {
        r.err = kErrNotNow;
        return r;
    }
    Store& st = m_store[seat];
    if (free && st.freeUsed) {
        r.err = kErrFreeUsed;
        // The present items go back with the refusal, so the asker still has a list to show.
        r.items = st.items;
        return r;
    }
    if (free) st.freeUsed = true;
    st.items.clear();
    for (int k = 0; k < m_setup.config.storeSlots; ++k) {
        Pair item;
        if (!m_storeScript.empty()) {
            item = m_storeScript.front();
            m_storeScript.erase(m_storeScript.begin());
        } else {
            item.first = m_draws.range(1, kCardCount);
            // A card without a price in the config costs 1 + id % 8 gems: card 12 costs 5.
            item.second = m_setup.config.cardPrice(item.first);
        }
        st.items.push_back(item);
    }
    // A new set of items opens the slots again, the special ones included, so a special card can
    // be bought once more after a refresh.
    st.bought.assign(st.items.size(), false);
    st.specialBought.assign(4, false);
    r.items = st.items;
    return r;
}

// pcard 0 buys from the ordinary slots. Any other value is the id of a special card, and idx is
// its place in the seat's own list.
BuyResult CGame::buyCard(int seat, int idx, int pcard) {
    BuyResult r;
    r.idx = idx;
    r.pcard = pcard != 0;
    if (!hasSeat(seat) || m_phase == Phase::kOver || m_phase == Phase::kNotStarted) {
        r.err = kErrNotNow;
        return r;
    }
    SeatState& s = m_seats[seat];
    Store& st = m_store[seat];
    r.curGems = s.gems;
    Pair item;
    if (pcard == 0) {
        if (idx < 0 || idx >= static_cast<int>(st.items.size()) || st.bought[idx]) {
            r.err = kErrStoreSlot;
            return r;
        }
        item = st.items[idx];
    } else {
        // The flags are made by a refresh, so a purchase before the first one has to create them.
        if (st.specialBought.empty()) st.specialBought.assign(4, false);
        // The id must match the card at that place, so a request made from an outdated list is
        // refused and does not buy something else.
        if (idx < 0 || idx >= static_cast<int>(s.pcards.size()) || idx >= 4 ||
            s.pcards[idx].first != pcard || st.specialBought[idx]) {
            r.err = kErrStoreSlot;
            return r;
        }
        item = s.pcards[idx];
    }
    if (s.gems < item.second) {
        r.err = kErrFewGems;
        return r;
    }
    // Gems, card and bought flag change only after all tests have passed, so a refused purchase
    // leaves the seat as it was.
    s.gems -= item.second;
    giveCard(seat, item.first);
    if (pcard == 0)
        st.bought[idx] = true;
    else
        st.specialBought[idx] = true;
    r.cardid = item.first;
    r.curGems = s.gems;
    return r;
}

double CGame::paceSeconds(const Outcome& outcome) {
    return 0.5 + 0.45 * static_cast<double>(outcome.steps.size()) +
           0.5 * static_cast<double>(outcome.events.size());
}

}  // namespace rules
