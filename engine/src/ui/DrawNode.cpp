/*
 * Collects coloured shapes as lists of triangles and draws them without a texture. The shape
 * methods cut their figure into triangles in the node's own space and hand it to add, which marks
 * the node changed and stores it. draw moves the points into world space and sends one call for
 * each shape that is not fully transparent, in the order they were added.
 */
#include "engine/ui/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Renderer.h"

namespace engine::ui {

DrawNode* DrawNode::create() {
    return make<DrawNode>();
}

namespace {
// The corners must follow the outline in order: the quad is split along the line from a to c, and
// swapped corners would give overlapping triangles.
void quad(std::vector<Vec2>& t, const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    t.insert(t.end(), {a, b, c, a, c, d});
}
}  // namespace

void DrawNode::solidRect(const Vec2& a, const Vec2& b, const Rgba& color) {
    Shape s{{}, color};
    quad(s.triangles, a, Vec2(b.x, a.y), b, Vec2(a.x, b.y));
    add(std::move(s));
}

void DrawNode::rect(const Vec2& a, const Vec2& b, const Rgba& color, float width) {
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // Opposite strips can meet in the middle but not overlap: a 10 by 4 rectangle asked for width
    // 3 gets 2.
    float w = std::min({width, (x1 - x0) / 2, (y1 - y0) / 2});
    Shape s{{}, color};
    quad(s.triangles, {x0, y0}, {x1, y0}, {x1, y0 + w}, {x0, y0 + w});
    quad(s.triangles, {x0, y1 - w}, {x1, y1 - w}, {x1, y1}, {x0, y1});
    // The side strips fit between the top and bottom ones, so a translucent colour is not blended
    // twice at the corners.
    quad(s.triangles, {x0, y0 + w}, {x0 + w, y0 + w}, {x0 + w, y1 - w}, {x0, y1 - w});
    quad(s.triangles, {x1 - w, y0 + w}, {x1, y0 + w}, {x1, y1 - w}, {x1 - w, y1 - w});
    add(std::move(s));
}

void DrawNode::line(const Vec2& from, const Vec2& to, const Rgba& color, float width) {
    Vec2 d = to - from;
    float len = d.length();
    if (len <= 0) return;
    // At right angles to the line and half its width long: from (0, 0) to (10, 0) with width 2 it
    // is (0, 1), so the strip covers y -1 to 1. The length check above keeps this from dividing by
    // zero.
    Vec2 n(-d.y / len * width / 2, d.x / len * width / 2);
    Shape s{{}, color};
    quad(s.triangles, from - n, to - n, to + n, from + n);
    add(std::move(s));
}

void DrawNode::solidPolygon(const std::vector<Vec2>& corners, const Rgba& color) {
    if (corners.size() < 3) return;
    Shape s{{}, color};
    // A fan from the first corner makes n - 2 triangles, which match the outline when it is
    // convex.
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        s.triangles.insert(s.triangles.end(), {corners[0], corners[i], corners[i + 1]});
    add(std::move(s));
}

void DrawNode::dot(const Vec2& c, float radius, const Rgba& color) {
    std::vector<Vec2> ring;
    // About one segment per unit of radius, with a floor for small dots: radius 5 gets 12, radius
    // 40 gets 40.
    const int segments = std::max(12, static_cast<int>(radius));
    for (int i = 0; i < segments; ++i) {
        float a = static_cast<float>(i) * 2.0f * static_cast<float>(M_PI) / segments;
        ring.emplace_back(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    }
    solidPolygon(ring, color);
}

Rect DrawNode::shapeBounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Shape& s : m_shapes)
        for (const Vec2& p : s.triangles) {
            // The first point starts the box, so shapes far from the origin do not stretch it back
            // to (0, 0).
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void DrawNode::add(Shape&& s) {
    markChanged();
    m_shapes.push_back(std::move(s));
}

void DrawNode::clear() {
    if (!m_shapes.empty()) markChanged();
    m_shapes.clear();
}

Rect DrawNode::drawnRect() const {
    return contentRect().united(shapeBounds());
}

void DrawNode::draw(Renderer& renderer, const Transform& world, float alpha) {
    std::vector<Vec2> pts;
    for (const Shape& s : m_shapes) {
        Rgba c = s.color;
        // Adding 0.5 rounds to the nearest step: 255 at alpha 0.5 becomes 128.
        c.a = static_cast<uint8_t>(c.a * alpha + 0.5f);
        if (c.a == 0) continue;
        pts.clear();
        for (const Vec2& p : s.triangles)
            pts.push_back(world.apply(p));
        renderer.drawTriangles(nullptr, pts.data(), nullptr, static_cast<int>(pts.size()), c);
    }
}

std::string DrawNode::describe() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "DrawNode shapes=%zu", m_shapes.size());
    return buf;
}

}  // namespace engine::ui
