/*
 * Changes the target in one step inside execute, with no duration of their own; clones are built
 * again through create from the same settings.
 */
#include "engine/InstantActions.h"

#include "engine/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    return make<CallFunc>(std::move(fn));
}
void CallFunc::execute() {
    // An empty function is skipped, since calling an empty std::function throws.
    if (m_fn) m_fn();
}
Action* CallFunc::clone() const {
    return create(m_fn);
}

RemoveSelf* RemoveSelf::create() {
    return make<RemoveSelf>();
}
void RemoveSelf::execute() {
    // True asks for cleanup: the target's actions are stopped and its scheduled calls cancelled
    // before it leaves its parent. Without a parent nothing happens.
    m_target->removeFromParent(true);
}
Action* RemoveSelf::clone() const {
    return create();
}

Place* Place::create(const Vec2& p) {
    return make<Place>(p);
}
void Place::execute() {
    m_target->setPosition(m_p);
}
Action* Place::clone() const {
    return create(m_p);
}

Show* Show::create() {
    return make<Show>();
}
void Show::execute() {
    m_target->setVisible(true);
}
Action* Show::clone() const {
    return create();
}

Hide* Hide::create() {
    return make<Hide>();
}
void Hide::execute() {
    m_target->setVisible(false);
}
Action* Hide::clone() const {
    return create();
}

}  // namespace engine
