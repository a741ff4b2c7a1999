#pragma once

#include <vector>

#include "engine/Node.h"

namespace engine::ui {

// Shapes drawn in node space, in the order they were added: outlined and filled rectangles,
// lines, filled convex polygons and dots. As a clipping stencil, its filled shapes cut.
class DrawNode : public Node {
  public:
    static DrawNode* create();

    // Corners a and b of an outline of `width` points, inside the rectangle.
    void rect(const Vec2& a, const Vec2& b, const Rgba& color, float width = 1);
    void solidRect(const Vec2& a, const Vec2& b, const Rgba& color);
    void line(const Vec2& from, const Vec2& to, const Rgba& color, float width = 1);
    // A convex polygon, corners in order.
    void solidPolygon(const std::vector<Vec2>& corners, const Rgba& color);
    void dot(const Vec2& centre, float radius, const Rgba& color);
    void clear();
    std::size_t shapeCount() const { return m_shapes.size(); }
    // Node-space box around every shape (empty when there are none).
    Rect shapeBounds() const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    Rect drawnRect() const override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    DrawNode() = default;

  private:
    struct Shape {
        std::vector<Vec2> triangles;  // node space, three points each
        Rgba color;
    };
    void add(Shape&& s);

    std::vector<Shape> m_shapes;
};

}  // namespace engine::ui
