/*
 * Lets time pass without touching the node: update() does nothing, so only the base class's
 * duration counts.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Waits.
class Delay : public IntervalAction {
  public:
    static Delay* create(float duration);
    explicit Delay(float duration) : IntervalAction(duration) {}
    void update(float) override {}
    Action* clone() const override;
};

}  // namespace engine
