#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Types.h"

namespace engine {

class Scene;

// Drives the engine the way a player would, for tests: fixed 1/60 s frames, touches and the
// back key at design points, node lookup by name paths, tree dumps and screenshots.
class TestDriver {
  public:
    TestDriver();

    // --- time ---
    void step(int frames = 1);
    // Steps until pred holds or maxFrames ran; returns pred().
    bool runUntil(const std::function<bool()>& pred, int maxFrames);

    // --- lookup ---
    Scene* scene() const;
    // "LAYER_UI/PROCARD_STORE/BTN": child names from the running scene down. A segment "*"
    // matches any child; a leading "//" finds the first node so named at any depth.
    Node* find(const std::string& path) const;
    template <class T>
    T* findAs(const std::string& path) const {
        return dynamic_cast<T*>(find(path));
    }
    // Every node at any depth whose name is `name`, in drawing order.
    std::vector<Node*> findAll(const std::string& name) const;
    // Centre of a node's content rectangle in design points.
    static Vec2 centreOf(const Node* node);

    // --- touch (one finger) ---
    void touchDown(const Vec2& p);
    void touchMove(const Vec2& p);
    void touchUp(const Vec2& p);
    // Down, a frame, up, a frame.
    void tap(const Vec2& p);
    // Taps the centre of the node at path; false when there is no such node.
    bool tap(const std::string& path);
    void tapNode(const Node* node);
    // Down at from, `steps` moves with a frame after each, up at to.
    void drag(const Vec2& from, const Vec2& to, int steps = 8);
    bool drag(const std::string& path, const Vec2& by, int steps = 8);

    // --- keys ---
    // The back key pressed and released, with a frame after each.
    void pressBack();

    // --- text ---
    // Types into the text field at path (it must offer TextInput); false when it cannot.
    bool type(const std::string& path, const std::string& text);
    // The text of the field at path, or "" when there is none.
    std::string textOf(const std::string& path) const;

    // --- output ---
    std::string dump() const;
    bool screenshot(const std::string& file);

  private:
    bool m_down = false;
};

}  // namespace engine
