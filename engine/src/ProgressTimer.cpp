/*
 * Draws a sprite's picture cut off at a percentage, either as a bar growing from the left or as a
 * pie sweeping round from the top. setPercentage stores the value and marks the node changed; draw
 * then builds triangles in node space, turns them into world points with texture coordinates and
 * sends them to the renderer in one call.
 */
#include "engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Renderer.h"

namespace engine {

namespace {

// Where a ray from the centre of r at `deg` (math angle, counter-clockwise from +x) leaves r.
Vec2 edgePoint(const Rect& r, float deg) {
    float rad = deg * static_cast<float>(M_PI) / 180.0f;
    float dx = std::cos(rad), dy = std::sin(rad);
    float hw = r.size.width / 2, hh = r.size.height / 2;
    // The ray leaves through the side it meets first, hence the smaller distance. A direction
    // almost parallel to a side gets 1e30 instead of a division by nearly zero. For a 100 by 50
    // rect at 0 degrees, t is 50, the middle of the right side.
    float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
    float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
    float t = std::min(tx, ty);
    return Vec2(r.midX() + dx * t, r.midY() + dy * t);
}

}  // namespace

ProgressTimer::ProgressTimer() {
    setDrawPicture(false);
}

ProgressTimer* ProgressTimer::create(Sprite* picture) {
    ProgressTimer* p = make<ProgressTimer>();
    // Takes over the frame, its name and the flips, not the colour or position. Null leaves the
    // timer as constructed.
    if (picture) {
        p->setSpriteFrame(picture->spriteFrame(), picture->frameName());
        p->setFlipX(picture->flipX());
        p->setFlipY(picture->flipY());
    }
    return p;
}

ProgressTimer* ProgressTimer::create(const std::string& frameName) {
    ProgressTimer* p = make<ProgressTimer>();
    p->setFrame(frameName);
    return p;
}

void ProgressTimer::setPercentage(float p) {
    // Clamped before the comparison, so going from 100 to 120 costs no redraw.
    float v = std::clamp(p, 0.0f, 100.0f);
    if (v != m_percent) markChanged();
    m_percent = v;
}

void ProgressTimer::draw(Renderer& renderer, const Transform& world, float alpha) {
    SpriteFrame* f = spriteFrame();
    if (!f || !f->texture() || f->texture()->empty() || m_percent <= 0) return;
    Rect r = f->drawRect();
    // Mirrors the drawn part within the content: in a width of 100, a part at 10..40 moves to
    // 60..90.
    if (flipX()) r.origin.x = contentSize().width - r.maxX();
    if (flipY()) r.origin.y = contentSize().height - r.maxY();
    Rgba c(color(), static_cast<uint8_t>(alpha * 255.0f + 0.5f));

    std::vector<Vec2> local;
    if (m_type == Type::Bar) {
        // Two triangles cover the filled part; 25 percent of a width of 80 is 20.
        float w = r.size.width * m_percent / 100.0f;
        local = {{r.minX(), r.minY()}, {r.minX() + w, r.minY()}, {r.minX() + w, r.maxY()},
                 {r.minX(), r.minY()}, {r.minX() + w, r.maxY()}, {r.minX(), r.maxY()}};
    } else {
        // Fan from the centre through the boundary, breaking at the corners.
        float sweep = 360.0f * m_percent / 100.0f;
        float dir = m_reverse ? 1.0f : -1.0f;  // clockwise = decreasing math angle
        // The corner directions follow the shape: 45 degrees for a square, about 26.6 for 100 by
        // 50.
        float cornerDeg =
            std::atan2(r.size.height, r.size.width) * 180.0f / static_cast<float>(M_PI);
        const float corners[4] = {cornerDeg, 180 - cornerDeg, 180 + cornerDeg, 360 - cornerDeg};
        // 90 degrees points straight up, where the sweep starts. A square at 50 percent clockwise
        // sweeps 180 degrees past the corners at 45 and -45, giving angles 90, 45, -45, -90 and
        // three triangles.
        std::vector<float> angles{90.0f};
        for (int k = 0; k < 8; ++k) {
            for (float base : corners) {
                // Corner angles in sweep order, unwrapped around the start.
                float a = base + 360.0f * static_cast<float>(k - 4);
                float along = (a - 90.0f) * dir;
                // Strict on both ends: a corner equal to the start or end would only add a
                // triangle of no area.
                if (along > 0 && along < sweep) angles.push_back(a);
            }
        }
        // Corners were gathered turn by turn, so they are put in order of distance along the
        // sweep; the start stays first.
        std::sort(angles.begin() + 1, angles.end(),
                  [dir](float x, float y) { return (x - 90.0f) * dir < (y - 90.0f) * dir; });
        angles.push_back(90.0f + dir * sweep);
        Vec2 centre(r.midX(), r.midY());
        for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
            local.push_back(centre);
            local.push_back(edgePoint(r, angles[i]));
            local.push_back(edgePoint(r, angles[i + 1]));
        }
    }
    std::vector<Vec2> pts;
    std::vector<float> uv;
    Rect unflipped = f->drawRect();
    for (const Vec2& p : local) {
        pts.push_back(world.apply(p));
        float u = 0, v = 0;
        // Back into the unflipped picture's place; textureCoordAt applies the flip itself.
        textureCoordAt(Vec2(p.x - r.minX() + unflipped.minX(), p.y - r.minY() + unflipped.minY()),
                       u, v);
        uv.push_back(u);
        uv.push_back(v);
    }
    // Three points make a triangle, and uv holds two floats per point in the same order.
    renderer.drawTriangles(f->texture()->sdl(), pts.data(), uv.data(), static_cast<int>(pts.size()),
                           c);
}

std::string ProgressTimer::describe() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, " %.1f%%", m_percent);
    return "ProgressTimer" + std::string(buf);
}

}  // namespace engine
