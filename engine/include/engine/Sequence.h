/*
 * Declares an action that holds an ordered list of child actions and an index into it, so progress
 * survives from one advance() call to the next.
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/Action.h"

namespace engine {

// Runs its actions one after the other.
class Sequence : public Action {
  public:
    static Sequence* create(std::initializer_list<Action*> actions);
    static Sequence* create(const std::vector<Action*>& actions);
    explicit Sequence(const std::vector<Action*>& actions);
    ~Sequence() override;
    void start(Node* target) override;
    double advance(double dt) override;
    Action* clone() const override;
    double duration() const override;
    std::size_t size() const { return m_actions.size(); }

  protected:
    void onStop() override;

  private:
    // Raw pointers: destroying the vector by itself releases none of the actions.
    std::vector<Action*> m_actions;
    std::size_t m_index = 0;
};

}  // namespace engine
