#pragma once

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class MoveTo : public IntervalAction {
  public:
    static MoveTo* create(float duration, const Vec2& to);
    MoveTo(float duration, const Vec2& to) : IntervalAction(duration), m_to(to) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_to;
    Vec2 m_from;
};

class MoveBy : public IntervalAction {
  public:
    static MoveBy* create(float duration, const Vec2& by);
    MoveBy(float duration, const Vec2& by) : IntervalAction(duration), m_by(by) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_by;
    Vec2 m_from;
};

// Hops along the straight line to a point: `jumps` arcs of the given height.
class JumpTo : public IntervalAction {
  public:
    static JumpTo* create(float duration, const Vec2& to, float height, int jumps);
    JumpTo(float duration, const Vec2& to, float height, int jumps)
        : IntervalAction(duration), m_to(to), m_height(height), m_jumps(jumps < 1 ? 1 : jumps) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    Vec2 m_to;
    float m_height;
    int m_jumps;
    Vec2 m_from;
};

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
    float m_fromX = 1, m_fromY = 1;
};

// Degrees, clockwise.
class RotateBy : public IntervalAction {
  public:
    static RotateBy* create(float duration, float degrees);
    RotateBy(float duration, float degrees) : IntervalAction(duration), m_by(degrees) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_by;
    float m_from = 0;
};

class RotateTo : public IntervalAction {
  public:
    static RotateTo* create(float duration, float degrees);
    RotateTo(float duration, float degrees) : IntervalAction(duration), m_to(degrees) {}
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;

  private:
    float m_to;
    float m_from = 0;
};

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

struct FadeOut {
    static FadeTo* create(float duration) { return FadeTo::create(duration, 0); }
};
struct FadeIn {
    static FadeTo* create(float duration) { return FadeTo::create(duration, 255); }
};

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

// Waits.
class Delay : public IntervalAction {
  public:
    static Delay* create(float duration);
    explicit Delay(float duration) : IntervalAction(duration) {}
    void update(float) override {}
    Action* clone() const override;
};

}  // namespace engine
