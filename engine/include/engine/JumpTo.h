#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Hops along the straight line to a point: `jumps` arcs of the given height.
class JumpTo : public IntervalAction {
  public:
    static JumpTo* create(float duration, const Vec2& to, float height, int jumps);
    JumpTo(float duration, const Vec2& to, float height, int jumps)
        : IntervalAction(duration), m_to(to), m_height(height), m_jumps(jumps < 1 ? 1 : jumps) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_to;
    float m_height;
    int m_jumps;
    Vec2 m_from;
};

}  // namespace engine
