/*
 * Bounded polling loops measured on the steady clock, so a change of the system time neither
 * stretches nor cuts a wait. pred runs on the calling thread.
 */
#include "support/Wait.h"

#include <thread>

#include "engine/Director.h"
#include "engine/TextureCache.h"
#include "engine/platform/MainThread.h"

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool drainUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            // The queue runs after pred fails, so what a drained task changed is seen at the
            // following poll.
            if (pred()) return true;
            engine::drainMainThread();
            return false;
        },
        timeout);
}

bool frameUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    engine::Director* d = engine::Director::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // An ended director is not stepped again.
        if (d->ended() || std::chrono::steady_clock::now() >= deadline) return pred();
        d->textureCache().waitForDecodes(10);
        d->frame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}
