#pragma once

#include <chrono>
#include <functional>

// Waits that end on a condition, never on a fixed sleep; every one is bounded so a failing test
// cannot hang.

// Polls pred until it holds; false when `timeout` of wall time went by first.
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the main-thread queue (what the frame loop would) until pred holds; false when `timeout`
// of wall time went by first.
bool drainUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Steps the director a frame at a time until pred holds (checked before each frame). Work on
// other threads (network, downloads) runs in real time, so each frame leaves it a moment, and
// pictures asked for are decoded before the next frame whatever the machine's speed. False
// when `timeout` of wall time went by first or the director ended; pred is asked once more then.
bool frameUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
