#pragma once

#include "engine/ui/Layout.h"

namespace engine::ui {

// A clipped window onto a larger inner container that a drag moves. Children added to the
// scroll view go into the inner container. The container is anchored at (0, 0); its position
// can be set in code to anything (no clamp), while a drag keeps it inside the view. A drag
// that starts on a child widget scrolls too: once it has moved a few points along a direction
// the container can move in, the child's press is cancelled. Turning touch off mid-drag stops the
// drag for the rest of that touch. Touch is on when created.
class ScrollView : public Layout {
  public:
    enum class Direction { None, Vertical, Horizontal, Both };
    // Movement (points) before a press becomes a scroll.
    static constexpr float kScrollThreshold = 8.0f;

    static ScrollView* create();
    static ScrollView* create(const Size& size);

    void setDirection(Direction d) { m_direction = d; }
    Direction direction() const { return m_direction; }
    Layout* inner() const { return m_inner; }
    void setInnerSize(const Size& s);
    Size innerSize() const { return m_inner->contentSize(); }
    void setInnerPosition(const Vec2& p);
    Vec2 innerPosition() const { return m_inner->position(); }

    // The container's bottom (or right end, for horizontal views) shown at the view's.
    void jumpToBottom();
    void jumpToTop();
    void jumpToRight();
    void jumpToLeft();
    // Moves there over `seconds`; slowing makes it ease out towards the end.
    void scrollToBottom(float seconds, bool slowing = true);
    void scrollToTop(float seconds, bool slowing = true);
    void scrollToRight(float seconds, bool slowing = true);
    // done runs when the container arrives (not when the scroll is interrupted).
    void scrollTo(const Vec2& innerPosition, float seconds, bool slowing = true,
                  std::function<void()> done = nullptr);
    bool scrolling() const;
    // True while a drag is moving the container.
    bool dragging() const { return m_dragging; }

    void addChild(Node* child, int z) override;
    using Node::addChild;
    void setContentSize(const Size& s) override;
    using Node::setContentSize;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    ScrollView();

  protected:
    void interceptTouch(TouchPhase phase, Widget* sender, Touch* touch) override;
    bool acceptTouch(Touch* touch) override;
    void handleTouch(TouchPhase phase, Touch* touch) override;
    // A drag in progress; sender is the widget the finger went down on.
    virtual void gesture(TouchPhase phase, Widget* sender, Touch* touch);
    // Where the container may be dragged to.
    Vec2 clampInner(const Vec2& p) const;
    Vec2 bottomPosition() const;
    Vec2 topPosition() const;
    void stopScroll();

    Layout* m_inner;  // a child, owned through the tree

  private:
    Direction m_direction = Direction::Vertical;
    bool m_following = false;
    bool m_dragging = false;
    int m_touchId = -1;
    Vec2 m_start;
    Vec2 m_innerStart;
};

}  // namespace engine::ui
