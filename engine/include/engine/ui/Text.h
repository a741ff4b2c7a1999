#pragma once

#include <string>
#include <vector>

#include "engine/Texture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// A text in the bundled font. Its size comes from the font's real metrics: without a box it is
// the widest line's advance by the number of lines times the line height; with a box the text
// wraps at the box width (between words, or between characters where a word does not fit) and
// the node takes the box's size. The node colour is the text colour. Outline, glow and shadow
// are drawn around the glyphs and do not change the size. The drawn picture is made once per
// change and shared by equal texts.
class Text : public Widget {
  public:
    static Text* create(const std::string& text = "", int fontSize = 20);

    void setString(const std::string& text);
    const std::string& string() const { return m_text; }
    void setFontSize(int size);
    int fontSize() const { return m_size; }
    void setColor(const Rgb& c) override;

    void setOutline(const Rgb& color, int width);
    void clearOutline();
    void setGlow(const Rgb& color);
    void clearGlow();
    // offset in points (x right, y up); blur radius in points.
    void setShadow(const Rgba& color = Rgba(0, 0, 0, 255), const Vec2& offset = Vec2(2, -2),
                   int blur = 0);
    void clearShadow();
    bool hasOutline() const { return m_outlineWidth > 0; }
    bool hasGlow() const { return m_glow; }
    bool hasShadow() const { return m_shadow; }
    const Rgb& outlineColor() const { return m_outlineColor; }
    const Rgba& shadowColor() const { return m_shadowColor; }
    const Vec2& shadowOffset() const { return m_shadowOffset; }

    void setAlign(HAlign h, VAlign v = VAlign::Top);
    HAlign hAlign() const { return m_hAlign; }
    VAlign vAlign() const { return m_vAlign; }
    // A wrapping box; Size() turns wrapping off again. A box of zero height grows with the
    // wrapped lines.
    void setBox(const Size& box);
    const Size& box() const { return m_box; }
    // An explicit size is a box.
    void setContentSize(const Size& s) override { setBox(s); }
    using Node::setContentSize;

    // Unwrapped size: widest line by lines times the line height.
    Size naturalSize() const;
    // Height of one line at this font size.
    float lineHeight() const;
    // The lines as laid out (wrapped in the box).
    std::vector<std::string> lines() const;

    // A new text with the same string, font size, colour, effects, alignment and box.
    Text* copy() const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    void prepareDraw() override;
    Rect drawnRect() const override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    Text();

  protected:
    ~Text() override;

  private:
    // The picture must be made again.
    void repaint();
    void changed();
    void releasePicture();
    std::string pictureKey() const;
    Texture* render(int& pad) const;

    std::string m_text;
    int m_size = 20;
    int m_outlineWidth = 0;
    Rgb m_outlineColor;
    bool m_glow = false;
    Rgb m_glowColor;
    bool m_shadow = false;
    Rgba m_shadowColor{0, 0, 0, 255};
    Vec2 m_shadowOffset{2, -2};
    int m_shadowBlur = 0;
    HAlign m_hAlign = HAlign::Left;
    VAlign m_vAlign = VAlign::Top;
    Size m_box;
    bool m_dirty = true;
    RefPtr<Texture> m_picture;
    std::string m_pictureKey;
    int m_pad = 0;
};

}  // namespace engine::ui
