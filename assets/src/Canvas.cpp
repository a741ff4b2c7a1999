/*
 * Draws antialiased shapes and copies pictures on an RGBA pixel buffer, stored row by row with
 * four bytes a pixel and colour not multiplied by alpha. A shape supplies a function giving the
 * covered share of a pixel; shade calls it over the clipped bounding box and passes the result to
 * blend, which does the mixing. Picture copies go through blend as well, while fill, fade and
 * flippedX work on the bytes directly. Pixel (x, y) spans x to x + 1, with its centre at x + 0.5
 * and y growing downwards.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace assets {
namespace {

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Coverage of a pixel whose centre lies `d` pixels outside an edge (negative = inside).
float edge(float d) {
    // The ramp is one pixel wide: 1 from half a pixel inside, 0.5 on the edge itself, 0 from half
    // a pixel outside.
    return clamp01(0.5f - d);
}

// Signed distance to the outline, negative inside. It measures from an inner box shrunk by r,
// which is what rounds the corners. For a 100 x 40 box at the origin with r = 10, the point (100,
// 20) gives qx = 10 and qy = -10, hence 10 + 0 - 10 = 0, right on the edge.
float roundRectDistance(float px, float py, float x, float y, float w, float h, float r) {
    float cx = x + w / 2, cy = y + h / 2;
    float qx = std::fabs(px - cx) - (w / 2 - r);
    float qy = std::fabs(py - cy) - (h / 2 - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

// Alpha is interpolated like the colour channels, and t outside 0..1 gives one of the two ends.
Rgba mix(Rgba a, Rgba b, float t) {
    t = clamp01(t);
    auto m = [t](int x, int y) { return static_cast<unsigned char>(std::lround(x + (y - x) * t)); };
    return Rgba{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Up to 1, k darkens by multiplying; above 1 it moves towards white, reaching it at 2. With k =
// 1.5 a channel of 100 becomes 100 + 155 * 0.5, rounded to 178. Alpha is kept.
Rgba shadeColour(Rgba c, float k) {
    auto s = [k](int v) {
        float r = k <= 1 ? v * k : v + (255 - v) * (k - 1);
        return static_cast<unsigned char>(std::clamp(static_cast<int>(std::lround(r)), 0, 255));
    };
    return Rgba{s(c.r), s(c.g), s(c.b), c.a};
}

Rgba withAlpha(Rgba c, int a) {
    c.a = static_cast<unsigned char>(std::clamp(a, 0, 255));
    return c;
}

// Negative sizes become 0. The buffer's size is computed from the two members, so they must be
// declared before it. A new canvas is fully transparent.
Canvas::Canvas(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height * 4, 0) {}

// Reading outside the canvas gives a transparent pixel.
Rgba Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Rgba{0, 0, 0, 0};
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
}

// Overwrites alpha too, so a translucent colour replaces what was there instead of mixing with it.
void Canvas::fill(Rgba c) {
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = c.r;
        m_pixels[i + 1] = c.g;
        m_pixels[i + 2] = c.b;
        m_pixels[i + 3] = c.a;
    }
}

// Source-over mixing for colours not multiplied by alpha. A channel of 200 at coverage 0.5 over an
// opaque 100 gives 150; over a transparent pixel the colour stays 200 and only the alpha becomes
// 128.
void Canvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    float sa = c.a / 255.0f * clamp01(coverage);
    // Also keeps oa above zero for the division below.
    if (sa <= 0) return;
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    float da = p[3] / 255.0f;
    float oa = sa + da * (1 - sa);
    auto ch = [&](uint8_t d, uint8_t s) {
        float v = (s * sa + d * da * (1 - sa)) / oa;
        return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    };
    p[0] = ch(p[0], c.r);
    p[1] = ch(p[1], c.g);
    p[2] = ch(p[2], c.b);
    p[3] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(oa * 255)), 0, 255));
}

template <typename Coverage>
void Canvas::shade(float x0, float y0, float x1, float y1, Rgba c, Coverage cov) {
    // The box is widened by a pixel to catch the soft edge, then clipped to the canvas. An empty
    // canvas leaves the loops without a step.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(m_width - 1, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(m_height - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            float k = cov(x + 0.5f, y + 0.5f);
            if (k > 0) blend(x, y, c, k);
        }
}

void Canvas::fillRect(float x, float y, float w, float h, Rgba c) {
    shade(x, y, x + w, y + h, c, [=](float px, float py) {
        // Coverage is the overlap of the pixel with the rectangle on each axis: a left edge at
        // 2.25 covers 0.75 of column 2. Each overlap is clamped before multiplying, since two
        // negative ones, diagonally outside a corner, would give a positive product.
        float cx = std::min(px + 0.5f, x + w) - std::max(px - 0.5f, x);
        float cy = std::min(py + 0.5f, y + h) - std::max(py - 0.5f, y);
        return clamp01(cx) * clamp01(cy);
    });
}

void Canvas::fillRoundRect(float x, float y, float w, float h, float r, Rgba c) {
    // A radius above half the shorter side would make opposite corners overlap.
    r = std::min(r, std::min(w, h) / 2);
    shade(x, y, x + w, y + h, c,
          [=](float px, float py) { return edge(roundRectDistance(px, py, x, y, w, h, r)); });
}

void Canvas::strokeRoundRect(float x, float y, float w, float h, float r, float width, Rgba c) {
    r = std::min(r, std::min(w, h) / 2);
    shade(x, y, x + w, y + h, c, [=](float px, float py) {
        float d = roundRectDistance(px, py, x, y, w, h, r);
        // The band runs from the outline inwards by `width`, so the stroke stays within the given
        // rectangle.
        return edge(std::fabs(d + width / 2) - width / 2);
    });
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    shade(cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float px, float py) {
        float dx = (px - cx) / rx, dy = (py - cy) / ry;
        float k = std::sqrt(dx * dx + dy * dy);
        // Exact for a circle. Elsewhere it approximates the distance by the smaller radius, which
        // makes a flat ellipse softer at the ends of its long axis.
        return edge((k - 1) * std::min(rx, ry));
    });
}

void Canvas::strokeCircle(float cx, float cy, float r, float width, Rgba c) {
    shade(cx - r - width, cy - r - width, cx + r + width, cy + r + width, c,
          [=](float px, float py) {
              float d = std::hypot(px - cx, py - cy) - r;
              // Unlike the rectangle and diamond strokes, this one is centred on r and reaches
              // width / 2 to both sides.
              return edge(std::fabs(d) - width / 2);
          });
}

void Canvas::fillDiamond(float cx, float cy, float hw, float hh, Rgba c) {
    if (hw <= 0 || hh <= 0) return;
    // Distance to the nearest edge of |x|/hw + |y|/hh = 1, in pixels.
    float norm = std::sqrt(1 / (hw * hw) + 1 / (hh * hh));
    // Dividing by norm, the slope of v, turns v into pixels. With hw = 50 and hh = 25, a point one
    // pixel past the right tip has v = 0.02 and norm about 0.0447, so it lies about 0.45 pixels
    // from the slanted edge.
    shade(cx - hw, cy - hh, cx + hw, cy + hh, c, [=](float px, float py) {
        float v = std::fabs(px - cx) / hw + std::fabs(py - cy) / hh - 1;
        return edge(v / norm);
    });
}

void Canvas::strokeDiamond(float cx, float cy, float hw, float hh, float width, Rgba c) {
    // Both half sizes must be above zero, as they are divisors here.
    float norm = std::sqrt(1 / (hw * hw) + 1 / (hh * hh));
    shade(cx - hw - width, cy - hh - width, cx + hw + width, cy + hh + width, c,
          [=](float px, float py) {
              float v = (std::fabs(px - cx) / hw + std::fabs(py - cy) / hh - 1) / norm;
              // As in strokeRoundRect, the band lies inside the outline.
              return edge(std::fabs(v + width / 2) - width / 2);
          });
}

void Canvas::fillPolygon(const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3) return;
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Even-odd rule: each edge crossed to the right of the point flips the answer, so areas a
    // polygon covers twice become holes.
    auto inside = [&pts](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& a = pts[i];
            const Point& b = pts[j];
            // The first test passes only when the ends lie on different sides of py, so b.y - a.y
            // is never zero in the division.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    };
    // 4 x 4 samples per pixel keep the edges smooth enough for pictures this small.
    shade(x0, y0, x1, y1, c, [&](float px, float py) {
        // The samples sit 0.125 and 0.375 either side of the centre; 8 hits out of 16 give half
        // coverage.
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                if (inside(px - 0.375f + sx * 0.25f, py - 0.375f + sy * 0.25f)) ++hits;
        return hits / 16.0f;
    });
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, Rgba c) {
    float hw = width / 2;
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    shade(std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw,
          std::max(y0, y1) + hw, c, [=](float px, float py) {
              // t is the nearest point along the segment. Clamping it gives the line round ends,
              // and a segment of zero length becomes a dot.
              float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
              t = clamp01(t);
              float d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
              return edge(d - hw);
          });
}

void Canvas::gradientRect(float x, float y, float w, float h, Rgba top, Rgba bottom) {
    int iy0 = std::max(0, static_cast<int>(y));
    int iy1 = std::min(m_height, static_cast<int>(y + h));
    for (int yy = iy0; yy < iy1; ++yy) {
        // Dividing by h - 1 lets the last row reach `bottom`: with h = 101, row 50 is the even
        // mix. Rows are blended, so translucent colours let the background through.
        Rgba c = mix(top, bottom, h > 1 ? (yy - y) / (h - 1) : 0);
        fillRect(x, static_cast<float>(yy), w, 1, c);
    }
}

// Copies at the original size, skipping what falls outside; opacity scales the source alpha.
void Canvas::draw(const Canvas& src, int x, int y, float opacity) {
    for (int sy = 0; sy < src.m_height; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= m_height) continue;
        for (int sx = 0; sx < src.m_width; ++sx) {
            int dx = x + sx;
            if (dx < 0 || dx >= m_width) continue;
            Rgba c = src.pixel(sx, sy);
            if (c.a) blend(dx, dy, c, opacity);
        }
    }
}

void Canvas::drawScaled(const Canvas& src, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || src.m_width == 0 || src.m_height == 0) return;
    for (int dy = 0; dy < h; ++dy) {
        // Each target row averages its own span of source rows, and columns work the same way.
        // Shrinking 10 to 4 gives spans 0-2, 2-5, 5-7 and 7-10, end excluded. When enlarging, a
        // span could be empty, so at least one source pixel is taken.
        int sy0 = dy * src.m_height / h, sy1 = std::max(sy0 + 1, (dy + 1) * src.m_height / h);
        for (int dx = 0; dx < w; ++dx) {
            int sx0 = dx * src.m_width / w, sx1 = std::max(sx0 + 1, (dx + 1) * src.m_width / w);
            // Premultiplied box average so transparent pixels do not darken edges.
            long r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    Rgba c = src.pixel(sx, sy);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                    ++n;
                }
            // A fully transparent span adds nothing, and a is a divisor just below.
            if (a == 0) continue;
            // Colour is divided by the summed alpha but alpha by the pixel count: one opaque 200
            // beside one transparent pixel gives colour 200 with alpha 127.
            Rgba c{static_cast<unsigned char>(r / a), static_cast<unsigned char>(g / a),
                   static_cast<unsigned char>(b / a), static_cast<unsigned char>(a / n)};
            blend(x + dx, y + dy, c, 1);
        }
    }
}

// Starts at byte 3 to touch only alpha. The clamp means a factor above 1 leaves the picture
// unchanged.
void Canvas::fade(float k) {
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = static_cast<uint8_t>(std::lround(m_pixels[i] * clamp01(k)));
}

// Returns a mirrored copy and leaves this canvas alone; at width 4, column 0 takes column 3.
Canvas Canvas::flippedX() const {
    Canvas out(m_width, m_height);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            for (int k = 0; k < 4; ++k)
                out.m_pixels[(static_cast<size_t>(y) * m_width + x) * 4 + k] =
                    m_pixels[(static_cast<size_t>(y) * m_width + (m_width - 1 - x)) * 4 + k];
    return out;
}

}  // namespace assets
