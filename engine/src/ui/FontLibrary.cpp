/*
 * Hands out SDL_ttf fonts from a map and measures text with them. Requests go through font, which
 * asks available first; that starts SDL_ttf if nobody has and tries the font file. The handles
 * stay owned by the library, which closes them itself, so callers must not.
 */
#include "FontLibrary.h"

#include <SDL_ttf.h>

#include <cmath>

#include "engine/Log.h"
#include "engine/ui/Utf8.h"

#ifndef TOLV_FONT_PATH
#define TOLV_FONT_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace engine::ui {

FontLibrary& FontLibrary::instance() {
    static FontLibrary lib;
    return lib;
}

FontLibrary::FontLibrary() : m_path(TOLV_FONT_PATH) {}

FontLibrary::~FontLibrary() {
    // Static destruction order is not ours to know: close fonts only while SDL_ttf is up.
    if (TTF_WasInit()) {
        for (auto& kv : m_fonts)
            TTF_CloseFont(kv.second);
    }
}

bool FontLibrary::available() {
    // The first outcome is final: after a failure m_ok stays false, and later calls neither try
    // again nor log again.
    if (m_tried) return m_ok;
    m_tried = true;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("text: SDL_ttf does not start: %s", TTF_GetError());
        return false;
    }
    TTF_Font* probe = TTF_OpenFont(m_path.c_str(), 20);
    if (!probe) {
        log("text: cannot open the font %s: %s", m_path.c_str(), TTF_GetError());
        return false;
    }
    // The probe is kept as the plain size 20 font, so font(20) finds it instead of opening a
    // second handle.
    m_fonts[{20, 0}] = probe;
    m_ok = true;
    return true;
}

TTF_Font* FontLibrary::font(int size, int outline) {
    if (!available() || size <= 0) return nullptr;
    auto key = std::make_pair(size, outline);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(m_path.c_str(), size);
    if (!f) {
        log("text: cannot open the font at size %d: %s", size, TTF_GetError());
        return nullptr;
    }
    // The outline is a setting of the handle itself, so plain and outlined text of one size need
    // separate entries.
    if (outline > 0) TTF_SetFontOutline(f, outline);
    m_fonts[key] = f;
    return f;
}

int FontLibrary::width(const std::string& line, int size) {
    if (line.empty()) return 0;
    if (TTF_Font* f = font(size)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0) return w;
    }
    float w = 0;
    // By this rule two ASCII letters and one multi-byte character at size 20 measure 10 + 10 + 20
    // = 40.
    for (const std::string& c : utf8Chars(line))
        w += static_cast<float>(size) * (c.size() == 1 ? 0.5f : 1.0f);
    return static_cast<int>(std::lround(w));
}

int FontLibrary::lineHeight(int size) {
    if (TTF_Font* f = font(size)) return TTF_FontLineSkip(f);
    return static_cast<int>(std::lround(1.25 * size));
}

}  // namespace engine::ui
