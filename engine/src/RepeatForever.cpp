#include "engine/RepeatForever.h"

#include <algorithm>

namespace engine {

RepeatForever* RepeatForever::create(Action* action) {
    return make<RepeatForever>(action);
}

RepeatForever::RepeatForever(Action* action) : m_inner(action) {
    if (m_inner) m_inner->retain();
}

RepeatForever::~RepeatForever() {
    if (m_inner) m_inner->release();
}

void RepeatForever::start(Node* target) {
    Action::start(target);
    if (m_inner) m_inner->start(target);
}

double RepeatForever::advance(double dt) {
    if (!m_inner) return 0;
    RefPtr<Action> self(this);
    double left = dt;
    if (m_inner->done()) {
        m_inner->stop();
        m_inner->start(m_target);
    }
    // Something that takes no time runs once per step, not endlessly.
    if (m_inner->duration() <= 0) {
        m_inner->advance(left);
        return 0;
    }
    // A restarted round gets its first step at once, so an animation shows its first frame in
    // the step that ends the previous round.
    for (int rounds = 0; rounds < 10000; ++rounds) {
        left = m_inner->advance(left);
        if (m_stopped) return 0;
        if (!m_inner->done()) return 0;
        m_inner->stop();
        m_inner->start(m_target);
    }
    return 0;
}

void RepeatForever::onStop() {
    if (m_inner && !m_inner->done()) m_inner->stop();
}

Action* RepeatForever::clone() const {
    return create(m_inner ? m_inner->clone() : nullptr);
}

}  // namespace engine
