#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

// Frame figures of a game as it is played: the work of each frame while a game scene runs,
// and the process's CPU share while the own dice waits for its throw (nothing moves then, so
// it should be close to nothing).
class CFrameStats {
  public:
    // After each frame, with what the frame took.
    void sample(double workMs);
    // {"frame_p50_ms", "frame_p99_ms", "cpu_idle_pct", "frames", "idle_s"}; -1 for a figure
    // that had nothing to measure.
    std::string jsonLine() const;

  private:
    static double cpuSeconds();

    std::vector<double> m_work;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_wallMark;
    double m_cpuMark = 0;
    double m_idleWall = 0;
    double m_idleCpu = 0;
};
