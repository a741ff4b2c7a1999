#pragma once

#include <string>

#include "engine/Ref.h"
#include "engine/Texture.h"
#include "engine/Types.h"

namespace engine {

// A picture inside a texture: its rectangle in texture pixels (top-left origin), whether it is
// stored turned 90 degrees clockwise, and the untrimmed size it stands for (a sprite's content
// size). offset moves the trimmed picture from the centre of the original size (y up).
// A frame without a texture has a size but draws nothing (tests and missing pictures).
class SpriteFrame : public Ref {
  public:
    static SpriteFrame* create(Texture* texture, const Rect& rect);
    static SpriteFrame* create(Texture* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createSized(const Size& size);

    Texture* texture() const { return m_texture.get(); }
    const Rect& rect() const { return m_rect; }
    bool rotated() const { return m_rotated; }
    const Vec2& offset() const { return m_offset; }
    const Size& originalSize() const { return m_original; }
    // Cut to less than its original size (the rest of the original is clear).
    bool trimmed() const { return !(m_rect.size == m_original); }
    // Where the picture lies in the sprite's node space.
    Rect drawRect() const;

    SpriteFrame(Texture* texture, const Rect& rect, bool rotated, const Vec2& offset,
                const Size& originalSize);

  private:
    RefPtr<Texture> m_texture;
    Rect m_rect;
    bool m_rotated;
    Vec2 m_offset;
    Size m_original;
};

}  // namespace engine
