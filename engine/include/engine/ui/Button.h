#pragma once

#include "engine/ui/FramePicture.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A button: a normal picture, and optionally a pressed and a disabled one (empty names mean
// none: pressed then shows the normal picture slightly darkened, disabled shows the normal
// one). It takes the normal picture's size unless given one, in which case the pictures
// stretch. Touch is on when created. The title is drawn centred unless moved.
class Button : public Widget {
  public:
    static Button* create(const std::string& normal = "", const std::string& pressed = "",
                          const std::string& disabled = "", Res res = Res::Frame);

    void setPictures(const std::string& normal, const std::string& pressed = "",
                     const std::string& disabled = "", Res res = Res::Frame);
    const std::string& normalPicture() const { return m_normal.name(); }
    const std::string& pressedPicture() const { return m_pressed.name(); }
    const std::string& disabledPicture() const { return m_disabled.name(); }
    // Which picture shows now: "normal", "pressed" or "disabled".
    std::string showing() const;

    // The title text, created on first use and centred on the button whenever its pictures or
    // size change; move it through title() afterwards.
    void setTitle(const std::string& text, int fontSize = 20, const Rgb& color = Rgb::white());
    Text* title();
    std::string titleString() const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    void prepareDraw() override;
    Rect drawnRect() const override;
    void setContentSize(const Size& s) override;
    using Node::setContentSize;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    Button();

  private:
    void placeTitle();

    FramePicture m_normal;
    FramePicture m_pressed;
    FramePicture m_disabled;
    RefPtr<Text> m_title;
};

}  // namespace engine::ui
