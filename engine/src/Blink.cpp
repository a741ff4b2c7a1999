/*
 * Switches the target's visibility on and off over time, and on stop restores the visibility it
 * had at start().
 */
#include "engine/Blink.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

Blink* Blink::create(float duration, int times) {
    return make<Blink>(duration, times);
}

void Blink::start(Node* target) {
    IntervalAction::start(target);
    m_original = target->visible();
}

void Blink::update(float t) {
    float slice = 1.0f / static_cast<float>(m_times);
    // With 2 blinks a slice is 0.5: hidden up to t = 0.25, then shown until 0.5.
    float m = std::fmod(t, slice);
    m_target->setVisible(m > slice / 2);
}

void Blink::onStop() {
    if (m_target) m_target->setVisible(m_original);
}

Action* Blink::clone() const {
    return create(static_cast<float>(m_duration), m_times);
}

}  // namespace engine
