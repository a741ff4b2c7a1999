#pragma once

#include <cstdint>

#include "engine/Action.h"
#include "engine/Ref.h"

namespace engine {

class Node;

// An action with a duration; subclasses implement update(t) for t in [0, 1].
class IntervalAction : public Action {
  public:
    void start(Node* target) override;
    double advance(double dt) override;
    double duration() const override { return m_duration; }
    double elapsed() const { return m_elapsed; }
    virtual void update(float t) = 0;

  protected:
    explicit IntervalAction(double duration) : m_duration(duration < 0 ? 0 : duration) {}
    double m_duration;
    double m_elapsed = 0;
};

}  // namespace engine
