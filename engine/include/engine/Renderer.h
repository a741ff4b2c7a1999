#pragma once

#include <cstdint>
#include <vector>

#include "engine/Types.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Surface;
struct SDL_Rect;
struct SDL_FRect;

namespace engine {

class Texture;

// Draws into an SDL renderer in design points. Unsheared pictures and fills go out as blits:
// off-screen, upright unscaled pictures are blended straight into the frame surface, the rest
// by SDL. Sheared quads that share a texture are gathered into one geometry call. Any change of
// path, texture or clip flushes the batch.
class Renderer {
  public:
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* sdl() const { return m_sdl; }
    void rebind(SDL_Renderer* sdl);
    // The surface SDL draws into, when the renderer may blend pictures into it itself (the
    // off-screen frame); nullptr otherwise.
    void setDirectSurface(SDL_Surface* surface) { m_direct = surface; }
    // Own blits on or off (on by default where a direct surface exists); for comparisons.
    void setDirectBlits(bool on) { m_directOn = on; }

    // Design points -> pixels: x * scale, frameHeight - y * scale.
    void setViewport(float scale, int frameWidth, int frameHeight);
    float scale() const { return m_scale; }
    int frameWidth() const { return m_frameW; }
    int frameHeight() const { return m_frameH; }

    void clear(const Rgba& color);
    // A textured quad. corners are design points in the order bottom-left, bottom-right,
    // top-right, top-left; uv the matching texture coordinates (0..1) as u,v pairs.
    void drawQuad(SDL_Texture* texture, const Vec2 corners[4], const float uv[8],
                  const Rgba& color);
    // A rectangle of a texture (in texture pixels) onto the node-space rectangle `dst`.
    // rotated: the frame is stored turned 90 degrees clockwise in the texture.
    void drawTexture(const Texture* texture, const Rect& src, bool rotated, const Transform& world,
                     const Rect& dst, const Rgba& color, bool flipX = false, bool flipY = false);
    // A solid node-space rectangle.
    void fillRect(const Transform& world, const Rect& rect, const Rgba& color);
    // Triangles in design points; uv may be null for untextured ones. indices may be null.
    void drawTriangles(SDL_Texture* texture, const Vec2* points, const float* uv, int count,
                       const Rgba& color, const int* indices = nullptr, int indexCount = 0);

    // Limits drawing to a design-space rectangle (nested clips intersect).
    void pushClip(const Rect& designRect);
    void popClip();
    // The innermost clip pushed (design space); false when none is.
    bool currentClip(Rect& out) const;

    // --- redrawing part of a frame ---
    // Frame pixels outside `pixels` stay as they are: every clip is cut by it, and subtrees
    // whose boxes miss `design` (the same area in design points) are skipped. nullptr ends it.
    void setRedrawArea(const SDL_Rect* pixels, const Rect& design = Rect());
    bool culling() const { return m_culling; }
    bool damageTouches(const Rect& designBox) const { return designBox.intersects(m_cullRect); }
    // Off-screen layers are painted whole, whatever part of the frame is being redrawn.
    void suspendRedrawArea(bool on);
    // SDL's software renderer clips a scaled picture or a triangle by moving where it samples,
    // so a partly redrawn one differs from the same one drawn whole. A probe walks the drawing
    // without drawing and widens the redraw area until no such picture is cut by it (with
    // other renderers, clipping never changes a pixel and the area stays). endProbe returns
    // whether the area grew, and the new area.
    void beginProbe();
    bool endProbe(SDL_Rect& pixels, Rect& design);
    bool probing() const { return m_probing; }
    // Solid pixels, no blending.
    void clearPixels(const SDL_Rect& pixels, const Rgba& color);
    // Whether nodes may reuse pictures they made of their subtree in earlier frames (only while
    // changes are tracked: a missed change must not stay on screen).
    void setCachesAllowed(bool on) { m_cachesOn = on; }
    bool cachesAllowed() const { return m_cachesOn; }
    // Frame pixels read back to the CPU by nodes (a whole-run count).
    void countReadback() { ++m_readbacks; }
    uint64_t readbacks() const { return m_readbacks; }

    void flush();

    // Per-frame statistics.
    void resetStats() {
        m_drawCalls = 0;
        m_quads = 0;
        m_copies = 0;
    }
    // Geometry batches sent.
    int drawCalls() const { return m_drawCalls; }
    // Textured quads drawn, batched or blitted.
    int quads() const { return m_quads; }
    // Axis-aligned pictures and fills that went out as single blits.
    int blits() const { return m_copies; }

  private:
    void toPixel(const Vec2& p, float& x, float& y) const;
    // Blends an unscaled picture into the direct surface; false when it cannot.
    bool directBlit(const Texture* texture, int srcX, int srcY, int w, int h, int dstX, int dstY,
                    bool mirrorX, uint8_t alpha);
    void applyClip();
    // Pixel rectangle of the innermost pushed clip, or the whole frame.
    void clipPixels(int& x0, int& y0, int& x1, int& y1) const;
    enum class Reach { Outside, Inside, Across };
    // Where frame pixels (cut by the pushed clips) lie against the redraw area.
    Reach reach(float x0, float y0, float x1, float y1, int& px0, int& py0, int& px1,
                int& py1) const;
    // A picture that clipping would change, about to be drawn in a partial frame: false when
    // it misses the area (skip it); inside the area the area's own clip is lifted until
    // restoreArea, so it comes out as in a full frame.
    bool liftArea(float x0, float y0, float x1, float y1);
    bool liftArea(const SDL_Vertex* verts, int count);
    void restoreArea();
    // A picture across the area: the frame pixels it may touch outside the area are kept, to
    // be put back once it is drawn (only where the frame is a surface in memory).
    bool canKeepOutside() const;
    // A plain scaled copy in a partial frame, drawn by the renderer itself only where the area
    // is, pixel for pixel as SDL draws the whole copy; false when it cannot (SDL draws it).
    bool scaledIntoArea(const Texture* texture, const SDL_Rect& sr, const SDL_FRect& d,
                        uint8_t alpha);
    void keepOutside(int x0, int y0, int x1, int y1);
    // Probing: a picture or triangle batch drawn over these frame pixels.
    void probe(float x0, float y0, float x1, float y1);
    void probe(const Vec2* points, int count);

    SDL_Renderer* m_sdl;
    float m_scale = 1;
    int m_frameW = 0;
    int m_frameH = 0;
    SDL_Texture* m_batchTexture = nullptr;
    std::vector<SDL_Vertex> m_verts;
    std::vector<int> m_indices;
    std::vector<Rect> m_clips;
    int m_drawCalls = 0;
    int m_quads = 0;
    int m_copies = 0;
    SDL_Surface* m_direct = nullptr;
    bool m_directOn = true;
    bool m_areaOn = false;
    bool m_areaSuspended = false;
    int m_areaX0 = 0, m_areaY0 = 0, m_areaX1 = 0, m_areaY1 = 0;
    bool m_culling = false;
    Rect m_cullRect;
    bool m_cachesOn = false;
    bool m_probing = false;
    bool m_grown = false;
    bool m_areaLifted = false;
    bool m_keeping = false;
    int m_keptX0 = 0, m_keptY0 = 0, m_keptX1 = 0, m_keptY1 = 0;
    std::vector<uint32_t> m_kept;
    bool m_clipMovesPixels = false;
    uint64_t m_readbacks = 0;
};

}  // namespace engine
