/*
 * Scales a node from the scale it has when the action starts to a target scale, reading the start
 * values in start and blending each axis in update.
 */
#include "engine/ScaleTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

ScaleTo* ScaleTo::create(float duration, float scale) {
    return make<ScaleTo>(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return make<ScaleTo>(duration, sx, sy);
}

void ScaleTo::start(Node* target) {
    IntervalAction::start(target);
    m_fromX = target->scaleX();
    m_fromY = target->scaleY();
}

void ScaleTo::update(float t) {
    m_target->setScale(lerp(m_fromX, m_toX, t), lerp(m_fromY, m_toY, t));
}

// Start values are left out, since the copy reads its own in start.
Action* ScaleTo::clone() const {
    return create(static_cast<float>(m_duration), m_toX, m_toY);
}

}  // namespace engine
