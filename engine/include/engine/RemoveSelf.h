#pragma once

#include <functional>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Takes the target out of its parent (stopping its actions and callbacks).
class RemoveSelf : public InstantAction {
  public:
    static RemoveSelf* create();
    void execute() override;
    Action* clone() const override;
};

}  // namespace engine
