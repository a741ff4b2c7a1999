#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Action;
class Renderer;
class Scene;

// A node of the scene graph. Parents own their children (one reference each). Local z-order
// decides drawing and touch order; equal z keeps the order of addition, and changing z never
// reorders equals among themselves.
class Node : public Ref {
  public:
    static Node* create();

    // --- tree ---
    void addChild(Node* child);
    // Virtual so that containers can route children elsewhere (a scroll view's inner container).
    virtual void addChild(Node* child, int z);
    void addChild(Node* child, int z, const std::string& name);
    void addChild(Node* child, int z, int tag);
    Node* child(const std::string& name) const;  // direct child, nullptr when absent
    Node* childByTag(int tag) const;
    // Children in drawing order (z, then order of addition).
    const std::vector<Node*>& children() const { return m_children; }
    std::size_t childCount() const { return m_children.size(); }
    Node* parent() const { return m_parent; }
    // cleanup stops the child's actions, updates and one-shots.
    void removeChild(Node* child, bool cleanup = true);
    bool removeChild(const std::string& name, bool cleanup = true);
    bool removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    // The scene this node is in (walking up), or nullptr.
    Scene* scene() const;

    // --- identity ---
    void setName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // --- geometry (parent space for position; anchor is a fraction of the content size) ---
    void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& position() const { return m_position; }
    void setPositionX(float x) { setPosition(x, m_position.y); }
    void setPositionY(float y) { setPosition(m_position.x, y); }
    void setAnchor(const Vec2& a);
    void setAnchor(float x, float y) { setAnchor(Vec2(x, y)); }
    const Vec2& anchor() const { return m_anchor; }
    virtual void setContentSize(const Size& s);
    void setContentSize(float w, float h) { setContentSize(Size(w, h)); }
    const Size& contentSize() const { return m_size; }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float s);
    void setScaleY(float s);
    float scale() const { return m_scaleX; }  // meaningful when x and y agree
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    // Degrees, clockwise.
    void setRotation(float degrees);
    float rotation() const { return m_rotation; }
    // Flip mirrors only what the node draws itself; its transform, content rectangle and
    // children stay where they are.
    void setFlipX(bool f);
    void setFlipY(bool f);
    bool flipX() const { return m_flipX; }
    bool flipY() const { return m_flipY; }

    void setZOrder(int z);
    int zOrder() const { return m_z; }
    // When the node was last added to a parent (a global count); breaks ties of equal z.
    unsigned long arrival() const { return m_arrival; }

    // --- look ---
    void setVisible(bool v);
    bool visible() const { return m_visible; }
    // True when this node and every ancestor are visible.
    bool visibleInTree() const;
    virtual void setOpacity(uint8_t o);
    uint8_t opacity() const { return m_opacity; }
    // Opacity passes on to children by default.
    void setCascadeOpacity(bool on);
    bool cascadeOpacity() const { return m_cascadeOpacity; }
    // Opacity as drawn: own opacity times the cascading ancestors'.
    uint8_t displayedOpacity() const;
    virtual void setColor(const Rgb& c);
    const Rgb& color() const { return m_color; }

    // --- spaces ---
    Transform nodeToParentTransform() const;
    Transform nodeToWorldTransform() const;
    Transform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 toWorldSpace(const Vec2& nodePoint) const;
    Vec2 toNodeSpace(const Vec2& worldPoint) const;
    // (0, 0, width, height) in node space.
    Rect contentRect() const { return Rect(0, 0, m_size.width, m_size.height); }
    // The content rectangle's bounding box in the parent's space.
    Rect bounds() const;

    // --- life cycle ---
    // Called when the node joins (leaves) the running scene; overrides must call the base.
    virtual void onEnter();
    virtual void onExit();
    bool running() const { return m_running; }

    // --- actions ---
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionsByTag(int tag);
    Action* actionByTag(int tag) const;
    std::size_t runningActionCount() const;

    // --- scheduling (runs only while the node is in the running scene and not paused) ---
    // Calls update(dt) once per frame.
    void enableUpdate();
    void disableUpdate();
    virtual void update(float dt);
    // Runs fn once, delay seconds from now, under key. A second once() with the same key
    // replaces a pending one.
    void once(const std::string& key, float delay, std::function<void()> fn);
    void cancelOnce(const std::string& key);
    bool hasOnce(const std::string& key) const;
    void pause();
    void resume();
    bool paused() const { return m_paused; }

    // --- drawing ---
    // Draws the node itself; `world` maps node space to design space, `alpha` is 0..1.
    virtual void draw(Renderer& renderer, const Transform& world, float alpha);
    // Draws the subtree; used by the Director and by captures. Virtual so that clipping
    // containers can wrap their subtree's drawing.
    virtual void visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha);

    // --- change tracking ---
    // What this node draws changed: the area it covered is redrawn, and at the next drawn frame
    // the area it covers then. The setters here call it; nodes with drawn state of their own
    // call it from their setters. Cheap when called again before the next drawn frame.
    void markChanged();
    // The node-space rectangle draw() paints into (the content rectangle unless a node draws
    // outside it).
    virtual Rect drawnRect() const { return contentRect(); }
    // Runs before a tracked frame measures what changed, for nodes whose drawn size is only
    // known once their picture is made.
    virtual void prepareDraw() {}
    // Whether the node clips its children to a design-space rectangle (given its world
    // transform); their boxes are cut by it.
    virtual bool clipsChildren(const Transform& world, Rect& clip) const;
    // A node drawn by another one without being its child (a button's title, a stencil) passes
    // its changes on to that node.
    void setDrawHost(Node* host) { m_host = host; }
    // Design-space box of this subtree as of the last tracked frame; valid once one measured it.
    const Rect& drawnBox() const { return m_box; }
    bool drawnBoxValid() const { return m_boxValid; }
    // Whether this node or anything it draws changed since the last drawn frame.
    bool changedSinceDraw() const { return m_treeChanged; }
    // Tracked frames: brings the boxes of changed subtrees up to date (all of them with
    // `all`), reporting each changed node's new box to the Director.
    const Rect& measure(const Transform& parentWorld, bool all);
    const Rect& measure(const Transform& parentWorld, bool all, const Rect* clip);
    // After a drawn frame: clears the change marks along the changed paths.
    void settle();

    // One line per node, indented by depth, for test failure messages.
    std::string dumpTree() const;
    // A short description for the dump: class-like kind plus what the node shows.
    virtual std::string describe() const;

    // Called by the scheduler; steps this node's actions.
    void stepActions(double dt);
    // Stops actions, updates and one-shots of this node and its subtree.
    void cleanup();

  public:
    // Use create(); public only for make<>.
    Node();

  protected:
    ~Node() override;

  private:
    friend class Scheduler;
    // A drawn frame is over and this node had changed; containers that keep pictures of their
    // subtree hear of it.
    virtual void changesSettled() {}
    // Whether a tracked frame's drawing can skip this subtree (outside the redrawn area).
  protected:
    bool culled(const Renderer& renderer) const;

  private:
    void insertSorted(Node* child);
    void detachChild(std::size_t index, bool cleanup);
    void dumpInto(std::string& out, int depth) const;

    std::string m_name;
    int m_tag = -1;
    Vec2 m_position;
    Vec2 m_anchor;
    Size m_size;
    float m_scaleX = 1;
    float m_scaleY = 1;
    float m_rotation = 0;
    bool m_flipX = false;
    bool m_flipY = false;
    int m_z = 0;
    unsigned long m_arrival = 0;
    bool m_visible = true;
    uint8_t m_opacity = 255;
    bool m_cascadeOpacity = true;
    Rgb m_color;
    bool m_running = false;
    bool m_paused = false;
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    std::vector<Action*> m_actions;
    // Change tracking: own drawn state changed / anything in the subtree changed since the
    // last drawn frame; the subtree's design-space box when last measured.
    bool m_changed = false;
    bool m_treeChanged = false;
    bool m_boxValid = false;
    Rect m_box;
    Node* m_host = nullptr;
};

}  // namespace engine
