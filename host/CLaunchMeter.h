#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "host/CHostScript.h"

// Measures a launch: the time from the start of the process to the login step, the atlases
// the launch scene loaded on its way, and the resident memory once they are in.
class CLaunchMeter {
  public:
    CLaunchMeter() = default;
    ~CLaunchMeter();
    CLaunchMeter(const CLaunchMeter&) = delete;
    CLaunchMeter& operator=(const CLaunchMeter&) = delete;

    // Starts counting atlas loads (the log lines the preload writes); log lines still go to
    // standard error.
    void start();
    // Runs frames until the login step shows (its server-area text) or kTimeout passed.
    bool waitForLoginStep(const CHostScript::FrameFn& frame,
                          std::chrono::steady_clock::time_point started);
    // {"login_step_s":..,"atlases":..,"rss_mb":..}; login_step_s is -1 when it never showed.
    std::string jsonLine() const;

    int atlases() const { return m_atlases.load(); }
    static double residentMb();

    static constexpr double kTimeout = 60;
    static constexpr const char* kLoginStepNode = "//CUR_AREA";

  private:
    bool m_started = false;
    std::atomic<int> m_atlases{0};
    double m_loginStep = -1;
    double m_rssMb = 0;
};
