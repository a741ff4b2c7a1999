#pragma once

#include <string>

#include "engine/Ref.h"
#include "engine/SpriteFrame.h"
#include "engine/Types.h"

namespace engine {
class Renderer;
}

namespace engine::ui {

// Where a widget's picture comes from: a frame of a loaded atlas, or a picture file.
enum class Res { Frame, File };

// One picture a widget draws itself (not a child node, so it never shows up among the
// widget's children). A missing picture is empty: size 0, draws nothing, logged once by name.
class FramePicture {
  public:
    // An empty name clears the picture. Returns false when the picture cannot be found.
    bool load(const std::string& name, Res res = Res::Frame);
    void clear();
    bool empty() const { return !m_frame; }
    const std::string& name() const { return m_name; }
    Res res() const { return m_res; }
    SpriteFrame* frame() const { return m_frame.get(); }
    // The untrimmed size the picture stands for.
    Size size() const;

    // Draws the picture stretched over `dst` (node space).
    void draw(Renderer& r, const Transform& world, const Rect& dst, const Rgba& color) const;
    // Draws the part of the picture that lies inside `part`, a rectangle of the picture's own
    // untrimmed space (origin bottom-left), placed with the picture's origin at `at`.
    void drawPart(Renderer& r, const Transform& world, const Rect& part, const Vec2& at,
                  const Rgba& color) const;

  private:
    RefPtr<SpriteFrame> m_frame;
    std::string m_name;
    Res m_res = Res::Frame;
};

}  // namespace engine::ui
