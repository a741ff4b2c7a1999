#pragma once

#include <string>
#include <vector>

#include "rules/CBoard.h"
#include "rules/CGame.h"

namespace rulestest {

// The committed board `name` ("map1".."map4"), parsed; fails the test when it does not load.
rules::CBoard loadBoard(const std::string& name);
std::string readMap(const std::string& name);

// A game on `board` with the usual heroes: 101 (magics 10101, 10102), 102, 103 ...
rules::GameSetup setupFor(int playerNum, int gameMode = rules::kUnlimited, uint64_t seed = 7);
std::unique_ptr<rules::CGame> makeGame(const rules::CBoard& board, int playerNum,
                                       int gameMode = rules::kUnlimited, uint64_t seed = 7);

// Puts `seat` one step before road grid `target`, facing it, on a grid where the step cannot
// fork; false when the board has no such grid.
bool placeBefore(rules::CGame& game, int seat, int target);

// The first plain road grid serving a valid lot of size `size` (0: any), or -1.
int roadServing(const rules::CBoard& board, int size);
// The first road grid of kind `kind`, or -1.
int roadOfKind(const rules::CBoard& board, int kind);

const rules::Event* find(const std::vector<rules::Event>& events, int type, int sub, int from = 0);
int count(const std::vector<rules::Event>& events, int type, int sub);
int indexOf(const std::vector<rules::Event>& events, int type, int sub);

// Moves `seat` (on turn) one step onto `target`, failing the test when it does not get there.
rules::Outcome stepOnto(rules::CGame& game, int seat, int target, int secs = 0);
// A road grid where landing does nothing: plain and serving no lot, else a gem grid.
int harmlessRoad(const rules::CBoard& board);

// Plays turns with autoPlay until the seat on turn is `seat` in kWaitThrow (at most 64 moves).
bool playUntilTurnOf(rules::CGame& game, int seat, int secs = 0);

}  // namespace rulestest
