/*
 * Declares a timed rotation built from a relative amount in degrees.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Degrees, clockwise.
class RotateBy : public IntervalAction {
  public:
    static RotateBy* create(float duration, float degrees);
    RotateBy(float duration, float degrees) : IntervalAction(duration), m_by(degrees) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_by;
    // Not a constructor argument: a new object holds 0 here.
    float m_from = 0;
};

}  // namespace engine
