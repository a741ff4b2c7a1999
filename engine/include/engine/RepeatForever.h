/*
 * Declares an action that wraps a single inner action and, unlike a counted repeat, keeps no total
 * or counter.
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/Action.h"

namespace engine {

// Runs an action again and again until stopped.
class RepeatForever : public Action {
  public:
    static RepeatForever* create(Action* action);
    explicit RepeatForever(Action* action);
    ~RepeatForever() override;
    void start(Node* target) override;
    double advance(double dt) override;
    Action* clone() const override;
    // Negative because there is no finite length; added to other durations as it stands, it would
    // shorten the sum.
    double duration() const override { return -1; }
    Action* inner() const { return m_inner; }

  protected:
    void onStop() override;

  private:
    Action* m_inner;
};

}  // namespace engine
