#include "engine/ui/ClippingNode.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/View.h"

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
    if (m_stencil && running()) m_stencil->onExit();
    m_stencil = stencil;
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

void ClippingNode::visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) {
    if (!visible()) return;
    if (!m_stencil) {
        if (m_inverted) Node::visit(renderer, parentWorld, parentAlpha);
        return;
    }
    SDL_Renderer* sdl = renderer.sdl();
    int w = renderer.frameWidth(), h = renderer.frameHeight();
    if (!sdl || w <= 0 || h <= 0 || !ensureLayers(sdl, w, h)) return;
    renderer.flush();
    SDL_Texture* previous = SDL_GetRenderTarget(sdl);
    SDL_Rect clip;
    bool clipped = SDL_RenderIsClipEnabled(sdl) == SDL_TRUE;
    SDL_RenderGetClipRect(sdl, &clip);
    SDL_Rect all{0, 0, w, h};
    std::size_t n = static_cast<std::size_t>(w * h);
    std::vector<uint32_t> onBlack(n), onWhite(n), maskBlack(n), maskWhite(n);

    // Software blits keep the target's alpha, so a layer's coverage cannot be read from its
    // alpha. Each layer is drawn over opaque black and over opaque white instead: the
    // difference gives the coverage, the black one the colour.
    auto paint = [&](std::vector<uint32_t>& out, uint8_t bg, const auto& drawFn) {
        SDL_SetRenderTarget(sdl, m_layers[bg ? 1 : 0]);
        if (clipped) SDL_RenderSetClipRect(sdl, &clip);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, bg, bg, bg, 255);
        SDL_RenderFillRect(sdl, nullptr);
        drawFn();
        renderer.flush();
        SDL_RenderReadPixels(sdl, &all, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4);
    };
    auto content = [&] { Node::visit(renderer, parentWorld, parentAlpha); };
    Transform world = parentWorld * nodeToParentTransform();
    auto stencilFn = [&] { m_stencil->visit(renderer, world, 1.0f); };
    // The renderer's own blits write straight into the frame; layers need SDL's drawing.
    renderer.setDirectBlits(false);
    paint(onBlack, 0, content);
    paint(onWhite, 255, content);
    paint(maskBlack, 0, stencilFn);
    paint(maskWhite, 255, stencilFn);
    renderer.setDirectBlits(true);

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
    SDL_UpdateTexture(m_layers[2], nullptr, result.data(), w * 4);
    SDL_SetRenderTarget(sdl, previous);
    SDL_RenderSetClipRect(sdl, clipped ? &clip : nullptr);
    SDL_RenderCopy(sdl, m_layers[2], nullptr, nullptr);
}

std::string ClippingNode::describe() const {
    std::string d = "ClippingNode";
    if (m_inverted) d += " inverted";
    if (!m_stencil) d += " (no stencil)";
    return d;
}

}  // namespace engine::ui
