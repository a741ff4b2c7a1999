/*
 * Runs child actions side by side on one target and is done when the last of them is. Each
 * unfinished child gets the full dt, and a finished one is stopped at once and skipped from then
 * on. The children are retained for the life of the object.
 */
#include "engine/Spawn.h"

#include <algorithm>

#include "ActionList.h"

namespace engine {

using detail::clones;
using detail::releaseAll;
using detail::retained;

Spawn* Spawn::create(std::initializer_list<Action*> actions) {
    return make<Spawn>(std::vector<Action*>(actions));
}

Spawn* Spawn::create(const std::vector<Action*>& actions) {
    return make<Spawn>(actions);
}

Spawn::Spawn(const std::vector<Action*>& actions) : m_actions(retained(actions)) {}

Spawn::~Spawn() {
    releaseAll(m_actions);
}

void Spawn::start(Node* target) {
    Action::start(target);
    for (Action* a : m_actions)
        a->start(target);
}

double Spawn::advance(double dt) {
    if (m_done) return dt;
    // Keeps this object alive if a child's step stops the action and drops the last reference to
    // it.
    RefPtr<Action> self(this);
    bool all = true;
    double left = dt;
    for (Action* a : m_actions) {
        if (a->done()) continue;
        double l = a->advance(dt);
        if (m_stopped) return 0;
        if (a->done()) {
            a->stop();
            // The child that finishes last sets the leftover: children needing 0.2 and 0.5 s,
            // given 0.6, leave 0.4 and 0.1, so 0.1 is returned. With no children the whole dt
            // comes back.
            left = std::min(left, l);
        } else {
            all = false;
        }
    }
    if (!all) return 0;
    m_done = true;
    return left;
}

void Spawn::onStop() {
    for (Action* a : m_actions)
        if (!a->done()) a->stop();
}

Action* Spawn::clone() const {
    return create(clones(m_actions));
}

double Spawn::duration() const {
    double d = 0;
    // The longest child decides, and a negative duration in one child makes the result -1.
    for (Action* a : m_actions) {
        if (a->duration() < 0) return -1;
        d = std::max(d, a->duration());
    }
    return d;
}

}  // namespace engine
