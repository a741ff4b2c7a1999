/*
 * A clipped window onto a container, m_inner, that is moved by dragging or by timed scrolls.
 * Children added to the view go into the container instead. Touches on the view and those passed
 * up from a child both end in gesture, which follows one touch and moves the container with it.
 * Timed scrolls run as tagged actions on the container, and a new drag, scroll or set position
 * stops them first. At position 0 the left and bottom edges of container and view meet; negative
 * values show what lies further right or up.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/CompositeActions.h"
#include "engine/InstantActions.h"

namespace engine::ui {

namespace {

// scrolling and stopScroll find the timed scroll by this tag, so other actions on the container
// must not use it.
constexpr int kScrollActionTag = 0x5c011;

// Moves a container from where it is when started to a point; slowing eases out (fast at
// first, gently into place).
class InnerScroll : public IntervalAction {
  public:
    InnerScroll(double duration, const Vec2& to, bool slowing)
        : IntervalAction(duration), m_to(to), m_slowing(slowing) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        m_from = target->position();
    }
    void update(float t) override {
        // The slowing curve is cubic: half the time covers 0.875 of the way, and t = 1 gives
        // exactly 1, so the container ends on the target.
        float k = m_slowing ? 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t) : t;
        m_target->setPosition(m_from + (m_to - m_from) * k);
    }
    Action* clone() const override { return make<InnerScroll>(m_duration, m_to, m_slowing); }

  private:
    Vec2 m_from;
    Vec2 m_to;
    bool m_slowing;
};

}  // namespace

ScrollView* ScrollView::create() {
    return make<ScrollView>();
}

ScrollView* ScrollView::create(const Size& size) {
    ScrollView* v = make<ScrollView>();
    v->setContentSize(size);
    return v;
}

ScrollView::ScrollView() {
    m_inner = Layout::create();
    m_inner->setAnchor(0, 0);
    // Goes straight to Node because the container is the view's own child, not part of its
    // content.
    Node::addChild(m_inner, 0);
    setClip(true);
    setTouchEnabled(true);
}

void ScrollView::addChild(Node* child, int z) {
    if (child == m_inner) {
        Node::addChild(child, z);
        return;
    }
    m_inner->addChild(child, z);
}

void ScrollView::setContentSize(const Size& s) {
    // The container's top stays at the view's top.
    float top = m_inner->position().y + m_inner->contentSize().height - contentSize().height;
    // The offset above needs the old view height, so it has to be taken before this call.
    Widget::setContentSize(s);
    Size in = m_inner->contentSize();
    // The container grows to fill a larger view but does not shrink with a smaller one.
    m_inner->setContentSize(Size(std::max(in.width, s.width), std::max(in.height, s.height)));
    // With a view 100 high and a container 300 high at y -200, the offset is 0; a view of 150 then
    // puts the container at -150, its top again at the view's top.
    m_inner->setPositionY(top + s.height - m_inner->contentSize().height);
}

void ScrollView::setInnerSize(const Size& s) {
    m_inner->setContentSize(s);
}

void ScrollView::setInnerPosition(const Vec2& p) {
    // A timed scroll left running would overwrite the new position at its next step.
    stopScroll();
    m_inner->setPosition(p);
}

Vec2 ScrollView::clampInner(const Vec2& p) const {
    Size view = contentSize(), in = m_inner->contentSize();
    Vec2 out = p;
    // Taking the minimum with 0 keeps the lower limit at or below the upper one, as std::clamp
    // requires. A view of 100 lets a container of 300 move from -200 to 0, and one of 80 not at
    // all.
    float minX = std::min(0.0f, view.width - in.width);
    float minY = std::min(0.0f, view.height - in.height);
    out.x = std::clamp(out.x, minX, 0.0f);
    out.y = std::clamp(out.y, minY, 0.0f);
    return out;
}

Vec2 ScrollView::bottomPosition() const {
    Vec2 p = m_inner->position();
    // In a horizontal view the bottom stands for the right end, and topPosition likewise gives the
    // left end.
    if (m_direction == Direction::Horizontal)
        return Vec2(std::min(0.0f, contentSize().width - m_inner->contentSize().width), p.y);
    return Vec2(p.x, 0);
}

Vec2 ScrollView::topPosition() const {
    Vec2 p = m_inner->position();
    if (m_direction == Direction::Horizontal) return Vec2(0, p.y);
    // A container shorter than the view gives a positive y, which still lines up the tops: 100 -
    // 60 = 40.
    return Vec2(p.x, contentSize().height - m_inner->contentSize().height);
}

void ScrollView::jumpToBottom() {
    setInnerPosition(bottomPosition());
}
void ScrollView::jumpToTop() {
    setInnerPosition(topPosition());
}
void ScrollView::jumpToRight() {
    setInnerPosition(Vec2(std::min(0.0f, contentSize().width - m_inner->contentSize().width),
                          innerPosition().y));
}
void ScrollView::jumpToLeft() {
    setInnerPosition(Vec2(0, innerPosition().y));
}

void ScrollView::scrollToBottom(float seconds, bool slowing) {
    scrollTo(bottomPosition(), seconds, slowing);
}
void ScrollView::scrollToTop(float seconds, bool slowing) {
    scrollTo(topPosition(), seconds, slowing);
}
void ScrollView::scrollToRight(float seconds, bool slowing) {
    scrollTo(
        Vec2(std::min(0.0f, contentSize().width - m_inner->contentSize().width), innerPosition().y),
        seconds, slowing);
}

void ScrollView::scrollTo(const Vec2& p, float seconds, bool slowing, std::function<void()> done) {
    // Only one timed scroll runs at a time; one that is cut short does not get to its done
    // callback.
    stopScroll();
    Action* move = make<InnerScroll>(seconds, p, slowing);
    // The callback is the second step of the sequence, so it runs once the container has arrived.
    // The tag goes on the outer action, so stopping by tag ends both steps.
    Action* a = done ? Sequence::create({move, CallFunc::create(std::move(done))}) : move;
    a->setTag(kScrollActionTag);
    m_inner->runAction(a);
}

bool ScrollView::scrolling() const {
    return m_inner->actionByTag(kScrollActionTag) != nullptr;
}

void ScrollView::stopScroll() {
    m_inner->stopActionsByTag(kScrollActionTag);
}

bool ScrollView::acceptTouch(Touch* t) {
    // A drag this view already follows through a child is not taken a second time.
    return !(m_following && m_touchId == t->id());
}

void ScrollView::interceptTouch(TouchPhase phase, Widget* sender, Touch* t) {
    gesture(phase, sender, t);
}

void ScrollView::handleTouch(TouchPhase phase, Touch* t) {
    gesture(phase, this, t);
}

void ScrollView::gesture(TouchPhase phase, Widget* sender, Touch* t) {
    switch (phase) {
        case TouchPhase::Began:
            if (!touchEnabled() || m_direction == Direction::None) return;
            m_following = true;
            m_dragging = false;
            m_touchId = t->id();
            m_start = t->location();
            m_innerStart = m_inner->position();
            // Catches a container that is still gliding, so that the drag alone moves it from
            // here.
            stopScroll();
            break;
        case TouchPhase::Moved: {
            // Other fingers are ignored while one touch is being followed.
            if (!m_following || t->id() != m_touchId) return;
            if (!touchEnabled()) {
                // Off mid-gesture: this touch moves nothing any more.
                m_following = false;
                m_dragging = false;
                return;
            }
            Vec2 d = t->location() - m_start;
            // Only along an axis the container can move: a press in a list that fits its view
            // stays a press however the finger wanders.
            Size view = contentSize(), in = m_inner->contentSize();
            if (m_direction == Direction::Vertical || in.width <= view.width) d.x = 0;
            if (m_direction == Direction::Horizontal || in.height <= view.height) d.y = 0;
            if (!m_dragging &&
                (std::fabs(d.x) > kScrollThreshold || std::fabs(d.y) > kScrollThreshold)) {
                m_dragging = true;
                // Once the touch has become a drag, neither the touched child nor the view itself
                // should still count it as a press.
                if (sender && sender != this) sender->cancelPress();
                cancelPress();
            }
            // Worked out from the start of the drag, not from the last step. From -50, a drag of
            // 80 stops at 0, and coming back to 40 gives -10, so the content stays matched to the
            // finger.
            if (m_dragging) m_inner->setPosition(clampInner(m_innerStart + d));
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            // Lifting another finger does not end the drag. Since the id is reset below, a second
            // end of the same touch does nothing either.
            if (t->id() != m_touchId) return;
            m_following = false;
            m_dragging = false;
            m_touchId = -1;
            break;
    }
}

std::string ScrollView::describe() const {
    return "ScrollView";
}

}  // namespace engine::ui
