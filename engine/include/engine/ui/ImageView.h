#pragma once

#include "engine/ui/FramePicture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A picture widget (a frame or a file). It takes the picture's size; with an explicit size
// (stretchTo or setContentSize) the picture is stretched over it.
class ImageView : public Widget {
  public:
    static ImageView* create(const std::string& name = "", Res res = Res::Frame);

    bool load(const std::string& name, Res res = Res::Frame);
    const std::string& picture() const { return m_picture.name(); }
    void stretchTo(float width, float height) { setContentSize(Size(width, height)); }
    Size pictureSize() const { return m_picture.size(); }

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    ImageView() = default;

  private:
    FramePicture m_picture;
};

}  // namespace engine::ui
