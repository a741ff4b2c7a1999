/*
 * Shows a percentage by drawing only that share of a picture, counted from its left or right end.
 * load sets the picture and the natural size, and setPercent keeps the value between 0 and 100.
 * draw cuts the share in the picture's own space and scales it to the content size.
 */
#include "engine/ui/LoadingBar.h"

#include <algorithm>
#include <cstdio>

namespace engine::ui {

LoadingBar* LoadingBar::create(const std::string& name, float percent, Res res) {
    LoadingBar* b = make<LoadingBar>();
    b->load(name, res);
    b->setPercent(percent);
    return b;
}

bool LoadingBar::load(const std::string& name, Res res) {
    bool ok = m_picture.load(name, res);
    markChanged();
    setNaturalSize(m_picture.size());
    return ok;
}

void LoadingBar::setPercent(float p) {
    float v = std::clamp(p, 0.0f, 100.0f);
    // The clamped value is compared, so going from 100 to 120 marks nothing as changed.
    if (v == m_percent) return;
    markChanged();
    m_percent = v;
}

void LoadingBar::setFrom(From f) {
    if (f == m_from) return;
    markChanged();
    m_from = f;
}

float LoadingBar::filledWidth() const {
    return contentSize().width * m_percent / 100.0f;
}

void LoadingBar::draw(Renderer& renderer, const Transform& world, float alpha) {
    Size pic = m_picture.size();
    Size cs = contentSize();
    if (pic.width <= 0 || pic.height <= 0 || m_percent <= 0) return;
    // In the picture's own space, then stretched over the content rectangle.
    float shown = pic.width * m_percent / 100.0f;
    // A 200 wide picture at 25 percent shows x 0 to 50 from the left, or 150 to 200 from the
    // right.
    Rect part = m_from == From::Left ? Rect(0, 0, shown, pic.height)
                                     : Rect(pic.width - shown, 0, shown, pic.height);
    Transform fit;
    // The scale comes from the whole picture, not the shown share, so a growing bar uncovers the
    // picture instead of stretching it.
    fit.a = cs.width / pic.width;
    fit.d = cs.height / pic.height;
    m_picture.drawPart(renderer, world * fit, part, Vec2(0, 0), drawColor(alpha));
}

std::string LoadingBar::describe() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.1f%%", m_percent);
    return "LoadingBar " + m_picture.name() + buf;
}

}  // namespace engine::ui
