#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "engine/Touch.h"
#include "engine/TouchListener.h"

namespace engine {

class Node;

// Delivers touches and keys to listeners bound to nodes of the running scene.
// Touches go front to back: the reverse of drawing order (children before their parent,
// higher z first). A node that is hidden, or under a hidden ancestor, takes no touch; nor does
// a node outside the running scene.
class EventDispatcher {
  public:
    void addTouchListener(TouchListener* listener, Node* node);
    void addKeyListener(KeyListener* listener, Node* node);
    void removeListener(Ref* listener);
    void removeListenersOf(Node* node);
    bool hasTouchListener(const Node* node) const;

    // Input entry points (the window's events and the test driver use them).
    void touchBegan(int id, const Vec2& p);
    void touchMoved(int id, const Vec2& p);
    void touchEnded(int id, const Vec2& p);
    void touchCancelled(int id);
    void keyPressed(int code);
    void keyReleased(int code);
    bool touchActive(int id) const { return m_touches.count(id) != 0; }

    // Node going away.
    void forget(Node* node);
    void clear();

  private:
    struct TouchEntry {
        RefPtr<TouchListener> listener;
        Node* node;
    };
    struct KeyEntry {
        RefPtr<KeyListener> listener;
        Node* node;
    };
    struct Active {
        std::unique_ptr<Touch> touch;
        std::vector<RefPtr<TouchListener>> claimed;
    };
    std::vector<TouchListener*> frontToBack() const;
    Node* nodeOf(const TouchListener* l) const;
    void finish(int id, const Vec2* p, bool cancelled);

    std::vector<TouchEntry> m_touchListeners;
    std::vector<KeyEntry> m_keyListeners;
    std::map<int, Active> m_touches;
};

}  // namespace engine
