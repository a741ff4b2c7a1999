#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Manifest.h"

namespace assets {

struct Point {
    float x = 0, y = 0;
};

// An RGBA picture (straight alpha, rows top to bottom) with the few anti-aliased shapes the
// generated art is made of. Shapes are measured by their distance to the pixel centre, so
// the result depends only on the arguments: the same call gives the same bytes everywhere.
class Canvas {
  public:
    Canvas() = default;
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    std::vector<uint8_t>& pixels() { return m_pixels; }
    Rgba pixel(int x, int y) const;

    void fill(Rgba c);
    // Source-over blend of `c` scaled by `coverage` (0..1).
    void blend(int x, int y, Rgba c, float coverage);

    void fillRect(float x, float y, float w, float h, Rgba c);
    void fillRoundRect(float x, float y, float w, float h, float r, Rgba c);
    void strokeRoundRect(float x, float y, float w, float h, float r, float width, Rgba c);
    void fillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    void fillCircle(float cx, float cy, float r, Rgba c) { fillEllipse(cx, cy, r, r, c); }
    void strokeCircle(float cx, float cy, float r, float width, Rgba c);
    // A diamond (rhombus) centred at (cx, cy) with half-width hw and half-height hh.
    void fillDiamond(float cx, float cy, float hw, float hh, Rgba c);
    void strokeDiamond(float cx, float cy, float hw, float hh, float width, Rgba c);
    void fillPolygon(const std::vector<Point>& pts, Rgba c);
    void line(float x0, float y0, float x1, float y1, float width, Rgba c);
    // Vertical gradient from `top` to `bottom` over the whole rectangle.
    void gradientRect(float x, float y, float w, float h, Rgba top, Rgba bottom);

    // Draws `src` with its top-left corner at (x, y), blending over.
    void draw(const Canvas& src, int x, int y, float opacity = 1.0f);
    // Draws `src` scaled to w x h (box filter), blending over.
    void drawScaled(const Canvas& src, int x, int y, int w, int h);
    // Multiplies every pixel's alpha by `k`.
    void fade(float k);
    Canvas flippedX() const;

  private:
    template <typename Coverage>
    void shade(float x0, float y0, float x1, float y1, Rgba c, Coverage cov);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

Rgba mix(Rgba a, Rgba b, float t);
Rgba shadeColour(Rgba c, float k);  // k < 1 darker, k > 1 lighter
Rgba withAlpha(Rgba c, int a);

}  // namespace assets
