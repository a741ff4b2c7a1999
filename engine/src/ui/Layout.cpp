/*
 * A rectangular container that paints a fill colour, then a background picture over it, and can
 * clip its content. visit wraps the ordinary node visit in a clip rectangle, and clipsChildren
 * reports the rectangle for a given world transform to whoever asks.
 */
#include "engine/ui/Layout.h"

#include "engine/Renderer.h"

namespace engine::ui {

Layout* Layout::create() {
    return make<Layout>();
}

Layout* Layout::create(const Size& size) {
    Layout* l = make<Layout>();
    l->setContentSize(size);
    return l;
}

Layout::Layout() {
    setAnchor(0, 0);
}

void Layout::setBackground(const std::string& name, Res res) {
    m_background.load(name, res);
    markChanged();
    Size s = contentSize();
    // Only a layout without a usable size takes the picture's. Naming Node here bypasses the
    // overrides in derived classes, so a scroll view or list does not rearrange its content.
    if (!m_background.empty() && (s.width <= 0 || s.height <= 0))
        Node::setContentSize(m_background.size());
}

void Layout::setBackgroundColor(const Rgba& c) {
    if (c == m_fill) return;
    markChanged();
    m_fill = c;
}

void Layout::setClip(bool on) {
    if (on == m_clip) return;
    markChanged();
    m_clip = on;
}

void Layout::draw(Renderer& renderer, const Transform& world, float alpha) {
    Rgba fill = m_fill;
    fill.a = static_cast<uint8_t>(fill.a * alpha + 0.5f);
    if (fill.a > 0) renderer.fillRect(world, contentRect(), fill);
    m_background.draw(renderer, world, contentRect(), drawColor(alpha));
}

void Layout::visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) {
    if (!m_clip || !visible() || culled(renderer)) {
        Node::visit(renderer, parentWorld, parentAlpha);
        return;
    }
    // The product is this layout's own world transform. Push and pop must stay paired, or whatever
    // is drawn afterwards would be clipped too.
    renderer.pushClip(worldRect(parentWorld * nodeToParentTransform()));
    Node::visit(renderer, parentWorld, parentAlpha);
    renderer.popClip();
}

bool Layout::clipsChildren(const Transform& world, Rect& clip) const {
    if (!m_clip) return false;
    clip = worldRect(world);
    return true;
}

std::string Layout::describe() const {
    std::string d = "Layout";
    if (!m_background.name().empty()) d += " bg=" + m_background.name();
    if (m_clip) d += " clip";
    return d;
}

}  // namespace engine::ui
