/*
 * Declares a timed scale change whose constructor takes separate x and y end factors.
 */
#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class ScaleTo : public IntervalAction {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float sx, float sy);
    ScaleTo(float duration, float sx, float sy) : IntervalAction(duration), m_toX(sx), m_toY(sy) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_toX, m_toY;
    // Both axes begin at 1, the neutral factor, since 0 would collapse the picture.
    float m_fromX = 1, m_fromY = 1;
};

}  // namespace engine
