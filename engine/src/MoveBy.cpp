/*
 * Moves the target by an offset from the position recorded at start, so starting again moves it on
 * by the same amount.
 */
#include "engine/MoveBy.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& by) {
    return make<MoveBy>(duration, by);
}

void MoveBy::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->position();
}

void MoveBy::update(float t) {
    m_target->setPosition(m_from + m_by * t);
}

Action* MoveBy::clone() const {
    return create(static_cast<float>(m_duration), m_by);
}

}  // namespace engine
