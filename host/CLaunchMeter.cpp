/*
 * Times a launch by taking over the log sink, then running frames until the login node turns up.
 * start() has to come first, since atlases are counted from lines logged while the sink is in
 * place. waitForLoginStep() then sets the time and memory that jsonLine() prints.
 */
#include "host/CLaunchMeter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/testing/TestDriver.h"

CLaunchMeter::~CLaunchMeter() {
    // The sink captures `this`, so it must not outlive the meter; one that never started leaves
    // the current sink alone.
    if (m_started) engine::setLogSink(nullptr);
}

void CLaunchMeter::start() {
    m_started = true;
    engine::setLogSink([this](const std::string& line) {
        // "plist[index name] texture": one per atlas the preload has added.
        if (line.compare(0, 6, "plist[") == 0) ++m_atlases;
        std::fputs(line.c_str(), stderr);
        if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
    });
}

bool CLaunchMeter::waitForLoginStep(const CHostScript::FrameFn& frame,
                                    std::chrono::steady_clock::time_point started) {
    engine::TestDriver driver;
    // Counted from `started`, so time spent before this call uses up part of the 60 s.
    const auto deadline = started + std::chrono::milliseconds(static_cast<long>(kTimeout * 1000));
    while (driver.find(kLoginStepNode) == nullptr) {
        if (std::chrono::steady_clock::now() >= deadline || !frame()) {
            engine::log("measure: no login step within %.0f s", kTimeout);
            // Memory is taken on failure too, while m_loginStep stays -1 and prints as -1.00.
            m_rssMb = residentMb();
            return false;
        }
    }
    m_loginStep = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    m_rssMb = residentMb();
    return true;
}

std::string CLaunchMeter::jsonLine() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"login_step_s\":%.2f,\"atlases\":%d,\"rss_mb\":%.1f}",
                  m_loginStep, m_atlases.load(), m_rssMb);
    return buf;
}

double CLaunchMeter::residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The figure is in kB: 204800 gives 200.0.
        if (line.compare(0, 6, "VmRSS:") == 0) {
            long kb = 0;
            std::sscanf(line.c_str() + 6, "%ld", &kb);
            return static_cast<double>(kb) / 1024.0;
        }
    }
    return 0;
}
