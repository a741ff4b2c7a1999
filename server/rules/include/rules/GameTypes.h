#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Plain data the board rules hand to the game server. Field names follow the wire messages so
// the conversion to protobuf is one line per field. No protobuf here on purpose.
namespace rules {

// Directions on the road, as the neighbour fields and the heroes use them.
enum Dir { kNorth = 1, kSouth = 2, kWest = 3, kEast = 4 };

// Road grid kinds.
enum GridKind {
    kPlain = 0,
    kGem1 = 1,
    kGem2 = 2,
    kGem3 = 3,
    kGemX = 4,
    kGem5 = 5,
    kPrison = 6,
    kBank = 7,
    kHospital = 8,
    kCardGrid = 9,
    kNewsGrid = 10,
    kVortex = 11
};

// Event types (GameEvent.event).
enum EventType {
    kEvGem = 1,
    kEvPrison = 2,
    kEvBank = 3,
    kEvHospital = 4,
    kEvCards = 5,
    kEvNews = 6,
    kEvHouse = 7,
    kEvNpc = 8,
    kEvCardUsed = 9,
    kEvState = 10,
    kEvEffect = 11
};

// Sub-events of kEvHouse.
enum HouseSub {
    kHouseBought = 1,
    kHouseMayBuild = 2,
    kHouseBuilt = 3,
    kHouseLevel = 4,
    kRentReceived = 5,
    kRentPaid = 6,
    kHouseReplaced = 7,
    kHousePrice = 8,
    kStreetReopened = 9,
    kHouseDemolished = 10
};

// Sub-events of kEvState.
enum StateSub {
    kTurnStart = 1,
    kRoadNpcAppears = 2,
    kRoadNpcCountdown = 3,
    kCountdown = 4,
    kCashChanged = 5,
    kMagicCooling = 6,
    kMagicEnds = 7,
    kSeatEnd = 8,
    kGameOver = 9
};

// Sub-events of kEvEffect.
enum EffectSub { kNpcActs = 1, kCardActs = 2, kHotelTip = 3, kPrisonTip = 4 };

// Hero states (the icons).
enum HeroState {
    kStPrison = 1,
    kStFrozen = 2,
    kStSlow = 3,
    kStNoIncome = 4,
    kStBlessed = 5,
    kStDoubleRent = 6,
    kStKnockedOut = 7,
    kStAsleep = 8,
    kStTied = 10
};

// Prop cards (GameEvent 9's sub-event when played); names as the hand shows them.
enum CardId {
    kCardRoadblock = 1,
    kCardViciousDog = 2,
    kCardHouseSwap = 3,  // two lots swap type, level and price
    kCardLotSwap = 4,    // two lots swap owners
    kCardFreeze = 5,
    kCardSnail = 6,
    kCardUTurn = 7,
    kCardRentStrike = 8,
    kCardDoubleRent = 9,
    kCardPickpocket = 10,
    kCardRobbery = 11,
    kCardRope = 12,
    kCardFlowers = 13,
    kCardRottenEgg = 14,
    kCardCheer = 15,
    kCardBoo = 16,
    kCardHighFive = 17,
    kCardWink = 18,
    kCardThumbsUp = 19,
    kCardRaspberry = 20,
    kCardLure = 21,
    kCardTaxAudit = 22,
    kCardRemoteDice = 23,
    kCardTornado = 24,
    kCardStreetClosure = 25,
    kCardAngel = 26,
    kCardGemBag = 27,
    kCardCashGift = 28,
    kCardSeizeLot = 29,
    kCardMerge = 30,
    kCardFireworks = 31,
    kCardLandGrant = 32,
    kCardExorcise = 33,
    kCardAmulet = 34,
    kCardLuckyStar = 35,
    kCardMirror = 36,  // passive: answers a card aimed at its holder
    kCardDetour = 37   // passive: spares its holder a road NPC
};
// Cards a grid, the news, a god or the store hand out: 1 to this.
constexpr int kCardCount = kCardLuckyStar;

// Hero magics: hero id * 100 + n. In a hand, a magic's count is its cooling rounds.
constexpr int kMagicBase = 10000;
enum MagicId {
    kMagicDividend = 10101,
    kMagicGemRush = 10102,
    kMagicLeap = 10201,
    kMagicBargain = 10202,  // passive: halves the next rent its holder pays
    kMagicShield = 10301,
    kMagicDoublePrice = 10302
};

// What a card's or magic's param names, by the way the client lets a player aim it.
enum class CardAim {
    kNothing,    // the use button: param 0
    kRoad,       // a road position
    kLot,        // a house position
    kSeat,       // a seat in the game, the user's own included
    kOtherSeat,  // a seat in the game other than the user's
    kFace        // a dice face 1-6
};

// Road NPCs and the gods that attach to a hero (GameEvent 8's sub-event).
enum NpcId {
    kNpcRoadblock = 1,
    kNpcViciousDog = 2,
    kNpcRobber = 3,
    kNpcThief = 4,
    kNpcThunderGod = 5,
    kNpcBuilderGod = 6,
    kNpcPovertyGod = 7,
    kNpcWealthGod = 8,
    kNpcBadLuckGod = 9,
    kNpcFortuneGod = 10,
    kNpcMuddleGod = 11,
    kNpcLandGod = 12,
    kNpcTreasureChest = 13
};

// Sub-events of kEvNews.
enum NewsSub {
    kNewsEarthquake = 1,  // two built houses fall
    kNewsSpeeding = 2,    // to the nearest prison
    kNewsStorm = 3,       // the street's houses fall
    kNewsFoodPoisoning = 4,
    kNewsPickpockets = 5,
    kNewsLottery = 6,
    kNewsFoundCard = 7,
    kNewsFine = 8,
    kNewsPropertyBoom = 9,
    kNewsBlessed = 10
};

// Countdown params that are not states.
constexpr int kCountHotel = 9;
constexpr int kCountNpc = 11;

// House types on a lot.
enum HouseType { kEmptyLot = 0, kNormalHouse = 1, kChainStore = 2, kHotel = 3 };

// Game modes (the room's gamemode).
enum GameMode { kUnlimited = 1, kTimeLimited = 2 };

// {first, second}: (card id, count) in hands, (card id, gem price) in the special store,
// (state, rounds) and (other seat, rounds) in a restore.
struct Pair {
    int first = 0;
    int second = 0;
    bool operator==(const Pair& o) const { return first == o.first && second == o.second; }
};

// One seat's settlement inside the game-over event.
struct PayNode {
    int seat = 0;
    int exp = 0;
    int coins = 0;
    int wealth = 0;
    bool win = false;
};

// One GameEvent. A field that has no value is left absent on the wire; toSeat absent reads
// as -1 on the client, every other absent field as 0, so -1 is always given explicitly.
struct Event {
    int event = 0;
    int subEvent = 0;
    std::optional<int> param;
    std::vector<int> params;
    std::optional<int> seat;
    std::optional<int> toSeat;
    std::optional<int> addGem;
    std::optional<int> curGem;
    std::optional<int> addCash;
    std::optional<int> curCash;
    std::optional<int> roadPos;
    std::optional<int> housePos;
    std::optional<int> houseType;
    std::optional<int> houseLev;
    std::optional<int> housePrice;
    std::vector<int> addCards;
    std::optional<int> efid;
    std::optional<int> rounds;
    std::optional<int> secs;
    std::vector<PayNode> nodes;
};

// Refusal codes the client has texts for.
constexpr int kErrNotNow = 4006;     // not on turn, not now, or asleep
constexpr int kErrBadCard = 4007;    // card not held, magic cooling, or a bad target
constexpr int kErrFewGems = 4008;    // store: too few gems
constexpr int kErrFreeUsed = 4009;   // store: the free refresh of this turn is spent
constexpr int kErrStoreSlot = 4011;  // store: bad slot, or bought already

// What one operation produced. `move` true: send a 1404 with dicemotion {seat, steps, events};
// false: a 1403 with events. `ok` false: refused, nothing changed; `err` says why when the
// asker is to be told (a card: an empty 1403 with that err, to the asker only).
struct Outcome {
    bool ok = false;
    int err = 0;
    bool move = false;
    int seat = -1;
    std::vector<int> steps;
    std::vector<Event> events;
};

// The starting state of one seat (RoundTurn.INIT_SEAT). `cards` holds the whole hand, magics
// first with count = cooling rounds; the game server blanks other seats' lists per recipient.
struct InitSeat {
    int seat = 0;
    int pos = 0;
    int dir = 0;
    int cash = 0;
    int gems = 0;
    int coins = 0;
    int tickets = 0;
    std::vector<Pair> cards;
    std::vector<Pair> pcards;
};

// RestoreFighting without the map (the map is CGame::board(), the merged copy).
struct RestoreHouse {
    int type = 0;
    int lev = 0;
    int price = 0;
    int seat = -1;  // owner, -1 unowned
};

struct RestoreNpc {
    int id = 0;
    int pos = 0;
    int round = 0;
};

struct RestoreSeat {
    int seat = 0;
    int pos = 0;
    int dir = 0;
    int gems = 0;
    int cash = 0;
    int coins = 0;
    int tickets = 0;
    std::vector<Pair> cards;
    int npc = 0;
    int npcRounds = 0;
    std::vector<Pair> leagues;  // {other seat, rounds} of the tied state
    std::vector<Pair> states;   // {state, rounds}; never tied, the NPC or a hotel stay
    std::vector<Pair> pcards;
};

struct Restore {
    int rounds = 0;
    int timev = 0;  // frames left of the current turn
    int secs = 0;
    int turnseat = 0;
    std::vector<RestoreHouse> houses;  // one per house grid, in list order
    std::vector<RestoreSeat> seats;
    std::vector<RestoreNpc> npcs;
    std::vector<int> disStreets;
    int refreshTicket = 0;
    int refreshCoin = 0;
};

// The card store of one seat (RefreshCardStoreRes.items / BuyPropCardRes).
struct StoreResult {
    int err = 0;
    std::vector<Pair> items;  // 12 x {card id, gem price}
};

struct BuyResult {
    int err = 0;
    int cardid = 0;
    int curGems = 0;
    int idx = 0;
    bool pcard = false;  // bought from the special tab
};

// A seat's result at game over, for the statement and the role's settlement.
struct SeatResult {
    int seat = 0;
    bool win = false;
    int exp = 0;
    int coins = 0;
    int wealth = 0;     // wealth gained
    int rankDelta = 0;  // +20 or -10; the role's rank never goes below 0
    int assets = 0;     // cash + house prices at the end
};

}  // namespace rules
