/*
 * Declares an action that holds a list of child actions and, having no current index, treats none
 * of them as the active one.
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/Action.h"

namespace engine {

// Runs its actions together; done when the longest is.
class Spawn : public Action {
  public:
    static Spawn* create(std::initializer_list<Action*> actions);
    static Spawn* create(const std::vector<Action*>& actions);
    explicit Spawn(const std::vector<Action*>& actions);
    ~Spawn() override;
    void start(Node* target) override;
    double advance(double dt) override;
    Action* clone() const override;
    double duration() const override;

  protected:
    void onStop() override;

  private:
    // Raw pointers: destroying the vector by itself releases none of the actions.
    std::vector<Action*> m_actions;
};

}  // namespace engine
