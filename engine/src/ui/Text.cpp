/*
 * Turns a UTF-8 string into one RGBA picture holding its shadow, glow, outline and fill, and draws
 * it. Setters mark the text dirty and, where measurements can change, recompute its size; the
 * costly work waits for prepareDraw, which builds a key from the settings and takes the picture
 * from the director's texture cache, or renders and adds it. Rendering splits the string into
 * lines, stamps their glyph coverage into masks and composes the layers from back to front. Texts
 * with equal keys share a picture, so a text letting go of one drops it from the cache when no
 * other user remains.
 */
#include "engine/ui/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FontLibrary.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/TextureCache.h"
#include "engine/ui/Utf8.h"

namespace engine::ui {

namespace {

// In pixels. blur runs two passes, so the halo reaches 2 * 3 = 6 pixels out, which is what render
// reserves as padding.
constexpr int kGlowRadius = 3;

// One channel of coverage, 0..255, row-major.
struct Mask {
    // An empty mask stays 0 by 0; stamp and blur then do nothing, so callers need no check for a
    // failed or blank line.
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};

// The glyphs of one line as coverage (the font's anti-aliased alpha).
Mask lineMask(TTF_Font* font, const std::string& line) {
    Mask m;
    if (!font || line.empty()) return m;
    // Drawn in white because the colour is thrown away: just the alpha is read, and paint applies
    // the real colour later.
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!raw) return m;
    // RGBA32 fixes the byte order in memory whatever the machine's endianness, so alpha is at
    // offset 3 of a pixel.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return m;
    m.w = s->w;
    m.h = s->h;
    m.a.resize(static_cast<std::size_t>(m.w * m.h));
    for (int y = 0; y < m.h; ++y) {
        // Rows are found through pitch, since SDL may pad them beyond w * 4 bytes.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < m.w; ++x)
            m.a[static_cast<std::size_t>(y * m.w + x)] = row[x * 4 + 3];
    }
    SDL_FreeSurface(s);
    return m;
}

// Adds a line mask into a picture-sized mask at (ox, oy), keeping the stronger coverage.
void stamp(Mask& into, const Mask& m, int ox, int oy) {
    for (int y = 0; y < m.h; ++y) {
        int ty = y + oy;
        if (ty < 0 || ty >= into.h) continue;
        for (int x = 0; x < m.w; ++x) {
            int tx = x + ox;
            if (tx < 0 || tx >= into.w) continue;
            uint8_t& d = into.a[static_cast<std::size_t>(ty * into.w + tx)];
            // Taking the maximum keeps neighbouring lines whose boxes overlap from erasing one
            // another with their transparent parts.
            d = std::max(d, m.a[static_cast<std::size_t>(y * m.w + x)]);
        }
    }
}

// Box blur, twice, horizontally then vertically.
void blur(Mask& m, int radius) {
    // Besides skipping useless work, this leaves a shadow with blur 0 sharp.
    if (radius <= 0 || m.w == 0) return;
    std::vector<uint8_t> tmp(m.a.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w; ++x) {
                // n counts just the samples inside the mask, so pixels near the border are
                // averaged over fewer neighbours rather than darkened. It is at least 1, as k = 0
                // is inside.
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx < 0 || xx >= m.w) continue;
                    sum += m.a[static_cast<std::size_t>(y * m.w + xx)];
                    ++n;
                }
                tmp[static_cast<std::size_t>(y * m.w + x)] = static_cast<uint8_t>(sum / n);
            }
        }
        // The vertical half reads tmp and writes back to m.a, so a pass ends with its result in
        // the mask, ready for the next one.
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy < 0 || yy >= m.h) continue;
                    sum += tmp[static_cast<std::size_t>(yy * m.w + x)];
                    ++n;
                }
                m.a[static_cast<std::size_t>(y * m.w + x)] = static_cast<uint8_t>(sum / n);
            }
        }
    }
}

// Straight-alpha "over" of a coloured mask onto an RGBA picture.
void paint(std::vector<uint8_t>& rgba, const Mask& m, const Rgb& c, float strength) {
    // rgba must hold four bytes for each mask entry, in the same row order. Example: mask 255 at
    // strength 0.5 gives sa = 0.5; white over opaque black then has oa = 1 and mixes to
    // lround(127.5) = 128.
    for (std::size_t i = 0; i < m.a.size(); ++i) {
        float sa = m.a[i] / 255.0f * strength;
        // Skipping zero coverage also keeps oa above 0, which mix divides by.
        if (sa <= 0) continue;
        uint8_t* p = &rgba[i * 4];
        float da = p[3] / 255.0f;
        float oa = sa + da * (1 - sa);
        auto mix = [&](uint8_t s, uint8_t d) {
            return static_cast<uint8_t>(std::lround((s * sa + d * da * (1 - sa)) / oa));
        };
        p[0] = mix(c.r, p[0]);
        p[1] = mix(c.g, p[1]);
        p[2] = mix(c.b, p[2]);
        p[3] = static_cast<uint8_t>(std::lround(oa * 255));
    }
}

// The size stays the same, so coverage moved past an edge is lost; render's padding has to leave
// room for the offset.
Mask shifted(const Mask& m, int dx, int dy) {
    Mask out;
    out.w = m.w;
    out.h = m.h;
    out.a.assign(m.a.size(), 0);
    stamp(out, m, dx, dy);
    return out;
}

// Break points: after spaces, and around characters of scripts written without spaces.
bool breaksAround(const std::string& ch) {
    // Judged by UTF-8 length alone: a character of three or four bytes counts, so Latin letters
    // with accents (two bytes) stay inside their word.
    return ch.size() >= 3;
}

// Cuts the paragraph into tokens, then fills lines greedily. "ab 中文" gives the tokens "ab ", "中"
// and "文"; a space stays with the word before it. An empty paragraph still returns one empty line,
// so blank lines keep their height.
std::vector<std::string> wrapParagraph(const std::string& para, int size, float maxWidth) {
    FontLibrary& fonts = FontLibrary::instance();
    std::vector<std::string> tokens;
    std::string cur;
    for (const std::string& ch : utf8Chars(para)) {
        if (breaksAround(ch)) {
            if (!cur.empty()) tokens.push_back(cur);
            tokens.push_back(ch);
            cur.clear();
        } else {
            cur += ch;
            if (ch == " ") {
                tokens.push_back(cur);
                cur.clear();
            }
        }
    }
    if (!cur.empty()) tokens.push_back(cur);

    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) {
        // Trailing spaces hang past the edge.
        std::string t = s;
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return static_cast<float>(fonts.width(t, size)) <= maxWidth;
    };
    for (const std::string& tok : tokens) {
        if (fits(line + tok)) {
            line += tok;
            continue;
        }
        // The token did not fit behind the current text, so that line is closed and the token is
        // tried again on a fresh one.
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        if (fits(tok)) {
            line = tok;
            continue;
        }
        // A word wider than the box breaks between characters (at least one per line).
        for (const std::string& ch : utf8Chars(tok)) {
            // The check for an empty line guarantees progress: a character wider than the box is
            // placed anyway. What remains in line afterwards can still take the following token.
            if (!line.empty() && !fits(line + ch)) {
                lines.push_back(line);
                line.clear();
            }
            line += ch;
        }
    }
    lines.push_back(line);
    for (std::string& l : lines)
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
    return lines;
}

}  // namespace

// The size is set before the string because setString measures with it.
Text* Text::create(const std::string& text, int fontSize) {
    Text* t = make<Text>();
    t->m_size = std::max(1, fontSize);
    t->setString(text);
    return t;
}

Text::Text() = default;

Text::~Text() {
    releasePicture();
}

// For changes that alter pixels but not measurements. The picture itself is rebuilt later, in
// prepareDraw, so several setters in a row cost one rendering.
void Text::repaint() {
    m_dirty = true;
    markChanged();
}

// For changes that can alter measurements: a box with both sides gives the size itself, and
// without a width the unwrapped text does. A box height without a width has no effect here.
void Text::changed() {
    repaint();
    if (m_box.width > 0 && m_box.height > 0) {
        setNaturalSize(m_box);
    } else if (m_box.width > 0) {
        // A box of a given width only: as tall as the wrapped lines.
        setNaturalSize(Size(m_box.width, lineHeight() * static_cast<float>(lines().size())));
    } else {
        setNaturalSize(naturalSize());
    }
}

void Text::setString(const std::string& text) {
    // An unchanged string is skipped just while nothing is pending; a dirty text goes on and is
    // measured again.
    if (text == m_text && !m_dirty) return;
    m_text = text;
    changed();
}

void Text::setFontSize(int size) {
    m_size = std::max(1, size);
    changed();
}

void Text::setColor(const Rgb& c) {
    Node::setColor(c);
    repaint();
}

// Outline, glow and shadow leave the content size alone. They widen the picture through its
// padding, so layout does not shift when an effect is switched on.
void Text::setOutline(const Rgb& color, int width) {
    m_outlineColor = color;
    m_outlineWidth = std::max(0, width);
    repaint();
}

void Text::clearOutline() {
    m_outlineWidth = 0;
    repaint();
}

void Text::setGlow(const Rgb& color) {
    m_glow = true;
    m_glowColor = color;
    repaint();
}

void Text::clearGlow() {
    m_glow = false;
    repaint();
}

void Text::setShadow(const Rgba& color, const Vec2& offset, int blur) {
    m_shadow = true;
    m_shadowColor = color;
    m_shadowOffset = offset;
    m_shadowBlur = std::max(0, blur);
    repaint();
}

void Text::clearShadow() {
    m_shadow = false;
    repaint();
}

// Alignment moves lines inside the existing size, so a repaint is enough.
void Text::setAlign(HAlign h, VAlign v) {
    m_hAlign = h;
    m_vAlign = v;
    repaint();
}

void Text::setBox(const Size& box) {
    m_box = box;
    changed();
}

float Text::lineHeight() const {
    return static_cast<float>(FontLibrary::instance().lineHeight(m_size));
}

// Measures without regard to the box, breaking at newlines alone. A trailing newline counts as a
// further line: "a\n" is two lines high.
Size Text::naturalSize() const {
    if (m_text.empty()) return Size(0, 0);
    FontLibrary& fonts = FontLibrary::instance();
    int widest = 0, count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = m_text.find('\n', start);
        std::string line = m_text.substr(start, nl == std::string::npos ? nl : nl - start);
        widest = std::max(widest, fonts.width(line, m_size));
        ++count;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return Size(static_cast<float>(widest), lineHeight() * static_cast<float>(count));
}

// Wraps when the box has a width. An empty string yields one empty line, so a box with just a
// width stays one line high.
std::vector<std::string> Text::lines() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    bool wrap = m_box.width > 0;
    while (true) {
        std::size_t nl = m_text.find('\n', start);
        std::string para = m_text.substr(start, nl == std::string::npos ? nl : nl - start);
        if (wrap) {
            for (std::string& l : wrapParagraph(para, m_size, m_box.width))
                out.push_back(std::move(l));
        } else {
            out.push_back(para);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Whatever changes the pixels must be part of this key, or two different looking texts would share
// a picture. The string goes last, so separators inside it cannot be confused with the settings.
std::string Text::pictureKey() const {
    char buf[256];
    Rgb c = color();
    std::snprintf(
        buf, sizeof buf,
        "text|%d|%u,%u,%u|o%d:%u,%u,%u|g%d:%u,%u,%u|s%d:%u,%u,%u,%u:%g,%g:%d|a%d,%d|b%g,%g|",
        m_size, c.r, c.g, c.b, m_outlineWidth, m_outlineColor.r, m_outlineColor.g, m_outlineColor.b,
        m_glow ? 1 : 0, m_glowColor.r, m_glowColor.g, m_glowColor.b, m_shadow ? 1 : 0,
        m_shadowColor.r, m_shadowColor.g, m_shadowColor.b, m_shadowColor.a, m_shadowOffset.x,
        m_shadowOffset.y, m_shadowBlur, static_cast<int>(m_hAlign), static_cast<int>(m_vAlign),
        m_box.width, m_box.height);
    return buf + m_text;
}

void Text::releasePicture() {
    if (!m_picture) return;
    // Our own reference must go first, or the count compared below would include it.
    m_picture.reset();
    // A text may be destroyed after the director; the cache is then out of reach.
    Director* d = Director::instanceIfAlive();
    if (!d) return;
    // Drop the shared picture once no other text shows it.
    TextureCache& cache = d->textureCache();
    Texture* t = cache.find(m_pictureKey);
    // A picture made this frame is still held by the frame's pool as well.
    int unused = 1 + (t && AutoreleasePool::contains(t) ? 1 : 0);
    if (t && t->refCount() == unused) cache.remove(m_pictureKey);
    m_pictureKey.clear();
}

// Returns null when there is no font, no text or no area. Otherwise pad receives the margin around
// the content, which the caller needs to place the picture.
Texture* Text::render(int& pad) const {
    FontLibrary& fonts = FontLibrary::instance();
    TTF_Font* fill = fonts.font(m_size);
    if (!fill || m_text.empty()) return nullptr;
    int sx = static_cast<int>(std::lround(m_shadowOffset.x));
    int sy = static_cast<int>(std::lround(-m_shadowOffset.y));  // picture rows go down
    // The widest effect decides, plus one spare pixel. With outline 1, shadow offset (2, -3) and
    // shadow blur 2 this is max(1, 0, 3 + 2 * 2) + 1 = 8.
    pad = std::max({m_outlineWidth, m_glow ? kGlowRadius * 2 : 0,
                    m_shadow ? std::max(std::abs(sx), std::abs(sy)) + m_shadowBlur * 2 : 0}) +
          1;
    Size cs = contentSize();
    int w = static_cast<int>(std::ceil(cs.width)) + 2 * pad;
    int h = static_cast<int>(std::ceil(cs.height)) + 2 * pad;
    if (w <= 2 * pad || h <= 2 * pad) return nullptr;

    std::vector<std::string> ls = lines();
    int lh = fonts.lineHeight(m_size);
    int total = lh * static_cast<int>(ls.size());
    // Without a box the height comes from the lines themselves, so vertical alignment has nothing
    // to distribute. In a box, top turns negative when centred or bottom-aligned lines are taller
    // than it.
    int top = 0;
    if (m_box.width > 0) {
        if (m_vAlign == VAlign::Center) top = (static_cast<int>(cs.height) - total) / 2;
        if (m_vAlign == VAlign::Bottom) top = static_cast<int>(cs.height) - total;
    }
    Mask body{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w * h), 0)};
    Mask outline = body;
    TTF_Font* outer = m_outlineWidth > 0 ? fonts.font(m_size, m_outlineWidth) : nullptr;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        int lw = fonts.width(ls[i], m_size);
        int x = 0;
        // For a content width of 100 and a line of 40, centring gives x = 30 and right alignment x
        // = 60, before padding is added.
        if (m_hAlign == HAlign::Center) x = (static_cast<int>(cs.width) - lw) / 2;
        if (m_hAlign == HAlign::Right) x = static_cast<int>(cs.width) - lw;
        int y = top + lh * static_cast<int>(i);
        stamp(body, lineMask(fill, ls[i]), pad + x, pad + y);
        // Outlined glyphs extend by the outline width on each side, so their surface starts that
        // much further up and left to stay centred behind the fill.
        if (outer)
            stamp(outline, lineMask(outer, ls[i]), pad + x - m_outlineWidth,
                  pad + y - m_outlineWidth);
    }
    // Shadow and glow follow the outer edge, outline included; otherwise the outline would cover
    // part of them.
    const Mask& silhouette = outer ? outline : body;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0);
    // Painting order is stacking order: shadow at the bottom, then glow, outline and fill.
    if (m_shadow) {
        Mask s = shifted(silhouette, sx, sy);
        blur(s, m_shadowBlur);
        paint(rgba, s, m_shadowColor.rgb(), m_shadowColor.a / 255.0f);
    }
    if (m_glow) {
        Mask g = silhouette;
        blur(g, kGlowRadius);
        // The halo is faint at its edge but solid close to the glyphs.
        for (uint8_t& v : g.a)
            v = static_cast<uint8_t>(std::min(255, v * 3));
        paint(rgba, g, m_glowColor, 1.0f);
    }
    if (outer) paint(rgba, outline, m_outlineColor, 1.0f);
    paint(rgba, body, color(), 1.0f);
    return Texture::createFromRgba(rgba.data(), w, h, "text");
}

void Text::prepareDraw() {
    if (m_dirty) {
        m_dirty = false;
        std::string key = pictureKey();
        // Settings changed and then put back give the same key, and the picture already held is
        // kept.
        if (key != m_pictureKey || !m_picture) {
            releasePicture();
            TextureCache& cache = Director::getInstance()->textureCache();
            Texture* t = cache.find(key);
            int pad = 0;
            if (!t && (t = render(pad))) {
                cache.add(key, t);
            } else if (t) {
                // Equal texts share a picture and its padding rule.
                Size cs = contentSize();
                // render did not run, so the margin is recovered from the widths: a picture 116
                // wide for content 100 wide gives (116 - 100) / 2 = 8.
                pad = (t->pixelWidth() - static_cast<int>(std::ceil(cs.width))) / 2;
            }
            m_picture = t;
            m_pictureKey = t ? key : std::string();
            m_pad = pad;
        }
    }
}

Rect Text::drawnRect() const {
    Rect r = contentRect();
    if (!m_picture || m_picture->empty()) return r;
    // The picture is padded for outline, glow and shadow, and may outgrow a fixed box.
    float p = static_cast<float>(m_pad);
    // The same rectangle as draw's destination. The y axis points up, so the picture's top sits p
    // above the content: content 100 by 20 with p = 8 and a 116 by 36 picture starts at (-8, -8).
    return r.united(Rect(
        -p, contentSize().height - static_cast<float>(m_picture->pixelHeight()) + p,
        static_cast<float>(m_picture->pixelWidth()), static_cast<float>(m_picture->pixelHeight())));
}

void Text::draw(Renderer& renderer, const Transform& world, float alpha) {
    prepareDraw();
    if (!m_picture || m_picture->empty()) return;
    float p = static_cast<float>(m_pad);
    Rect dst(-p, contentSize().height - static_cast<float>(m_picture->pixelHeight()) + p,
             static_cast<float>(m_picture->pixelWidth()),
             static_cast<float>(m_picture->pixelHeight()));
    // Colours are already in the picture, so the tint is white and carries just the opacity,
    // rounded to the nearest step; a text that is not bright is drawn at about half intensity.
    Rgba c(255, 255, 255, static_cast<uint8_t>(alpha * 255.0f + 0.5f));
    if (!bright()) c = Rgba(128, 128, 128, c.a);
    renderer.drawTexture(m_picture.get(), Rect(0, 0, dst.size.width, dst.size.height), false, world,
                         dst, c);
}

// Fields are written directly so that the closing changed() measures once, with everything in
// place. The picture is not copied: the equal key finds the shared one when the copy is prepared.
Text* Text::copy() const {
    Text* t = make<Text>();
    t->m_size = m_size;
    t->m_outlineWidth = m_outlineWidth;
    t->m_outlineColor = m_outlineColor;
    t->m_glow = m_glow;
    t->m_glowColor = m_glowColor;
    t->m_shadow = m_shadow;
    t->m_shadowColor = m_shadowColor;
    t->m_shadowOffset = m_shadowOffset;
    t->m_shadowBlur = m_shadowBlur;
    t->m_hAlign = m_hAlign;
    t->m_vAlign = m_vAlign;
    t->m_box = m_box;
    t->Node::setColor(color());
    t->setAnchor(anchor());
    t->m_text = m_text;
    t->changed();
    return t;
}

std::string Text::describe() const {
    return "Text \"" + m_text + "\"";
}

}  // namespace engine::ui
