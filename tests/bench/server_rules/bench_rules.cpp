// How fast the rules play: whole games of computer players, and the restore snapshot.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "bots/CBotBrain.h"
#include "rules/CGame.h"

namespace {

// An unreadable file yields empty text, and a text that does not parse yields a default board, so
// the caller gets a board object in either case.
rules::CBoard board(const char* name) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/" + name + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto b = rules::CBoard::parse(name, ss.str(), &error);
    return b ? *b : rules::CBoard();
}

// Two players take seats 0 and 2, since the odd ones are skipped; four take all. Hero and magics
// follow from the seat: seat 2 gets hero 103 with magics 10301 and 10302.
std::unique_ptr<rules::CGame> game(const rules::CBoard& b, int players, uint64_t seed) {
    rules::GameSetup setup;
    setup.playerNum = players;
    setup.seed = seed;
    for (int seat = 0; seat < 4; ++seat) {
        if (players == 2 && seat % 2) continue;
        rules::SeatSetup s;
        s.seat = seat;
        s.heroId = 101 + seat % 3;
        s.magics = {s.heroId * 100 + 1, s.heroId * 100 + 2};
        setup.seats.push_back(s);
    }
    return rules::CGame::create(b, setup, nullptr);
}

// Range 0 picks the map and range 1 the number of players. The board is parsed once, outside the
// timed loop, while creating the game is part of the time. Seeds start at 1 on every call and go
// up by one per game, so runs with the same number of iterations play the same games.
void BM_BotGameToTheEnd(benchmark::State& state) {
    const char* maps[] = {"map1", "map2", "map3", "map4"};
    rules::CBoard b = board(maps[state.range(0)]);
    const int players = static_cast<int>(state.range(1));
    uint64_t seed = 1;
    int64_t moves = 0;
    for (auto _ : state) {
        auto g = game(b, players, seed++);
        g->begin(0);
        while (!g->over()) {
            rules::Outcome o = bots::CBotBrain::act(*g, g->turnSeat(), 0);
            benchmark::DoNotOptimize(o.events.data());
            ++moves;
        }
    }
    // An average over all games of the run, which helps to tell slower moves from longer games.
    state.counters["moves_per_game"] =
        benchmark::Counter(static_cast<double>(moves) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BotGameToTheEnd)
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({3, 2})
    ->Args({3, 4})
    ->Unit(benchmark::kMicrosecond);

// The game is first moved on by up to 40 automatic steps, so the snapshot has something to hold.
// The timed loop then restores from the same unchanged position each time.
void BM_RestoreSnapshot(benchmark::State& state) {
    rules::CBoard b = board("map4");
    auto g = game(b, 4, 3);
    g->begin(0);
    for (int k = 0; k < 40 && !g->over(); ++k)
        g->autoPlay(k);
    for (auto _ : state) {
        rules::Restore r = g->restore(100);
        benchmark::DoNotOptimize(r.houses.data());
    }
}
BENCHMARK(BM_RestoreSnapshot);

// The file is read before the loop, so the disk has no part in the time.
void BM_ParseAndCheckBoard(benchmark::State& state) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/map4.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (auto _ : state) {
        auto b = rules::CBoard::parse("map4", text, nullptr);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_ParseAndCheckBoard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
