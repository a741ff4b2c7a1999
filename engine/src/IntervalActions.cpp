/*
 * Animates one node property at a time. start records the target's current value, and update
 * writes a value worked out from that record and t, so errors do not build up from frame to frame,
 * but other writes to the same property are overwritten. t comes from IntervalAction and ends at
 * exactly 1. clone copies the settings and not the recorded value, so a clone reads its own when
 * started.
 */
#include "engine/IntervalActions.h"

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
    // Read at start and not at creation, so the move begins wherever the node stands by then.
    m_from = target->position();
}
void MoveTo::update(float t) {
    m_target->setPosition(lerp(m_from.x, m_to.x, t), lerp(m_from.y, m_to.y, t));
}
Action* MoveTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

MoveBy* MoveBy::create(float duration, const Vec2& by) {
    return make<MoveBy>(duration, by);
}
void MoveBy::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->position();
}
void MoveBy::update(float t) {
    // Measured from the recorded start: by (100, 0) from x = 20 gives x = 70 at t = 0.5.
    m_target->setPosition(m_from + m_by * t);
}
Action* MoveBy::clone() const {
    return create(static_cast<float>(m_duration), m_by);
}

JumpTo* JumpTo::create(float duration, const Vec2& to, float height, int jumps) {
    return make<JumpTo>(duration, to, height, jumps);
}
void JumpTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->position();
}
void JumpTo::update(float t) {
    // frac is the progress within the current jump. With 2 jumps and height 40, t = 0.25 gives
    // frac 0.5 and a lift of 40 * 4 * 0.5 * 0.5 = 40, the peak; t = 0.5 gives 0, a landing.
    float frac = std::fmod(t * static_cast<float>(m_jumps), 1.0f);
    if (t >= 1.0f) frac = 0;
    float lift = m_height * 4.0f * frac * (1.0f - frac);
    m_target->setPosition(lerp(m_from.x, m_to.x, t), lerp(m_from.y, m_to.y, t) + lift);
}
Action* JumpTo::clone() const {
    return create(static_cast<float>(m_duration), m_to, m_height, m_jumps);
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return make<ScaleTo>(duration, scale, scale);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return make<ScaleTo>(duration, sx, sy);
}
void ScaleTo::start(Node* target) {
    IntervalAction::start(target);
    // The axes are recorded apart: a node at 1 by 2 going to 3 by 3 passes 2 by 2.5 half way.
    m_fromX = target->scaleX();
    m_fromY = target->scaleY();
}
void ScaleTo::update(float t) {
    m_target->setScale(lerp(m_fromX, m_toX, t), lerp(m_fromY, m_toY, t));
}
Action* ScaleTo::clone() const {
    return create(static_cast<float>(m_duration), m_toX, m_toY);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return make<RotateBy>(duration, degrees);
}
void RotateBy::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->rotation();
}
void RotateBy::update(float t) {
    // The angle is not wrapped, so 720 degrees makes two full turns.
    m_target->setRotation(m_from + m_by * t);
}
Action* RotateBy::clone() const {
    return create(static_cast<float>(m_duration), m_by);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    return make<RotateTo>(duration, degrees);
}
void RotateTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->rotation();
}
void RotateTo::update(float t) {
    // Runs through the plain numbers and not the shorter way round: 350 to 10 passes 180 half way.
    m_target->setRotation(lerp(m_from, m_to, t));
}
Action* RotateTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return make<FadeTo>(duration, opacity);
}
void FadeTo::start(Node* target) {
    IntervalAction::start(target);
    m_from = target->opacity();
}
void FadeTo::update(float t) {
    float v = lerp(static_cast<float>(m_from), static_cast<float>(m_to), t);
    // Rounds to nearest, as a cast alone would cut off the fraction: 255 to 0 at t = 0.5 is 127.5
    // and becomes 128.
    m_target->setOpacity(static_cast<uint8_t>(std::lround(v)));
}
Action* FadeTo::clone() const {
    return create(static_cast<float>(m_duration), m_to);
}

Blink* Blink::create(float duration, int times) {
    return make<Blink>(duration, times);
}
void Blink::start(Node* target) {
    IntervalAction::start(target);
    // Kept so that onStop can put it back.
    m_original = target->visible();
}
void Blink::update(float t) {
    // A slice is one blink, hidden in its first half and shown in its second. With 2 blinks a
    // slice is 0.5: t = 0.1 hides, t = 0.3 shows, t = 0.5 hides again.
    float slice = 1.0f / static_cast<float>(m_times);
    float m = std::fmod(t, slice);
    m_target->setVisible(m > slice / 2);
}
void Blink::onStop() {
    // The last update can leave the node hidden, as fmod(1, 0.5) is 0, so the recorded state is
    // restored here.
    if (m_target) m_target->setVisible(m_original);
}
Action* Blink::clone() const {
    return create(static_cast<float>(m_duration), m_times);
}

Delay* Delay::create(float duration) {
    return make<Delay>(duration);
}
Action* Delay::clone() const {
    return create(static_cast<float>(m_duration));
}

}  // namespace engine
