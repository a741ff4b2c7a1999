/*
 * Plays an inner action m_times times, passing time left over from one round into the next. It
 * retains the inner action for its own lifetime.
 */
#include "engine/Repeat.h"

#include <algorithm>

namespace engine {

Repeat* Repeat::create(Action* action, int times) {
    return make<Repeat>(action, times);
}

Repeat::Repeat(Action* action, int times) : m_inner(action), m_times(times) {
    if (m_inner) m_inner->retain();
}

Repeat::~Repeat() {
    if (m_inner) m_inner->release();
}

void Repeat::start(Node* target) {
    Action::start(target);
    m_count = 0;
    if (m_inner && m_times > 0) m_inner->start(target);
}

double Repeat::advance(double dt) {
    if (m_done) return dt;
    if (!m_inner || m_times <= 0) {
        m_done = true;
        return dt;
    }
    // Keeps this object alive should the inner step release it, since members are read afterwards.
    RefPtr<Action> self(this);
    double left = dt;
    while (true) {
        left = m_inner->advance(left);
        if (m_stopped) return 0;
        if (!m_inner->done()) return 0;
        m_inner->stop();
        // Unused time goes back to the caller.
        if (++m_count >= m_times) {
            m_done = true;
            return left;
        }
        m_inner->start(m_target);
    }
}

void Repeat::onStop() {
    if (m_inner && !m_inner->done()) m_inner->stop();
}

Action* Repeat::clone() const {
    return create(m_inner ? m_inner->clone() : nullptr, m_times);
}

double Repeat::duration() const {
    if (!m_inner) return 0;
    // A negative inner duration gives -1, not a multiple.
    return m_inner->duration() < 0 ? -1 : m_inner->duration() * m_times;
}

}  // namespace engine
