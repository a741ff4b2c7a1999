/*
 * Runs a stored function as an action that takes no time, so code can be called between other
 * actions.
 */
#pragma once

#include <functional>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class CallFunc : public InstantAction {
  public:
    static CallFunc* create(std::function<void()> fn);
    explicit CallFunc(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void execute() override;
    Action* clone() const override;

  private:
    std::function<void()> m_fn;
};

}  // namespace engine
