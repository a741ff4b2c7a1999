/*
 * Draws pictures, filled rectangles and triangles through SDL, turning y-up design units into
 * y-down pixels. Quads collect in one batch per texture, while pictures without shear go out as
 * single blits or are blended straight into the frame surface. Immediate draws flush the batch
 * first, so things land in call order. A redraw area can limit drawing; where clipping would move
 * samples, liftArea and restoreArea bracket a draw so that it runs without the area's clip and
 * leaves the pixels outside as they were. If those pixels cannot be kept, a pass between
 * beginProbe and endProbe widens the area instead.
 */
#include "engine/Renderer.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Texture.h"

namespace engine {

namespace {
// Flush before a batch grows past this many vertices, to bound memory per call.
constexpr std::size_t kMaxBatchVertices = 4 * 4096;

// SDL rejects a whole geometry call when one texture coordinate strays outside 0..1, which
// rounding (even a -0.0000001) can do.
float clampUnit(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
}  // namespace

namespace {
// A null renderer gives false before anything is queried. The result decides whether the redraw
// area needs the lifting, keeping and probing below.
bool softwareRenderer(SDL_Renderer* sdl) {
    SDL_RendererInfo info;
    return sdl && SDL_GetRendererInfo(sdl, &info) == 0 && info.name &&
           std::string(info.name) == "software";
}
}  // namespace

Renderer::Renderer(SDL_Renderer* sdl) : m_sdl(sdl), m_clipMovesPixels(softwareRenderer(sdl)) {
    // Room for a full batch, with six indices for every four vertices, so drawQuad does not
    // reallocate while it fills one.
    m_verts.reserve(kMaxBatchVertices);
    m_indices.reserve(kMaxBatchVertices / 4 * 6);
}

Renderer::~Renderer() = default;

// Queued quads are dropped, not flushed, because a flush would send them to the old renderer. Clip
// stack and redraw area survive, and applyClip sets them on the new renderer, which knows nothing
// of them yet.
void Renderer::rebind(SDL_Renderer* sdl) {
    m_verts.clear();
    m_indices.clear();
    m_batchTexture = nullptr;
    m_sdl = sdl;
    m_clipMovesPixels = softwareRenderer(sdl);
    applyClip();
}

namespace {

// Divides by 255 without a division, rounding down, for x up to 255 * 255: 65025 gives (65025 + 1
// + 254) >> 8 = 255, and 254 gives 0.
inline uint32_t div255(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// Straight-alpha "over", the same rule as SDL's blend mode: rgb = s*a + d*(1-a),
// alpha = a + da*(1-a). step -1 reads the source backwards (a mirrored picture).
inline uint32_t blendPixel(uint32_t sp, uint32_t dp, uint32_t mod) {
    // Alpha sits in the top byte. The weights a and ia add up to 255, so each sum stays within 255
    // * 255, the range div255 needs. Example: red 255 at alpha 128 over opaque black gives red 128
    // and alpha 128 + 127 = 255.
    uint32_t a = sp >> 24;
    if (mod != 255) a = div255(a * mod);
    if (a == 0) return dp;
    if (a == 255) return sp | 0xff000000u;
    uint32_t ia = 255 - a;
    uint32_t r = div255(((sp >> 16) & 0xff) * a + ((dp >> 16) & 0xff) * ia);
    uint32_t g = div255(((sp >> 8) & 0xff) * a + ((dp >> 8) & 0xff) * ia);
    uint32_t b = div255((sp & 0xff) * a + (dp & 0xff) * ia);
    uint32_t da = a + div255((dp >> 24) * ia);
    return (da << 24) | (r << 16) | (g << 8) | b;
}

#if defined(__SSE2__)
// Four pixels at once in 16-bit lanes; the same arithmetic as blendPixel.
inline __m128i div255x8(__m128i x) {
    // For x up to 65025 the sum peaks at 65280 and still fits an unsigned 16-bit lane. The shifts
    // must be logical, since the top bit can be set.
    __m128i one = _mm_set1_epi16(1);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}

inline __m128i blendHalf(__m128i s, __m128i d, __m128i a) {
    // The alpha lane blends as 255 * a + da * (1 - a), which is a + da * (1 - a) after /255.
    __m128i full = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    // Colour lanes are ORed with 0 and stay as they are; the alpha lane becomes 255 whatever it
    // held.
    __m128i s1 = _mm_or_si128(s, full);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return div255x8(_mm_add_epi16(_mm_mullo_epi16(s1, a), _mm_mullo_epi16(d, ia)));
}

// Selector 0xFF picks lane 3, the alpha, for all four lanes of each half, so every channel of a
// pixel is weighted by its own alpha.
inline __m128i broadcastAlpha(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// Bytes are widened to 16 bits, two pixels per half, because the products need the room. The
// blended lanes are at most 255, so the saturating pack at the end changes nothing.
inline __m128i blend4(__m128i s, __m128i d, uint32_t mod) {
    __m128i zero = _mm_setzero_si128();
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    __m128i al = broadcastAlpha(sl), ah = broadcastAlpha(sh);
    if (mod != 255) {
        __m128i m = _mm_set1_epi16(static_cast<short>(mod));
        al = div255x8(_mm_mullo_epi16(al, m));
        ah = div255x8(_mm_mullo_epi16(ah, m));
    }
    return _mm_packus_epi16(blendHalf(sl, dl, al), blendHalf(sh, dh, ah));
}
#endif

// Only forward rows take the four-pixel path; mirrored rows and the last n % 4 pixels go through
// blendPixel. With n = 10 the vector loop does pixels 0 to 7 and the loop below does 8 and 9. Both
// must give equal results, or seams would show.
inline void blendRow(uint32_t* d, const uint32_t* s, int n, int step, uint32_t mod) {
    int i = 0;
#if defined(__SSE2__)
    if (step == 1) {
        for (; i + 4 <= n; i += 4) {
            __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i amask = _mm_set1_epi32(static_cast<int>(0xff000000u));
            __m128i alpha = _mm_and_si128(sp, amask);
            // Fully transparent runs are common at picture edges: leave them alone.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) continue;
            // Four opaque pixels replace the frame's outright, but only at mod 255; a lower mod
            // makes them translucent, so they must be blended.
            if (mod == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, amask)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sp);
                continue;
            }
            __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), blend4(sp, dp, mod));
        }
    }
#endif
    for (; i < n; ++i)
        d[i] = blendPixel(s[static_cast<std::ptrdiff_t>(i) * step], d[i], mod);
}

}  // namespace

// Blends an unscaled picture into the frame surface without SDL. True means the picture is dealt
// with, even if none of it was visible; false means nothing was written and the caller still has
// to draw it.
bool Renderer::directBlit(const Texture* texture, int srcX, int srcY, int w, int h, int dstX,
                          int dstY, bool mirrorX, uint8_t alpha) {
    if (!m_direct || !m_directOn || !texture->pixelsReachable()) return false;
    // The rows below are read without further checks, so the source rectangle must lie wholly
    // inside the texture.
    if (srcX < 0 || srcY < 0 || srcX + w > texture->pixelWidth() ||
        srcY + h > texture->pixelHeight())
        return false;
    // Visible part: the frame, cut by the current clip.
    int x0 = 0, y0 = 0, x1 = m_direct->w, y1 = m_direct->h;
    SDL_Rect clip;
    // SDL's current clip already combines the clip stack with the redraw area, as applyClip left
    // it, so neither is looked at again here.
    if (SDL_RenderIsClipEnabled(m_sdl)) {
        SDL_RenderGetClipRect(m_sdl, &clip);
        x0 = std::max(x0, clip.x);
        y0 = std::max(y0, clip.y);
        x1 = std::min(x1, clip.x + clip.w);
        y1 = std::min(y1, clip.y + clip.h);
    }
    int cx0 = std::max(x0, dstX), cy0 = std::max(y0, dstY);
    int cx1 = std::min(x1, dstX + w), cy1 = std::min(y1, dstY + h);
    if (cx0 >= cx1 || cy0 >= cy1) return true;  // nothing visible: done
    const uint32_t* tex = nullptr;
    int texPitch = 0;
    // Earlier SDL drawing must land first.
    SDL_RenderFlush(m_sdl);
    if (!texture->lockPixels(tex, texPitch)) return false;
    auto* frame = static_cast<uint32_t*>(m_direct->pixels);
    // The surface pitch is in bytes and the row pointers step in pixels, hence the division by 4.
    // texPitch is used as a pixel count.
    int framePitch = m_direct->pitch / 4;
    for (int y = cy0; y < cy1; ++y) {
        const uint32_t* srow = tex + (srcY + (y - dstY)) * texPitch;
        const uint32_t* s0 =
            mirrorX ? srow + srcX + (w - 1 - (cx0 - dstX)) : srow + srcX + (cx0 - dstX);
        // A mirrored row starts at the far end and walks back. With w = 10 and two columns clipped
        // on the left, a plain row starts at source column 2, a mirrored one at 10 - 1 - 2 = 7.
        blendRow(frame + y * framePitch + cx0, s0, cx1 - cx0, mirrorX ? -1 : 1, alpha);
    }
    texture->unlockPixels();
    return true;
}

void Renderer::setViewport(float scale, int frameWidth, int frameHeight) {
    // Queued vertices are already in pixels of the old scale, and flush compares them with clips
    // converted by m_scale and m_frameH, so it has to run before these change.
    flush();
    m_scale = scale;
    m_frameW = frameWidth;
    m_frameH = frameHeight;
}

// Scales and flips y: with scale 2 and a frame 600 pixels high, (10, 20) becomes (20, 560).
void Renderer::toPixel(const Vec2& p, float& x, float& y) const {
    x = p.x * m_scale;
    y = static_cast<float>(m_frameH) - p.y * m_scale;
}

// SDL clears the whole target whatever clip is set; clearPixels is the variant for one part.
void Renderer::clear(const Rgba& c) {
    flush();
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_sdl, c.r, c.g, c.b, c.a);
    SDL_RenderClear(m_sdl);
}

// Queues a quad, or only measures it while probing. A null texture is a batch key like any other
// and gives plain colour; uv may then be null too. Corners must go round the outline, because the
// two triangles share the diagonal from corner 0 to corner 2.
void Renderer::drawQuad(SDL_Texture* texture, const Vec2 corners[4], const float uv[8],
                        const Rgba& color) {
    if (m_probing) {
        probe(corners, 4);
        return;
    }
    // A batch has a single texture, so a change sends out what is queued before the new one is
    // recorded.
    if (texture != m_batchTexture || m_verts.size() + 4 > kMaxBatchVertices) {
        flush();
        m_batchTexture = texture;
    }
    // Indices count from the start of the batch: the second quad starts at 4 and adds 4, 5, 6, 4,
    // 6, 7.
    int base = static_cast<int>(m_verts.size());
    SDL_Color col{color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i) {
        SDL_Vertex v;
        toPixel(corners[i], v.position.x, v.position.y);
        v.color = col;
        v.tex_coord.x = uv ? clampUnit(uv[i * 2]) : 0.0f;
        v.tex_coord.y = uv ? clampUnit(uv[i * 2 + 1]) : 0.0f;
        m_verts.push_back(v);
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i : idx)
        m_indices.push_back(base + i);
    ++m_quads;
}

// Picks the cheapest way that gives the right pixels: directBlit for unscaled copies,
// scaledIntoArea for scaled ones cut by the redraw area, an SDL blit for other pictures without
// shear, and a textured quad for sheared frames or those stored rotated.
void Renderer::drawTexture(const Texture* texture, const Rect& src, bool rotated,
                           const Transform& world, const Rect& dst, const Rgba& color, bool flipX,
                           bool flipY) {
    if (!texture || !texture->sdl() || color.a == 0) return;
    float tw = static_cast<float>(texture->pixelWidth());
    float th = static_cast<float>(texture->pixelHeight());
    if (tw <= 0 || th <= 0) return;
    // Texture-space rectangle actually occupied (swapped when stored rotated).
    float rw = rotated ? src.size.height : src.size.width;
    float rh = rotated ? src.size.width : src.size.height;
    // Pixels become fractions of the texture: in one 256 wide, a frame at x 64 and 32 wide spans u
    // 0.25 to 0.375.
    float u0 = src.origin.x / tw, u1 = (src.origin.x + rw) / tw;
    float v0 = src.origin.y / th, v1 = (src.origin.y + rh) / th;
    // Texture coordinates of the frame's corners: top-left, top-right, bottom-right,
    // bottom-left.
    float tl[2], tr[2], br[2], bl[2];
    if (!rotated) {
        tl[0] = u0, tl[1] = v0;
        tr[0] = u1, tr[1] = v0;
        br[0] = u1, br[1] = v1;
        bl[0] = u0, bl[1] = v1;
    } else {
        // Stored turned 90 degrees clockwise: the frame's top edge runs down the right side.
        tl[0] = u1, tl[1] = v0;
        tr[0] = u1, tr[1] = v1;
        br[0] = u0, br[1] = v1;
        bl[0] = u0, bl[1] = v0;
    }
    // Flipping swaps texture coordinates and leaves positions alone, so the picture stays in
    // place. Only the quad path at the end uses these; the blit path passes flip flags.
    if (flipX) {
        std::swap(tl, tr);
        std::swap(bl, br);
    }
    if (flipY) {
        std::swap(tl, bl);
        std::swap(tr, br);
    }
    // Split the transform into a turn, scales along the picture's own axes and a mirror. A
    // picture that is not sheared goes out as one blit (turned by SDL when needed): the
    // software renderer does those far faster, and correctly at right angles.
    float sx = std::hypot(world.a, world.b);
    // Example: a = 0, b = 2, c = -3, d = 0 gives sx = 2, det = 6 and shear = 0, so sy = 3 and turn
    // is 90 degrees, passed to SDL as -90.
    float det = world.a * world.d - world.b * world.c;
    float shear = world.a * world.c + world.b * world.d;
    // shear is the dot product of the two transformed axes, zero when they are at right angles.
    // The tolerance grows with sx squared so that it means the same at every scale. The tests on
    // sx and det keep out collapsed transforms and a division by zero.
    if (!rotated && sx > 0 && det != 0 && std::fabs(shear) <= 1e-4f * sx * sx) {
        flush();
        float sy = det / sx;  // negative: mirrored vertically
        float turn = std::atan2(world.b, world.a);
        float degrees = -turn * 180.0f / static_cast<float>(M_PI);  // SDL turns clockwise
        // Needs a positive world.a, so a half turn does not count as aligned even though world.b
        // is close to 0 there.
        bool axisAligned = std::fabs(world.b) < 1e-6f * sx && world.a > 0;
        // Placed by its centre because SDL, given no pivot, turns a picture about the centre of
        // its target rectangle.
        Vec2 centre = world.apply({dst.midX(), dst.midY()});
        float cx, cy;
        toPixel(centre, cx, cy);
        float w = dst.size.width * sx * m_scale, h = dst.size.height * std::fabs(sy) * m_scale;
        SDL_FRect d{cx - w / 2, cy - h / 2, w, h};
        int flip = SDL_FLIP_NONE;
        if (flipX) flip |= SDL_FLIP_HORIZONTAL;
        // A vertical flip and a transform that mirrors vertically cancel out, so the flag is set
        // only when exactly one of them holds.
        if (flipY != (sy < 0)) flip |= SDL_FLIP_VERTICAL;
        SDL_Rect sr{static_cast<int>(std::lround(src.origin.x)),
                    static_cast<int>(std::lround(src.origin.y)),
                    static_cast<int>(std::lround(src.size.width)),
                    static_cast<int>(std::lround(src.size.height))};
        if (m_probing) {
            // Only a plain unscaled copy is cut by a clip exactly: scaled ones move their
            // samples, turned and mirrored ones are placed by SDL after clipping.
            bool scaled = std::fabs(d.w - static_cast<float>(sr.w)) >= 0.01f ||
                          std::fabs(d.h - static_cast<float>(sr.h)) >= 0.01f;
            if (scaled || !axisAligned || flip != SDL_FLIP_NONE) {
                // A turned picture covers at most the circle around its rectangle.
                float r = axisAligned ? 0.0f : std::hypot(d.w, d.h) / 2 - std::min(d.w, d.h) / 2;
                probe(d.x - r, d.y - r, d.x + d.w + r, d.y + d.h + r);
            }
            return;
        }
        // directBlit can neither tint, scale nor flip vertically, so those cases are kept from it;
        // alpha and a horizontal mirror it handles. The casts drop the fraction of the position.
        if (axisAligned && !(flip & SDL_FLIP_VERTICAL) && color.r == 255 && color.g == 255 &&
            color.b == 255 && std::fabs(d.w - static_cast<float>(sr.w)) < 0.01f &&
            std::fabs(d.h - static_cast<float>(sr.h)) < 0.01f &&
            directBlit(texture, sr.x, sr.y, sr.w, sr.h, static_cast<int>(d.x),
                       static_cast<int>(d.y), (flip & SDL_FLIP_HORIZONTAL) != 0, color.a)) {
            ++m_quads;
            ++m_copies;
            return;
        }
        SDL_Texture* t = texture->sdl();
        // Tint and alpha are state of the SDL texture and would carry over from its previous blit,
        // so they are set for each one.
        SDL_SetTextureColorMod(t, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(t, color.a);
        // An exact copy is cut correctly by the ordinary clip, so it skips liftArea below;
        // restoreArea then finds nothing lifted and returns.
        bool exact = axisAligned && flip == SDL_FLIP_NONE &&
                     std::fabs(d.w - static_cast<float>(sr.w)) < 0.01f &&
                     std::fabs(d.h - static_cast<float>(sr.h)) < 0.01f;
        if (!exact && axisAligned && flip == SDL_FLIP_NONE && color.r == 255 && color.g == 255 &&
            color.b == 255 && scaledIntoArea(texture, sr, d, color.a)) {
            ++m_quads;
            ++m_copies;
            return;
        }
        // Margin that stretches the rectangle to hold the circle around it: 30 by 40 has radius
        // 25, so r = 25 - 15 = 10, and the width grows to 50, the full diameter.
        float r = axisAligned ? 0.0f : std::hypot(d.w, d.h) / 2 - std::min(d.w, d.h) / 2;
        // False means the picture misses the redraw area, or is hidden by clip or frame, and
        // nothing was lifted. After true, restoreArea has to follow the draw.
        if (!exact && !liftArea(d.x - r, d.y - r, d.x + d.w + r, d.y + d.h + r)) return;
        if (axisAligned && flip == SDL_FLIP_NONE) {
            SDL_RenderCopyF(m_sdl, t, &sr, &d);
        } else {
            SDL_RenderCopyExF(m_sdl, t, &sr, &d, axisAligned ? 0.0 : degrees, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
        }
        restoreArea();
        ++m_quads;
        ++m_copies;
        return;
    }
    Vec2 corners[4] = {world.apply({dst.minX(), dst.minY()}), world.apply({dst.maxX(), dst.minY()}),
                       world.apply({dst.maxX(), dst.maxY()}),
                       world.apply({dst.minX(), dst.maxY()})};
    // Same order as corners: bottom-left, bottom-right, top-right, top-left. Design y points up,
    // so minY is the bottom edge and takes the lower texture row.
    float uv[8] = {bl[0], bl[1], br[0], br[1], tr[0], tr[1], tl[0], tl[1]};
    drawQuad(texture->sdl(), corners, uv, color);
}

// Upright rectangles are filled at once; turned or sheared ones become a quad without texture and
// join the batch.
void Renderer::fillRect(const Transform& world, const Rect& r, const Rgba& color) {
    if (color.a == 0) return;
    if (std::fabs(world.b) < 1e-6f && std::fabs(world.c) < 1e-6f) {
        if (m_probing) return;  // whole pixels: clipping cuts it exactly
        flush();
        float x0, y0, x1, y1;
        toPixel(world.apply({r.minX(), r.minY()}), x0, y0);
        toPixel(world.apply({r.maxX(), r.maxY()}), x1, y1);
        // Flipping y swaps top and bottom, and a negative scale can swap either pair, so the
        // smaller value is the origin and the size is made positive.
        SDL_FRect d{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
        SDL_SetRenderDrawBlendMode(m_sdl,
                                   color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_sdl, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(m_sdl, &d);
        ++m_copies;
        return;
    }
    Vec2 corners[4] = {world.apply({r.minX(), r.minY()}), world.apply({r.maxX(), r.minY()}),
                       world.apply({r.maxX(), r.maxY()}), world.apply({r.minX(), r.maxY()})};
    drawQuad(nullptr, corners, nullptr, color);
}

// Takes any number of vertices and draws them at once instead of batching. Without indices SDL
// reads the vertices three at a time. While probing, only their bounding box counts.
void Renderer::drawTriangles(SDL_Texture* texture, const Vec2* points, const float* uv, int count,
                             const Rgba& color, const int* indices, int indexCount) {
    if (count <= 0) return;
    if (m_probing) {
        std::vector<Vec2> px(points, points + count);
        probe(px.data(), count);
        return;
    }
    flush();
    std::vector<SDL_Vertex> verts(static_cast<std::size_t>(count));
    SDL_Color col{color.r, color.g, color.b, color.a};
    for (int i = 0; i < count; ++i) {
        toPixel(points[i], verts[i].position.x, verts[i].position.y);
        verts[i].color = col;
        verts[i].tex_coord.x = uv ? clampUnit(uv[i * 2]) : 0.0f;
        verts[i].tex_coord.y = uv ? clampUnit(uv[i * 2 + 1]) : 0.0f;
    }
    // This overload wants pixel positions, so it runs on the converted vertices; probe above takes
    // design points and converts them itself.
    if (!liftArea(verts.data(), count)) return;
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(m_sdl, texture, verts.data(), count, indices, indices ? indexCount : 0);
    restoreArea();
    ++m_drawCalls;
}

// Sends the batch as one draw call, judged against the redraw area by a single box around all its
// quads. A batch that misses the area is emptied undrawn. The batch texture stays set, so later
// quads with it go on without another change.
void Renderer::flush() {
    if (m_verts.empty()) return;
    if (liftArea(m_verts.data(), static_cast<int>(m_verts.size()))) {
        if (m_batchTexture) SDL_SetTextureBlendMode(m_batchTexture, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(m_sdl, m_batchTexture, m_verts.data(), static_cast<int>(m_verts.size()),
                           m_indices.data(), static_cast<int>(m_indices.size()));
        restoreArea();
        ++m_drawCalls;
    }
    m_verts.clear();
    m_indices.clear();
}

void Renderer::pushClip(const Rect& designRect) {
    // Quads already queued belong under the old clip and must be drawn before it changes.
    flush();
    Rect r = designRect;
    if (!m_clips.empty()) {
        const Rect& o = m_clips.back();
        float x0 = std::max(r.minX(), o.minX()), y0 = std::max(r.minY(), o.minY());
        float x1 = std::min(r.maxX(), o.maxX()), y1 = std::min(r.maxY(), o.maxY());
        // Each entry is already cut by the one below, so the top alone is the effective clip.
        // Without overlap the size becomes 0: 0..100 against 150..200 gives width max(0, -50) = 0,
        // and applyClip then hides everything.
        r = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    m_clips.push_back(r);
    applyClip();
}

void Renderer::popClip() {
    flush();
    // A pop on an empty stack is tolerated and just sets the clip again.
    if (!m_clips.empty()) m_clips.pop_back();
    applyClip();
}

// Leaves out untouched when no clip is set.
bool Renderer::currentClip(Rect& out) const {
    if (m_clips.empty()) return false;
    out = m_clips.back();
    return true;
}

// Takes the same area twice, in pixels for clipping and in design units for culling; null pixels
// turns both off. The far edges m_areaX1 and m_areaY1 are exclusive. Any earlier suspension ends
// here.
void Renderer::setRedrawArea(const SDL_Rect* pixels, const Rect& design) {
    flush();
    m_areaOn = pixels != nullptr;
    m_culling = m_areaOn;
    if (pixels) {
        m_areaX0 = pixels->x;
        m_areaY0 = pixels->y;
        m_areaX1 = pixels->x + pixels->w;
        m_areaY1 = pixels->y + pixels->h;
        m_cullRect = design;
    }
    m_areaSuspended = false;
    applyClip();
}

// Only when m_probing comes out true do the following draw calls measure instead of draw. The
// flush sends out earlier quads first, since they are to be drawn for real.
void Renderer::beginProbe() {
    flush();
    // Where the frame's pixels can be kept, pictures across the area are drawn whole and what
    // they change outside it put back: no need to widen the area.
    m_probing = m_areaOn && m_clipMovesPixels && !canKeepOutside();
    m_grown = false;
}

// Returns true and fills both outputs only if some picture widened the area. Design y runs
// upwards, so the origin comes from the lower pixel edge: scale 2, frame height 600 and rows 100
// to 300 give y = (600 - 300) / 2 = 150 and height 100.
bool Renderer::endProbe(SDL_Rect& pixels, Rect& design) {
    m_probing = false;
    if (!m_grown) return false;
    pixels = SDL_Rect{m_areaX0, m_areaY0, m_areaX1 - m_areaX0, m_areaY1 - m_areaY0};
    design = Rect(static_cast<float>(m_areaX0) / m_scale,
                  (static_cast<float>(m_frameH) - static_cast<float>(m_areaY1)) / m_scale,
                  static_cast<float>(m_areaX1 - m_areaX0) / m_scale,
                  static_cast<float>(m_areaY1 - m_areaY0) / m_scale);
    m_cullRect = design;
    // SDL still holds the clip of the narrower area.
    applyClip();
    return true;
}

// The frame cut by the top clip, leaving the redraw area out.
void Renderer::clipPixels(int& x0, int& y0, int& x1, int& y1) const {
    x0 = 0;
    y0 = 0;
    x1 = m_frameW;
    y1 = m_frameH;
    if (m_clips.empty()) return;
    const Rect& r = m_clips.back();
    float fx0, fy0, fx1, fy1;
    toPixel({r.minX(), r.maxY()}, fx0, fy0);
    toPixel({r.maxX(), r.minY()}, fx1, fy1);
    x0 = std::max(x0, static_cast<int>(std::floor(fx0)));
    y0 = std::max(y0, static_cast<int>(std::floor(fy0)));
    // The far edge is the rounded start plus the rounded-up width, as in applyClip; the two must
    // agree. From 10.5 to 20.25 gives 10 + ceil(9.75) = 20, where rounding the edge itself would
    // give 21.
    x1 = std::min(x1, static_cast<int>(std::floor(fx0)) + static_cast<int>(std::ceil(fx1 - fx0)));
    y1 = std::min(y1, static_cast<int>(std::floor(fy0)) + static_cast<int>(std::ceil(fy1 - fy0)));
}

// Sorts a pixel box by how it lies to the redraw area and returns the part a full frame would
// show. With an area of x 100 to 200 and rows that fit, 150..190 becomes 149..191, Inside, while
// 190..210 becomes 189..211, Across.
Renderer::Reach Renderer::reach(float fx0, float fy0, float fx1, float fy1, int& x0, int& y0,
                                int& x1, int& y1) const {
    int cx0, cy0, cx1, cy1;
    clipPixels(cx0, cy0, cx1, cy1);
    // What it covers whatever the area, with a pixel for rounding.
    x0 = std::max(cx0, static_cast<int>(std::floor(std::min(fx0, fx1))) - 1);
    y0 = std::max(cy0, static_cast<int>(std::floor(std::min(fy0, fy1))) - 1);
    x1 = std::min(cx1, static_cast<int>(std::ceil(std::max(fx0, fx1))) + 1);
    y1 = std::min(cy1, static_cast<int>(std::ceil(std::max(fy0, fy1))) + 1);
    // Nothing is left after the frame and the clips, so it counts as outside wherever the area
    // lies.
    if (x1 <= x0 || y1 <= y0) return Reach::Outside;
    if (!(x0 < m_areaX1 && m_areaX0 < x1 && y0 < m_areaY1 && m_areaY0 < y1)) return Reach::Outside;
    if (x0 >= m_areaX0 && y0 >= m_areaY0 && x1 <= m_areaX1 && y1 <= m_areaY1) return Reach::Inside;
    return Reach::Across;
}

// Prepares a draw that the area's clip would distort. False means skip the draw; true means go
// ahead and call restoreArea afterwards, which does nothing if no lifting was needed.
bool Renderer::liftArea(float fx0, float fy0, float fx1, float fy1) {
    if (!m_areaOn || m_areaSuspended || !m_clipMovesPixels) return true;
    int x0, y0, x1, y1;
    switch (reach(fx0, fy0, fx1, fy1, x0, y0, x1, y1)) {
        case Reach::Outside:
            return false;
        case Reach::Across:
            if (!canKeepOutside()) return true;  // the probe widened the area around it
            // Pixels must be saved before the picture is drawn over them. The Inside case saves
            // none, as nothing lands beyond the area.
            keepOutside(x0, y0, x1, y1);
            break;
        case Reach::Inside:
            break;
    }
    // Drawn with the clips of a full frame, so exactly as a full frame would draw it.
    m_areaLifted = true;
    applyClip();
    return true;
}

// Draws just the part of a scaled picture that falls in the redraw area, which spares drawing it
// whole and putting pixels back. As with directBlit, true means dealt with and false leaves it to
// SDL.
bool Renderer::scaledIntoArea(const Texture* texture, const SDL_Rect& sr, const SDL_FRect& d,
                              uint8_t alpha) {
    if (!m_areaOn || m_areaSuspended || !m_clipMovesPixels || !canKeepOutside() ||
        !texture->pixelsReachable())
        return false;
    // SDL's software renderer places a copy at whole pixels, cutting the fractions off.
    int dx = static_cast<int>(d.x), dy = static_cast<int>(d.y);
    int dw = static_cast<int>(d.w), dh = static_cast<int>(d.h);
    if (dw <= 0 || dh <= 0 || sr.w <= 0 || sr.h <= 0 || (dw == sr.w && dh == sr.h)) return false;
    if (sr.x < 0 || sr.y < 0 || sr.x + sr.w > texture->pixelWidth() ||
        sr.y + sr.h > texture->pixelHeight())
        return false;
    // Only a copy that a full frame draws uncut, inside the frame and every clip, samples as
    // below; any other is left to SDL.
    int cx0, cy0, cx1, cy1;
    clipPixels(cx0, cy0, cx1, cy1);
    if (dx < cx0 || dy < cy0 || dx + dw > cx1 || dy + dh > cy1) return false;
    if (dx < 0 || dy < 0 || dx + dw > m_direct->w || dy + dh > m_direct->h) return false;
    int x0 = std::max(dx, m_areaX0), y0 = std::max(dy, m_areaY0);
    int x1 = std::min(dx + dw, m_areaX1), y1 = std::min(dy + dh, m_areaY1);
    if (x0 >= x1 || y0 >= y1) return true;  // misses the area: nothing to draw
    const uint32_t* tex = nullptr;
    int texPitch = 0;
    SDL_RenderFlush(m_sdl);
    if (!texture->lockPixels(tex, texPitch)) return false;
    // The nearest-pixel scaling and the blend of SDL's scaled software blit, evaluated only
    // for the pixels inside the area, so they come out as the whole copy would draw them.
    const uint32_t incx = (static_cast<uint32_t>(sr.w) << 16) / static_cast<uint32_t>(dw);
    const uint32_t incy = (static_cast<uint32_t>(sr.h) << 16) / static_cast<uint32_t>(dh);
    auto* frame = static_cast<uint8_t*>(m_direct->pixels);
    for (int y = y0; y < y1; ++y) {
        uint32_t posy = incy / 2 + static_cast<uint32_t>(y - dy) * incy;
        const uint32_t* srow = tex + (sr.y + static_cast<int>(posy >> 16)) * texPitch + sr.x;
        auto* drow = reinterpret_cast<uint32_t*>(frame + y * m_direct->pitch);
        // Starts as if all columns left of the area had been stepped through; starting from zero
        // at x0 would shift the samples.
        uint32_t posx = incx / 2 + static_cast<uint32_t>(x0 - dx) * incx;
        for (int x = x0; x < x1; ++x, posx += incx) {
            uint32_t sp = srow[posx >> 16];
            uint32_t sa = sp >> 24;
            if (alpha != 255) sa = (sa * alpha) / 255;
            uint32_t sR = (sp >> 16) & 0xff, sG = (sp >> 8) & 0xff, sB = sp & 0xff;
            // Source and frame parts are rounded down separately, unlike in blendPixel, and
            // merging them would change pixels: 100 over 100 at alpha 128 gives 50 + 49 = 99 here,
            // but 100 there.
            if (sa < 255) {
                sR = sR * sa / 255;
                sG = sG * sa / 255;
                sB = sB * sa / 255;
            }
            uint32_t dp = drow[x];
            uint32_t ia = 255 - sa;
            uint32_t r = sR + ia * ((dp >> 16) & 0xff) / 255;
            uint32_t g = sG + ia * ((dp >> 8) & 0xff) / 255;
            uint32_t b = sB + ia * (dp & 0xff) / 255;
            uint32_t a = sa + ia * (dp >> 24) / 255;
            drow[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    texture->unlockPixels();
    return true;
}

// Needs direct access to the frame, and four bytes per pixel because rows are saved and restored
// as uint32_t.
bool Renderer::canKeepOutside() const {
    return m_direct && m_directOn && m_direct->format->BytesPerPixel == 4;
}

void Renderer::keepOutside(int x0, int y0, int x1, int y1) {
    // Earlier drawing must be in the frame before its pixels are kept.
    SDL_RenderFlush(m_sdl);
    // Cut to the surface so that no copy reaches past its rows; a box that ends up empty leaves
    // m_keeping false.
    m_keptX0 = std::max(0, x0);
    m_keptY0 = std::max(0, y0);
    m_keptX1 = std::min(m_direct->w, x1);
    m_keptY1 = std::min(m_direct->h, y1);
    int w = m_keptX1 - m_keptX0, h = m_keptY1 - m_keptY0;
    m_kept.resize(static_cast<std::size_t>(std::max(0, w) * std::max(0, h)));
    const auto* base = static_cast<const uint8_t*>(m_direct->pixels);
    for (int y = 0; y < h; ++y)
        std::copy_n(
            reinterpret_cast<const uint32_t*>(base + (m_keptY0 + y) * m_direct->pitch) + m_keptX0,
            w, m_kept.data() + static_cast<std::ptrdiff_t>(y) * w);
    m_keeping = w > 0 && h > 0;
}

// Boxes vertices that are already in pixels and passes the box on. With no vertices it returns
// true and lifts nothing.
bool Renderer::liftArea(const SDL_Vertex* verts, int count) {
    if (!m_areaOn || m_areaSuspended || !m_clipMovesPixels || count <= 0) return true;
    float x0 = verts[0].position.x, x1 = x0, y0 = verts[0].position.y, y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, verts[i].position.x);
        x1 = std::max(x1, verts[i].position.x);
        y0 = std::min(y0, verts[i].position.y);
        y1 = std::max(y1, verts[i].position.y);
    }
    return liftArea(x0, y0, x1, y1);
}

void Renderer::restoreArea() {
    if (!m_areaLifted) return;
    // Cleared before applyClip below, which reads it to decide whether the area clips again.
    m_areaLifted = false;
    if (m_keeping) {
        // What the picture drew outside the area goes back to what was there.
        SDL_RenderFlush(m_sdl);
        m_keeping = false;
        int w = m_keptX1 - m_keptX0;
        auto* base = static_cast<uint8_t*>(m_direct->pixels);
        for (int y = m_keptY0; y < m_keptY1; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(base + y * m_direct->pitch);
            const uint32_t* kept = m_kept.data() + static_cast<std::ptrdiff_t>(y - m_keptY0) * w;
            bool inRows = y >= m_areaY0 && y < m_areaY1;
            for (int x = m_keptX0; x < m_keptX1; ++x) {
                if (inRows && x >= m_areaX0 && x < m_areaX1) {
                    // The loop's own increment then lands on the first column past the area: with
                    // 100 to 200, x jumps from 100 to 199 and goes on at 200.
                    x = m_areaX1 - 1;  // skip the area's span of this row
                    continue;
                }
                row[x] = kept[x - m_keptX0];
            }
        }
    }
    applyClip();
}

// Widens the area to take in a whole picture that crosses its border: 100..200 with a box of
// 189..211 becomes 100..211. Pictures inside or outside leave it alone, and later ones are judged
// against the wider area.
void Renderer::probe(float fx0, float fy0, float fx1, float fy1) {
    int x0, y0, x1, y1;
    if (reach(fx0, fy0, fx1, fy1, x0, y0, x1, y1) != Reach::Across) return;
    m_areaX0 = std::min(m_areaX0, x0);
    m_areaY0 = std::min(m_areaY0, y0);
    m_areaX1 = std::max(m_areaX1, x1);
    m_areaY1 = std::max(m_areaY1, y1);
    m_grown = true;
}

void Renderer::probe(const Vec2* points, int count) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < count; ++i) {
        float x, y;
        toPixel(points[i], x, y);
        // The first point sets the bounds; starting from zero would wrongly pull the frame's
        // corner into the box.
        if (i == 0) {
            x0 = x1 = x;
            y0 = y1 = y;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    if (count > 0) probe(x0, y0, x1, y1);
}

void Renderer::suspendRedrawArea(bool on) {
    // Queued quads still belong to the previous state of the area.
    flush();
    m_areaSuspended = on;
    // Nothing may be skipped either: the layer must hold the whole subtree.
    m_culling = m_areaOn && !on;
    applyClip();
}

// Overwrites the pixels, alpha included, instead of blending, and stays within the current clip.
void Renderer::clearPixels(const SDL_Rect& pixels, const Rgba& c) {
    flush();
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_sdl, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(m_sdl, &pixels);
}

// Gives SDL the top clip cut by the redraw area, unless the area is suspended or lifted. It must
// not flush: flush gets here through liftArea while its batch is still queued and would call
// itself again. Callers that change clips flush beforehand.
void Renderer::applyClip() {
    bool area = m_areaOn && !m_areaSuspended && !m_areaLifted;
    if (m_clips.empty() && !area) {
        SDL_RenderSetClipRect(m_sdl, nullptr);
        return;
    }
    SDL_Rect pr{m_areaX0, m_areaY0, m_areaX1 - m_areaX0, m_areaY1 - m_areaY0};
    if (!m_clips.empty()) {
        const Rect& r = m_clips.back();
        float x0, y0, x1, y1;
        toPixel({r.minX(), r.maxY()}, x0, y0);
        toPixel({r.maxX(), r.minY()}, x1, y1);
        pr = SDL_Rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                      static_cast<int>(std::ceil(x1 - x0)), static_cast<int>(std::ceil(y1 - y0))};
        if (area) {
            int cx0 = std::max(pr.x, m_areaX0), cy0 = std::max(pr.y, m_areaY0);
            int cx1 = std::min(pr.x + pr.w, m_areaX1), cy1 = std::min(pr.y + pr.h, m_areaY1);
            // Without overlap this width or height is zero or negative, which the check below
            // catches.
            pr = SDL_Rect{cx0, cy0, cx1 - cx0, cy1 - cy0};
        }
    }
    if (pr.w <= 0 || pr.h <= 0) {
        // SDL treats an empty clip as "no clip"; clip to a pixel outside the frame instead.
        pr = SDL_Rect{-2, -2, 1, 1};
    }
    SDL_RenderSetClipRect(m_sdl, &pr);
}

}  // namespace engine
