/*
 * A touchable widget with an on/off state, drawn as a background picture with a cross over it
 * while it is on. A release inside flips the state and reports it through m_change. background()
 * and cross() choose the pictures for both draw() and the showing...() queries, so the names
 * reported match what is drawn.
 */
#include "engine/ui/CheckBox.h"

#include "engine/Renderer.h"

namespace engine::ui {

CheckBox* CheckBox::create(const std::string& background, const std::string& backgroundSelected,
                           const std::string& cross, const std::string& backgroundDisabled,
                           const std::string& crossDisabled, Res res) {
    CheckBox* c = make<CheckBox>();
    c->setPictures(background, backgroundSelected, cross, backgroundDisabled, crossDisabled, res);
    return c;
}

CheckBox::CheckBox() {
    setTouchEnabled(true);
}

void CheckBox::setPictures(const std::string& background, const std::string& backgroundSelected,
                           const std::string& cross, const std::string& backgroundDisabled,
                           const std::string& crossDisabled, Res res) {
    m_bg.load(background, res);
    m_bgSelected.load(backgroundSelected, res);
    m_cross.load(cross, res);
    m_bgDisabled.load(backgroundDisabled, res);
    m_crossDisabled.load(crossDisabled, res);
    markChanged();
    setNaturalSize(m_bg.size());
}

// Does not call m_change, so a callback may set the state itself without being called again.
void CheckBox::setSelected(bool on) {
    if (on == m_selected) return;
    markChanged();
    m_selected = on;
}

void CheckBox::releasedInside() {
    markChanged();
    m_selected = !m_selected;
    // The callback may drop the last other reference to this box; keep holds it alive until the
    // call returns. The state is already flipped, so the callback sees the new value.
    RefPtr<CheckBox> keep(this);
    if (m_change) m_change(this, m_selected);
}

const FramePicture& CheckBox::background() const {
    if (!enabled()) return m_bgDisabled.empty() ? m_bg : m_bgDisabled;
    // A press shows the selected background even while the box is still off. A missing picture
    // falls back to the normal one.
    if ((m_selected || highlighted()) && !m_bgSelected.empty()) return m_bgSelected;
    return m_bg;
}

// Null means that no cross is drawn. Being pressed has no effect here, unlike in background().
const FramePicture* CheckBox::cross() const {
    if (!m_selected) return nullptr;
    if (!enabled()) return m_crossDisabled.empty() ? &m_cross : &m_crossDisabled;
    return &m_cross;
}

std::string CheckBox::showingBackground() const {
    return background().name();
}

std::string CheckBox::showingCross() const {
    const FramePicture* c = cross();
    return c ? c->name() : std::string();
}

void CheckBox::draw(Renderer& renderer, const Transform& world, float alpha) {
    Rgba c = drawColor(alpha);
    background().draw(renderer, world, contentRect(), c);
    // Drawn after the background so that it lies on top, in the same rectangle.
    if (const FramePicture* x = cross()) x->draw(renderer, world, contentRect(), c);
}

std::string CheckBox::describe() const {
    std::string d = "CheckBox " + m_bg.name() + (m_selected ? " [on]" : " [off]");
    if (!enabled()) d += " disabled";
    return d;
}

}  // namespace engine::ui
