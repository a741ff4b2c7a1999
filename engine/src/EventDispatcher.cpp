/*
 * Routes touches and keys to listeners, each tied to a node. A new touch is offered from front to
 * back, and the listeners whose onBegan returns true claim it and alone receive its moves and its
 * end or cancel. Callbacks may add or remove listeners, so the loops that call them walk a copy
 * and check that a listener is still registered before calling it. The drawing order of the
 * running scene decides who is in front.
 */
#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

void EventDispatcher::addTouchListener(TouchListener* listener, Node* node) {
    if (!listener || !node) return;
    // Adding a listener again moves it to the new node, so it has at most one entry and is not
    // called twice.
    removeListener(listener);
    m_touchListeners.push_back({listener, node});
}

void EventDispatcher::addKeyListener(KeyListener* listener, Node* node) {
    if (!listener || !node) return;
    removeListener(listener);
    m_keyListeners.push_back({listener, node});
}

void EventDispatcher::removeListener(Ref* listener) {
    m_touchListeners.erase(
        std::remove_if(m_touchListeners.begin(), m_touchListeners.end(),
                       [&](const TouchEntry& e) { return e.listener.get() == listener; }),
        m_touchListeners.end());
    m_keyListeners.erase(
        std::remove_if(m_keyListeners.begin(), m_keyListeners.end(),
                       [&](const KeyEntry& e) { return e.listener.get() == listener; }),
        m_keyListeners.end());
}

void EventDispatcher::removeListenersOf(Node* node) {
    m_touchListeners.erase(std::remove_if(m_touchListeners.begin(), m_touchListeners.end(),
                                          [&](const TouchEntry& e) { return e.node == node; }),
                           m_touchListeners.end());
    m_keyListeners.erase(std::remove_if(m_keyListeners.begin(), m_keyListeners.end(),
                                        [&](const KeyEntry& e) { return e.node == node; }),
                         m_keyListeners.end());
}

bool EventDispatcher::hasTouchListener(const Node* node) const {
    for (const auto& e : m_touchListeners)
        if (e.node == node) return true;
    return false;
}

void EventDispatcher::forget(Node* node) {
    removeListenersOf(node);
    // A claimed touch whose node is gone simply stops reaching it.
}

void EventDispatcher::clear() {
    m_touchListeners.clear();
    m_keyListeners.clear();
    m_touches.clear();
}

// A null result means the listener is no longer registered, and callers use it as that test.
Node* EventDispatcher::nodeOf(const TouchListener* l) const {
    for (const auto& e : m_touchListeners)
        if (e.listener.get() == l) return e.node;
    return nullptr;
}

// Gives touch order as the reverse of drawing order. For a scene with child A at z -1 and child B
// at z 1, the walk yields A, scene, B, and the result is B, scene, A. Among listeners on one node,
// the one added last comes first.
std::vector<TouchListener*> EventDispatcher::frontToBack() const {
    std::vector<TouchListener*> order;
    Scene* scene = Director::getInstance()->runningScene();
    if (!scene || m_touchListeners.empty()) return order;
    std::unordered_map<const Node*, std::vector<TouchListener*>> byNode;
    for (const auto& e : m_touchListeners)
        byNode[e.node].push_back(e.listener.get());

    // Walk in drawing order, skipping hidden subtrees, then reverse.
    struct Walker {
        const std::unordered_map<const Node*, std::vector<TouchListener*>>& map;
        std::vector<TouchListener*>& out;
        void own(const Node* n) {
            auto it = map.find(n);
            if (it == map.end()) return;
            for (TouchListener* l : it->second)
                out.push_back(l);
        }
        void walk(const Node* n) {
            // Returning here leaves out the whole subtree, so children of a hidden node get no
            // touches either.
            if (!n->visible() || !n->running()) return;
            const auto& kids = n->children();
            std::size_t i = 0;
            // Relies on the children being sorted by z: those below zero are drawn before their
            // parent, the rest after it.
            for (; i < kids.size() && kids[i]->zOrder() < 0; ++i)
                walk(kids[i]);
            own(n);
            for (; i < kids.size(); ++i)
                walk(kids[i]);
        }
    } walker{byNode, order};
    walker.walk(scene);
    std::reverse(order.begin(), order.end());
    return order;
}

void EventDispatcher::touchBegan(int id, const Vec2& p) {
    // A second begin with the same id cancels the first touch, so its claimants are told before
    // the entry is replaced.
    if (m_touches.count(id)) touchCancelled(id);
    Active active;
    active.touch = std::make_unique<Touch>(id, p);
    // Holds references, so a listener removed by an earlier callback stays valid until the loop
    // has passed it.
    std::vector<RefPtr<TouchListener>> order;
    for (TouchListener* l : frontToBack())
        order.emplace_back(l);
    Touch* touch = active.touch.get();
    // Stored before any callback runs, so a callback can cancel the touch by its id. The pointer
    // taken above stays good, because the move hands over ownership without moving the Touch
    // itself.
    m_touches[id] = std::move(active);
    for (auto& l : order) {
        // An earlier listener may have removed or hidden this one's node.
        Node* node = nodeOf(l.get());
        if (!node || !l->enabled() || !node->running() || !node->visibleInTree()) continue;
        if (!l->onBegan || !l->onBegan(touch)) continue;
        // Looked up afresh after each callback, which may have ended this touch or begun others.
        auto it = m_touches.find(id);
        if (it == m_touches.end()) return;
        it->second.claimed.push_back(l);
        // Reached only after a claim, so a listener that declines does not block those behind it.
        if (l->swallow()) break;
    }
    auto it = m_touches.find(id);
    // An unclaimed touch is forgotten, and its later moves and end find no entry and do nothing.
    if (it != m_touches.end() && it->second.claimed.empty()) m_touches.erase(it);
}

void EventDispatcher::touchMoved(int id, const Vec2& p) {
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    it->second.touch->moveTo(p);
    std::vector<RefPtr<TouchListener>> claimed = it->second.claimed;
    Touch* touch = it->second.touch.get();
    for (auto& l : claimed) {
        // A claim outlasts the registration, so a listener removed in the meantime is skipped
        // here.
        if (!nodeOf(l.get())) continue;
        if (l->onMoved) l->onMoved(touch);
    }
}

void EventDispatcher::touchEnded(int id, const Vec2& p) {
    finish(id, &p, false);
}

void EventDispatcher::touchCancelled(int id) {
    finish(id, nullptr, true);
}

void EventDispatcher::finish(int id, const Vec2* p, bool cancelled) {
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    // Taken out of the map before the callbacks, so one that begins a new touch with the same id
    // gets a fresh entry. A cancel passes no point and leaves the touch at its last position.
    Active active = std::move(it->second);
    m_touches.erase(it);
    if (p) active.touch->moveTo(*p);
    for (auto& l : active.claimed) {
        if (!nodeOf(l.get())) continue;
        if (cancelled) {
            if (l->onCancelled) l->onCancelled(active.touch.get());
        } else if (l->onEnded) {
            l->onEnded(active.touch.get());
        }
    }
}

// Keys are not claimed: every listener on a running node hears them, in order of registration.
void EventDispatcher::keyPressed(int code) {
    std::vector<KeyEntry> entries = m_keyListeners;
    for (auto& e : entries) {
        bool still = std::any_of(m_keyListeners.begin(), m_keyListeners.end(),
                                 [&](const KeyEntry& k) { return k.listener == e.listener.get(); });
        // The registration test must come first, since the node of a removed entry may no longer
        // exist.
        if (still && e.node->running() && e.listener->onPressed) e.listener->onPressed(code);
    }
}

void EventDispatcher::keyReleased(int code) {
    std::vector<KeyEntry> entries = m_keyListeners;
    for (auto& e : entries) {
        bool still = std::any_of(m_keyListeners.begin(), m_keyListeners.end(),
                                 [&](const KeyEntry& k) { return k.listener == e.listener.get(); });
        // The same order of tests as in keyPressed, for the same reason.
        if (still && e.node->running() && e.listener->onReleased) e.listener->onReleased(code);
    }
}

}  // namespace engine
