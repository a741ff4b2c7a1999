#pragma once

#include "engine/Texture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// Text drawn from a character map: a picture of equal glyphs in rows, the first glyph standing
// for `first` and each next one for the next character code. Its size is the number of
// characters times the glyph width, by the glyph height. Characters the map lacks take their
// place and draw nothing.
class DigitText : public Widget {
  public:
    static DigitText* create(const std::string& text, const std::string& charMapFile,
                             int glyphWidth, int glyphHeight, char first);

    void setString(const std::string& text);
    const std::string& string() const { return m_text; }
    const std::string& charMap() const { return m_file; }

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    DigitText() = default;

  private:
    std::string m_text;
    std::string m_file;
    RefPtr<Texture> m_map;
    int m_w = 0;
    int m_h = 0;
    char m_first = '0';
};

}  // namespace engine::ui
