#pragma once

#include "engine/ui/FramePicture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A container widget, anchored at (0, 0), with an optional background picture or colour and
// optional clipping of its children to its content rectangle.
class Layout : public Widget {
  public:
    static Layout* create();
    static Layout* create(const Size& size);

    // A layout without a size takes its background's; otherwise the picture is stretched over
    // the layout. An empty name removes the background.
    void setBackground(const std::string& name, Res res = Res::Frame);
    const std::string& background() const { return m_background.name(); }
    // A solid fill under the background picture; alpha 0 (the default) draws none.
    void setBackgroundColor(const Rgba& c);
    const Rgba& backgroundColor() const { return m_fill; }

    void setClip(bool on);
    bool clip() const { return m_clip; }

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    void visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) override;
    bool clipsChildren(const Transform& world, Rect& clip) const override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    Layout();

  private:
    FramePicture m_background;
    Rgba m_fill{0, 0, 0, 0};
    bool m_clip = false;
};

}  // namespace engine::ui
