#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine {

// A picture node. Its content size is its frame's original size; anchor (0.5, 0.5).
// Missing pictures give an empty sprite (size 0, draws nothing) and one log line.
class Sprite : public Node {
  public:
    static Sprite* create();
    static Sprite* fromFile(const std::string& path);
    static Sprite* fromFrame(const std::string& frameName);
    static Sprite* fromFrame(SpriteFrame* frame);
    static Sprite* fromTexture(Texture* texture);
    static Sprite* fromTexture(Texture* texture, const Rect& rect);

    // Shows a frame from the cache. When there is no such frame the current picture stays,
    // the miss is logged once per name, and false comes back.
    bool setFrame(const std::string& frameName);
    void setSpriteFrame(SpriteFrame* frame);
    // A frame already looked up, remembered under its name.
    void setSpriteFrame(SpriteFrame* frame, const std::string& frameName);
    SpriteFrame* spriteFrame() const { return m_frame.get(); }
    // The name the current frame was set by ("" for files and textures).
    const std::string& frameName() const { return m_frameName; }

    // A new texture shows all of it and takes its size.
    bool setTexture(const std::string& path);
    void setTexture(Texture* texture);
    void setTexture(Texture* texture, const Rect& rect);
    Texture* texture() const { return m_frame ? m_frame->texture() : nullptr; }

    // Maps a node-space point inside the picture to texture coordinates (0..1).
    bool textureCoordAt(const Vec2& p, float& u, float& v) const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    // A frame may be placed partly outside the content rectangle.
    Rect drawnRect() const override;
    std::string describe() const override;

    Sprite();

  protected:
    // Whether draw() paints the picture (a progress timer paints it its own way).
    void setDrawPicture(bool on) {
        if (on != m_drawPicture) markChanged();
        m_drawPicture = on;
    }

  private:
    RefPtr<SpriteFrame> m_frame;
    std::string m_frameName;
    std::string m_file;
    bool m_drawPicture = true;
};

}  // namespace engine
