#pragma once

#include <asio.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "game/GamePlan.h"
#include "net/CConnection.h"
#include "rules/CGame.h"

namespace tolvsrv {

// One room's game on the game server: the sessions and connections of its seats and, once
// every seat has connected, the board rules' game.
struct LiveGame {
    explicit LiveGame(asio::io_context& io) : timer(io) {}

    GamePlan plan;
    uint64_t serial = 0;
    std::array<bool, 4> inGame{};  // the seat takes part
    std::array<bool, 4> bot{};
    std::array<uint32_t, 4> roleids{};
    std::array<std::string, 4> sessions;
    std::array<ConnectionPtr, 4> conns;
    std::array<bool, 4> connected{};  // has sent a valid connect at least once
    std::array<bool, 4> entered{};    // has had its enter-game push
    std::unique_ptr<rules::CGame> game;
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point startedAt;
    double pace = 0;  // seconds the last outcome needs on screen
    bool overReported = false;
    bool freeing = false;
    int secsShift = 0;  // a test moved the game clock

    int secs() const {
        if (!game) return 0;
        return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now() - startedAt)
                                    .count()) +
               secsShift;
    }
    bool everyoneConnected() const {
        for (int s = 0; s < 4; ++s) {
            if (inGame[s] && !bot[s] && !connected[s]) return false;
        }
        return true;
    }
};

}  // namespace tolvsrv
