#pragma once

#include <cstdint>

#include "engine/Action.h"
#include "engine/Ref.h"

namespace engine {

class Node;

// An action that happens at once when reached.
class InstantAction : public Action {
  public:
    double advance(double dt) override;
    virtual void execute() = 0;
};

}  // namespace engine
