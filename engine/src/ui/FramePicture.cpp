/*
 * Loads a picture by name, either as a frame from the sprite frame cache or as a whole texture
 * wrapped in a frame, and draws all or part of it. draw builds the scale from the untrimmed
 * picture to the target rectangle and passes it to drawPart, which finds the matching texture
 * pixels. The name is kept even when loading fails, so name and picture can disagree.
 */
#include "engine/ui/FramePicture.h"

#include <algorithm>
#include <set>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace engine::ui {

namespace {
void logMissingOnce(const std::string& name) {
    // One set serves all pictures, so a missing name is logged once however many widgets ask for
    // it.
    static std::set<std::string> seen;
    if (seen.insert(name).second) log("widget picture not found: %s", name.c_str());
}
}  // namespace

bool FramePicture::load(const std::string& name, Res res) {
    m_name = name;
    m_res = res;
    m_frame.reset();
    // An empty name means no picture and counts as success, so nothing is logged.
    if (name.empty()) return true;
    Director* d = Director::getInstance();
    if (res == Res::Frame) {
        m_frame = d->frameCache().spriteFrame(name);
    } else if (Texture* t = d->textureCache().addImage(name)) {
        m_frame = SpriteFrame::create(t, Rect(0, 0, t->size().width, t->size().height));
    }
    if (!m_frame) logMissingOnce(name);
    return static_cast<bool>(m_frame);
}

void FramePicture::clear() {
    m_frame.reset();
    m_name.clear();
}

Size FramePicture::size() const {
    return m_frame ? m_frame->originalSize() : Size();
}

void FramePicture::draw(Renderer& r, const Transform& world, const Rect& dst,
                        const Rgba& color) const {
    Size s = size();
    if (!m_frame || s.width <= 0 || s.height <= 0) return;
    Transform place;
    // A 50 wide picture in a 100 wide target gets a = 2.
    place.a = dst.size.width / s.width;
    place.d = dst.size.height / s.height;
    place.tx = dst.origin.x;
    place.ty = dst.origin.y;
    drawPart(r, world * place, Rect(0, 0, s.width, s.height), Vec2(0, 0), color);
}

void FramePicture::drawPart(Renderer& r, const Transform& world, const Rect& part, const Vec2& at,
                            const Rgba& color) const {
    if (!m_frame || !m_frame->texture() || color.a == 0) return;
    // The trimmed picture's place in the untrimmed space, clipped to the asked part.
    Rect d = m_frame->drawRect();
    float x0 = std::max(d.minX(), part.minX()), x1 = std::min(d.maxX(), part.maxX());
    float y0 = std::max(d.minY(), part.minY()), y1 = std::min(d.maxY(), part.maxY());
    // Nothing is left when the part lies wholly in the trimmed-off margin. Past this line the
    // drawn rectangle has a real size, so the divisions below hold.
    if (x1 <= x0 || y1 <= y0) return;
    const Rect& fr = m_frame->rect();  // texture pixels, top-left origin, upright size
    // Texture pixels per unit of picture space: 100 pixels drawn over 50 units give 2.
    float sx = fr.size.width / d.size.width, sy = fr.size.height / d.size.height;
    // Picture-local pixel offsets from its top-left corner.
    float px0 = (x0 - d.minX()) * sx, px1 = (x1 - d.minX()) * sx;
    // Picture y runs up and texture y runs down, so the upper edge y1 gives the smaller offset.
    // With a picture from y 0 to 40 at scale 1, the part from 30 to 40 becomes pixel rows 0 to 10.
    float py0 = (d.maxY() - y1) * sy, py1 = (d.maxY() - y0) * sy;
    Rect src;
    if (!m_frame->rotated()) {
        src = Rect(fr.origin.x + px0, fr.origin.y + py0, px1 - px0, py1 - py0);
    } else {
        // Stored turned clockwise: picture x runs down the texture, picture y runs leftwards.
        src = Rect(fr.origin.x + (fr.size.height - py1), fr.origin.y + px0, px1 - px0, py1 - py0);
    }
    Rect dst(at.x + x0, at.y + y0, x1 - x0, y1 - y0);
    r.drawTexture(m_frame->texture(), src, m_frame->rotated(), world, dst, color);
}

}  // namespace engine::ui
