/*
 * Collects the duration of each frame while a game scene runs, and splits off the time and CPU
 * spent between frames that both found the dice enabled. sample() must be called once after each
 * frame, as each call measures from the marks left by the one before; jsonLine() only reads the
 * totals.
 */
#include "host/CFrameStats.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/testing/TestDriver.h"
#include "game/CDice.h"
#include "game/GameScene.h"
#include "json/Json.h"

double CFrameStats::cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void CFrameStats::sample(double workMs) {
    engine::Scene* scene = engine::Director::getInstance()->runningScene();
    if (!scene || !GameScene::of(scene)) {
        m_waiting = false;
        return;
    }
    m_work.push_back(workMs);
    engine::TestDriver driver;
    auto* dice = dynamic_cast<CDice*>(driver.find("//DICE"));
    const bool waiting = dice && dice->enabled();
    const auto now = std::chrono::steady_clock::now();
    const double cpu = cpuSeconds();
    // Both ends of the interval must be waiting, so the frame in which the dice becomes enabled
    // only sets the marks.
    if (waiting && m_waiting) {
        m_idleWall += std::chrono::duration<double>(now - m_wallMark).count();
        m_idleCpu += cpu - m_cpuMark;
    }
    m_waiting = waiting;
    m_wallMark = now;
    m_cpuMark = cpu;
}

std::string CFrameStats::jsonLine() const {
    std::vector<double> sorted = m_work;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) {
        if (sorted.empty()) return -1.0;
        // With 10 frames, p 0.50 gives index 5, the sixth smallest, and p 0.99 gives 9, the
        // largest.
        const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
        return sorted[i];
    };
    json::Ptr line = json::newObject();
    json::addNumber(line.get(), "frame_p50_ms", pct(0.50));
    json::addNumber(line.get(), "frame_p99_ms", pct(0.99));
    json::addNumber(line.get(), "cpu_idle_pct", m_idleWall > 0 ? 100 * m_idleCpu / m_idleWall : -1);
    json::addInt(line.get(), "frames", static_cast<int64_t>(m_work.size()));
    json::addNumber(line.get(), "idle_s", m_idleWall);
    return json::print(line.get());
}
