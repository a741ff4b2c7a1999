/*
 * Holds a point fixed at creation and acts on it in one execute(), with no steps between.
 */
#pragma once

#include <functional>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class Place : public InstantAction {
  public:
    static Place* create(const Vec2& p);
    explicit Place(const Vec2& p) : m_p(p) {}
    void execute() override;
    Action* clone() const override;

  private:
    Vec2 m_p;
};

}  // namespace engine
