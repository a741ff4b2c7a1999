#pragma once

#include "engine/Action.h"
#include "engine/Sprite.h"

namespace engine {

// Shows part of a picture as a radial sweep from twelve o'clock (clockwise; counter-clockwise
// when reversed), or as a bar filling from the left. Percentage 0..100.
class ProgressTimer : public Sprite {
  public:
    enum class Type { Radial, Bar };
    static ProgressTimer* create(Sprite* picture);
    static ProgressTimer* create(const std::string& frameName);

    void setType(Type t) {
        if (t != m_type) markChanged();
        m_type = t;
    }
    Type type() const { return m_type; }
    void setReverse(bool r) {
        if (r != m_reverse) markChanged();
        m_reverse = r;
    }
    bool reverse() const { return m_reverse; }
    void setPercentage(float p);
    float percentage() const { return m_percent; }

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

    ProgressTimer();

  private:
    Type m_type = Type::Radial;
    bool m_reverse = false;
    float m_percent = 0;
};

}  // namespace engine

#include "engine/ProgressFromTo.h"
