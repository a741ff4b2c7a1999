#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Node;

// Per-frame updates, keyed one-shot callbacks and action stepping. Work bound to a node runs
// only while that node is in the running scene and not paused, so a covered scene stands
// still. Anything scheduled in a frame starts consuming time in the next frame: a 1 s one-shot
// scheduled in frame n fires in frame n + 60 at 1/60 s a frame.
class Scheduler {
  public:
    void addUpdate(Node* node);
    void removeUpdate(Node* node);
    bool hasUpdate(const Node* node) const;

    // target may be nullptr for a callback that belongs to no node (never paused).
    void once(Node* target, const std::string& key, double delay, std::function<void()> fn);
    void cancel(Node* target, const std::string& key);
    bool has(const Node* target, const std::string& key) const;
    void cancelAll(Node* target);

    // Called by Node::runAction so that the node's actions get stepped.
    void addActionTarget(Node* node);

    // A new frame begins; returns its number.
    uint64_t beginFrame() { return ++m_frame; }
    uint64_t frame() const { return m_frame; }

    void tickUpdates(double dt);
    void tickTimers(double dt);
    void tickActions(double dt);

    // A node is going away: drop everything that points at it.
    void forget(Node* node);
    void clear();

    std::size_t updateCount() const { return m_updates.size(); }
    std::size_t timerCount() const { return m_timers.size(); }

  private:
    struct Timer {
        Node* target;
        std::string key;
        double delay;
        double elapsed;
        uint64_t startFrame;
        std::function<void()> fn;
    };
    static bool active(const Node* n);

    uint64_t m_frame = 0;
    std::vector<Node*> m_updates;
    std::map<uint64_t, Timer> m_timers;  // by scheduling order
    uint64_t m_nextTimer = 1;
    std::vector<Node*> m_actionTargets;
};

}  // namespace engine
