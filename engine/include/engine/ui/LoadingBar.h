#pragma once

#include "engine/ui/FramePicture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A picture that fills from one side as the percentage (0..100, clamped) grows. It has the
// picture's size whatever the percentage.
class LoadingBar : public Widget {
  public:
    enum class From { Left, Right };
    static LoadingBar* create(const std::string& name = "", float percent = 0,
                              Res res = Res::Frame);

    bool load(const std::string& name, Res res = Res::Frame);
    const std::string& picture() const { return m_picture.name(); }
    void setFrom(From f);
    void setFromLeft() { setFrom(From::Left); }
    From from() const { return m_from; }
    void setPercent(float p);
    float percent() const { return m_percent; }
    // Width of the shown part in points.
    float filledWidth() const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    LoadingBar() = default;

  private:
    FramePicture m_picture;
    From m_from = From::Left;
    float m_percent = 0;
};

}  // namespace engine::ui
