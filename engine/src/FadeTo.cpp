/*
 * Fades a node evenly from the opacity it has at the start to a given one.
 */
#include "engine/FadeTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return make<FadeTo>(duration, opacity);
}

void FadeTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->opacity();
}

void FadeTo::update(float t) {
    float v = lerp(static_cast<float>(m_from), static_cast<float>(m_to), t);
    // Rounded, not cut off: from 255 to 0, t = 0.25 gives 191.25 and sets 191.
    m_target->setOpacity(static_cast<uint8_t>(std::lround(v)));
}

Action* FadeTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

}  // namespace engine
