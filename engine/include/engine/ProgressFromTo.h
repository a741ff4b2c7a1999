#pragma once

#include "engine/Action.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"

namespace engine {

// Moves a progress timer's percentage from one value to another.
class ProgressFromTo : public IntervalAction {
  public:
    static ProgressFromTo* create(float duration, float from, float to);
    ProgressFromTo(float duration, float from, float to)
        : IntervalAction(duration), m_from(from), m_to(to) {}
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_from;
    float m_to;
};

}  // namespace engine
