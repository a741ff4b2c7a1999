#include "engine/ui/ClippingNode.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/View.h"
#include "engine/ui/DrawNode.h"

namespace engine::ui {

ClippingNode* ClippingNode::create(Node* stencil) {
    ClippingNode* c = make<ClippingNode>();
    c->setStencil(stencil);
    return c;
}

ClippingNode::~ClippingNode() {
    dropLayers();
}

void ClippingNode::dropLayers() {
    // Textures die with their renderer; free them only while it is still the one in use.
    Director* d = Director::instanceIfAlive();
    bool same = d && d->view() && d->view()->renderer().sdl() == m_owner;
    for (SDL_Texture*& t : m_layers) {
        if (t && same) SDL_DestroyTexture(t);
        t = nullptr;
    }
    m_w = m_h = 0;
    m_owner = nullptr;
    m_kept = false;
}

bool ClippingNode::ensureLayers(SDL_Renderer* sdl, int w, int h) {
    if (m_owner == sdl && m_w == w && m_h == h && m_layers[0]) return true;
    dropLayers();
    m_layers[0] = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    m_layers[1] = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    m_layers[2] =
        SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    m_owner = sdl;
    m_w = w;
    m_h = h;
    if (!m_layers[0] || !m_layers[1] || !m_layers[2]) {
        log("clipping: no off-screen layers %dx%d: %s", w, h, SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(m_layers[2], SDL_BLENDMODE_BLEND);
    return true;
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == m_stencil.get()) return;
    if (m_stencil && running()) m_stencil->onExit();
    if (m_stencil) m_stencil->setDrawHost(nullptr);
    markChanged();
    m_stencil = stencil;
    if (m_stencil) m_stencil->setDrawHost(this);
    if (m_stencil && running()) m_stencil->onEnter();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (m_stencil && !m_stencil->running()) m_stencil->onEnter();
}

void ClippingNode::onExit() {
    if (m_stencil && m_stencil->running()) m_stencil->onExit();
    Node::onExit();
}

namespace {

// Union of what a subtree may draw, in design space: content rectangles and drawn shapes.
void drawnBounds(const Node* n, const Transform& parentWorld, bool& any, Rect& out) {
    if (!n->visible()) return;
    Transform world = parentWorld * n->nodeToParentTransform();
    auto add = [&](const Rect& local) {
        if (local.size.width <= 0 || local.size.height <= 0) return;
        Vec2 p[4] = {
            world.apply({local.minX(), local.minY()}), world.apply({local.maxX(), local.minY()}),
            world.apply({local.maxX(), local.maxY()}), world.apply({local.minX(), local.maxY()})};
        for (const Vec2& q : p) {
            if (!any) {
                out = Rect(q.x, q.y, 0, 0);
                any = true;
            }
            float x0 = std::min(out.minX(), q.x), y0 = std::min(out.minY(), q.y);
            float x1 = std::max(out.maxX(), q.x), y1 = std::max(out.maxY(), q.y);
            out = Rect(x0, y0, x1 - x0, y1 - y0);
        }
    };
    add(n->contentRect());
    if (auto* d = dynamic_cast<const DrawNode*>(n)) add(d->shapeBounds());
    for (const Node* c : n->children())
        drawnBounds(c, world, any, out);
}

}  // namespace

void ClippingNode::changesSettled() {
    // A change it was not drawn for (off the redrawn area, or hidden) leaves the kept picture
    // out of date.
    if (!m_shownNow) m_kept = false;
    m_shownNow = false;
}

void ClippingNode::visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) {
    if (!visible() || culled(renderer)) return;
    if (!m_stencil || renderer.probing()) {
        // A probe needs only what is drawn straight into the frame: the masked picture is
        // made whole off-screen and copied unscaled.
        if (m_inverted) Node::visit(renderer, parentWorld, parentAlpha);
        return;
    }
    SDL_Renderer* sdl = renderer.sdl();
    int w = renderer.frameWidth(), h = renderer.frameHeight();
    if (!sdl || w <= 0 || h <= 0 || !ensureLayers(sdl, w, h)) return;
    renderer.flush();

    // Only where the stencil draws is there work to do: outside it the children are either
    // all hidden or (inverted) all shown as they are.
    Transform world = parentWorld * nodeToParentTransform();
    bool any = false;
    Rect sb;
    drawnBounds(m_stencil.get(), world, any, sb);
    float sc = renderer.scale();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (any) {
        x0 = std::max(0, static_cast<int>(std::floor(sb.minX() * sc)) - 1);
        x1 = std::min(w, static_cast<int>(std::ceil(sb.maxX() * sc)) + 1);
        y0 = std::max(0, static_cast<int>(std::floor(static_cast<float>(h) - sb.maxY() * sc)) - 1);
        y1 = std::min(h, static_cast<int>(std::ceil(static_cast<float>(h) - sb.minY() * sc)) + 1);
    }
    auto toDesign = [&](int px0, int py0, int px1, int py1) {
        return Rect(static_cast<float>(px0) / sc,
                    (static_cast<float>(h) - static_cast<float>(py1)) / sc,
                    static_cast<float>(px1 - px0) / sc, static_cast<float>(py1 - py0) / sc);
    };
    if (x1 <= x0 || y1 <= y0) {
        // The stencil draws nothing here.
        if (m_inverted) Node::visit(renderer, parentWorld, parentAlpha);
        return;
    }
    if (m_inverted) {
        // Around the stencil's box the children show untouched: four bands.
        const int bands[4][4] = {{0, 0, w, y0}, {0, y1, w, h}, {0, y0, x0, y1}, {x1, y0, w, y1}};
        for (const auto& b : bands) {
            if (b[2] <= b[0] || b[3] <= b[1]) continue;
            renderer.pushClip(toDesign(b[0], b[1], b[2], b[3]));
            Node::visit(renderer, parentWorld, parentAlpha);
            renderer.popClip();
        }
    }

    SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    Made made;
    made.world = world;
    made.alpha = parentAlpha;
    made.x0 = x0;
    made.y0 = y0;
    made.x1 = x1;
    made.y1 = y1;
    made.clipped = renderer.currentClip(made.clip);
    m_shownNow = true;
    if (renderer.cachesAllowed() && m_kept && !changedSinceDraw() && made == m_made) {
        SDL_RenderCopy(sdl, m_layers[2], &area, &area);
        return;
    }

    SDL_Texture* previous = SDL_GetRenderTarget(sdl);
    SDL_Rect clip;
    bool clipped = SDL_RenderIsClipEnabled(sdl) == SDL_TRUE;
    SDL_RenderGetClipRect(sdl, &clip);
    // The layers are painted whole even when only part of the frame is being redrawn.
    renderer.suspendRedrawArea(true);
    Rect areaDesign = toDesign(x0, y0, x1, y1);
    std::size_t n = static_cast<std::size_t>(area.w * area.h);
    std::vector<uint32_t> onBlack(n), onWhite(n), maskBlack(n), maskWhite(n);

    // Software blits keep the target's alpha, so a layer's coverage cannot be read from its
    // alpha. Each layer is drawn over opaque black and over opaque white instead: the
    // difference gives the coverage, the black one the colour.
    auto paint = [&](std::vector<uint32_t>& out, uint8_t bg, const auto& drawFn) {
        SDL_SetRenderTarget(sdl, m_layers[bg ? 1 : 0]);
        renderer.pushClip(areaDesign);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, bg, bg, bg, 255);
        SDL_RenderFillRect(sdl, &area);
        drawFn();
        renderer.flush();
        renderer.popClip();
        SDL_RenderReadPixels(sdl, &area, SDL_PIXELFORMAT_ARGB8888, out.data(), area.w * 4);
        renderer.countReadback();
    };
    auto content = [&] { Node::visit(renderer, parentWorld, parentAlpha); };
    auto stencilFn = [&] { m_stencil->visit(renderer, world, 1.0f); };
    // The renderer's own blits write straight into the frame; layers need SDL's drawing.
    // Nested clipping nodes hand the switch back only at the outermost one.
    static int s_depth = 0;
    if (s_depth++ == 0) renderer.setDirectBlits(false);
    paint(onBlack, 0, content);
    paint(onWhite, 255, content);
    paint(maskBlack, 0, stencilFn);
    paint(maskWhite, 255, stencilFn);
    if (--s_depth == 0) renderer.setDirectBlits(true);

    auto coverage = [](uint32_t b, uint32_t wh) {
        uint32_t d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(
                d, ((wh >> shift) & 0xff) - std::min((wh >> shift) & 0xff, (b >> shift) & 0xff));
        return 255u - d;
    };
    uint32_t threshold = m_threshold >= 1.0f ? 0u : static_cast<uint32_t>(m_threshold * 255.0f);
    std::vector<uint32_t>& result = onBlack;
    for (std::size_t i = 0; i < n; ++i) {
        bool covered = coverage(maskBlack[i], maskWhite[i]) > threshold;
        uint32_t a = coverage(onBlack[i], onWhite[i]);
        uint32_t p = onBlack[i];
        if (covered == m_inverted || a == 0) {
            result[i] = 0;
            continue;
        }
        // Over black the colour is multiplied by the coverage; the copy blends straight colour.
        auto un = [a](uint32_t c) { return std::min(255u, (c * 255u + a / 2) / a); };
        result[i] =
            (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
    }
    SDL_UpdateTexture(m_layers[2], &area, result.data(), area.w * 4);
    m_kept = true;
    m_made = made;
    renderer.suspendRedrawArea(false);
    SDL_SetRenderTarget(sdl, previous);
    SDL_RenderSetClipRect(sdl, clipped ? &clip : nullptr);
    SDL_RenderCopy(sdl, m_layers[2], &area, &area);
}

std::string ClippingNode::describe() const {
    std::string d = "ClippingNode";
    if (m_inverted) d += " inverted";
    if (!m_stencil) d += " (no stencil)";
    return d;
}

}  // namespace engine::ui
