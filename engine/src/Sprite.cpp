/*
 * Draws one sprite frame as a node, or nothing when it has none. The setters, whether given a
 * frame name, a file, a texture or a frame, funnel into setSpriteFrame, which swaps the frame,
 * clears the remembered names and takes the content size from the frame's untrimmed size. draw,
 * drawnRect and textureCoordAt then work from that frame and the node's flip flags.
 */
#include "engine/Sprite.h"

#include <set>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {
// A missing frame is logged once per name, however often it is asked for.
void logMissingOnce(const std::string& name) {
    static std::set<std::string> seen;
    if (seen.insert(name).second) log("sprite frame not found: %s", name.c_str());
}
}  // namespace

Sprite::Sprite() {
    setAnchor(0.5f, 0.5f);
}

Sprite* Sprite::create() {
    return make<Sprite>();
}

Sprite* Sprite::fromFile(const std::string& path) {
    Sprite* s = create();
    s->setTexture(path);
    return s;
}

Sprite* Sprite::fromFrame(const std::string& frameName) {
    Sprite* s = create();
    // An empty name gives an empty sprite without a lookup, so nothing is logged or recorded as
    // missing.
    if (!frameName.empty()) s->setFrame(frameName);
    return s;
}

Sprite* Sprite::fromFrame(SpriteFrame* frame) {
    Sprite* s = create();
    s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::fromTexture(Texture* texture) {
    Sprite* s = create();
    s->setTexture(texture);
    return s;
}

Sprite* Sprite::fromTexture(Texture* texture, const Rect& rect) {
    Sprite* s = create();
    s->setTexture(texture, rect);
    return s;
}

// On a missing frame the sprite keeps the picture it had and the call returns false.
bool Sprite::setFrame(const std::string& frameName) {
    SpriteFrame* f = Director::getInstance()->frameCache().spriteFrame(frameName);
    if (!f) {
        logMissingOnce(frameName);
        return false;
    }
    setSpriteFrame(f);
    // Has to follow setSpriteFrame, which clears both m_frameName and m_file.
    m_frameName = frameName;
    return true;
}

// A null frame empties the sprite and sets its content size to zero.
void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (frame != m_frame.get()) markChanged();
    m_frame = frame;
    m_frameName.clear();
    m_file.clear();
    setContentSize(frame ? frame->originalSize() : Size());
}

void Sprite::setSpriteFrame(SpriteFrame* frame, const std::string& frameName) {
    setSpriteFrame(frame);
    m_frameName = frameName;
}

// If the file cannot be loaded, the current picture and its recorded path stay as they were.
bool Sprite::setTexture(const std::string& path) {
    Texture* t = Director::getInstance()->textureCache().addImage(path);
    if (!t) return false;
    setTexture(t);
    m_file = path;
    return true;
}

void Sprite::setTexture(Texture* texture) {
    if (!texture) {
        setSpriteFrame(nullptr);
        return;
    }
    setTexture(texture, Rect(0, 0, texture->size().width, texture->size().height));
}

void Sprite::setTexture(Texture* texture, const Rect& rect) {
    setSpriteFrame(texture ? SpriteFrame::create(texture, rect) : nullptr);
}

// Maps a point in the node's own space, y up, to texture coordinates from 0 to 1, y down. It
// returns false, leaving u and v alone, when there are no pixels to point at. Points outside the
// drawn box are not clamped.
bool Sprite::textureCoordAt(const Vec2& p, float& u, float& v) const {
    if (!m_frame || !m_frame->texture() || m_frame->texture()->empty()) return false;
    Rect dr = m_frame->drawRect();
    if (dr.size.width <= 0 || dr.size.height <= 0) return false;
    float fx = (p.x - dr.minX()) / dr.size.width;
    float fy = (p.y - dr.minY()) / dr.size.height;
    if (flipX()) fx = 1 - fx;
    if (flipY()) fy = 1 - fy;
    const Rect& r = m_frame->rect();
    float tw = static_cast<float>(m_frame->texture()->pixelWidth());
    float th = static_cast<float>(m_frame->texture()->pixelHeight());
    // Take an unflipped, untrimmed 10x20 frame at (30,40) in a 100x100 picture and p = (5,15): fx
    // is 0.5 and fy 0.75, so u = (30+5)/100 = 0.35 and v = (40+5)/100 = 0.45.
    if (!m_frame->rotated()) {
        u = (r.origin.x + fx * r.size.width) / tw;
        v = (r.origin.y + (1 - fy) * r.size.height) / th;
    } else {
        // A rotated frame lies on its side in the picture, so moving up the sprite moves along the
        // picture's x, and moving right moves down its y.
        u = (r.origin.x + fy * r.size.height) / tw;
        v = (r.origin.y + fx * r.size.width) / th;
    }
    return true;
}

void Sprite::draw(Renderer& renderer, const Transform& world, float alpha) {
    if (!m_drawPicture || !m_frame || !m_frame->texture()) return;
    Rect dst = m_frame->drawRect();
    // Mirrors the box within the content size as well as the pixels, so trimmed margins change
    // sides: with content 100 wide, a box from 10 to 40 moves to 60 to 90.
    if (flipX()) dst.origin.x = contentSize().width - dst.maxX();
    if (flipY()) dst.origin.y = contentSize().height - dst.maxY();
    // alpha is expected within 0 to 1; adding 0.5 rounds to nearest, so 0.5 becomes 128.
    Rgba c(color(), static_cast<uint8_t>(alpha * 255.0f + 0.5f));
    renderer.drawTexture(m_frame->texture(), m_frame->rect(), m_frame->rotated(), world, dst, c,
                         flipX(), flipY());
}

Rect Sprite::drawnRect() const {
    if (!m_frame) return contentRect();
    Rect dst = m_frame->drawRect();
    if (flipX()) dst.origin.x = contentSize().width - dst.maxX();
    if (flipY()) dst.origin.y = contentSize().height - dst.maxY();
    // The union covers frames whose offset pushes the picture past the content size.
    return contentRect().united(dst);
}

std::string Sprite::describe() const {
    std::string d = "Sprite";
    if (!m_frameName.empty()) {
        d += " frame=" + m_frameName;
    } else if (!m_file.empty()) {
        d += " file=" + m_file;
    } else if (!m_frame) {
        d += " (empty)";
    }
    return d;
}

}  // namespace engine
