/*
 * Turns UTF-8 strings into Canvas pictures with SDL_ttf and places them centred in a box.
 * drawCentred calls render at falling sizes until the result fits; render takes its fonts from a
 * cache that font fills, one entry per size and outline pair. The constructor's test opening
 * decides m_ok, without which render returns an empty Canvas.
 */
#include "TextPainter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>

#include "PngFile.h"

namespace assets {

TextPainter::TextPainter(const std::string& fontPath) : m_path(fontPath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        std::fprintf(stderr, "assetgen: TTF_Init failed: %s\n", TTF_GetError());
        return;
    }
    TTF_Font* probe = TTF_OpenFont(m_path.c_str(), 16);
    if (!probe) {
        std::fprintf(stderr, "assetgen: cannot open font %s: %s\n", m_path.c_str(), TTF_GetError());
        return;
    }
    m_fonts[{16, 0}] = probe;
    m_ok = true;
}

TextPainter::~TextPainter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_fonts)
        TTF_CloseFont(kv.second);
    m_fonts.clear();
}

// The caller must hold m_mutex, because the cache changes here. A failed opening is not cached, so
// the next call tries again.
TTF_Font* TextPainter::font(int size, int outline) {
    auto key = std::make_pair(size, outline);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(m_path.c_str(), size);
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    m_fonts[key] = f;
    return f;
}

Canvas TextPainter::render(const std::string& text, int size, Rgba colour, int outline) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> surfaces(sdlSurfaceMutex());
    if (!m_ok || text.empty() || size <= 0) return Canvas();
    auto toCanvas = [](SDL_Surface* s) {
        Canvas c;
        if (!s) return c;
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(s);
        if (!conv) return c;
        c = Canvas(conv->w, conv->h);
        for (int y = 0; y < conv->h; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch;
            // Rows are copied one at a time because the surface's pitch may be wider than w * 4
            // bytes.
            std::copy(row, row + conv->w * 4,
                      c.pixels().begin() + static_cast<size_t>(y) * conv->w * 4);
        }
        SDL_FreeSurface(conv);
        return c;
    };
    TTF_Font* inner = font(size, 0);
    if (!inner) return Canvas();
    SDL_Color fg{colour.r, colour.g, colour.b, 255};
    Canvas body = toCanvas(TTF_RenderUTF8_Blended(inner, text.c_str(), fg));
    if (outline <= 0) return body;
    TTF_Font* outer = font(size, outline);
    if (!outer) return body;
    Rgba dark = shadeColour(colour, 0.15f);
    // A near-black label gets a white ring instead: (60, 60, 60) sums to 180 and switches, (70,
    // 70, 70) sums to 210 and does not.
    if (colour.r + colour.g + colour.b < 200) dark = Rgba{255, 255, 255, 255};
    Canvas ring = toCanvas(
        TTF_RenderUTF8_Blended(outer, text.c_str(), SDL_Color{dark.r, dark.g, dark.b, 255}));
    // The outlined glyphs reach `outline` pixels further on each side, so the body is shifted by
    // that much to sit in the middle.
    ring.draw(body, outline, outline);
    return ring;
}

void TextPainter::drawCentred(Canvas& dst, const std::string& text, float cx, float cy, int maxW,
                              int maxH, Rgba colour, int outline) {
    if (text.empty() || maxW <= 2 || maxH <= 2) return;
    // For maxH 40 the sizes tried are 30, 26, 22, 19 and so on down to 7. m_mutex must not be held
    // here, as render locks it.
    int size = std::min(maxH * 3 / 4, 96);
    while (size > 6) {
        Canvas t = render(text, size, colour, outline);
        if (t.width() <= maxW && t.height() <= maxH + maxH / 4) {
            dst.draw(t, static_cast<int>(cx - t.width() / 2.0f + 0.5f),
                     static_cast<int>(cy - t.height() / 2.0f + 0.5f));
            return;
        }
        size = size * 7 / 8;
    }
    // Last resort: size 6 without a ring, drawn without a fit test.
    Canvas t = render(text, 6, colour, 0);
    dst.draw(t, static_cast<int>(cx - t.width() / 2.0f), static_cast<int>(cy - t.height() / 2.0f));
}

}  // namespace assets
