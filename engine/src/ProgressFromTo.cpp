/*
 * Drives a ProgressTimer's percentage between two values fixed at creation, whatever the timer
 * shows at start. From 20 to 80, t = 0.5 gives 50.
 */
#include "engine/ProgressFromTo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Renderer.h"

namespace engine {

void ProgressFromTo::update(float t) {
    // A target of another type is left alone.
    if (auto* p = dynamic_cast<ProgressTimer*>(m_target))
        p->setPercentage(m_from + (m_to - m_from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    return make<ProgressFromTo>(duration, from, to);
}

Action* ProgressFromTo::clone() const {
    return create(static_cast<float>(m_duration), m_from, m_to);
}

}  // namespace engine
