/*
 * Builds larger actions out of smaller ones: run in order, run side by side, or run again and
 * again. Each composite retains its children, starts them on its own target and hands time down
 * through advance, which returns the part of the step it did not use so that whoever comes next
 * can have it. A child that reports done is stopped by its composite, while onStop passes an
 * outside stop on to children still under way. start must come before advance, since it sets the
 * target and resets the progress.
 */
#include "engine/CompositeActions.h"

#include <algorithm>

namespace engine {

namespace {
// Null entries are dropped here, which is why the loops over m_actions need no null check.
std::vector<Action*> retained(const std::vector<Action*>& in) {
    std::vector<Action*> out;
    for (Action* a : in) {
        if (!a) continue;
        a->retain();
        out.push_back(a);
    }
    return out;
}
void releaseAll(std::vector<Action*>& v) {
    for (Action* a : v)
        a->release();
    v.clear();
}
// The copies are not retained here; the composite built from them takes its own reference in its
// constructor.
std::vector<Action*> clones(const std::vector<Action*>& in) {
    std::vector<Action*> out;
    for (Action* a : in)
        out.push_back(a->clone());
    return out;
}
}  // namespace

// --- Sequence ---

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
    // Time a finished child leaves over goes to the next one in the same call: if a child ends
    // with 0.1 of a 0.4 step unused, the next is started and advanced by 0.1 at once.
    while (m_index < m_actions.size()) {
        Action* a = m_actions[m_index];
        left = a->advance(left);
        // Checked before the child is touched again, because a stop from outside has already gone
        // through onStop.
        if (m_stopped) return 0;
        if (!a->done()) return 0;
        a->stop();
        // The index moves on before the next start, so onStop finds the child now running, or
        // nothing once the index equals the size.
        ++m_index;
        if (m_index < m_actions.size()) m_actions[m_index]->start(m_target);
    }
    m_done = true;
    return left;
}

void Sequence::onStop() {
    if (m_index < m_actions.size()) m_actions[m_index]->stop();
}

Action* Sequence::clone() const {
    return create(clones(m_actions));
}

double Sequence::duration() const {
    double d = 0;
    for (Action* a : m_actions) {
        // A negative duration stands for no known end and must not be summed: 2 and -1 give -1,
        // not 1.
        if (a->duration() < 0) return -1;
        d += a->duration();
    }
    return d;
}

// --- Spawn ---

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

// Every unfinished child gets the whole dt, not what its neighbour left. The spawn ends with its
// slowest child, so the smallest leftover counts: 0.3 and 0.1 give 0.1. An empty spawn is done at
// once and returns dt untouched.
double Spawn::advance(double dt) {
    if (m_done) return dt;
    RefPtr<Action> self(this);
    bool all = true;
    double left = dt;
    for (Action* a : m_actions) {
        if (a->done()) continue;
        double l = a->advance(dt);
        if (m_stopped) return 0;
        if (a->done()) {
            a->stop();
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
    // Children that are done were already stopped in advance, so only the rest are stopped here.
    for (Action* a : m_actions)
        if (!a->done()) a->stop();
}

Action* Spawn::clone() const {
    return create(clones(m_actions));
}

double Spawn::duration() const {
    double d = 0;
    for (Action* a : m_actions) {
        if (a->duration() < 0) return -1;
        d = std::max(d, a->duration());
    }
    return d;
}

// --- Repeat ---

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
    // With no child or no rounds to run, the action ends at once and passes the full step on.
    if (!m_inner || m_times <= 0) {
        m_done = true;
        return dt;
    }
    RefPtr<Action> self(this);
    double left = dt;
    while (true) {
        left = m_inner->advance(left);
        if (m_stopped) return 0;
        if (!m_inner->done()) return 0;
        m_inner->stop();
        // With m_times at 3 the child is restarted after rounds one and two, and the leftover of
        // round three is returned.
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
    return m_inner->duration() < 0 ? -1 : m_inner->duration() * m_times;
}

// --- RepeatForever ---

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

// Every path returns 0 and none sets m_done, so an enclosing sequence does not move past this
// action.
double RepeatForever::advance(double dt) {
    if (!m_inner) return 0;
    RefPtr<Action> self(this);
    double left = dt;
    // A child that takes no time is left done by the branch below, so it is restarted here on the
    // next step.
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
