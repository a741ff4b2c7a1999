#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Shows and hides the node `times` times over the duration; when it ends or is stopped the
// node's visibility is what it was when the blink started.
class Blink : public IntervalAction {
  public:
    static Blink* create(float duration, int times);
    Blink(float duration, int times) : IntervalAction(duration), m_times(times < 1 ? 1 : times) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  protected:
    void onStop() override;

  private:
    int m_times;
    bool m_original = true;
};

}  // namespace engine
