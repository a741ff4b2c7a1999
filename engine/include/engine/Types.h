/*
 * Supplies the small value types for geometry and colour that drawing and layout code pass around
 * by copy. Points and sizes make up rectangles, and a transform maps points or whole rectangles
 * from one space to another. Everything is defined inline and holds no shared state. Float
 * comparisons are exact throughout, so values reached by different arithmetic may compare unequal.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Design points: origin bottom-left, y up.
struct Vec2 {
    float x = 0;
    float y = 0;
    Vec2() = default;
    Vec2(float px, float py) : x(px), y(py) {}
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    // No check for zero: with IEEE floats a zero divisor gives infinities or NaN, which then
    // spread through later arithmetic.
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Size {
    float width = 0;
    float height = 0;
    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Rect {
    Vec2 origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    // Edges included, like a hit test on the node's content rectangle.
    bool contains(const Vec2& p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    // Touching edges count as meeting: x ranges 0..10 and 10..20 intersect here if the y ranges
    // meet too, although intersected() returns an empty rectangle for them.
    bool intersects(const Rect& o) const {
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
    // No area: covers nothing, and a union ignores it.
    bool empty() const { return !(size.width > 0) || !(size.height > 0); }
    // The part both cover (empty when they do not meet).
    Rect intersected(const Rect& o) const {
        float x0 = std::fmax(minX(), o.minX()), y0 = std::fmax(minY(), o.minY());
        float x1 = std::fmin(maxX(), o.maxX()), y1 = std::fmin(maxY(), o.maxY());
        // Without this test, rectangles that lie apart would give a negative width or height; a
        // shared edge gives zero and is also treated as empty.
        if (x1 <= x0 || y1 <= y0) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // The smallest rectangle around both (an empty one adds nothing).
    Rect united(const Rect& o) const {
        // The empty tests come first so that a default rectangle at (0, 0) doesn't stretch the
        // result to the origin. When both are empty, this one comes back unchanged, position
        // included.
        if (o.empty()) return *this;
        if (empty()) return o;
        float x0 = std::fmin(minX(), o.minX()), y0 = std::fmin(minY(), o.minY());
        float x1 = std::fmax(maxX(), o.maxX()), y1 = std::fmax(maxY(), o.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

struct Rgb {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    constexpr Rgb() = default;
    constexpr Rgb(uint8_t pr, uint8_t pg, uint8_t pb) : r(pr), g(pg), b(pb) {}
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }

    static constexpr Rgb white() { return {255, 255, 255}; }
    static constexpr Rgb black() { return {0, 0, 0}; }
    static constexpr Rgb red() { return {255, 0, 0}; }
    static constexpr Rgb green() { return {0, 255, 0}; }
    static constexpr Rgb blue() { return {0, 0, 255}; }
    static constexpr Rgb orange() { return {255, 127, 0}; }
    static constexpr Rgb magenta() { return {255, 0, 255}; }
    static constexpr Rgb gray() { return {166, 166, 166}; }
};

// Defaults to opaque white. The colour channels are stored as given and aren't multiplied by
// alpha.
struct Rgba {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
    constexpr Rgba() = default;
    constexpr Rgba(uint8_t pr, uint8_t pg, uint8_t pb, uint8_t pa) : r(pr), g(pg), b(pb), a(pa) {}
    constexpr Rgba(const Rgb& c, uint8_t pa) : r(c.r), g(c.g), b(c.b), a(pa) {}
    Rgb rgb() const { return {r, g, b}; }
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    // this ∘ o: apply o first, then this.
    Transform operator*(const Transform& o) const {
        // Built in a separate object because each result field reads several fields of both
        // operands.
        Transform r;
        r.a = a * o.a + c * o.b;
        r.b = b * o.a + d * o.b;
        r.c = a * o.c + c * o.d;
        r.d = b * o.c + d * o.d;
        // The inner offset goes through the outer matrix before the outer offset is added: scale 2
        // with tx 10, times a move of 3, gives 2 * 3 + 10 = 16.
        r.tx = a * o.tx + c * o.ty + tx;
        r.ty = b * o.tx + d * o.ty + ty;
        return r;
    }
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Transform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens space, such as a scale of 0, can't be undone; identity comes
        // back instead, so callers can't count on a round trip in that case.
        if (det == 0) return {};
        float id = 1.0f / det;
        Transform r;
        r.a = d * id;
        r.b = -b * id;
        r.c = -c * id;
        r.d = a * id;
        // The offset is the negated original offset passed through the inverted matrix. With scale
        // 2 and tx 6, det is 4 and tx becomes (0 - 2 * 6) / 4 = -3, so x = 5 maps to 16 and back
        // to 8 - 3 = 5.
        r.tx = (c * ty - d * tx) * id;
        r.ty = (b * tx - a * ty) * id;
        return r;
    }
    bool operator==(const Transform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const Transform& o) const { return !(*this == o); }
    // Axis-aligned box around a transformed rectangle.
    Rect box(const Rect& r) const {
        // All four corners are needed because rotation or shear can make any of them the extreme
        // one. A quarter turn (a 0, b 1, c -1, d 0) takes a 4 by 2 rectangle at the origin to x
        // -2..0 and y 0..4.
        Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}),
                     apply({r.maxX(), r.maxY()}), apply({r.minX(), r.maxY()})};
        // Seeded from a real corner, not from zero, so the box doesn't reach to the origin when
        // the rectangle lies away from it.
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p) {
            x0 = std::fmin(x0, q.x);
            x1 = std::fmax(x1, q.x);
            y0 = std::fmin(y0, q.y);
            y1 = std::fmax(y1, q.y);
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

}  // namespace engine
