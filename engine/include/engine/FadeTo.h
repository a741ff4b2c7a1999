#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Opacity to a value (0..255). FadeOut is a fade to 0, FadeIn a fade to 255.
class FadeTo : public IntervalAction {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo(float duration, uint8_t opacity) : IntervalAction(duration), m_to(opacity) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    uint8_t m_to;
    uint8_t m_from = 255;
};

}  // namespace engine
