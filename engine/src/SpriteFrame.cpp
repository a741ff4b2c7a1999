/*
 * Describes one picture inside a texture: its rectangle, whether it is stored rotated, and how the
 * trimmed part sits in the original size. The rectangle's size is the upright one even when the
 * frame is stored rotated.
 */
#include "engine/SpriteFrame.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect) {
    return make<SpriteFrame>(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize) {
    return make<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

// Has a size but no texture, so a sprite using it takes up room and draws nothing.
SpriteFrame* SpriteFrame::createSized(const Size& size) {
    return make<SpriteFrame>(nullptr, Rect(0, 0, size.width, size.height), false, Vec2(), size);
}

SpriteFrame::SpriteFrame(Texture* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize)
    : m_texture(texture),
      m_rect(rect),
      m_rotated(rotated),
      m_offset(offset),
      m_original(originalSize) {}

Rect SpriteFrame::drawRect() const {
    float w = m_rect.size.width, h = m_rect.size.height;
    // The offset runs from centre to centre: a 60x40 part of a 100x80 original with offset (5,-10)
    // starts at (25,10).
    return Rect((m_original.width - w) / 2 + m_offset.x, (m_original.height - h) / 2 + m_offset.y,
                w, h);
}

}  // namespace engine
