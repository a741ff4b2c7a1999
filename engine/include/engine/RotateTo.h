/*
 * Declares a timed rotation built from its end angle, in degrees, rather than from a change.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class RotateTo : public IntervalAction {
  public:
    static RotateTo* create(float duration, float degrees);
    RotateTo(float duration, float degrees) : IntervalAction(duration), m_to(degrees) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_to;
    // A new object holds 0 here.
    float m_from = 0;
};

}  // namespace engine
