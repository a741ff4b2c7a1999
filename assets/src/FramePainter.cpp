#include "FramePainter.h"

#include <algorithm>
#include <cmath>

namespace assets {
namespace {

constexpr float kPi = 3.14159265358979f;
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// Progress of an animation frame in 0..1 (the last frame reaches 1).
float progress(const PictureDesc& s) {
    return s.frames > 1 ? static_cast<float>(s.frame) / (s.frames - 1) : 0.0f;
}

// Phase of a looping animation in 0..1 (the last frame stops short of the first).
float phase(const PictureDesc& s) {
    return s.frames > 0 ? static_cast<float>(s.frame) / s.frames : 0.0f;
}

Rgba grey(Rgba c) {
    int l = (c.r * 30 + c.g * 59 + c.b * 11) / 100;
    return Rgba{static_cast<unsigned char>(l), static_cast<unsigned char>(l),
                static_cast<unsigned char>(l), c.a};
}

Point rotate(Point p, Point centre, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    float dx = p.x - centre.x, dy = p.y - centre.y;
    return Point{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

std::vector<Point> star(float cx, float cy, float r, float inner, int points, float angle) {
    std::vector<Point> pts;
    for (int i = 0; i < points * 2; ++i) {
        float rr = (i % 2) ? inner : r;
        float a = angle + i * kPi / points - kPi / 2;
        pts.push_back(Point{cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return pts;
}

// Seeded per name so each card or item has its own colour, the same on every run.
Rgba hashColour(int id) {
    static const Rgba palette[] = {{216, 65, 58, 255},  {58, 111, 216, 255}, {58, 166, 85, 255},
                                   {230, 180, 34, 255}, {138, 58, 180, 255}, {224, 138, 30, 255},
                                   {58, 154, 154, 255}, {200, 80, 140, 255}};
    return palette[static_cast<unsigned>(id * 2654435761u) % 8];
}

}  // namespace

FramePainter::FramePainter(const Manifest& manifest, TextPainter& text)
    : m_manifest(manifest), m_text(text) {}

bool FramePainter::knows(const std::string& kind) {
    static const char* kinds[] = {
        "angel",     "arrow",     "backdrop", "badge", "bar",     "button", "card",   "check",
        "chevron",   "close",     "coin",     "coins", "diamond", "dice",   "domain", "dot",
        "empty",     "envelope",  "frame",    "fx",    "gem",     "ground", "hand",   "hero",
        "hero_icon", "highlight", "house",    "icon",  "item",    "label",  "lock",   "logo",
        "map_icon",  "mask",      "medal",    "npc",   "number",  "panel",  "person", "poster",
        "ring",      "seatmark",  "shield",   "stamp", "state",   "switch", "tab",    "target",
        "teacher",   "tick",      "ticket"};
    for (const char* k : kinds)
        if (kind == k) return true;
    return false;
}

Rgba FramePainter::colour(const PictureDesc& s, Rgba fallback) const {
    return parseColour(s.colour, fallback);
}

void FramePainter::label(Canvas& c, const PictureDesc& s, float cx, float cy, int w, int h,
                         Rgba fg) {
    if (!s.label.empty()) m_text.drawCentred(c, s.label, cx, cy, w, h, fg, 1);
}

Canvas FramePainter::paint(const PictureDesc& s) {
    Canvas c(s.width, s.height);
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    const std::string& k = s.kind;
    Rgba col = colour(s, Rgba{80, 110, 170, 255});
    if (k == "empty") {
        return c;
    } else if (k == "panel" || k == "poster") {
        panel(c, s);
        if (k == "poster") {
            // A picture inside the frame: a horizon and a sun so it reads as an image.
            c.fillRoundRect(w * 0.08f, h * 0.22f, w * 0.84f, h * 0.6f, 10, shadeColour(col, 1.5f));
            c.fillRect(w * 0.08f, h * 0.62f, w * 0.84f, h * 0.2f, shadeColour(col, 0.7f));
            c.fillCircle(w * 0.75f, h * 0.38f, std::min(w, h) * 0.08f, Rgba{250, 220, 90, 255});
            m_text.drawCentred(c, s.label, w / 2, h * 0.45f, static_cast<int>(w * 0.8f),
                               static_cast<int>(h * 0.22f), kWhite, 2);
        }
    } else if (k == "backdrop") {
        backdrop(c, s);
    } else if (k == "button") {
        button(c, s, false);
    } else if (k == "tab") {
        button(c, s, true);
    } else if (k == "check") {
        check(c, s);
    } else if (k == "close") {
        Rgba red{210, 60, 50, 255};
        if (s.param("state") == "pressed") red = shadeColour(red, 0.7f);
        c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 1, kWhite);
        c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 4, red);
        float d = std::min(w, h) * 0.2f;
        c.line(w / 2 - d, h / 2 - d, w / 2 + d, h / 2 + d, std::max(3.0f, w / 10), kWhite);
        c.line(w / 2 + d, h / 2 - d, w / 2 - d, h / 2 + d, std::max(3.0f, w / 10), kWhite);
    } else if (k == "bar") {
        int alpha = static_cast<int>(s.number("alpha", 255));
        float r = std::min(h / 2, 14.0f);
        c.fillRoundRect(0, 0, w, h, r, withAlpha(shadeColour(col, 0.7f), alpha));
        c.fillRoundRect(2, 2, w - 4, h - 4, r - 2, withAlpha(col, alpha));
        c.fillRoundRect(4, 3, w - 8, (h - 6) * 0.4f, r - 3,
                        withAlpha(shadeColour(col, 1.25f), alpha));
        if (s.param("caption") == "left") {
            // The right half is left for a value the client writes there.
            label(c, s, w / 4 + 2, h / 2, static_cast<int>(w / 2 - 8), static_cast<int>(h - 6));
        } else {
            label(c, s, w / 2, h / 2, static_cast<int>(w - 12), static_cast<int>(h - 6));
        }
    } else if (k == "frame") {
        float lw = static_cast<float>(s.number("width", std::max(3.0, std::min(w, h) / 24.0)));
        c.strokeRoundRect(lw / 2, lw / 2, w - lw, h - lw, std::min(w, h) / 10, lw, col);
    } else if (k == "ring") {
        float r = std::min(w, h) / 2;
        c.strokeCircle(w / 2, h / 2, r - 5, 8, col);
        c.strokeCircle(w / 2, h / 2, r - 9, 2, shadeColour(col, 0.6f));
    } else if (k == "mask") {
        std::string shape = s.param("shape", "circle");
        if (shape == "circle")
            c.fillCircle(w / 2, h / 2, std::min(w, h) / 2, kWhite);
        else if (shape == "dark")
            c.fillRoundRect(0, 0, w, h, 10, Rgba{0, 0, 0, 160});
        else
            c.fillRoundRect(0, 0, w, h, 10, Rgba{255, 255, 255, 200});
    } else if (k == "label") {
        m_text.drawCentred(c, s.label, w / 2, h / 2, static_cast<int>(w - 4),
                           static_cast<int>(h - 4), col, 2);
    } else if (k == "icon") {
        float r = std::min(w, h) / 2;
        c.fillCircle(w / 2, h / 2, r - 0.5f, shadeColour(col, 0.6f));
        c.fillCircle(w / 2, h / 2, r - 2.5f, col);
        label(c, s, w / 2, h / 2, static_cast<int>(r * 1.5f), static_cast<int>(r * 1.3f));
    } else if (k == "dot") {
        c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 1, kWhite);
        c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 3, col);
    } else if (k == "coin") {
        float r = std::min(w, h) / 2;
        c.fillCircle(w / 2, h / 2, r - 0.5f, shadeColour(col, 0.65f));
        c.fillCircle(w / 2, h / 2 - 1, r - 3, col);
        m_text.drawCentred(c, "$", w / 2, h / 2, static_cast<int>(r), static_cast<int>(r * 1.2f),
                           shadeColour(col, 0.5f), 0);
    } else if (k == "coins") {
        int n = std::max(1, static_cast<int>(s.number("count", 1)));
        float r = std::min(w / 3, h / 2.5f);
        for (int i = 0; i < n; ++i) {
            float cx = w / 2 + ((i % 3) - 1) * r * 0.8f;
            float cy = h - r - 2 - (i / 3) * r * 0.6f - (i % 2) * 3;
            c.fillEllipse(cx, cy, r, r * 0.55f, shadeColour(col, 0.65f));
            c.fillEllipse(cx, cy - 2, r - 2, r * 0.55f - 2, col);
        }
    } else if (k == "ticket") {
        c.fillRoundRect(1, h * 0.2f, w - 2, h * 0.6f, 4, col);
        c.fillCircle(1, h / 2, h * 0.12f, Rgba{0, 0, 0, 0});
        for (float y = h * 0.25f; y < h * 0.75f; y += 4)
            c.fillRect(w * 0.65f, y, 1.5f, 2, kWhite);
    } else if (k == "tick") {
        c.strokeCircle(w / 2, h / 2, std::min(w, h) / 2 - 4, 6, col);
        c.line(w * 0.28f, h * 0.52f, w * 0.45f, h * 0.7f, w / 10, col);
        c.line(w * 0.45f, h * 0.7f, w * 0.75f, h * 0.32f, w / 10, col);
    } else if (k == "medal") {
        c.fillPolygon({{w * 0.3f, 0}, {w * 0.45f, 0}, {w * 0.55f, h * 0.5f}, {w * 0.4f, h * 0.5f}},
                      Rgba{200, 50, 50, 255});
        c.fillPolygon({{w * 0.55f, 0}, {w * 0.7f, 0}, {w * 0.6f, h * 0.5f}, {w * 0.45f, h * 0.5f}},
                      Rgba{50, 80, 200, 255});
        c.fillCircle(w / 2, h * 0.62f, w * 0.36f, shadeColour(col, 0.7f));
        c.fillCircle(w / 2, h * 0.62f, w * 0.3f, col);
        label(c, s, w / 2, h * 0.62f, static_cast<int>(w * 0.5f), static_cast<int>(w * 0.45f));
    } else if (k == "badge") {
        c.fillRoundRect(0, 0, w, h, h / 2, shadeColour(col, 0.6f));
        c.fillRoundRect(3, 3, w - 6, h - 6, h / 2 - 3, col);
        int stars = static_cast<int>(s.number("level", 0));
        for (int i = 0; i < stars; ++i)
            c.fillPolygon(star(h * 0.35f + i * 7.0f, h * 0.3f, 5, 2, 5, 0),
                          Rgba{250, 220, 80, 255});
        label(c, s, w / 2, h / 2 + (stars ? 4 : 0), static_cast<int>(w - 16),
              static_cast<int>(h * 0.6f));
    } else if (k == "lock") {
        c.strokeRoundRect(w * 0.3f, h * 0.12f, w * 0.4f, h * 0.5f, w * 0.2f, w * 0.07f, col);
        c.fillRoundRect(w * 0.2f, h * 0.4f, w * 0.6f, h * 0.48f, 8, shadeColour(col, 0.8f));
        c.fillCircle(w / 2, h * 0.6f, w * 0.06f, kBlack);
        c.fillRect(w / 2 - 2, h * 0.6f, 4, h * 0.14f, kBlack);
    } else if (k == "envelope") {
        c.fillRoundRect(2, h * 0.2f, w - 4, h * 0.6f, 4, col);
        c.strokeRoundRect(2, h * 0.2f, w - 4, h * 0.6f, 4, 2, Rgba{120, 90, 50, 255});
        c.line(4, h * 0.22f, w / 2, h * 0.55f, 2, Rgba{120, 90, 50, 255});
        c.line(w - 4, h * 0.22f, w / 2, h * 0.55f, 2, Rgba{120, 90, 50, 255});
    } else if (k == "gem") {
        std::vector<Point> g{{w * 0.2f, h * 0.3f},
                             {w * 0.8f, h * 0.3f},
                             {w * 0.95f, h * 0.45f},
                             {w * 0.5f, h * 0.95f},
                             {w * 0.05f, h * 0.45f}};
        c.fillPolygon(g, col);
        c.fillPolygon({{w * 0.2f, h * 0.3f},
                       {w * 0.8f, h * 0.3f},
                       {w * 0.65f, h * 0.45f},
                       {w * 0.35f, h * 0.45f}},
                      shadeColour(col, 1.4f));
        c.fillPolygon({{w * 0.35f, h * 0.45f}, {w * 0.65f, h * 0.45f}, {w * 0.5f, h * 0.95f}},
                      shadeColour(col, 0.8f));
    } else if (k == "chevron") {
        c.line(w * 0.3f, h * 0.2f, w * 0.7f, h * 0.5f, w * 0.18f, col);
        c.line(w * 0.7f, h * 0.5f, w * 0.3f, h * 0.8f, w * 0.18f, col);
    } else if (k == "switch") {
        bool on = s.number("on", 0) != 0;
        c.fillRoundRect(0, 0, w, h, h / 2, shadeColour(col, 0.7f));
        c.fillRoundRect(2, 2, w - 4, h - 4, h / 2 - 2, col);
        c.fillCircle(on ? w - h / 2 : h / 2, h / 2, h / 2 - 4, kWhite);
        m_text.drawCentred(c, on ? "ON" : "OFF", on ? w * 0.35f : w * 0.65f, h / 2,
                           static_cast<int>(w * 0.45f), static_cast<int>(h * 0.6f), kWhite, 0);
    } else if (k == "teacher") {
        c.fillRoundRect(w * 0.25f, h * 0.25f, w * 0.74f, h * 0.74f, 20, withAlpha(col, 235));
        c.strokeRoundRect(w * 0.25f, h * 0.25f, w * 0.74f, h * 0.74f, 20, 4,
                          Rgba{138, 106, 58, 255});
        c.fillPolygon({{w * 0.25f, h * 0.7f}, {w * 0.16f, h * 0.8f}, {w * 0.25f, h * 0.8f}}, col);
        PictureDesc p;
        p.params["sex"] = "2";
        Canvas t(static_cast<int>(w * 0.3f), static_cast<int>(h * 0.5f));
        person(t, p);
        c.draw(t, 0, static_cast<int>(h * 0.5f));
    } else if (k == "hand") {
        Rgba skin = col, line{150, 100, 70, 255};
        // The finger tip sits near (0.2, 0.8) in anchor terms: the top-left of the picture.
        c.line(w * 0.22f, h * 0.2f, w * 0.45f, h * 0.55f, w * 0.22f, line);
        c.line(w * 0.22f, h * 0.2f, w * 0.45f, h * 0.55f, w * 0.16f, skin);
        c.fillRoundRect(w * 0.35f, h * 0.45f, w * 0.55f, h * 0.5f, w * 0.2f, line);
        c.fillRoundRect(w * 0.38f, h * 0.48f, w * 0.49f, h * 0.44f, w * 0.18f, skin);
    } else if (k == "house") {
        drawHouse(c, static_cast<int>(s.number("type", 1)), static_cast<int>(s.number("cells", 1)),
                  static_cast<int>(s.number("level", 1)), Rgba{0, 0, 0, 0});
    } else if (k == "ground") {
        int seat = static_cast<int>(s.number("seat", -1));
        Rgba sc = seat < 0 ? Rgba{200, 200, 200, 255} : m_manifest.seatColour(seat);
        c.fillDiamond(w / 2, h / 2, w / 2 - 1, h / 2 - 0.5f, withAlpha(sc, seat < 0 ? 60 : 120));
        c.strokeDiamond(w / 2, h / 2, w / 2 - 1, h / 2 - 0.5f, 3, withAlpha(sc, 230));
    } else if (k == "highlight") {
        c.fillDiamond(w / 2, h / 2, w / 2 - 1, h / 2 - 0.5f, withAlpha(col, 90));
        c.strokeDiamond(w / 2, h / 2, w / 2 - 1, h / 2 - 0.5f, 4, col);
    } else if (k == "target") {
        c.fillEllipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, withAlpha(col, 70));

        for (int i = 0; i < 4; ++i) {
            float a = i * kPi / 2;
            c.line(w / 2 + std::cos(a) * (w / 2 - 4), h / 2 + std::sin(a) * (h / 2 - 4),
                   w / 2 + std::cos(a) * (w / 2 - 14), h / 2 + std::sin(a) * (h / 2 - 8), 4, col);
        }
    } else if (k == "domain") {
        int d = static_cast<int>(s.number("domain", 301));
        Rgba fc = d == 301   ? Rgba{216, 65, 58, 255}
                  : d == 302 ? Rgba{58, 111, 216, 255}
                             : Rgba{138, 58, 180, 255};
        float sc = 0.7f + 0.15f * static_cast<float>(s.number("cells", 1));
        c.fillRect(w * 0.2f, h * (1 - 0.95f * sc), 3, h * 0.95f * sc, Rgba{90, 60, 30, 255});
        c.fillPolygon({{w * 0.2f + 3, h * (1 - 0.95f * sc)},
                       {w * 0.2f + 3 + w * 0.7f * sc, h * (1 - 0.75f * sc)},
                       {w * 0.2f + 3, h * (1 - 0.55f * sc)}},
                      fc);
        c.fillEllipse(w * 0.22f, h - 3, w * 0.15f, 3, Rgba{0, 0, 0, 90});
    } else if (k == "diamond") {
        diamondCell(c, s);
    } else if (k == "dice") {
        dice(c, s);
    } else if (k == "fx") {
        effect(c, s);
    } else if (k == "hero") {
        drawHero(c, s.param("hero"), s.param("pose"), s.frame, s.frames, 1.0f);
    } else if (k == "hero_icon") {
        c.fillCircle(w / 2, h / 2, w / 2 - 1, Rgba{240, 230, 200, 255});
        c.strokeCircle(w / 2, h / 2, w / 2 - 2, 3, Rgba{140, 110, 60, 255});
        Canvas big(static_cast<int>(w * 1.2f), static_cast<int>(h * 1.5f));
        drawHero(big, s.param("hero"), "idle_front", 0, 1, 1.0f);
        c.draw(big, static_cast<int>(-w * 0.1f), static_cast<int>(-h * 0.05f));
    } else if (k == "npc") {
        npc(c, s);
    } else if (k == "person") {
        person(c, s);
    } else if (k == "card") {
        card(c, s);
    } else if (k == "item") {
        item(c, s);
    } else if (k == "state") {
        state(c, s);
    } else if (k == "seatmark") {
        Rgba sc = m_manifest.seatColour(static_cast<int>(s.number("seat", 0)));
        c.fillRoundRect(0, 0, w, h, 6, kWhite);
        c.fillRoundRect(2, 2, w - 4, h - 4, 5, sc);
        m_text.drawCentred(c, std::to_string(static_cast<int>(s.number("seat", 0)) + 1), w / 2,
                           h / 2, static_cast<int>(w - 6), static_cast<int>(h - 6), kWhite, 0);
    } else if (k == "stamp") {
        c.strokeCircle(w / 2, h / 2, std::min(w, h) / 2 - 5, 6, withAlpha(col, 220));
        label(c, s, w / 2, h / 2, static_cast<int>(w * 0.7f), static_cast<int>(h * 0.4f), col);
    } else if (k == "logo") {
        c.fillRoundRect(0, 0, w, h, 40, Rgba{46, 109, 180, 255});
        c.fillRoundRect(8, 8, w - 16, h - 16, 34, Rgba{250, 250, 250, 255});
        m_text.drawCentred(c, s.label, w / 2, h * 0.45f, static_cast<int>(w * 0.8f),
                           static_cast<int>(h * 0.5f), Rgba{46, 109, 180, 255}, 0);
        for (int i = 0; i < 4; ++i)
            c.fillRoundRect(w * 0.2f + i * w * 0.16f, h * 0.75f, w * 0.12f, h * 0.1f, 6,
                            m_manifest.seatColour(i));
    } else if (k == "number") {
        c.fillRoundRect(2, 2, w - 4, h - 4, 8, Rgba{30, 30, 40, 230});
        label(c, s, w / 2, h / 2, static_cast<int>(w - 10), static_cast<int>(h * 0.7f), col);
    } else if (k == "angel") {
        c.strokeCircle(w / 2, h * 0.15f, w * 0.16f, 4, Rgba{250, 220, 80, 255});
        c.fillPolygon({{w / 2, h * 0.45f}, {w * 0.05f, h * 0.3f}, {w * 0.15f, h * 0.65f}}, kWhite);
        c.fillPolygon({{w / 2, h * 0.45f}, {w * 0.95f, h * 0.3f}, {w * 0.85f, h * 0.65f}}, kWhite);
        c.fillPolygon({{w / 2, h * 0.35f}, {w * 0.72f, h * 0.95f}, {w * 0.28f, h * 0.95f}},
                      Rgba{235, 240, 255, 255});
        c.fillCircle(w / 2, h * 0.3f, w * 0.12f, Rgba{250, 215, 180, 255});
    } else if (k == "shield") {
        std::vector<Point> sh{{w * 0.1f, h * 0.12f}, {w * 0.5f, h * 0.02f}, {w * 0.9f, h * 0.12f},
                              {w * 0.85f, h * 0.6f}, {w * 0.5f, h * 0.98f}, {w * 0.15f, h * 0.6f}};
        c.fillPolygon(sh, shadeColour(col, 0.6f));
        for (auto& p : sh)
            p = Point{w / 2 + (p.x - w / 2) * 0.82f, h / 2 + (p.y - h / 2) * 0.82f};
        c.fillPolygon(sh, withAlpha(col, 220));
    } else if (k == "arrow") {
        c.fillPolygon({{w / 2, 0},
                       {w, h * 0.45f},
                       {w * 0.68f, h * 0.45f},
                       {w * 0.68f, h},
                       {w * 0.32f, h},
                       {w * 0.32f, h * 0.45f},
                       {0, h * 0.45f}},
                      col);
    } else if (k == "map_icon") {
        c.fillRoundRect(0, 0, w, h, 12, Rgba{90, 150, 80, 255});
        c.strokeRoundRect(2, 2, w - 4, h - 4, 12, 4, Rgba{40, 80, 40, 255});
        m_text.drawCentred(c, s.label.empty() ? "?" : s.label, w / 2, h / 2,
                           static_cast<int>(w / 2), static_cast<int>(h / 2), kWhite, 2);
    } else {
        c.fillRect(0, 0, w, h, Rgba{255, 0, 255, 255});
        m_text.drawCentred(c, s.name, w / 2, h / 2, s.width, s.height, kBlack, 0);
    }
    return c;
}

void FramePainter::panel(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{38, 50, 74, 255});
    Rgba border = parseColour(s.param("border"), shadeColour(col, 1.6f));
    float r = std::min(18.0f, std::min(w, h) / 6);
    c.fillRoundRect(0, 0, w, h, r, border);
    c.fillRoundRect(4, 4, w - 8, h - 8, r - 3, withAlpha(col, 240));
    if (!s.label.empty() && h >= 60) {
        float th = std::min(48.0f, h * 0.16f);
        c.fillRoundRect(w * 0.2f, 8, w * 0.6f, th, th / 2, shadeColour(col, 1.35f));
        m_text.drawCentred(c, s.label, w / 2, 8 + th / 2, static_cast<int>(w * 0.55f),
                           static_cast<int>(th - 6), kWhite, 1);
    }
}

void FramePainter::backdrop(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{46, 109, 180, 255});
    c.gradientRect(0, 0, w, h, shadeColour(col, 1.35f), shadeColour(col, 0.55f));
    // Soft discs and a band so a full screen of colour still shows depth.
    for (int i = 0; i < 7; ++i) {
        float cx = w * (0.08f + 0.14f * i), cy = h * (0.25f + 0.12f * ((i * 3) % 5));
        c.fillCircle(cx, cy, h * (0.08f + 0.02f * (i % 3)), withAlpha(kWhite, 22));
    }
    c.fillRect(0, h * 0.8f, w, h * 0.2f, withAlpha(shadeColour(col, 0.4f), 120));
    // A screen whose own widgets lie on the band (the room's chat) goes without the stripes.
    if (s.number("stripes", 1) != 0)
        for (int i = 0; i < 4; ++i)
            c.fillRect(w * (0.1f + i * 0.22f), h * 0.82f, w * 0.14f, 6,
                       withAlpha(m_manifest.seatColour(i), 200));
    m_text.drawCentred(c, s.label, w / 2, h * 0.1f, static_cast<int>(w * 0.5f),
                       static_cast<int>(h * 0.09f), withAlpha(kWhite, 255), 2);
}

void FramePainter::button(Canvas& c, const PictureDesc& s, bool tab) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{79, 127, 192, 255});
    std::string st = s.param("state");
    float dy = 0;
    if (st == "pressed") {
        col = shadeColour(col, 0.72f);
        dy = 2;
    } else if (st == "disabled") {
        col = grey(shadeColour(col, 0.8f));
    }
    float r = std::min(16.0f, std::min(w, h) / 4);
    c.fillRoundRect(0, dy, w, h - dy, r, shadeColour(col, 0.55f));

    Canvas face(c.width(), c.height());
    face.fillRoundRect(2, dy + 2, w - 4, h - dy - 6, r - 2, col);
    face.fillRoundRect(5, dy + 4, w - 10, (h - dy - 8) * 0.42f, r - 4,
                       withAlpha(shadeColour(col, 1.3f), 200));
    c.draw(face, 0, 0);
    if (tab) c.fillRect(2, h - 6, w - 4, 4, shadeColour(col, 0.55f));
    float lx = w / 2;
    int lw = static_cast<int>(w - 14);
    std::string icon = s.param("icon");
    if (!icon.empty()) {
        float ir = std::min(h * 0.32f, 20.0f);
        float ix = 10 + ir, iy = dy + (h - dy) / 2 - 2;
        Rgba ic = icon == "coin" ? Rgba{240, 192, 32, 255} : Rgba{90, 200, 250, 255};
        c.fillCircle(ix, iy, ir, shadeColour(ic, 0.6f));
        c.fillCircle(ix, iy, ir - 2, ic);
        lx = (w + 2 * ir + 10) / 2;
        lw = static_cast<int>(w - 2 * ir - 24);
    }
    Rgba fg = st == "disabled" ? Rgba{220, 220, 220, 255} : kWhite;
    label(c, s, lx, dy + (h - dy) / 2 - 2, lw, static_cast<int>((h - dy) * 0.55f), fg);
}

void FramePainter::check(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{90, 106, 138, 255});
    bool on = s.number("on", 0) != 0;
    c.fillRoundRect(0, 0, w, h, 12, shadeColour(col, 0.6f));
    c.fillRoundRect(3, 3, w - 6, h - 6, 10, col);
    float bs = std::min(h * 0.5f, w * 0.3f);
    float bx = 8, by = h / 2 - bs / 2;
    c.fillRoundRect(bx, by, bs, bs, 4, kWhite);
    if (on) {
        c.line(bx + bs * 0.2f, by + bs * 0.55f, bx + bs * 0.42f, by + bs * 0.8f, bs * 0.16f,
               Rgba{40, 140, 60, 255});
        c.line(bx + bs * 0.42f, by + bs * 0.8f, bx + bs * 0.85f, by + bs * 0.2f, bs * 0.16f,
               Rgba{40, 140, 60, 255});
    }
    label(c, s, (bx + bs + w) / 2, h / 2, static_cast<int>(w - bs - 16),
          static_cast<int>(h * 0.5f));
}

void FramePainter::dice(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    int id = static_cast<int>(s.number("dice", 0));
    Rgba body{250, 250, 245, 255}, pip{30, 30, 30, 255};
    if (id == 201) pip = Rgba{200, 30, 30, 255};
    if (id == 202) body = Rgba{245, 200, 70, 255}, pip = Rgba{90, 50, 10, 255};
    if (id == 203) body = Rgba{70, 120, 220, 255}, pip = Rgba{255, 255, 255, 255};
    int dots = static_cast<int>(s.number("dots", 0));
    int shake = static_cast<int>(s.number("shake", 0));
    Point centre{w / 2, h / 2};
    float half = std::min(w, h) * 0.4f;
    float angle = 0;
    if (shake > 0) {
        // The die tumbles: it turns and hops a little further each frame.
        angle = shake * kPi / 6;
        centre.y -= std::fabs(std::sin(shake * kPi / 6)) * h * 0.08f;
        centre.x += std::sin(shake * kPi / 3) * w * 0.05f;
        dots = 1 + (shake * 5) % 6;
        half *= 0.92f;
    }
    std::vector<Point> sq{{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    std::vector<Point> shadow, face;
    for (auto p : sq) {
        face.push_back(rotate(Point{centre.x + p.x, centre.y + p.y}, centre, angle));
        shadow.push_back(rotate(Point{centre.x + p.x + 3, centre.y + p.y + 4}, centre, angle));
    }
    c.fillPolygon(shadow, Rgba{0, 0, 0, 90});
    if (shake == 0) {
        c.fillRoundRect(centre.x - half, centre.y - half, 2 * half, 2 * half, half * 0.3f,
                        shadeColour(body, 0.7f));
        c.fillRoundRect(centre.x - half + 2, centre.y - half + 2, 2 * half - 4, 2 * half - 6,
                        half * 0.28f, body);
    } else {
        c.fillPolygon(face, body);
    }
    if (dots == 0) {
        // Resting die: a question mark invites the throw.
        m_text.drawCentred(c, "?", centre.x, centre.y, static_cast<int>(half * 1.4f),
                           static_cast<int>(half * 1.4f), pip, 0);
        return;
    }
    static const float layout[7][6][2] = {
        {},
        {{0, 0}},
        {{-1, -1}, {1, 1}},
        {{-1, -1}, {0, 0}, {1, 1}},
        {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
        {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
        {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}},
    };
    dots = std::clamp(dots, 1, 6);
    float r = half * (dots == 1 ? 0.3f : 0.2f);
    for (int i = 0; i < dots; ++i) {
        Point p{centre.x + layout[dots][i][0] * half * 0.55f,
                centre.y + layout[dots][i][1] * half * 0.55f};
        p = rotate(p, centre, angle);
        c.fillCircle(p.x, p.y, r, dots == 1 && id != 203 ? Rgba{200, 30, 30, 255} : pip);
    }
}

void FramePainter::symbol(Canvas& c, const std::string& what, float cx, float cy, float r,
                          Rgba col) {
    if (what == "gem") {
        c.fillPolygon({{cx - r, cy - r * 0.3f},
                       {cx - r * 0.5f, cy - r * 0.8f},
                       {cx + r * 0.5f, cy - r * 0.8f},
                       {cx + r, cy - r * 0.3f},
                       {cx, cy + r}},
                      col);
        c.fillPolygon(
            {{cx - r * 0.5f, cy - r * 0.8f}, {cx + r * 0.5f, cy - r * 0.8f}, {cx, cy - r * 0.3f}},
            shadeColour(col, 1.5f));
    } else if (what == "cross") {
        c.fillRect(cx - r * 0.3f, cy - r, r * 0.6f, 2 * r, col);
        c.fillRect(cx - r, cy - r * 0.3f, 2 * r, r * 0.6f, col);
    } else if (what == "spiral") {
        for (int i = 0; i < 40; ++i) {
            float a = i * 0.45f, rr = r * i / 40.0f;
            c.fillCircle(cx + std::cos(a) * rr * 1.6f, cy + std::sin(a) * rr * 0.8f, 2.2f, col);
        }
    }
}

void FramePainter::diamondCell(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{168, 154, 132, 255});
    c.fillDiamond(w / 2, h / 2, w / 2 - 0.5f, h / 2 - 0.5f, shadeColour(col, 0.6f));
    c.fillDiamond(w / 2, h / 2 - 1, w / 2 - 4, h / 2 - 3, col);
    std::string sym = s.param("symbol");
    if (!sym.empty()) {
        symbol(c, sym, w / 2, h / 2, h * 0.3f, sym == "gem" ? Rgba{255, 255, 255, 255} : kWhite);
        if (sym == "gem" && !s.label.empty())
            m_text.drawCentred(c, s.label, w * 0.72f, h * 0.5f, static_cast<int>(w * 0.3f),
                               static_cast<int>(h * 0.4f), kWhite, 1);
    } else {
        label(c, s, w / 2, h / 2, static_cast<int>(w * 0.55f), static_cast<int>(h * 0.45f));
    }
}

void FramePainter::drawHouse(Canvas& c, int type, int cells, int level, Rgba roofTint) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    float n = static_cast<float>(std::max(1, cells));
    // The footprint diamond sits at the bottom of the picture, exactly 100n x 50n.
    float fcx = w / 2, fcy = h - 25 * n, fhw = 50 * n, fhh = 25 * n;
    if (type == 0) {
        c.fillDiamond(fcx, fcy, fhw - 2, fhh - 1, Rgba{120, 170, 90, 255});
        c.strokeDiamond(fcx, fcy, fhw - 2, fhh - 1, 2, Rgba{80, 120, 60, 255});
        // A sale sign on a post.
        float px = fcx, py = fcy - 4;
        c.fillRect(px - 2, py - 40, 4, 40, Rgba{110, 80, 40, 255});
        c.fillRoundRect(px - 24, py - 58, 48, 22, 4, kWhite);
        m_text.drawCentred(c, "SALE", px, py - 47, 44, 18, Rgba{200, 40, 40, 255}, 0);
        return;
    }
    static const Rgba walls[] = {
        {0, 0, 0, 0}, {236, 222, 196, 255}, {200, 220, 240, 255}, {230, 200, 230, 255}};
    static const Rgba roofs[] = {
        {0, 0, 0, 0}, {190, 70, 50, 255}, {50, 120, 190, 255}, {120, 60, 150, 255}};
    Rgba wall = walls[std::clamp(type, 1, 3)];
    Rgba roof = roofTint.a ? roofTint : roofs[std::clamp(type, 1, 3)];
    float inset = 0.78f;
    float hw = fhw * inset, hh = fhh * inset;
    float avail = h - 50 * n - 6;
    float bodyH = std::min(avail * 0.75f, (type == 3 ? 26.0f : 14.0f) * std::sqrt(n) +
                                              level * (type == 3 ? 13.0f : 9.0f) * std::sqrt(n));
    float roofH = std::min(avail - bodyH, type == 2 ? 8.0f * n : 18.0f * std::sqrt(n));
    c.fillDiamond(fcx, fcy, fhw - 2, fhh - 1, Rgba{110, 110, 110, 255});
    c.fillEllipse(fcx, fcy + hh * 0.3f, hw, hh * 0.6f, Rgba{0, 0, 0, 70});
    Point left{fcx - hw, fcy}, front{fcx, fcy + hh}, right{fcx + hw, fcy}, back{fcx, fcy - hh};
    auto up = [bodyH](Point p) { return Point{p.x, p.y - bodyH}; };
    c.fillPolygon({left, front, up(front), up(left)}, shadeColour(wall, 0.85f));
    c.fillPolygon({front, right, up(right), up(front)}, shadeColour(wall, 0.7f));
    // Windows: one row per level, so a level can be counted.
    int rows = std::max(1, level);
    for (int r = 0; r < rows; ++r) {
        float fy = (r + 0.5f) / rows;
        for (int k = 1; k <= 2; ++k) {
            float t = k / 3.0f;
            Point a{left.x + (front.x - left.x) * t,
                    left.y + (front.y - left.y) * t - bodyH * (1 - fy)};
            c.fillRect(a.x - 3, a.y - 4, 6, std::max(3.0f, bodyH / rows * 0.45f),
                       Rgba{80, 120, 170, 255});
            Point b{front.x + (right.x - front.x) * t,
                    front.y + (right.y - front.y) * t - bodyH * (1 - fy)};
            c.fillRect(b.x - 3, b.y - 4, 6, std::max(3.0f, bodyH / rows * 0.45f),
                       Rgba{60, 90, 140, 255});
        }
    }
    if (type == 2) {
        // A shop: flat roof and an awning in stripes.
        c.fillPolygon({up(left), up(front), up(right), up(back)}, shadeColour(roof, 1.2f));
        for (int i = 0; i < 6; ++i) {
            float t0 = i / 6.0f, t1 = (i + 1) / 6.0f;
            Point a{left.x + (front.x - left.x) * t0,
                    left.y + (front.y - left.y) * t0 - bodyH * 0.75f};
            Point b{left.x + (front.x - left.x) * t1,
                    left.y + (front.y - left.y) * t1 - bodyH * 0.75f};
            c.fillPolygon({a, b, Point{b.x, b.y + 8}, Point{a.x, a.y + 8}}, i % 2 ? kWhite : roof);
        }
        Point top = up(back);
        c.fillRoundRect(top.x - 22 * std::sqrt(n), top.y - roofH - 16, 44 * std::sqrt(n), 18, 4,
                        roof);
        m_text.drawCentred(c, "SHOP", top.x, top.y - roofH - 7, static_cast<int>(40 * std::sqrt(n)),
                           16, kWhite, 0);
    } else {
        Point apex{fcx, fcy - bodyH - roofH - hh * 0.3f};
        c.fillPolygon({up(left), up(front), apex}, roof);
        c.fillPolygon({up(front), up(right), apex}, shadeColour(roof, 0.75f));
        if (type == 3) {
            c.fillCircle(apex.x, apex.y + roofH * 0.7f, 9, kWhite);
            m_text.drawCentred(c, "H", apex.x, apex.y + roofH * 0.7f, 14, 14, roof, 0);
        }
    }
    // The level as a number on the front corner, readable at a glance.
    c.fillCircle(front.x, front.y - 10, 9, Rgba{30, 30, 40, 220});
    m_text.drawCentred(c, std::to_string(level), front.x, front.y - 10, 14, 14, kWhite, 0);
}

void FramePainter::drawHero(Canvas& c, const std::string& hero, const std::string& pose, int frame,
                            int frames, float scale) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    float t = frames > 0 ? static_cast<float>(frame) / frames : 0;
    bool back = pose.find("back") != std::string::npos;
    bool run = pose.find("run") != std::string::npos;
    bool room = pose == "room_idle";
    float u = std::min(w, h * 0.8f) / 96.0f * scale;  // unit: the game pose is 96 wide
    float bob = run ? std::fabs(std::sin(t * 2 * kPi)) * 5 * u : std::sin(t * 2 * kPi) * 2 * u;
    float swing = run ? std::sin(t * 2 * kPi) * 10 * u : 0;
    float cx = w / 2, ground = h - 4;

    Rgba skin, patch, inner, outline;
    if (hero == "cow") {
        skin = Rgba{250, 250, 245, 255}, patch = Rgba{40, 40, 40, 255},
        inner = Rgba{245, 170, 170, 255};
    } else if (hero == "rabbit") {
        skin = Rgba{215, 210, 220, 255}, patch = Rgba{170, 160, 180, 255},
        inner = Rgba{250, 170, 200, 255};
    } else {
        skin = Rgba{250, 180, 190, 255}, patch = Rgba{230, 140, 155, 255},
        inner = Rgba{220, 110, 130, 255};
    }
    outline = shadeColour(skin, 0.45f);

    c.fillEllipse(cx, ground, 26 * u, 6 * u, Rgba{0, 0, 0, 70});
    // Legs swing while running.
    float legY = ground - 16 * u;
    c.line(cx - 10 * u, legY - bob, cx - 10 * u + swing, ground - 2, 9 * u, outline);
    c.line(cx + 10 * u, legY - bob, cx + 10 * u - swing, ground - 2, 9 * u, outline);
    c.line(cx - 10 * u, legY - bob, cx - 10 * u + swing, ground - 3, 6 * u, skin);
    c.line(cx + 10 * u, legY - bob, cx + 10 * u - swing, ground - 3, 6 * u, skin);
    // Body.
    float bodyY = ground - 38 * u - bob;
    c.fillEllipse(cx, bodyY, 24 * u, 24 * u, outline);
    c.fillEllipse(cx, bodyY, 22 * u, 22 * u, skin);
    if (hero == "cow") {
        c.fillEllipse(cx - 9 * u, bodyY - 6 * u, 7 * u, 6 * u, patch);
        c.fillEllipse(cx + 10 * u, bodyY + 7 * u, 6 * u, 5 * u, patch);
    }
    if (!back) c.fillEllipse(cx, bodyY + 5 * u, 12 * u, 12 * u, shadeColour(skin, 1.1f));
    if (back && hero == "rabbit") c.fillCircle(cx, bodyY + 10 * u, 7 * u, kWhite);
    if (back && hero == "pig") {
        for (int i = 0; i < 5; ++i)
            c.fillCircle(cx + std::cos(i * 1.3f) * 4 * u,
                         bodyY + 10 * u + std::sin(i * 1.3f) * 4 * u, 1.8f * u, inner);
    }
    // Arms: waving in the room pose.
    float wave = room ? std::sin(t * 4 * kPi) * 0.6f : (run ? -swing / (10 * u) * 0.5f : 0);
    float ax = cx + 22 * u, ay = bodyY - 4 * u;
    c.line(ax, ay, ax + 12 * u * std::cos(-0.6f + wave), ay + 12 * u * std::sin(-0.6f + wave),
           6 * u, outline);
    c.line(cx - 22 * u, ay, cx - 30 * u, ay + 10 * u, 6 * u, outline);
    // Head.
    float headY = bodyY - 30 * u + (room ? std::sin(t * 2 * kPi) * 1.5f * u : 0);
    // Ears first so the head covers their roots.
    if (hero == "rabbit") {
        float tilt = std::sin(t * 2 * kPi) * 2 * u;
        c.fillEllipse(cx - 8 * u + tilt, headY - 26 * u, 5 * u, 16 * u, outline);
        c.fillEllipse(cx + 8 * u + tilt, headY - 26 * u, 5 * u, 16 * u, outline);
        c.fillEllipse(cx - 8 * u + tilt, headY - 26 * u, 4 * u, 15 * u, skin);
        c.fillEllipse(cx + 8 * u + tilt, headY - 26 * u, 4 * u, 15 * u, skin);
        if (!back) {
            c.fillEllipse(cx - 8 * u + tilt, headY - 26 * u, 2 * u, 11 * u, inner);
            c.fillEllipse(cx + 8 * u + tilt, headY - 26 * u, 2 * u, 11 * u, inner);
        }
    } else if (hero == "cow") {
        c.fillPolygon({{cx - 14 * u, headY - 12 * u},
                       {cx - 22 * u, headY - 26 * u},
                       {cx - 8 * u, headY - 16 * u}},
                      Rgba{230, 210, 150, 255});
        c.fillPolygon({{cx + 14 * u, headY - 12 * u},
                       {cx + 22 * u, headY - 26 * u},
                       {cx + 8 * u, headY - 16 * u}},
                      Rgba{230, 210, 150, 255});
        c.fillEllipse(cx - 21 * u, headY - 4 * u, 8 * u, 4 * u, outline);
        c.fillEllipse(cx + 21 * u, headY - 4 * u, 8 * u, 4 * u, outline);
    } else {
        c.fillPolygon({{cx - 16 * u, headY - 8 * u},
                       {cx - 14 * u, headY - 22 * u},
                       {cx - 5 * u, headY - 14 * u}},
                      patch);
        c.fillPolygon({{cx + 16 * u, headY - 8 * u},
                       {cx + 14 * u, headY - 22 * u},
                       {cx + 5 * u, headY - 14 * u}},
                      patch);
    }
    c.fillCircle(cx, headY, 17 * u, outline);
    c.fillCircle(cx, headY, 15.5f * u, skin);
    if (hero == "cow") c.fillEllipse(cx + 6 * u, headY - 8 * u, 6 * u, 5 * u, patch);
    if (back) return;
    // Face: eyes blink now and then in the idle poses.
    bool blink = !run && frames > 8 && (frame % 48) >= 44;
    float eyeY = headY - 3 * u;
    if (blink) {
        c.line(cx - 8 * u, eyeY, cx - 3 * u, eyeY, 2 * u, kBlack);
        c.line(cx + 3 * u, eyeY, cx + 8 * u, eyeY, 2 * u, kBlack);
    } else {
        c.fillCircle(cx - 6 * u, eyeY, 2.5f * u, kBlack);
        c.fillCircle(cx + 6 * u, eyeY, 2.5f * u, kBlack);
    }
    if (hero == "cow") {
        c.fillEllipse(cx, headY + 8 * u, 11 * u, 6.5f * u, inner);
        c.fillCircle(cx - 4 * u, headY + 8 * u, 1.6f * u, shadeColour(inner, 0.5f));
        c.fillCircle(cx + 4 * u, headY + 8 * u, 1.6f * u, shadeColour(inner, 0.5f));
    } else if (hero == "pig") {
        c.fillEllipse(cx, headY + 6 * u, 8 * u, 5.5f * u, inner);
        c.fillEllipse(cx - 3 * u, headY + 6 * u, 1.6f * u, 2.4f * u, shadeColour(inner, 0.5f));
        c.fillEllipse(cx + 3 * u, headY + 6 * u, 1.6f * u, 2.4f * u, shadeColour(inner, 0.5f));
    } else {
        c.fillPolygon(
            {{cx - 2.5f * u, headY + 3 * u}, {cx + 2.5f * u, headY + 3 * u}, {cx, headY + 6 * u}},
            inner);
        c.line(cx, headY + 6 * u, cx - 3 * u, headY + 9 * u, 1.2f * u, outline);
        c.line(cx, headY + 6 * u, cx + 3 * u, headY + 9 * u, 1.2f * u, outline);
        c.fillRect(cx - 2.5f * u, headY + 9 * u, 2.2f * u, 3 * u, kWhite);
        c.fillRect(cx + 0.3f * u, headY + 9 * u, 2.2f * u, 3 * u, kWhite);
    }
}

void FramePainter::effect(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{255, 240, 160, 255});
    std::string st = s.param("style");
    float p = progress(s), ph = phase(s);
    float cx = w / 2, cy = h / 2;
    if (st == "spinner") {
        for (int i = 0; i < 8; ++i) {
            float a = i * kPi / 4;
            c.fillCircle(cx + std::cos(a) * w * 0.34f, cy + std::sin(a) * h * 0.34f, w * 0.08f,
                         withAlpha(col, 60 + i * 24));
        }
    } else if (st == "claim") {
        Rgba sc = m_manifest.seatColour(static_cast<int>(s.number("seat", 0)));
        float n = static_cast<float>(s.number("cells", 1));
        float k = std::min(1.0f, p * 1.6f);
        float fy = h - 25 * n;
        c.fillDiamond(cx, fy, 50 * n * k, 25 * n * k,
                      withAlpha(sc, static_cast<int>(200 * (1 - p * 0.6f))));
        c.strokeDiamond(cx, fy, 50 * n * k, 25 * n * k, 3, withAlpha(kWhite, 220));
        // A flag in the seat colour rises out of the lot.
        float top = fy - (h - 50 * n) * std::min(1.0f, p * 1.3f);
        c.fillRect(cx - 1.5f, top, 3, fy - top, Rgba{80, 60, 40, 255});
        c.fillPolygon({{cx + 1.5f, top}, {cx + 26, top + 9}, {cx + 1.5f, top + 18}}, sc);
    } else if (st == "rise") {
        float y = h * (0.85f - 0.6f * p);
        c.fillPolygon({{cx, y - 30},
                       {cx + 26, y},
                       {cx + 10, y},
                       {cx + 10, y + 30},
                       {cx - 10, y + 30},
                       {cx - 10, y},
                       {cx - 26, y}},
                      withAlpha(col, static_cast<int>(255 * (1 - p * 0.5f))));
        for (int i = 0; i < 5; ++i) {
            float a = ph * 2 * kPi + i * 1.3f;
            c.fillPolygon(star(cx + std::cos(a) * w * 0.38f, y + std::sin(a) * 20, 6, 2.5f, 4, a),
                          Rgba{255, 240, 120, 255});
        }
    } else if (st == "dust") {
        for (int i = 0; i < 6; ++i) {
            float a = i * kPi / 3;
            float r = 10 + p * w * 0.35f;
            c.fillCircle(cx + std::cos(a) * r, h * 0.7f + std::sin(a) * r * 0.4f,
                         14 * (1 - p * 0.5f), withAlpha(col, static_cast<int>(200 * (1 - p))));
        }
    } else if (st == "tornado") {
        for (int i = 0; i < 9; ++i) {
            float y = h * (0.9f - i * 0.095f);
            float r = w * (0.1f + i * 0.04f);
            float off = std::sin(ph * 2 * kPi + i * 0.7f) * w * 0.08f;

            c.fillEllipse(cx + off, y, r, r * 0.3f,
                          withAlpha(shadeColour(col, 0.8f + 0.05f * i), 200));
            c.fillEllipse(cx + off + r * 0.3f * std::cos(ph * 2 * kPi), y, r * 0.5f, r * 0.12f,
                          withAlpha(kWhite, 120));
        }
    } else if (st == "bars") {
        float drop = h * std::min(1.0f, p * 1.2f);
        c.fillRect(4, drop - 10, w - 8, 8, shadeColour(col, 0.8f));
        for (int i = 0; i < 5; ++i) {
            c.fillRect(8 + i * (w - 16) / 4 - 3, 0, 6, drop, col);
            // A glint runs down the bars as they fall and after they land.
            c.fillRect(8 + i * (w - 16) / 4 - 1, drop * p * 0.9f, 2, 8, shadeColour(col, 1.8f));
        }
    } else if (st == "seal") {
        float len = w * std::min(1.0f, 0.2f + p);
        c.fillPolygon({{cx - len / 2, cy - 14},
                       {cx + len / 2, cy - 4},
                       {cx + len / 2, cy + 14},
                       {cx - len / 2, cy + 4}},
                      col);
        if (p > 0.5f) label(c, s, cx, cy, static_cast<int>(len * 0.8f), 22);
        // A stamp ring closes in on the tape once it is stretched.
        if (p > 0.5f)
            c.strokeCircle(cx, cy, std::min(w, h) * (1.1f - p * 0.6f), 3, withAlpha(col, 200));
    } else if (st == "glow") {
        for (int i = 3; i >= 0; --i) {
            float r = std::min(w, h) * (0.2f + 0.08f * i) * (1 + 0.15f * std::sin(ph * 2 * kPi));
            c.fillCircle(cx, cy, r, withAlpha(col, 40 + 25 * (3 - i)));
        }
    } else if (st == "title") {
        float k = 0.4f + 0.6f * std::min(1.0f, p * 1.5f);
        c.fillPolygon(star(cx, cy, h * 0.48f * k, h * 0.3f * k, 12, p), withAlpha(col, 160));
        m_text.drawCentred(c, s.label, cx, cy, static_cast<int>(w * 0.9f * k),
                           static_cast<int>(h * 0.4f * k), kWhite, 2);
    } else if (st == "stars") {
        label(c, s, cx, cy, static_cast<int>(w * 0.8f), static_cast<int>(h * 0.25f), col);
        for (int i = 0; i < 5; ++i) {
            float a = ph * 2 * kPi + i * 2 * kPi / 5;
            c.fillPolygon(
                star(cx + std::cos(a) * w * 0.38f, cy + std::sin(a) * h * 0.3f, 9, 4, 5, a), col);
        }
    } else if (st == "fall") {
        float y = h * (0.2f + 0.6f * p);
        Canvas t(c.width(), c.height());
        m_text.drawCentred(t, s.label, cx, y, static_cast<int>(w * 0.8f),
                           static_cast<int>(h * 0.25f), col, 1);
        c.draw(t, 0, 0, 1 - p * 0.7f);
    } else if (st == "ring") {
        float r = std::min(w, h) * (0.36f + 0.06f * std::sin(ph * 2 * kPi));
        c.fillCircle(cx, cy, r, withAlpha(col, 60));
        c.strokeCircle(cx, cy, r, 5, withAlpha(col, 220));
        float a = ph * 2 * kPi;
        c.fillCircle(cx + std::cos(a) * r, cy + std::sin(a) * r, 6, kWhite);
    } else if (st == "puff") {
        float r = std::min(w, h) * (0.1f + 0.35f * p);
        for (int i = 0; i < 5; ++i) {
            float a = i * 2 * kPi / 5 + p;
            c.fillCircle(cx + std::cos(a) * r * 0.6f, cy + std::sin(a) * r * 0.6f, r * 0.6f,
                         withAlpha(col, static_cast<int>(220 * (1 - p))));
        }
    } else if (st == "orbit") {
        for (int i = 0; i < 3; ++i) {
            float a = ph * 2 * kPi + i * 2 * kPi / 3;
            c.fillPolygon(
                star(cx + std::cos(a) * w * 0.38f, cy + std::sin(a) * h * 0.3f, 9, 4, 5, a * 2),
                col);
        }
    } else if (st == "zzz") {
        for (int i = 0; i < 3; ++i) {
            float q = std::fmod(ph + i / 3.0f, 1.0f);
            Canvas t(c.width(), c.height());
            m_text.drawCentred(t, "Z", w * (0.3f + 0.25f * q), h * (0.85f - 0.7f * q),
                               static_cast<int>(12 + 14 * q), static_cast<int>(12 + 14 * q), col,
                               1);
            c.draw(t, 0, 0, 1 - q * 0.6f);
        }
    } else if (st == "pulse") {
        float r = std::min(w, h) * (0.25f + 0.2f * p);
        c.fillCircle(cx, cy, r, withAlpha(col, static_cast<int>(255 - 150 * p)));
        label(c, s, cx, cy, static_cast<int>(r * 1.4f), static_cast<int>(r * 1.4f));
    } else if (st == "fire") {
        for (int i = 0; i < 12; ++i) {
            float a = i * kPi / 6;
            float flick = 0.7f + 0.3f * std::sin(ph * 2 * kPi * 2 + i * 1.7f);
            float r0 = std::min(w, h) * 0.3f, r1 = r0 + std::min(w, h) * 0.18f * flick;
            Point base1{cx + std::cos(a - 0.2f) * r0, cy + std::sin(a - 0.2f) * r0};
            Point base2{cx + std::cos(a + 0.2f) * r0, cy + std::sin(a + 0.2f) * r0};
            Point tip{cx + std::cos(a) * r1, cy + std::sin(a) * r1};
            c.fillPolygon({base1, tip, base2}, i % 2 ? col : Rgba{250, 210, 60, 255});
        }
    } else if (st == "sparkle") {
        c.fillRoundRect(
            w * 0.25f, h * 0.2f, w * 0.5f, h * 0.6f, 8,
            withAlpha(Rgba{242, 230, 200, 255}, static_cast<int>(255 * (1 - p * 0.5f))));
        for (int i = 0; i < 6; ++i) {
            float a = i * kPi / 3 + p * kPi;
            float r = w * (0.2f + 0.25f * p);
            c.fillPolygon(star(cx + std::cos(a) * r, cy + std::sin(a) * r * 1.2f,
                               8 * (1 - p * 0.5f), 3, 4, a),
                          col);
        }
    } else if (st == "burst") {
        float k = 0.3f + 0.7f * p;
        c.fillPolygon(star(cx, cy, std::min(w, h) * 0.48f * k, std::min(w, h) * 0.2f * k, 10, p),
                      withAlpha(col, static_cast<int>(255 * (1 - p * 0.4f))));
    } else if (st == "bounce") {
        float y = std::fabs(std::sin(ph * kPi)) * h * 0.25f;
        c.fillPolygon({{w * 0.15f, y}, {w * 0.85f, y}, {w / 2, y + h * 0.65f}}, col);
        c.fillPolygon({{w * 0.3f, y + 4}, {w * 0.7f, y + 4}, {w / 2, y + h * 0.45f}},
                      shadeColour(col, 1.3f));
    } else if (st == "slide") {
        float x = -w * 0.6f * (1 - std::min(1.0f, p * 1.5f));
        c.fillRoundRect(w * 0.05f + x, h * 0.2f, w * 0.9f, h * 0.6f, h * 0.3f,
                        withAlpha(Rgba{30, 30, 40, 255}, 200));
        m_text.drawCentred(c, s.label, cx + x, cy, static_cast<int>(w * 0.8f),
                           static_cast<int>(h * 0.45f), col, 2);
        // A shine sweeps over the banner, so the frames keep moving after it has arrived.
        float sx = w * (0.05f + 0.85f * p);
        c.fillPolygon(
            {{sx, h * 0.2f}, {sx + 14, h * 0.2f}, {sx + 4, h * 0.8f}, {sx - 10, h * 0.8f}},
            withAlpha(kWhite, 90));
    } else {
        c.fillCircle(cx, cy, std::min(w, h) * (0.2f + 0.3f * p), col);
    }
}

void FramePainter::npc(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba col = colour(s, Rgba{120, 120, 120, 255});
    float ph = phase(s);
    // Shifted off the axis, so that no two neighbouring frames of a short walk are level.
    float bob = std::cos(ph * 2 * kPi + 0.3f) * 3;
    std::string shape = s.param("shape");
    bool back = s.number("back", 0) != 0;
    c.fillEllipse(w / 2, h - 5, w * 0.35f, 5, Rgba{0, 0, 0, 70});
    if (shape == "block") {
        float y = h * 0.45f;
        c.fillRect(w * 0.15f, y, 5, h * 0.5f, Rgba{90, 90, 90, 255});
        c.fillRect(w * 0.8f, y, 5, h * 0.5f, Rgba{90, 90, 90, 255});
        for (int i = 0; i < 5; ++i)
            c.fillRect(w * 0.08f + i * w * 0.17f, y + bob * 0.3f, w * 0.17f, 14,
                       i % 2 ? kWhite : col);
        c.fillCircle(w * 0.2f, y - 6, 5,
                     withAlpha(Rgba{255, 60, 40, 255},
                               static_cast<int>(150 + 100 * std::fabs(std::sin(ph * kPi)))));
    } else if (shape == "dog") {
        float y = h * 0.55f + bob;
        c.fillEllipse(w * 0.45f, y, w * 0.28f, h * 0.13f, col);
        c.fillCircle(w * 0.75f, y - h * 0.12f, w * 0.14f, col);
        c.fillPolygon(
            {{w * 0.7f, y - h * 0.28f}, {w * 0.78f, y - h * 0.2f}, {w * 0.66f, y - h * 0.18f}},
            shadeColour(col, 0.6f));
        c.fillCircle(w * 0.8f, y - h * 0.14f, 2, kBlack);
        for (int i = 0; i < 4; ++i)
            c.fillRect(w * (0.25f + i * 0.12f), y + h * 0.08f, 4, h * 0.2f - bob,
                       shadeColour(col, 0.8f));
        c.line(w * 0.18f, y - 4, w * 0.05f, y - 14 - bob, 3, col);
    } else if (shape == "chest") {
        float open = std::fabs(std::sin(ph * kPi)) * 10;
        c.fillRoundRect(w * 0.15f, h * 0.45f, w * 0.7f, h * 0.45f, 4, col);
        c.fillRoundRect(w * 0.12f, h * 0.3f - open, w * 0.76f, h * 0.18f, 6,
                        shadeColour(col, 1.2f));
        c.fillRect(w * 0.45f, h * 0.5f, w * 0.1f, h * 0.12f, Rgba{240, 200, 60, 255});
        if (open > 2)
            c.fillEllipse(w / 2, h * 0.42f, w * 0.25f, open * 0.5f, Rgba{255, 230, 90, 255});
    } else {
        float top = h * 0.12f + bob;
        // A robed figure; the back view has no face and shows a hood.
        c.fillPolygon({{w * 0.5f, top + h * 0.22f}, {w * 0.85f, h - 6}, {w * 0.15f, h - 6}}, col);
        c.fillCircle(w / 2, top + h * 0.18f, w * 0.2f,
                     back ? shadeColour(col, 0.7f) : Rgba{245, 210, 170, 255});
        if (!back) {
            c.fillCircle(w * 0.43f, top + h * 0.16f, 2.2f, kBlack);
            c.fillCircle(w * 0.57f, top + h * 0.16f, 2.2f, kBlack);
            c.line(w * 0.44f, top + h * 0.24f, w * 0.56f, top + h * 0.24f, 1.5f,
                   Rgba{150, 60, 50, 255});
        }
        float arm = std::sin(ph * 2 * kPi) * 6;
        c.line(w * 0.3f, top + h * 0.42f, w * 0.12f, top + h * 0.55f + arm, 5,
               shadeColour(col, 0.8f));
        c.line(w * 0.7f, top + h * 0.42f, w * 0.88f, top + h * 0.55f - arm, 5,
               shadeColour(col, 0.8f));
    }
}

void FramePainter::person(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    int sex = static_cast<int>(s.number("sex", 1));
    bool head = s.number("head", 0) != 0;
    Rgba skin{245, 210, 175, 255};
    Rgba hair = sex == 2 ? Rgba{120, 60, 30, 255} : Rgba{40, 35, 30, 255};
    Rgba shirt = sex == 2   ? Rgba{230, 110, 160, 255}
                 : sex == 1 ? Rgba{60, 110, 210, 255}
                            : Rgba{150, 150, 160, 255};
    if (head) c.fillCircle(w / 2, h / 2, std::min(w, h) / 2, Rgba{210, 225, 240, 255});
    float r = head ? w * 0.24f : w * 0.2f;
    float hcx = w / 2, hcy = head ? h * 0.42f : h * 0.32f;
    c.fillEllipse(w / 2, head ? h * 0.98f : h * 0.85f, w * 0.36f, head ? h * 0.3f : h * 0.3f,
                  shirt);
    if (sex == 2) c.fillEllipse(hcx, hcy + r * 0.5f, r * 1.25f, r * 1.5f, hair);
    c.fillCircle(hcx, hcy, r, skin);
    if (sex == 0) {
        c.fillCircle(hcx, hcy, r, Rgba{190, 195, 205, 255});
        m_text.drawCentred(c, "?", hcx, hcy, static_cast<int>(r), static_cast<int>(r), kWhite, 0);
        return;
    }
    c.fillEllipse(hcx, hcy - r * 0.6f, r * 1.05f, r * 0.55f, hair);
    c.fillCircle(hcx - r * 0.35f, hcy + r * 0.05f, r * 0.1f, kBlack);
    c.fillCircle(hcx + r * 0.35f, hcy + r * 0.05f, r * 0.1f, kBlack);
    c.line(hcx - r * 0.25f, hcy + r * 0.45f, hcx + r * 0.25f, hcy + r * 0.45f, r * 0.08f,
           Rgba{180, 60, 60, 255});
    if (sex == 2)
        c.fillPolygon(star(hcx + r * 0.8f, hcy - r * 0.7f, r * 0.35f, r * 0.15f, 4, 0.4f),
                      Rgba{240, 80, 140, 255});
}

void FramePainter::card(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    int id = static_cast<int>(s.number("id", 0));
    bool magic = s.number("magic", 0) != 0;
    Rgba col = magic ? Rgba{110, 60, 170, 255} : hashColour(id);
    c.fillRoundRect(0, 0, w, h, w / 8, shadeColour(col, 0.55f));
    c.fillRoundRect(2, 2, w - 4, h - 4, w / 8 - 1, col);
    // Without a name strip (the game labels its cards itself) the art box takes the card.
    const bool strip = !s.label.empty();
    const float top = h * 0.1f, box = strip ? h * 0.5f : h * 0.8f, mid = top + box / 2;
    c.fillRoundRect(w * 0.12f, top, w * 0.76f, box, w / 10, shadeColour(col, 1.4f));
    if (magic)
        c.fillPolygon(star(w / 2, mid, box * 0.4f, box * 0.18f, 5, 0), Rgba{255, 230, 90, 255});
    else
        c.fillPolygon({{w / 2, mid - box * 0.4f},
                       {w * 0.68f, mid},
                       {w / 2, mid + box * 0.4f},
                       {w * 0.32f, mid}},
                      shadeColour(col, 0.8f));
    if (s.number("small", 0) == 0) {
        // The card's number in its art box, its name (if any) on the strip below.
        m_text.drawCentred(c,
                           std::to_string(id % 100 == 0 ? id
                                          : id > 10000  ? id % 10
                                                        : id),
                           w * 0.5f, mid, static_cast<int>(w * 0.3f), static_cast<int>(box * 0.44f),
                           kWhite, 1);
        label(c, s, w / 2, h * 0.78f, static_cast<int>(w * 0.9f), static_cast<int>(h * 0.26f));
    } else {
        label(c, s, w / 2, h * 0.78f, static_cast<int>(w * 0.8f), static_cast<int>(h * 0.3f));
    }
}

void FramePainter::item(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    int id = static_cast<int>(s.number("id", 0));
    c.fillRoundRect(4, 4, w - 8, h - 8, 16, Rgba{40, 50, 75, 255});
    c.strokeRoundRect(4, 4, w - 8, h - 8, 16, 3, Rgba{190, 170, 110, 255});
    int group = id / 100;
    std::string text = std::to_string(id);
    if (group == 1) {
        static const char* heroes[] = {"cow", "rabbit", "pig"};
        Canvas hero(static_cast<int>(w * 0.8f), static_cast<int>(h * 0.85f));
        drawHero(hero, heroes[std::clamp(id - 101, 0, 2)], "idle_front", 0, 1, 1.0f);
        c.draw(hero, static_cast<int>(w * 0.1f), static_cast<int>(h * 0.05f));
        return;
    } else if (group == 2) {
        PictureDesc d;
        d.params["dice"] = std::to_string(id);
        d.params["dots"] = std::to_string(1 + (id - 200) % 6);
        Canvas die(static_cast<int>(w * 0.7f), static_cast<int>(h * 0.7f));
        dice(die, d);
        c.draw(die, static_cast<int>(w * 0.15f), static_cast<int>(h * 0.08f));
    } else if (group == 3) {
        Rgba fc = id == 301   ? Rgba{216, 65, 58, 255}
                  : id == 302 ? Rgba{58, 111, 216, 255}
                              : hashColour(id);
        c.fillRect(w * 0.3f, h * 0.15f, 5, h * 0.6f, Rgba{200, 170, 120, 255});
        c.fillPolygon({{w * 0.3f + 5, h * 0.15f}, {w * 0.8f, h * 0.3f}, {w * 0.3f + 5, h * 0.45f}},
                      fc);
    } else if (group == 8) {
        PictureDesc coin;
        coin.params["count"] = "5";
        Canvas k(static_cast<int>(w * 0.7f), static_cast<int>(h * 0.6f));
        if (id == 801) {
            coin.colour = "#f0c020";
            coin.kind = "coins";
            coin.width = k.width();
            coin.height = k.height();
            k = paint(coin);
        } else {
            k.fillRoundRect(2, k.height() * 0.25f, k.width() - 4, k.height() * 0.5f, 6,
                            Rgba{90, 200, 250, 255});
        }
        c.draw(k, static_cast<int>(w * 0.15f), static_cast<int>(h * 0.1f));
    } else {
        if (id == 901) {
            c.fillPolygon({{w * 0.25f, h * 0.35f},
                           {w * 0.75f, h * 0.15f},
                           {w * 0.75f, h * 0.65f},
                           {w * 0.25f, h * 0.5f}},
                          Rgba{230, 140, 30, 255});
            c.fillRect(w * 0.18f, h * 0.33f, w * 0.1f, h * 0.2f, Rgba{180, 100, 20, 255});
        } else if (id == 902) {
            c.fillRoundRect(w * 0.2f, h * 0.2f, w * 0.6f, h * 0.45f, 6, Rgba{242, 230, 200, 255});
            c.line(w * 0.35f, h * 0.55f, w * 0.7f, h * 0.2f, 6, Rgba{60, 110, 210, 255});
        } else {
            c.fillCircle(w / 2, h * 0.4f, w * 0.22f, hashColour(id));
        }
    }
    m_text.drawCentred(c, text, w / 2, h * 0.82f, static_cast<int>(w * 0.7f),
                       static_cast<int>(h * 0.2f), kWhite, 1);
}

void FramePainter::state(Canvas& c, const PictureDesc& s) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    int st = static_cast<int>(s.number("state", 0));
    int seat = static_cast<int>(s.number("seat", -1));
    static const char* letters[] = {"?", "J", "2", "3", "4",  "N", "6",
                                    "K", "Z", "H", "T", "11", "12"};
    static const Rgba colours[] = {{120, 120, 120, 255}, {85, 90, 102, 255},  {58, 154, 154, 255},
                                   {58, 111, 216, 255},  {138, 58, 180, 255}, {46, 109, 180, 255},
                                   {200, 80, 140, 255},  {240, 160, 30, 255}, {90, 120, 200, 255},
                                   {90, 60, 120, 255},   {200, 60, 60, 255},  {60, 160, 90, 255},
                                   {160, 110, 60, 255}};
    int idx = std::clamp(st, 0, 12);
    Rgba ring = seat >= 0 ? m_manifest.seatColour(seat) : kWhite;
    c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 0.5f, ring);
    c.fillCircle(w / 2, h / 2, std::min(w, h) / 2 - 3, colours[idx]);
    m_text.drawCentred(c, letters[idx], w / 2, h / 2, static_cast<int>(w * 0.6f),
                       static_cast<int>(h * 0.6f), kWhite, 0);
}

}  // namespace assets
