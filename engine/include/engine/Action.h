#pragma once

#include <cstdint>
#include "engine/Ref.h"

namespace engine {

class Node;

// Something a node does over time. An action gets no time in the frame in which it starts:
// its first step there has zero time (so leading instant actions run at once), and it consumes
// time from the next frame on. An interval action is done when its elapsed time reaches its
// duration (within 1e-6 s): a 0.4 s move started in frame n ends in frame n + 24 at 1/60 s.
// Time left over when an action ends goes to the next action of a sequence or repeat, so an
// instant action placed after an interval runs in the step that finishes the interval.
class Action : public Ref {
  public:
    // Binds to the target and resets the action's progress.
    virtual void start(Node* target);
    // Consumes up to dt seconds; returns the part of dt not used (non-zero only when done).
    virtual double advance(double dt) = 0;
    bool done() const { return m_done; }
    // Runs once when the action finishes or is stopped; later calls do nothing.
    void stop();
    // A fresh copy that has not started (used by repeats and by callers that reuse a recipe).
    virtual Action* clone() const = 0;
    // Total duration in seconds; negative for endless actions.
    virtual double duration() const { return 0; }

    Node* target() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // Frame in which the action was started (set by Node::runAction).
    uint64_t startFrame() const { return m_startFrame; }
    void setStartFrame(uint64_t f) { m_startFrame = f; }
    bool stopped() const { return m_stopped; }

  protected:
    Action() = default;
    // What stop() does beyond marking the action stopped.
    virtual void onStop() {}

    Node* m_target = nullptr;  // not retained: the node holds its actions
    int m_tag = -1;
    uint64_t m_startFrame = 0;
    bool m_done = false;
    bool m_stopped = false;
};

}  // namespace engine

#include "engine/InstantAction.h"
#include "engine/IntervalAction.h"
