/*
 * Turns the target in a straight line from its rotation at start to m_to.
 */
#include "engine/RotateTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

RotateTo* RotateTo::create(float duration, float degrees) {
    return make<RotateTo>(duration, degrees);
}

void RotateTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->rotation();
}

void RotateTo::update(float t) {
    // No shorter way round is sought: 350 to 10 passes 180 at t = 0.5.
    m_target->setRotation(lerp(m_from, m_to, t));
}

Action* RotateTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

}  // namespace engine
