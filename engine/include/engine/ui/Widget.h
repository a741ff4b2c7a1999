#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/Touch.h"
#include "engine/TouchListener.h"

namespace engine::ui {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// The base of every widget: a node that can handle its own touches.
//
// A widget takes touches only while touch is enabled, it is enabled, and it and every ancestor
// are visible; a touch must land in its content rectangle and inside every clipping ancestor.
// It swallows by default, so a tap on it never reaches listeners behind it. While it handles a
// touch, every ancestor widget hears about it first (interceptTouch): that is how a list
// selects the item a touched button sits in before the button's click, and how a scroll view
// scrolls when the drag starts on a child. A click fires when the touch ends inside the widget
// and no container took the gesture over.
class Widget : public Node {
  public:
    using ClickFn = std::function<void(Widget* sender)>;
    using TouchFn = std::function<void(Widget* sender, TouchPhase phase)>;

    static Widget* create();

    void setTouchEnabled(bool on);
    bool touchEnabled() const { return m_touchEnabled; }
    void setSwallow(bool on);
    bool swallow() const { return m_swallow; }
    // Enabled means "reacts to taps"; a disabled widget also shows its disabled look.
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    // Not bright means dimmed.
    void setBright(bool on);
    bool bright() const { return m_bright; }
    // Pressed and still under the finger.
    bool highlighted() const { return m_highlighted; }

    void onClick(ClickFn fn) { m_click = std::move(fn); }
    void onTouch(TouchFn fn) { m_touch = std::move(fn); }

    // Whether a design-space point falls on this widget (content rectangle in node space).
    virtual bool hit(const Vec2& world) const;
    // Whether a clipping ancestor hides that point.
    bool clippedOut(const Vec2& world) const;

    // A container that takes over the gesture (a scroll that started) calls this on the
    // widget being pressed: it un-highlights and will not click for this touch.
    void cancelPress();

    // An explicit size: pictures are stretched to it instead of giving the size.
    void setContentSize(const Size& s) override;
    using Node::setContentSize;
    bool customSize() const { return m_customSize; }

    void onEnter() override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    Widget();

  protected:
    ~Widget() override;

    // Every ancestor widget hears a descendant's touch before the descendant acts on it.
    virtual void interceptTouch(TouchPhase phase, Widget* sender, Touch* touch);
    // Whether to claim a touch that hit (containers refuse one they already follow).
    virtual bool acceptTouch(Touch*) { return true; }
    // The widget's own reaction to its touch, after the ancestors heard of it.
    virtual void handleTouch(TouchPhase, Touch*) {}
    // A tap that ended inside: runs before the click callback (a check box toggles here).
    virtual void releasedInside() {}
    // The press state or enabled/bright state changed.
    virtual void stateChanged() {}

    // Size from the widget's own content (a picture, a text) unless an explicit size was set.
    void setNaturalSize(const Size& s);
    // The tint and alpha to draw with: dimmed when not bright.
    Rgba drawColor(float alpha) const;
    // World-space bounding box of the content rectangle under `world`.
    Rect worldRect(const Transform& world) const;

  private:
    // The look may have changed: redraw, then let the widget react.
    void changeState();
    bool began(Touch* t);
    void moved(Touch* t);
    void ended(Touch* t, bool cancelled);
    void propagate(TouchPhase phase, Touch* t);
    void ensureListener();

    RefPtr<TouchListener> m_listener;
    ClickFn m_click;
    TouchFn m_touch;
    bool m_touchEnabled = false;
    bool m_swallow = true;
    bool m_enabled = true;
    bool m_bright = true;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_pressCancelled = false;
    bool m_customSize = false;
    bool m_registered = false;
};

}  // namespace engine::ui
