/*
 * Builds the boards and games that the rules tests run on, and steers a game into the position a
 * test needs. Map text goes through the parser to a board, and the board goes with fixed seats and
 * a seed into a game that is returned before `begin` has been called. Failures are recorded with
 * EXPECT checks, so a helper still returns and the calling test carries on, possibly with an empty
 * board or a null game.
 */
#include "RulesTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rulestest {

std::string readMap(const std::string& name) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/" + name + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

rules::CBoard loadBoard(const std::string& name) {
    std::string error;
    auto board = rules::CBoard::parse(name, readMap(name), &error);
    EXPECT_TRUE(board.has_value()) << error;
    return board ? *board : rules::CBoard();
}

rules::GameSetup setupFor(int playerNum, int gameMode, uint64_t seed) {
    rules::GameSetup setup;
    setup.playerNum = playerNum;
    setup.gameMode = gameMode;
    setup.seed = seed;
    // Two players sit at seats 0 and 2, so seat numbers are not consecutive indexes; other counts
    // fill seats 0 to 3.
    std::vector<int> seats = playerNum == 2 ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3};
    for (int seat : seats) {
        rules::SeatSetup s;
        s.seat = seat;
        // Seats 0, 1, 2, 3 get heroes 101, 102, 103, 101, so seats 0 and 3 share a hero. Coins and
        // tickets differ by seat, which lets a test tell whose values it sees.
        s.heroId = 101 + seat % 3;
        s.magics = {s.heroId * 100 + 2, s.heroId * 100 + 1};
        s.heroCards = {5, 27};
        s.pcards = {{1, 3}, {2, 4}};
        s.coins = 1000 + seat;
        s.tickets = seat;
        setup.seats.push_back(s);
    }
    return setup;
}

std::unique_ptr<rules::CGame> makeGame(const rules::CBoard& board, int playerNum, int gameMode,
                                       uint64_t seed) {
    std::string error;
    auto game = rules::CGame::create(board, setupFor(playerNum, gameMode, seed), &error);
    EXPECT_TRUE(game) << error;
    return game;
}

bool placeBefore(rules::CGame& game, int seat, int target) {
    const rules::CBoard& b = game.board();
    // Indexed by direction 1 to 4, each entry is the opposite direction; entry 0 is filler.
    // Looking from `target` towards `back[d]` finds the grid from which direction `d` leads onto
    // it.
    static const int back[5] = {0, rules::kSouth, rules::kNorth, rules::kEast, rules::kWest};
    for (int d = 1; d <= 4; ++d) {
        int from = b.neighbour(target, back[d]);
        if (from < 0) continue;
        // Counts the exits other than the one behind the seat. Exactly one means the step can only
        // go to `target`; with two, the move could fork away from it.
        int ways = 0;
        for (int e = 1; e <= 4; ++e)
            if (e != back[d] && b.neighbour(from, e) != -1) ++ways;
        if (ways != 1) continue;
        game.setPos(seat, from, d);
        return true;
    }
    return false;
}

int roadServing(const rules::CBoard& board, int size) {
    for (size_t i = 0; i < board.roads().size(); ++i) {
        const rules::RoadGrid& g = board.roads()[i];
        // The sign of `house` is tested first because a negative value means no lot and must not
        // be used as an index.
        if (g.id != rules::kPlain || g.house < 0) continue;
        if (size == 0 || board.houses()[g.house].id == size) return static_cast<int>(i);
    }
    return -1;
}

int roadOfKind(const rules::CBoard& board, int kind) {
    for (size_t i = 0; i < board.roads().size(); ++i)
        if (board.roads()[i].id == kind) return static_cast<int>(i);
    return -1;
}

// The result points into `events`, so that vector must outlive it and stay unmodified. To find a
// later match, pass the index after the previous one as `from`.
const rules::Event* find(const std::vector<rules::Event>& events, int type, int sub, int from) {
    for (size_t i = static_cast<size_t>(from); i < events.size(); ++i)
        if (events[i].event == type && events[i].subEvent == sub) return &events[i];
    return nullptr;
}

int count(const std::vector<rules::Event>& events, int type, int sub) {
    int n = 0;
    for (const rules::Event& e : events)
        n += e.event == type && e.subEvent == sub;
    return n;
}

int indexOf(const std::vector<rules::Event>& events, int type, int sub) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].event == type && events[i].subEvent == sub) return static_cast<int>(i);
    return -1;
}

rules::Outcome stepOnto(rules::CGame& game, int seat, int target, int secs) {
    EXPECT_EQ(game.turnSeat(), seat);
    EXPECT_TRUE(placeBefore(game, seat, target));
    // The die is scripted before the throw that uses it; a 1 makes the path exactly `target`.
    game.scriptDice(seat, 1);
    rules::Outcome o = game.throwDice(seat, secs);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.steps, std::vector<int>{target});
    return o;
}

int harmlessRoad(const rules::CBoard& board) {
    for (size_t i = 0; i < board.roads().size(); ++i)
        if (board.roads()[i].id == rules::kPlain && board.roads()[i].house < 0)
            return static_cast<int>(i);
    return roadOfKind(board, rules::kGem1);
}

bool playUntilTurnOf(rules::CGame& game, int seat, int secs) {
    for (int k = 0; k < 64; ++k) {
        if (game.over()) return false;
        // Checked before playing, so a game already waiting for this seat's throw is left
        // untouched. A build dialog of the same seat does not count and is played through.
        if (game.phase() == rules::Phase::kWaitThrow && game.turnSeat() == seat) return true;
        if (!game.autoPlay(secs).ok) return false;
    }
    return false;
}

}  // namespace rulestest
