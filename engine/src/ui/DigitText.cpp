/*
 * Draws a string as a row of equal cells cut from one character-map texture. create stores the
 * cell size and the first character before it calls setString, because the natural size is worked
 * out from the cell size. draw then turns each byte of the text into a cell of the map by its
 * distance from the first character.
 */
#include "engine/ui/DigitText.h"

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/TextureCache.h"

namespace engine::ui {

DigitText* DigitText::create(const std::string& text, const std::string& charMapFile,
                             int glyphWidth, int glyphHeight, char first) {
    DigitText* t = make<DigitText>();
    t->m_file = charMapFile;
    t->m_w = glyphWidth > 0 ? glyphWidth : 0;
    t->m_h = glyphHeight > 0 ? glyphHeight : 0;
    t->m_first = first;
    t->m_map = Director::getInstance()->textureCache().addImage(charMapFile);
    t->setString(text);
    return t;
}

void DigitText::setString(const std::string& text) {
    if (text != m_text) markChanged();
    m_text = text;
    setNaturalSize(
        Size(static_cast<float>(m_w) * static_cast<float>(text.size()), static_cast<float>(m_h)));
}

void DigitText::draw(Renderer& renderer, const Transform& world, float alpha) {
    if (!m_map || m_map->empty() || m_w <= 0 || m_h <= 0) return;
    int cols = m_map->pixelWidth() / m_w;
    int rows = m_map->pixelHeight() / m_h;
    if (cols <= 0 || rows <= 0) return;
    Rgba c = drawColor(alpha);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        int index = static_cast<unsigned char>(m_text[i]) - static_cast<unsigned char>(m_first);
        // A byte outside the map draws nothing but still takes up its cell, since dst is placed by
        // i. With 10 columns and '0' as the first character, '7' gives index 7: column 7 of row 0.
        if (index < 0 || index >= cols * rows) continue;
        Rect src(static_cast<float>(index % cols * m_w), static_cast<float>(index / cols * m_h),
                 static_cast<float>(m_w), static_cast<float>(m_h));
        Rect dst(static_cast<float>(i) * static_cast<float>(m_w), 0, static_cast<float>(m_w),
                 static_cast<float>(m_h));
        renderer.drawTexture(m_map.get(), src, false, world, dst, c);
    }
}

std::string DigitText::describe() const {
    return "DigitText \"" + m_text + "\" map=" + m_file;
}

}  // namespace engine::ui
