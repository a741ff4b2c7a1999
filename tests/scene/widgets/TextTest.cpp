/*
 * Measures strings directly with SDL_ttf and holds the text widgets to those numbers, then checks
 * drawn pixels and the texture cache. Font opens the bundled face on its own, so the expected
 * widths do not pass through the widget being tested. The size, wrapping and copy tests query
 * nodes that are in no scene, while the drawing tests add nodes to the fixture's scene and capture
 * a frame first.
 */
#include <SDL_ttf.h>

#include <string>

#include "WidgetFixture.h"
#include "engine/TextureCache.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;

namespace {

// The bundled font measured directly, to check the widget against the font's own metrics.
class Font {
  public:
    explicit Font(int size) {
        // SDL_ttf counts its initialisations, so the library is started only when it is not
        // already up.
        if (!TTF_WasInit()) TTF_Init();
        m_font = TTF_OpenFont(TOLV_FONT_PATH, size);
    }
    ~Font() {
        if (m_font) TTF_CloseFont(m_font);
    }
    // Measures a single line: SDL_ttf does not break at newlines here, so callers pass one line at
    // a time. The font must be open, which ok() reports.
    int width(const std::string& s) const {
        int w = 0, h = 0;
        TTF_SizeUTF8(m_font, s.c_str(), &w, &h);
        return w;
    }
    // The distance from one line to the next, which the tests expect as the widget's height per
    // line.
    int lineSkip() const { return TTF_FontLineSkip(m_font); }
    bool ok() const { return m_font != nullptr; }

  private:
    TTF_Font* m_font = nullptr;
};

class TextTest : public WidgetTest {};

}  // namespace

TEST_F(TextTest, NaturalSizeComesFromTheBundledFont) {
    for (int size : {14, 20, 24, 36, 48}) {
        Font font(size);
        ASSERT_TRUE(font.ok());
        for (std::string s : {"Hello, world", "iiii", "WWWW", "你好 ok", "01:23"}) {
            Text* t = Text::create(s, size);
            // The expected height is the line skip, not the height that TTF_SizeUTF8 returns, so
            // it does not depend on the letters.
            EXPECT_EQ(t->naturalSize(),
                      Size(static_cast<float>(font.width(s)), static_cast<float>(font.lineSkip())))
                << s << " at " << size;
            EXPECT_EQ(t->contentSize(), t->naturalSize());
            EXPECT_EQ(t->lineHeight(), static_cast<float>(font.lineSkip()));
        }
    }
    // Narrow and wide letters really differ: this is not a fixed advance.
    EXPECT_LT(Text::create("iiii", 20)->naturalSize().width,
              Text::create("WWWW", 20)->naturalSize().width);
}

TEST_F(TextTest, LinesAndChangesReshapeTheNode) {
    Font font(20);
    Text* t = Text::create("short\na longer line", 20);
    // The widest line sets the width and each line adds one line skip to the height.
    EXPECT_EQ(t->naturalSize(), Size(static_cast<float>(font.width("a longer line")),
                                     static_cast<float>(2 * font.lineSkip())));
    // An empty string has no size at all, not even the height of one line.
    t->setString("");
    EXPECT_EQ(t->contentSize(), Size(0, 0));
    t->setString("abc");
    t->setFontSize(40);
    EXPECT_EQ(t->contentSize().width, static_cast<float>(Font(40).width("abc")));
}

TEST_F(TextTest, ABoxWrapsAtItsWidthExactly) {
    Font font(20);
    const std::string s = "the quick brown fox";
    const float w = static_cast<float>(font.width(s));
    Text* t = Text::create(s, 20);
    t->setBox(Size(w, 200));
    EXPECT_EQ(t->lines().size(), 1u) << "a text exactly as wide as the box fits on one line";
    EXPECT_EQ(t->contentSize(), Size(w, 200));
    // One pixel too few moves the whole last word down, and the space at the break belongs to
    // neither line.
    t->setBox(Size(w - 1, 200));
    ASSERT_EQ(t->lines().size(), 2u);
    EXPECT_EQ(t->lines()[0], "the quick brown");
    EXPECT_EQ(t->lines()[1], "fox");
    // A box with a width only is as tall as its lines.
    t->setBox(Size(w - 1, 0));
    EXPECT_EQ(t->contentSize(), Size(w - 1, 2 * t->lineHeight()));
    // One character per line in a box narrower than any two.
    Text* column = Text::create("ABCD", 20);
    column->setBox(Size(static_cast<float>(font.width("W")), 200));
    EXPECT_EQ(column->lines(), (std::vector<std::string>{"A", "B", "C", "D"}));
    // Characters of scripts without spaces break anywhere.
    Text* cjk = Text::create("一二三四五六", 20);
    cjk->setBox(Size(static_cast<float>(font.width("一二三")), 100));
    EXPECT_EQ(cjk->lines(), (std::vector<std::string>{"一二三", "四五六"}));
}

TEST_F(TextTest, CopyKeepsFontColourEffectsAndBox) {
    Text* t = Text::create("tip", 24);
    t->setColor(Rgb(252, 225, 197));
    t->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    t->setOutline(Rgb::orange(), 1);
    t->setGlow(Rgb::black());
    t->setAlign(HAlign::Center, VAlign::Top);
    t->setBox(Size(300, 60));
    Text* c = t->copy();
    // Resizing only the copy lets the last check show that the original still has size 24.
    c->setFontSize(36);
    EXPECT_EQ(c->string(), "tip");
    EXPECT_EQ(c->color(), Rgb(252, 225, 197));
    EXPECT_TRUE(c->hasShadow());
    EXPECT_EQ(c->shadowOffset(), Vec2(1, -1));
    EXPECT_TRUE(c->hasOutline());
    EXPECT_TRUE(c->hasGlow());
    EXPECT_EQ(c->hAlign(), HAlign::Center);
    EXPECT_EQ(c->box(), Size(300, 60));
    EXPECT_EQ(t->fontSize(), 24) << "the copy is independent";
}

TEST_F(TextTest, DrawsInItsColourWithItsShadowBesideIt) {
    Text* t = Text::create("HHHH", 48);
    t->setColor(Rgb(255, 0, 0));
    // The y axis points up, so this offset moves the shadow right and down. The scan below goes 8
    // pixels past the text's width to take in the 6 pixel shift.
    t->setShadow(Rgba(0, 255, 0, 255), Vec2(6, -6));
    t->setAnchor(0, 0);
    t->setPosition(100, 100);
    scene()->addChild(t);
    Image img = capture();
    Size cs = t->contentSize();
    int red = 0, green = 0;
    for (float y = 100; y < 100 + cs.height; y += 1)
        for (float x = 100; x < 100 + cs.width + 8; x += 1) {
            uint32_t p = img.at(x, y);
            if (close(p, 0xffff0000, 40)) ++red;
            if (close(p, 0xff00ff00, 40)) ++green;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 20) << "the shadow shows where the text does not cover it";
}

TEST_F(TextTest, EqualTextsShareOnePictureAndAChangeDropsTheUnusedOne) {
    TextureCache& cache = director()->textureCache();
    // Counts are compared with this start value because the cache may already hold other textures.
    std::size_t before = cache.size();
    Text* a = Text::create("same", 20);
    Text* b = Text::create("same", 20);
    scene()->addChild(a);
    scene()->addChild(b);
    capture();
    EXPECT_EQ(cache.size(), before + 1);
    capture();
    EXPECT_EQ(cache.size(), before + 1) << "drawn again without making new pictures";
    // Both texts must change: the picture of "same" then has no user left and goes, while one for
    // "other" arrives, so the total stays at one above the start.
    a->setString("other");
    b->setString("other");
    capture();
    EXPECT_EQ(cache.size(), before + 1);
}

TEST_F(TextTest, DigitTextSizeIsCharactersTimesTheGlyph) {
    // A map of ten 15 x 24 glyphs, each a different grey.
    writePng("lev_num.png", 150, 24, [](int x, int) -> uint32_t {
        // The column divided by 15 is the glyph index, and each index adds 25: glyph 1 is 25
        // (0x19) and glyph 9 is 225 (0xe1).
        uint32_t v = static_cast<uint32_t>(x / 15 * 25);
        return 0xff000000 | (v << 16) | (v << 8) | v;
    });
    DigitText* d = DigitText::create("120", "lev_num.png", 15, 24, '0');
    // Three characters of 15 pixels make 45.
    EXPECT_EQ(d->contentSize(), Size(45, 24));
    d->setString("98765");
    EXPECT_EQ(d->contentSize(), Size(75, 24));
    d->setString("9");
    d->setAnchor(0, 0);
    d->setPosition(100, 100);
    scene()->addChild(d);
    EXPECT_TRUE(close(capture().at(107, 110), 0xffe1e1e1)) << "glyph 9 is the tenth grey";
    // A map whose first glyph stands for '/', so "0" shows the second glyph.
    DigitText* g = DigitText::create("0", "lev_num.png", 15, 24, '/');
    g->setAnchor(0, 0);
    g->setPosition(300, 100);
    scene()->addChild(g);
    // '0' directly follows '/' in ASCII, so its index is 1 and its grey is 25, or 0x19.
    EXPECT_TRUE(close(capture().at(307, 110), 0xff191919));
}
