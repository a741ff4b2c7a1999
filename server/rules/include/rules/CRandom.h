#pragma once

#include <cstdint>
#include <deque>

namespace rules {

// A reproducible stream: splitmix64, reduced to ranges by our own code so the same seed gives
// the same game on every standard library. Values queued by a test script come out first.
class CRandom {
  public:
    explicit CRandom(uint64_t seed = 0) : m_state(seed) {}

    // Seed of sub-stream `stream` of game `serial`: the streams never shift one another.
    static uint64_t derive(uint64_t seed, uint64_t serial, uint64_t stream);

    uint64_t next();
    // Uniform in [lo, hi]; a scripted value inside the range is used first (others are dropped).
    int range(int lo, int hi);
    // True with probability pct / 100.
    bool chance(int pct);

    void script(int value) { m_script.push_back(value); }
    bool hasScript() const { return !m_script.empty(); }
    // Takes the next scripted value, if any, without range checks.
    bool takeScript(int* value);

  private:
    uint64_t m_state;
    std::deque<int> m_script;
};

}  // namespace rules
