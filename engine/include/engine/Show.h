/*
 * Declares an action without a duration, whose work is done in execute().
 */
#pragma once

#include <functional>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class Show : public InstantAction {
  public:
    static Show* create();
    void execute() override;
    Action* clone() const override;
};

}  // namespace engine
