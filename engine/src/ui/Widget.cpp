/*
 * Base for touchable interface nodes: it turns raw touches into highlight changes, callbacks and
 * clicks. A listener, made when touch is first enabled, feeds began, moved and ended; a touch
 * accepted by began is tracked until it ends or is cancelled. At each phase ancestor widgets are
 * told first, so a container can call cancelPress before the widget reacts. Sizes follow a similar
 * order of precedence, an explicit one overriding a measured one.
 */
#include "engine/ui/Widget.h"

#include <algorithm>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/ui/Layout.h"

namespace engine::ui {

Widget* Widget::create() {
    return make<Widget>();
}

Widget::Widget() {
    setAnchor(0.5f, 0.5f);
}

Widget::~Widget() {
    // The listener's callbacks capture this, so it must not outlive the widget in the dispatcher.
    if (m_listener) {
        if (Director* d = Director::instanceIfAlive()) d->input().removeListener(m_listener.get());
    }
}

void Widget::ensureListener() {
    if (!m_listener) {
        m_listener = TouchListener::create();
        m_listener->setSwallow(m_swallow);
        m_listener->onBegan = [this](Touch* t) { return began(t); };
        m_listener->onMoved = [this](Touch* t) { moved(t); };
        m_listener->onEnded = [this](Touch* t) { ended(t, false); };
        m_listener->onCancelled = [this](Touch* t) { ended(t, true); };
    }
    EventDispatcher& in = Director::getInstance()->input();
    // A purge drops every listener: a widget that outlived one (its node has none left)
    // registers again.
    if (!m_registered || !in.hasTouchListener(this)) {
        in.addTouchListener(m_listener.get(), this);
        m_registered = true;
    }
}

void Widget::setTouchEnabled(bool on) {
    m_touchEnabled = on;
    if (on) ensureListener();
    // Disabling keeps the listener, so enabling again needs no new one.
    if (m_listener) m_listener->setEnabled(on);
}

void Widget::setSwallow(bool on) {
    m_swallow = on;
    if (m_listener) m_listener->setSwallow(on);
}

void Widget::setEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    if (!on) m_highlighted = false;
    changeState();
}

void Widget::setBright(bool on) {
    if (m_bright == on) return;
    m_bright = on;
    changeState();
}

void Widget::onEnter() {
    Node::onEnter();
    if (m_touchEnabled) ensureListener();
}

bool Widget::hit(const Vec2& world) const {
    return contentRect().contains(toNodeSpace(world));
}

// A point inside the widget may lie in a part scrolled out of a clipping ancestor, where a touch
// must not land.
bool Widget::clippedOut(const Vec2& world) const {
    for (Node* p = parent(); p; p = p->parent()) {
        auto* l = dynamic_cast<Layout*>(p);
        if (l && l->clip() && !l->contentRect().contains(l->toNodeSpace(world))) return true;
    }
    return false;
}

// The touch stays tracked and its phases are still delivered, but the highlight cannot return and
// no click follows until a new press begins.
void Widget::cancelPress() {
    m_pressCancelled = true;
    if (m_highlighted) {
        m_highlighted = false;
        changeState();
    }
}

void Widget::setContentSize(const Size& s) {
    m_customSize = true;
    Node::setContentSize(s);
}

// Measured sizes, such as those from TextField::refresh, arrive here and are ignored once
// setContentSize has been called.
void Widget::setNaturalSize(const Size& s) {
    if (!m_customSize) Node::setContentSize(s);
}

Rgba Widget::drawColor(float alpha) const {
    Rgb c = color();
    if (!m_bright)
        c = Rgb(static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2),
                static_cast<uint8_t>(c.b / 2));
    return Rgba(c, static_cast<uint8_t>(alpha * 255.0f + 0.5f));
}

Rect Widget::worldRect(const Transform& world) const {
    return world.box(contentRect());
}

void Widget::changeState() {
    markChanged();
    stateChanged();
}

void Widget::interceptTouch(TouchPhase, Widget*, Touch*) {}

void Widget::propagate(TouchPhase phase, Touch* t) {
    // The chain is collected and retained first, so a handler may change the tree without breaking
    // the walk. The nearest ancestor comes first.
    std::vector<RefPtr<Widget>> chain;
    for (Node* p = parent(); p; p = p->parent())
        if (auto* w = dynamic_cast<Widget*>(p)) chain.emplace_back(w);
    for (auto& w : chain)
        w->interceptTouch(phase, this, t);
}

bool Widget::began(Touch* t) {
    if (!m_touchEnabled || !m_enabled || !running() || !visibleInTree()) return false;
    if (!hit(t->location()) || clippedOut(t->location())) return false;
    if (!acceptTouch(t)) return false;
    // A callback may release the last outside reference to the widget; this one keeps it alive
    // until the function returns. moved and ended do the same.
    RefPtr<Widget> keep(this);
    m_tracking = true;
    m_pressCancelled = false;
    m_highlighted = true;
    propagate(TouchPhase::Began, t);
    changeState();
    handleTouch(TouchPhase::Began, t);
    if (m_touch) m_touch(this, TouchPhase::Began);
    return true;
}

void Widget::moved(Touch* t) {
    if (!m_tracking) return;
    RefPtr<Widget> keep(this);
    if (!m_touchEnabled) {
        // Touch turned off mid-gesture: the rest of this touch is ignored, as if cancelled.
        m_tracking = false;
        cancelPress();
        propagate(TouchPhase::Cancelled, t);
        handleTouch(TouchPhase::Cancelled, t);
        return;
    }
    propagate(TouchPhase::Moved, t);
    // The highlight follows the finger: it goes off outside the widget and comes back on return,
    // unless the press was cancelled.
    bool on = !m_pressCancelled && m_enabled && hit(t->location());
    if (on != m_highlighted) {
        m_highlighted = on;
        changeState();
    }
    handleTouch(TouchPhase::Moved, t);
    if (m_touch) m_touch(this, TouchPhase::Moved);
}

void Widget::ended(Touch* t, bool cancelled) {
    if (!m_tracking) return;
    RefPtr<Widget> keep(this);
    m_tracking = false;
    TouchPhase phase = cancelled ? TouchPhase::Cancelled : TouchPhase::Ended;
    propagate(phase, t);
    // Decided after the ancestors had their say but before the widget's own handlers, so a handler
    // that disables or moves the widget does not undo the click.
    bool click =
        !cancelled && !m_pressCancelled && m_enabled && m_touchEnabled && hit(t->location());
    m_highlighted = false;
    changeState();
    handleTouch(phase, t);
    if (click) releasedInside();
    if (m_touch) m_touch(this, phase);
    // The click callback runs last, once the highlight is off and the touch handlers are done.
    if (click && m_click) m_click(this);
}

std::string Widget::describe() const {
    return "Widget";
}

}  // namespace engine::ui
