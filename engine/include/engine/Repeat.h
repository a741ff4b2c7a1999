/*
 * Declares an action that wraps one inner action with a repeat total and a running count, which
 * starts at 0 and is readable through completed().
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/Action.h"

namespace engine {

// Runs an action a number of times.
class Repeat : public Action {
  public:
    static Repeat* create(Action* action, int times);
    Repeat(Action* action, int times);
    ~Repeat() override;
    void start(Node* target) override;
    double advance(double dt) override;
    Action* clone() const override;
    double duration() const override;
    int completed() const { return m_count; }

  protected:
    void onStop() override;

  private:
    // A raw pointer, so no reference is taken or dropped automatically.
    Action* m_inner;
    int m_times;
    int m_count = 0;
};

}  // namespace engine
