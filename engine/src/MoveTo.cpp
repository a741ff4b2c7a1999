/*
 * Moves the target in a straight line to m_to from wherever it stands at start. From x = 10 to 30,
 * t = 0.25 gives 15.
 */
#include "engine/MoveTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

MoveTo* MoveTo::create(float duration, const Vec2& to) {
    return make<MoveTo>(duration, to);
}

void MoveTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->position();
}

void MoveTo::update(float t) {
    m_target->setPosition(lerp(m_from.x, m_to.x, t), lerp(m_from.y, m_to.y, t));
}

Action* MoveTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

}  // namespace engine
