/*
 * Turns the target by m_by from the rotation read at start, so each run adds to the last.
 */
#include "engine/RotateBy.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

RotateBy* RotateBy::create(float duration, float degrees) {
    return make<RotateBy>(duration, degrees);
}

void RotateBy::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->rotation();
}

void RotateBy::update(float t) {
    // From 30 by 90, t = 0.5 gives 75.
    m_target->setRotation(m_from + m_by * t);
}

Action* RotateBy::clone() const {
    return create(static_cast<float>(m_duration), m_by);
}

}  // namespace engine
