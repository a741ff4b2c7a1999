/*
 * Shows one picture stretched over the content rectangle, mirrored if asked. load hands the
 * picture's size on as the natural size even when loading fails, so an old picture's size does not
 * linger.
 */
#include "engine/ui/ImageView.h"

namespace engine::ui {

ImageView* ImageView::create(const std::string& name, Res res) {
    ImageView* v = make<ImageView>();
    v->load(name, res);
    return v;
}

bool ImageView::load(const std::string& name, Res res) {
    bool ok = m_picture.load(name, res);
    markChanged();
    setNaturalSize(m_picture.size());
    return ok;
}

void ImageView::draw(Renderer& renderer, const Transform& world, float alpha) {
    Rect dst = contentRect();
    if (flipX() || flipY()) {
        // Mirror only the picture, about the content rectangle's centre.
        Transform m;
        m.a = flipX() ? -1.0f : 1.0f;
        m.d = flipY() ? -1.0f : 1.0f;
        // A scale of -1 mirrors about x = 0, and the shift brings the picture back into place: at
        // width 100, x 30 lands at 70.
        m.tx = flipX() ? dst.size.width : 0;
        m.ty = flipY() ? dst.size.height : 0;
        m_picture.draw(renderer, world * m, dst, drawColor(alpha));
        return;
    }
    m_picture.draw(renderer, world, dst, drawColor(alpha));
}

std::string ImageView::describe() const {
    return "ImageView " + (m_picture.name().empty() ? std::string("(empty)") : m_picture.name());
}

}  // namespace engine::ui
