/*
 * An action with no duration or parameters; its effect comes from execute().
 */
#pragma once

#include <functional>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class Hide : public InstantAction {
  public:
    static Hide* create();
    void execute() override;
    Action* clone() const override;
};

}  // namespace engine
