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

// Takes the target out of its parent (stopping its actions and callbacks).
class RemoveSelf : public InstantAction {
  public:
    static RemoveSelf* create();
    void execute() override;
    Action* clone() const override;
};

class Place : public InstantAction {
  public:
    static Place* create(const Vec2& p);
    explicit Place(const Vec2& p) : m_p(p) {}
    void execute() override;
    Action* clone() const override;

  private:
    Vec2 m_p;
};

class Show : public InstantAction {
  public:
    static Show* create();
    void execute() override;
    Action* clone() const override;
};

class Hide : public InstantAction {
  public:
    static Hide* create();
    void execute() override;
    Action* clone() const override;
};

}  // namespace engine
