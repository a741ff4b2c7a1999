/*
 * Drives per-frame updates, one-shot timers and node actions, each from its own tick method. The
 * ticks work on a copy of their list or of the timer ids, so callbacks may add or remove entries
 * while a tick runs. Nodes that are not running, or are paused, are passed over and keep their
 * place. Entries do not keep their nodes alive, so forget must be called for a node before it is
 * destroyed.
 */
#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/Node.h"

namespace engine {

namespace {
// Time is compared with this slack so that n frames of 1/60 s make n/60 s exactly.
constexpr double kEpsilon = 1e-6;
}  // namespace

bool Scheduler::active(const Node* n) {
    return n->running() && !n->paused();
}

void Scheduler::addUpdate(Node* node) {
    if (!node || hasUpdate(node)) return;
    m_updates.push_back(node);
}

void Scheduler::removeUpdate(Node* node) {
    m_updates.erase(std::remove(m_updates.begin(), m_updates.end(), node), m_updates.end());
}

bool Scheduler::hasUpdate(const Node* node) const {
    return std::find(m_updates.begin(), m_updates.end(), node) != m_updates.end();
}

// A target and key name at most one timer: asking again drops the pending one and starts the delay
// afresh.
void Scheduler::once(Node* target, const std::string& key, double delay, std::function<void()> fn) {
    cancel(target, key);
    m_timers.emplace(m_nextTimer++, Timer{target, key, delay, 0.0, m_frame, std::move(fn)});
}

void Scheduler::cancel(Node* target, const std::string& key) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.target == target && it->second.key == key) {
            m_timers.erase(it);
            return;
        }
    }
}

bool Scheduler::has(const Node* target, const std::string& key) const {
    for (const auto& [id, t] : m_timers)
        if (t.target == target && t.key == key) return true;
    return false;
}

void Scheduler::cancelAll(Node* target) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.target == target) {
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void Scheduler::addActionTarget(Node* node) {
    if (std::find(m_actionTargets.begin(), m_actionTargets.end(), node) == m_actionTargets.end())
        m_actionTargets.push_back(node);
}

void Scheduler::tickUpdates(double dt) {
    if (m_updates.empty()) return;
    // Hold every node of the snapshot so that an update may remove or destroy any of them.
    std::vector<RefPtr<Node>> snapshot(m_updates.begin(), m_updates.end());
    for (auto& n : snapshot)
        if (active(n.get()) && hasUpdate(n.get())) n->update(static_cast<float>(dt));
}

void Scheduler::tickTimers(double dt) {
    if (m_timers.empty()) return;
    std::vector<uint64_t> ids;
    ids.reserve(m_timers.size());
    for (const auto& [id, t] : m_timers)
        ids.push_back(id);
    // Ids are looked up again because an earlier callback may have cancelled a later timer. Timers
    // added by a callback are not in ids and wait for the next tick.
    for (uint64_t id : ids) {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) continue;
        Timer& t = it->second;
        // A timer without a target runs regardless of any node's state; one whose node is inactive
        // gains no time.
        if (t.target && !active(t.target)) continue;
        // The frame in which a timer was made does not count towards its delay, as that dt had
        // begun before the request.
        if (t.startFrame != m_frame) t.elapsed += dt;
        if (t.elapsed + kEpsilon < t.delay) continue;
        // The callback and a reference to the node are taken out before the erase, which
        // invalidates t. With the entry gone, fn can set the same key again, and the node outlives
        // the call.
        std::function<void()> fn = std::move(t.fn);
        RefPtr<Node> hold(t.target);
        m_timers.erase(it);
        if (fn) fn();
    }
}

void Scheduler::tickActions(double dt) {
    if (m_actionTargets.empty()) return;
    std::vector<RefPtr<Node>> snapshot(m_actionTargets.begin(), m_actionTargets.end());
    for (auto& n : snapshot)
        if (active(n.get())) n->stepActions(dt);
    // Nodes with nothing left to run leave the list.
    m_actionTargets.erase(std::remove_if(m_actionTargets.begin(), m_actionTargets.end(),
                                         [](Node* n) { return n->runningActionCount() == 0; }),
                          m_actionTargets.end());
}

void Scheduler::forget(Node* node) {
    removeUpdate(node);
    cancelAll(node);
    m_actionTargets.erase(std::remove(m_actionTargets.begin(), m_actionTargets.end(), node),
                          m_actionTargets.end());
}

void Scheduler::clear() {
    m_updates.clear();
    m_timers.clear();
    m_actionTargets.clear();
}

}  // namespace engine
