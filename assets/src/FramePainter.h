#pragma once

#include "Canvas.h"
#include "Manifest.h"
#include "TextPainter.h"

namespace assets {

// Turns one picture description into pixels. Each kind is a small, recognisable drawing:
// labelled buttons and panels, dice with their dots, the three animal heroes, houses by
// size, type and level, diamond cells, and effect frames whose shapes move from frame to
// frame. Unknown kinds draw a labelled placeholder so a typo is visible, not fatal.
class FramePainter {
  public:
    FramePainter(const Manifest& manifest, TextPainter& text);

    Canvas paint(const PictureDesc& desc);
    // Whether `kind` has a drawing of its own (anything else is the magenta placeholder).
    static bool knows(const std::string& kind);

    // Shared by the board pictures.
    void drawHero(Canvas& c, const std::string& hero, const std::string& pose, int frame,
                  int frames, float scale);
    void drawHouse(Canvas& c, int type, int cells, int level, Rgba roofTint);

  private:
    Rgba colour(const PictureDesc& s, Rgba fallback) const;
    void label(Canvas& c, const PictureDesc& s, float cx, float cy, int w, int h,
               Rgba fg = Rgba{255, 255, 255, 255});

    void panel(Canvas& c, const PictureDesc& s);
    void backdrop(Canvas& c, const PictureDesc& s);
    void button(Canvas& c, const PictureDesc& s, bool tab);
    void check(Canvas& c, const PictureDesc& s);
    void dice(Canvas& c, const PictureDesc& s);
    void effect(Canvas& c, const PictureDesc& s);
    void npc(Canvas& c, const PictureDesc& s);
    void person(Canvas& c, const PictureDesc& s);
    void card(Canvas& c, const PictureDesc& s);
    void item(Canvas& c, const PictureDesc& s);
    void state(Canvas& c, const PictureDesc& s);
    void diamondCell(Canvas& c, const PictureDesc& s);
    void symbol(Canvas& c, const std::string& what, float cx, float cy, float r, Rgba col);

    const Manifest& m_manifest;
    TextPainter& m_text;
};

}  // namespace assets
