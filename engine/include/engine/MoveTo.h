/*
 * Interval action whose end point is fixed when it is created.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class MoveTo : public IntervalAction {
  public:
    static MoveTo* create(float duration, const Vec2& to);
    MoveTo(float duration, const Vec2& to) : IntervalAction(duration), m_to(to) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_to;
    // The constructor leaves this at its default; no node is known until start().
    Vec2 m_from;
};

}  // namespace engine
