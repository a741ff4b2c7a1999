/*
 * Moves the target in a straight line from where it stands at start to m_to, adding a parabolic
 * lift for each jump.
 */
#include "engine/JumpTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

JumpTo* JumpTo::create(float duration, const Vec2& to, float height, int jumps) {
    return make<JumpTo>(duration, to, height, jumps);
}

void JumpTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->position();
}

void JumpTo::update(float t) {
    // A jump takes 1 / m_jumps of t. With 3 jumps, t = 0.5 gives frac 0.5, and 4 * 0.5 * 0.5 = 1
    // puts the lift at full height.
    float frac = std::fmod(t * static_cast<float>(m_jumps), 1.0f);
    if (t >= 1.0f) frac = 0;
    float lift = m_height * 4.0f * frac * (1.0f - frac);
    m_target->setPosition(lerp(m_from.x, m_to.x, t), lerp(m_from.y, m_to.y, t) + lift);
}

Action* JumpTo::clone() const {
    return create(static_cast<float>(m_duration), m_to, m_height, m_jumps);
}

}  // namespace engine
