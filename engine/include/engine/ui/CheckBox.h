#pragma once

#include "engine/ui/FramePicture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A check box from five pictures: background, selected background, cross, disabled
// background, disabled cross (empty names mean none). It shows the background (the selected
// one while selected or pressed, the disabled one while disabled) with the cross (the disabled
// cross while disabled) on top while selected. A tap on an enabled box toggles it and then
// reports the new state; setting the state in code reports nothing; a disabled box ignores
// taps. Touch is on when created.
class CheckBox : public Widget {
  public:
    using ChangeFn = std::function<void(CheckBox* sender, bool selected)>;

    static CheckBox* create(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, Res res = Res::Frame);

    void setPictures(const std::string& background, const std::string& backgroundSelected,
                     const std::string& cross, const std::string& backgroundDisabled,
                     const std::string& crossDisabled, Res res = Res::Frame);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    void onChange(ChangeFn fn) { m_change = std::move(fn); }

    // The pictures that show now, background first ("" for none).
    std::string showingBackground() const;
    std::string showingCross() const;

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    CheckBox();

  protected:
    void releasedInside() override;

  private:
    const FramePicture& background() const;
    const FramePicture* cross() const;

    FramePicture m_bg, m_bgSelected, m_cross, m_bgDisabled, m_crossDisabled;
    bool m_selected = false;
    ChangeFn m_change;
};

}  // namespace engine::ui
