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
    std::vector<Action*> m_actions;
    std::size_t m_index = 0;
};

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
    std::vector<Action*> m_actions;
};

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
    Action* m_inner;
    int m_times;
    int m_count = 0;
};

// Runs an action again and again until stopped.
class RepeatForever : public Action {
  public:
    static RepeatForever* create(Action* action);
    explicit RepeatForever(Action* action);
    ~RepeatForever() override;
    void start(Node* target) override;
    double advance(double dt) override;
    Action* clone() const override;
    double duration() const override { return -1; }
    Action* inner() const { return m_inner; }

  protected:
    void onStop() override;

  private:
    Action* m_inner;
};

}  // namespace engine
