#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rules/CBoard.h"
#include "rules/CRandom.h"
#include "rules/GameTypes.h"
#include "rules/RuleConfig.h"

namespace rules {

// What the game server knows of a seat's role when the game is made.
struct SeatSetup {
    int seat = 0;                // 0 and 2 in a game of two, 0-3 in a game of four
    int heroId = 101;            // on_hero
    int cashPct = 0;             // the role's cash bonus in percent (sum over its heroes)
    std::vector<int> magics;     // the hero's magic ids, e.g. 10101, 10102
    std::vector<int> heroCards;  // one of each goes into the starting hand
    std::vector<Pair> pcards;    // special store: {card id, gem price}, at most 4
    int coins = 0;               // account totals, shown only
    int tickets = 0;
};

struct GameSetup {
    int playerNum = 2;  // 2 or 4; four players always play two against two
    int gameMode = kUnlimited;
    uint64_t seed = 1;
    uint64_t serial = 1;  // game number, so every game of one server seed differs
    std::vector<SeatSetup> seats;
    RuleConfig config;
};

enum class Phase { kNotStarted, kWaitThrow, kWaitBuild, kOver };

struct HotelStay {
    int house = -1;
    int road = -1;
    int rounds = 0;
};

struct SeatState {
    int seat = 0;
    int side = 0;  // 0: seat 0's side (team A), 1: the other
    int heroId = 0;
    int pos = 0;
    int dir = 0;
    int cash = 0;
    int gems = 0;
    int coins = 0;
    int tickets = 0;
    bool out = false;
    std::vector<Pair> hand;  // magics first {id, cooling rounds}, then cards {id, count}
    std::vector<Pair> pcards;
    std::map<int, int> states;  // HeroState -> rounds left
    std::vector<int> fresh;     // states gained since the seat's last turn start
    int tiedWith = -1;          // partner of the tied state
    int npc = 0;                // attached NPC
    int npcRounds = 0;
    HotelStay hotel;
    int shieldRounds = 0;       // kMagicShield
    int doublePriceRounds = 0;  // kMagicDoublePrice
    bool ward = false;          // kCardAmulet armed
};

struct HouseState {
    int owner = -1;
    int type = kEmptyLot;
    int lev = 0;
    int price = 0;
};

struct RoadNpc {
    int id = 0;
    int pos = 0;
    int rounds = 0;
};

// One board game: pure and deterministic. Every call takes the game clock in seconds (since
// the game was entered) from the caller; nothing here reads a clock, a file or a socket.
//
// Flow: create -> initSeats() for the first RoundTurn -> begin() for the first turn start ->
// throwDice() by the seat on turn (or autoPlay() on a timeout) -> build() when the phase is
// kWaitBuild -> ... until over(). Each call returns the events to send to every seat.
class CGame {
    struct Token {};  // only create() makes games

  public:
    CGame(Token, const CBoard& board, const GameSetup& setup);
    static std::unique_ptr<CGame> create(const CBoard& board, const GameSetup& setup,
                                         std::string* error);

    // Starting seats for the first RoundTurn (every seat's full lists).
    std::vector<InitSeat> initSeats() const;
    // The first turn-start batch, sent as a 1403. Only once.
    Outcome begin(int secs);

    // The seat on turn throws (refused: another seat, or not kWaitThrow). A 1404.
    Outcome throwDice(int seat, int secs);
    // The seat on turn builds with option idx (0 normal; 1 chain store or hotel when the lot
    // allows it, else taken as 0). Refused outside kWaitBuild. A 1403.
    Outcome build(int seat, int idx, int secs);
    // The seat on turn plays prop card or magic `card` on `param` (a road position, a lot, a
    // seat, a face or 0, by card). Refused with err kErrNotNow or kErrBadCard. A 1403.
    Outcome useCard(int seat, int card, int param, int secs);
    // 0 when useCard would accept it, else the refusal code; changes nothing.
    int checkCard(int seat, int card, int param) const;
    // What `card`'s param names; kNothing for passive and unknown ids too.
    static CardAim cardAim(int card);
    // Cards played in the current turn.
    int cardsThisTurn() const { return m_cardsThisTurn; }

    // Card store. A free refresh is allowed once from each of the seat's turn starts to its
    // next one; a paid one always (the game server takes the coins or tickets first).
    StoreResult refreshStore(int seat, bool free);
    // Buys slot idx (pcard 0) or special slot idx whose card must be `pcard`. For any seat,
    // at any time; the card goes to the hand and nothing is shown to the others.
    BuyResult buyCard(int seat, int idx, int pcard);

    // What a timeout or an absent seat does: throw, or build with option 0.
    Outcome autoPlay(int secs);
    // Ends the game now, the side with the larger assets winning (time limit, tests). A 1403.
    Outcome endNow(int secs);
    // Ends the game now with `side` (0: seat 0's side) winning (tests). A 1403.
    Outcome endWithWinner(int side, int secs);

    Phase phase() const { return m_phase; }
    bool over() const { return m_phase == Phase::kOver; }
    int turnSeat() const { return m_turnSeat; }
    int round() const { return m_round; }
    int gameMode() const { return m_setup.gameMode; }
    int playerNum() const { return m_setup.playerNum; }
    const RuleConfig& config() const { return m_setup.config; }
    // The seats of this game in turn order (0, 2, 1, 3 without the absent ones).
    const std::vector<int>& order() const { return m_order; }
    bool hasSeat(int seat) const;
    const SeatState& seat(int seat) const { return m_seats[clampSeat(seat)]; }
    const std::vector<HouseState>& houses() const { return m_houses; }
    const std::vector<RoadNpc>& roadNpcs() const { return m_npcs; }
    // Closed streets: street -> rounds left.
    const std::map<int, int>& closedStreets() const { return m_closed; }
    // The game's own board: merges change it.
    const CBoard& board() const { return m_board; }
    // The lot the seat on turn may build on (kWaitBuild), else -1.
    int pendingBuild() const { return m_pendingBuild; }
    // Build options of a lot: 2 for sizes 100 and 200, 1 for 300.
    int buildOptions(int house) const;
    // Cash plus the prices of the seat's houses.
    int assets(int seat) const;
    // Results per seat, winners first; empty until over().
    const std::vector<SeatResult>& results() const { return m_results; }

    // State for RestoreFighting at game second `secs`.
    Restore restore(int secs) const;
    // What follows a restore: the 10/8 of each seat that is out, a 7/8 per owned house (the
    // client does not restore prices), then the 7/2 of a pending build so the build dialog opens
    // again.
    std::vector<Event> restoreFollowUps() const;

    // Scripts for tests: queued values come before the streams, and scripting one kind of
    // draw does not shift the others.
    void scriptDice(int face) { m_dice.script(face); }  // for whichever seat throws next
    void scriptDice(int seat, int face);                // for one seat only
    void scriptNews(int sub) { m_newsScript.script(sub); }
    void scriptCard(int card) { m_cardScript.script(card); }   // cards drawn from grids, news
    void scriptFork(int dir) { m_forkScript.push_back(dir); }  // the way taken at a fork
    void scriptNpc(int id, int pos) { m_npcScript.push_back({id, pos}); }  // next round wrap
    void scriptStore(int card, int price) { m_storeScript.push_back({card, price}); }
    CRandom& botStream() { return m_bots; }

    // Test and tool set-up; each returns the events that show the change (send them unless
    // the change is meant to show only after a restore).
    std::vector<Event> setCash(int seat, int cash);
    std::vector<Event> setGems(int seat, int gems);
    std::vector<Event> addCard(int seat, int card);
    std::vector<Event> setHouse(int house, int owner, int type, int lev, int price);
    std::vector<Event> addRoadNpc(int id, int pos, int rounds);
    void setPos(int seat, int pos, int dir);
    // The role's account totals after the game server charged a paid store refresh.
    void setAccount(int seat, int coins, int tickets);
    void setState(int seat, int state, int rounds);
    void setNpc(int seat, int npc, int rounds);
    // The seat's shield (kMagicShield) for `rounds` of its own turns; 0 takes it away.
    void setShield(int seat, int rounds);
    void closeStreet(int street, int rounds);

    // Seconds to wait after an outcome before acting for a bot or an absent seat, so a move
    // is not shown while the last one still walks (scale it with the server's time scale).
    static double paceSeconds(const Outcome& outcome);

  private:
    static int clampSeat(int seat) { return seat < 0 || seat > 3 ? 0 : seat; }

    // Turn flow
    void nextTurn(std::vector<Event>& out, int secs);
    void turnStartOf(int seat, std::vector<Event>& out);
    bool skipTurn(int seat, std::vector<Event>& out);
    void roundWrap(std::vector<Event>& out);
    bool checkSides(std::vector<Event>& out);
    void finish(int winnerSide, std::vector<Event>& out);
    int sideOf(int seat) const { return m_seats[clampSeat(seat)].side; }
    bool sideAlive(int side) const;
    int nextSeatAfter(int seat, bool* wrapped) const;

    // Movement and landing
    int stepFrom(int pos, int* dir);
    void meetNpc(int seat, int npcIndex, std::vector<Event>& out, bool* stop);
    void landGrid(int seat, std::vector<Event>& out);
    void landLot(int seat, std::vector<Event>& out);
    void payRent(int seat, int house, std::vector<Event>& out);
    void attachedActs(int seat, std::vector<Event>& out);
    void news(int seat, std::vector<Event>& out);

    // Cards and magic: one rule per id (kCardRules, CGameCards.cpp). A rule's check adds to
    // what its aim already asks of the param; a rule without an effect is passive.
    struct CardPlay;
    using CardCheck = bool (CGame::*)(int seat, int param) const;
    using CardEffect = void (CGame::*)(int seat, int param, CardPlay& play);
    struct CardRule {
        int id;
        CardAim aim;
        CardCheck check;
        CardEffect effect;
    };
    static const CardRule kCardRules[];
    static const CardRule* cardRule(int card);
    bool aimFits(int seat, CardAim aim, int param) const;
    std::vector<int> roadAhead(int seat, int count) const;
    int mergeCandidate(int seat, int* second) const;
    int lotBeside(int seat) const;  // the valid lot beside the seat's road grid, or -1

    bool roadIsFree(int seat, int param) const;
    bool canSwapWith(int seat, int param) const;
    bool targetHasNpc(int seat, int param) const;
    bool standsOnStreet(int seat, int param) const;
    bool standsByRivalLot(int seat, int param) const;
    bool standsByFreeLot(int seat, int param) const;
    bool canMerge(int seat, int param) const;
    bool hasNpc(int seat, int param) const;

    void cardRoadblock(int seat, int param, CardPlay& play);
    void cardViciousDog(int seat, int param, CardPlay& play);
    void cardHouseSwap(int seat, int param, CardPlay& play);
    void cardLotSwap(int seat, int param, CardPlay& play);
    void cardFreeze(int seat, int param, CardPlay& play);
    void cardSnail(int seat, int param, CardPlay& play);
    void cardUTurn(int seat, int param, CardPlay& play);
    void cardRentStrike(int seat, int param, CardPlay& play);
    void cardDoubleRent(int seat, int param, CardPlay& play);
    void cardPickpocket(int seat, int param, CardPlay& play);
    void cardRobbery(int seat, int param, CardPlay& play);
    void cardRope(int seat, int param, CardPlay& play);
    void cardLure(int seat, int param, CardPlay& play);
    void cardTaxAudit(int seat, int param, CardPlay& play);
    void cardRemoteDice(int seat, int param, CardPlay& play);
    void cardTornado(int seat, int param, CardPlay& play);
    void cardStreetClosure(int seat, int param, CardPlay& play);
    void cardAngel(int seat, int param, CardPlay& play);
    void cardGemBag(int seat, int param, CardPlay& play);
    void cardCashGift(int seat, int param, CardPlay& play);
    void cardSeizeLot(int seat, int param, CardPlay& play);
    void cardMerge(int seat, int param, CardPlay& play);
    void cardLandGrant(int seat, int param, CardPlay& play);
    void cardExorcise(int seat, int param, CardPlay& play);
    void cardAmulet(int seat, int param, CardPlay& play);
    void cardShowOnly(int seat, int param, CardPlay& play);  // the tip is all it does
    void magicDividend(int seat, int param, CardPlay& play);
    void magicGemRush(int seat, int param, CardPlay& play);
    void magicLeap(int seat, int param, CardPlay& play);
    void magicShield(int seat, int param, CardPlay& play);
    void magicDoublePrice(int seat, int param, CardPlay& play);
    void stateCard(int target, int state, bool fresh, CardPlay& play);
    void gemsGained(int seat, int gems, CardPlay& play);

    // Helpers
    void changeCash(int seat, int delta, std::vector<Event>& out);  // with a 10/5
    int pay(int seat, int amount, bool* broke);  // pays what it can; broke when short
    void bankrupt(int seat, std::vector<Event>& out);
    void addState(int seat, int state, int rounds, bool fresh);
    void clearLot(int house, bool keepOwner);
    void finishByAssets(std::vector<Event>& out);
    int jumpTurn(int pos, int dir) const;
    int streetNear(int pos) const;
    int drawCard();
    void drawCardEvent(int seat, std::vector<Event>& out);  // drawn, given and told
    int drawNews();
    void giveCard(int seat, int card);
    bool takeCard(int seat, int card);
    std::vector<int> propCards(int seat) const;
    int npcAt(int pos) const;
    bool heroAt(int pos) const;
    int magicCooling(int seat, int magic) const;
    void setMagicCooling(int seat, int magic, int rounds);
    int nearestPrison(int from) const;
    Event cashEvent(int seat, int delta) const;

    CBoard m_board;
    GameSetup m_setup;
    std::array<SeatState, 4> m_seats;
    std::vector<int> m_order;
    std::vector<HouseState> m_houses;
    std::vector<RoadNpc> m_npcs;
    std::map<int, int> m_closed;
    std::array<std::vector<int>, 4> m_seatDice;
    Phase m_phase = Phase::kNotStarted;
    int m_turnSeat = -1;
    int m_round = 1;
    int m_turnStartSecs = 0;
    int m_pendingBuild = -1;
    std::vector<SeatResult> m_results;
    CRandom m_dice;
    CRandom m_draws;
    CRandom m_npcRng;
    CRandom m_bots;
    CRandom m_newsScript;  // only their script queues are used
    CRandom m_cardScript;
    std::vector<int> m_forkScript;
    std::vector<RoadNpc> m_npcScript;
    struct Store {
        std::vector<Pair> items;
        std::vector<bool> bought;
        std::vector<bool> specialBought;
        bool freeUsed = false;
    };
    std::array<Store, 4> m_store;
    std::vector<Pair> m_storeScript;
    int m_cardsThisTurn = 0;
    int m_chosenFace = -1;  // the seat whose next throw was set by kCardRemoteDice
};

}  // namespace rules
