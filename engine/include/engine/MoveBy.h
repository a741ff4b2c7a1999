/*
 * Interval action built from an offset instead of an end point.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class MoveBy : public IntervalAction {
  public:
    static MoveBy* create(float duration, const Vec2& by);
    MoveBy(float duration, const Vec2& by) : IntervalAction(duration), m_by(by) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_by;
    // Not a constructor argument, because the target is first given to start().
    Vec2 m_from;
};

}  // namespace engine
