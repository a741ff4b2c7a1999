/*
 * Turns elapsed time into a fraction from 0 to 1 for update, and returns the time left over once
 * the duration is reached.
 */
#include "engine/IntervalAction.h"

namespace engine {

namespace {
constexpr double kEpsilon = 1e-6;
}

void IntervalAction::start(Node* target) {
    Action::start(target);
    m_elapsed = 0;
}

double IntervalAction::advance(double dt) {
    if (m_done) return dt;
    m_elapsed += dt;
    // The tolerance ends a run that rounding left just short, and a zero duration finishes here,
    // before the division below. With duration 0.5, elapsed 0.4 and dt 0.25, left is 0.15.
    if (m_elapsed + kEpsilon >= m_duration) {
        double left = m_elapsed - m_duration;
        m_elapsed = m_duration;
        m_done = true;
        update(1.0f);
        return left > 0 ? left : 0;
    }
    update(static_cast<float>(m_elapsed / m_duration));
    return 0;
}

}  // namespace engine
