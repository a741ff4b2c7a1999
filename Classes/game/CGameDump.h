#pragma once

#include <string>

class GameScene;

// A canonical text of what a game scene shows, one fact a line in a fixed order: the round, the
// seat on turn and whether the dice waits for a throw, every lot (owner, type, level, closed),
// every hero (cell, facing, end, state icons with their rounds, the NPC behind it), the road
// NPCs, each seat's cash and gems on the seats panel, the local hand (prop cards, magics with
// their cooling, special cards), an open build dialog or card store, and last the clocks. Two
// scenes at the same point of the same game give the same text, however they got there (played
// along or restored).
class CGameDump {
  public:
    // The clocks (turn countdown and game seconds) run on each client's own frames; leave them
    // out to compare two clients exactly.
    static std::string text(const GameScene& scene, bool withClocks = true);
    // The clock line alone: "clock turn_secs S game_secs G".
    static std::string clocks(const GameScene& scene);
};
