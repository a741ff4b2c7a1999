/*
 * Runs child actions one after another on the same target. advance feeds time to the current child
 * and hands what it leaves over to the next, so a long frame can finish several children. The
 * constructor retains the children and the destructor releases them.
 */
#include "engine/Sequence.h"

#include <algorithm>

#include "ActionList.h"

namespace engine {

using detail::clones;
using detail::releaseAll;
using detail::retained;

Sequence* Sequence::create(std::initializer_list<Action*> actions) {
    return make<Sequence>(std::vector<Action*>(actions));
}

Sequence* Sequence::create(const std::vector<Action*>& actions) {
    return make<Sequence>(actions);
}

Sequence::Sequence(const std::vector<Action*>& actions) : m_actions(retained(actions)) {}

Sequence::~Sequence() {
    releaseAll(m_actions);
}

void Sequence::start(Node* target) {
    Action::start(target);
    m_index = 0;
    if (!m_actions.empty()) m_actions[0]->start(target);
}

double Sequence::advance(double dt) {
    if (m_done) return dt;
    RefPtr<Action> self(this);  // a child may stop and drop us
    double left = dt;
    // If two children last 0.5 s each and dt is 0.7, the first leaves 0.2, which the second gets
    // in the same call.
    while (m_index < m_actions.size()) {
        Action* a = m_actions[m_index];
        left = a->advance(left);
        if (m_stopped) return 0;
        if (!a->done()) return 0;
        a->stop();
        ++m_index;
        if (m_index < m_actions.size()) m_actions[m_index]->start(m_target);
    }
    m_done = true;
    return left;
}

// Children before m_index were stopped as they finished and later ones never started, so only the
// current one needs stopping.
void Sequence::onStop() {
    if (m_index < m_actions.size()) m_actions[m_index]->stop();
}

Action* Sequence::clone() const {
    return create(clones(m_actions));
}

double Sequence::duration() const {
    double d = 0;
    for (Action* a : m_actions) {
        // One child with a negative duration makes the whole sequence -1, since no sum would be
        // meaningful.
        if (a->duration() < 0) return -1;
        d += a->duration();
    }
    return d;
}

}  // namespace engine
