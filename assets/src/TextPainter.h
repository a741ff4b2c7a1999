#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Canvas.h"

typedef struct _TTF_Font TTF_Font;

namespace assets {

// Draws labels with the one bundled font. SDL_ttf shares one FreeType library between all
// fonts, so every call is serialised; text is a small part of the drawing time.
class TextPainter {
  public:
    explicit TextPainter(const std::string& fontPath);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool ok() const { return m_ok; }

    // The text rendered at `size` in `colour`, with an optional dark outline.
    Canvas render(const std::string& text, int size, Rgba colour, int outline = 0);

    // Draws `text` centred on (cx, cy), shrinking the font until it fits in maxW x maxH.
    void drawCentred(Canvas& dst, const std::string& text, float cx, float cy, int maxW, int maxH,
                     Rgba colour, int outline = 1);

  private:
    TTF_Font* font(int size, int outline);

    std::mutex m_mutex;
    std::string m_path;
    bool m_ok = false;
    std::map<std::pair<int, int>, TTF_Font*> m_fonts;
};

}  // namespace assets
