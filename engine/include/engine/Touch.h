#pragma once

#include "engine/Types.h"

namespace engine {

// One finger (or the mouse). Locations are in design points, origin bottom-left.
class Touch {
  public:
    Touch(int id, const Vec2& start) : m_id(id), m_start(start), m_prev(start), m_loc(start) {}
    int id() const { return m_id; }
    const Vec2& location() const { return m_loc; }
    const Vec2& previousLocation() const { return m_prev; }
    const Vec2& startLocation() const { return m_start; }
    Vec2 delta() const { return m_loc - m_prev; }
    void moveTo(const Vec2& p) {
        m_prev = m_loc;
        m_loc = p;
    }

  private:
    int m_id;
    Vec2 m_start;
    Vec2 m_prev;
    Vec2 m_loc;
};

}  // namespace engine
