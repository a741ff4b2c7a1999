/*
 * Produces repeatable random numbers with SplitMix64: each step adds a fixed odd constant to the
 * 64-bit state and scrambles the sum. Ranged draws use up queued scripted values first, while
 * percentage draws go straight to the generator.
 */
#include "rules/CRandom.h"

#include <limits>

namespace rules {

uint64_t CRandom::derive(uint64_t seed, uint64_t serial, uint64_t stream) {
    CRandom mix(seed ^ (serial * 0xD1B54A32D192ED03ULL) ^ (stream * 0xC2B2AE3D27D4EB4FULL));
    mix.next();
    return mix.next();
}

uint64_t CRandom::next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int CRandom::range(int lo, int hi) {
    if (hi < lo) return lo;
    int scripted = 0;
    // Scripted values outside lo..hi are popped and lost on the way to the first one that fits.
    while (takeScript(&scripted))
        if (scripted >= lo && scripted <= hi) return scripted;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // Rejection keeps every value equally likely.
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // With a span of 6, max % 6 is 3, so the four highest draws are thrown away.
    const uint64_t limit = max - max % span;
    uint64_t r = next();
    while (r >= limit)
        r = next();
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

bool CRandom::chance(int pct) {
    if (pct <= 0) return false;
    if (pct >= 100) return true;
    return static_cast<int>(next() % 100) < pct;
}

bool CRandom::takeScript(int* value) {
    if (m_script.empty()) return false;
    *value = m_script.front();
    m_script.pop_front();
    return true;
}

}  // namespace rules
