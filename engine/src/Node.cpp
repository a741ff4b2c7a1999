/*
 * Builds the scene tree: a parent holds one reference to each child and keeps children sorted by z
 * and then order of addition, which is also the order visit draws them in. A setter calls
 * markChanged, which reports the old box as damage and flags the ancestors; measure then computes
 * new world boxes and reports those; settle clears the flags, so it must come after measure. visit
 * skips subtrees whose box misses the damage. Actions live in the node and are stepped by
 * stepActions, while updates and delayed calls are handed to the Director's scheduler.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

namespace engine {

namespace {
// Order of addition, across all parents: breaks ties between equal z.
unsigned long g_arrival = 0;

bool drawsBefore(const Node* a, const Node* b) {
    return a->zOrder() < b->zOrder() || (a->zOrder() == b->zOrder() && a->arrival() < b->arrival());
}
}  // namespace

Node* Node::create() {
    return make<Node>();
}

Node::Node() = default;

Node::~Node() {
    for (Action* a : m_actions)
        a->release();
    m_actions.clear();
    for (Node* c : m_children) {
        // A child may outlive this node through other references, so its parent pointer must not
        // dangle.
        c->m_parent = nullptr;
        c->release();
    }
    m_children.clear();
    Director* d = Director::instanceIfAlive();
    if (d) {
        // The scheduler and input may hold this pointer, so both must drop it before the memory
        // goes.
        d->scheduler().forget(this);
        d->input().forget(this);
    }
}

// --- tree ---

void Node::addChild(Node* child) {
    // Keeps the child's current z. Null passes 0 here and is dropped by the overload.
    addChild(child, child ? child->m_z : 0);
}

void Node::addChild(Node* child, int z) {
    if (!child || child == this) return;
    // This becomes the parent's own reference, given back in detachChild.
    child->retain();
    // A node has one parent; moving it keeps it alive across the move (retained above).
    if (child->m_parent) child->removeFromParent(false);
    child->m_z = z;
    // Stamped before insertSorted, which compares it. Adding a node again, even to the same
    // parent, puts it after siblings of equal z.
    child->m_arrival = ++g_arrival;
    child->m_parent = this;
    insertSorted(child);
    // Comes after m_parent is set, so the new ancestors learn of the change.
    child->markChanged();
    if (m_running) child->onEnter();
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    child->setName(name);
    addChild(child, z);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    child->setTag(tag);
    addChild(child, z);
}

void Node::insertSorted(Node* child) {
    // Needs m_z and m_arrival final and the list already sorted. Among siblings (z 0, arrival 1),
    // (0, 3) and (5, 2), a child with (0, 4) lands third.
    m_children.insert(std::upper_bound(m_children.begin(), m_children.end(), child, drawsBefore),
                      child);
}

Node* Node::child(const std::string& name) const {
    // Looks at direct children and returns the first match in draw order, which matters when names
    // repeat.
    for (Node* c : m_children)
        if (c->m_name == name) return c;
    return nullptr;
}

Node* Node::childByTag(int tag) const {
    for (Node* c : m_children)
        if (c->m_tag == tag) return c;
    return nullptr;
}

void Node::detachChild(std::size_t index, bool doCleanup) {
    // The index is trusted only up to here; later steps work with the pointer.
    Node* c = m_children[index];
    // What it drew goes with it.
    Director* d = Director::instanceIfAlive();
    if (d && c->m_running && c->m_boxValid) d->addDamage(c->m_box);
    // Keeps a later markChanged from reporting the old place again, and makes the next measure
    // compute a new box.
    c->m_boxValid = false;
    if (c->m_running) c->onExit();
    // Without cleanup, actions and scheduled calls stay with the node, as when addChild moves it
    // to another parent.
    if (doCleanup) c->cleanup();
    // onExit may have changed the list.
    auto it = std::find(m_children.begin(), m_children.end(), c);
    if (it != m_children.end()) m_children.erase(it);
    c->m_parent = nullptr;
    // Drops the parent's reference, which may destroy c.
    c->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    detachChild(static_cast<std::size_t>(it - m_children.begin()), doCleanup);
}

bool Node::removeChild(const std::string& name, bool doCleanup) {
    Node* c = child(name);
    if (!c) return false;
    removeChild(c, doCleanup);
    return true;
}

bool Node::removeChildByTag(int tag, bool doCleanup) {
    Node* c = childByTag(tag);
    if (!c) return false;
    removeChild(c, doCleanup);
    return true;
}

void Node::removeAllChildren(bool doCleanup) {
    // Asks for the size again each round, since onExit may change the list; removing from the back
    // shifts no other child.
    while (!m_children.empty())
        detachChild(m_children.size() - 1, doCleanup);
}

void Node::removeFromParent(bool doCleanup) {
    // May destroy this node, so a caller that goes on using it must hold a reference.
    if (m_parent) m_parent->removeChild(this, doCleanup);
}

Scene* Node::scene() const {
    const Node* n = this;
    while (n->m_parent)
        n = n->m_parent;
    // The topmost node counts only if it is a Scene; a detached subtree gives null. A Scene with
    // no parent returns itself.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::cleanup() {
    // Stops what would still call into the node, and does the same for its whole subtree; the tree
    // itself stays as it is.
    stopAllActions();
    Director* d = Director::instanceIfAlive();
    if (d) {
        d->scheduler().removeUpdate(this);
        d->scheduler().cancelAll(this);
    }
    for (Node* c : m_children)
        c->cleanup();
}

// --- geometry ---

// Setters mark a change only when the value really changes: code that sets the same position
// every frame must not cost a redraw.
void Node::setPosition(const Vec2& p) {
    if (p == m_position) return;
    markChanged();
    m_position = p;
}
void Node::setAnchor(const Vec2& a) {
    if (a == m_anchor) return;
    markChanged();
    m_anchor = a;
}
void Node::setContentSize(const Size& s) {
    if (s == m_size) return;
    markChanged();
    m_size = s;
}
void Node::setScale(float s) {
    setScale(s, s);
}
void Node::setScale(float sx, float sy) {
    if (sx == m_scaleX && sy == m_scaleY) return;
    markChanged();
    m_scaleX = sx;
    m_scaleY = sy;
}
void Node::setScaleX(float s) {
    setScale(s, m_scaleY);
}
void Node::setScaleY(float s) {
    setScale(m_scaleX, s);
}
void Node::setRotation(float degrees) {
    if (degrees == m_rotation) return;
    markChanged();
    m_rotation = degrees;
}
void Node::setFlipX(bool f) {
    if (f == m_flipX) return;
    markChanged();
    m_flipX = f;
}
void Node::setFlipY(bool f) {
    if (f == m_flipY) return;
    markChanged();
    m_flipY = f;
}
void Node::setVisible(bool v) {
    if (v == m_visible) return;
    markChanged();
    m_visible = v;
}
void Node::setOpacity(uint8_t o) {
    if (o == m_opacity) return;
    markChanged();
    m_opacity = o;
}
void Node::setCascadeOpacity(bool on) {
    if (on == m_cascadeOpacity) return;
    markChanged();
    m_cascadeOpacity = on;
}
void Node::setColor(const Rgb& c) {
    if (c == m_color) return;
    markChanged();
    m_color = c;
}

// With A added before B, both at z 0, moving A to 1 puts it after B, and moving it back to 0 puts
// it before B again.
void Node::setZOrder(int z) {
    if (z == m_z) return;
    markChanged();
    m_z = z;
    if (m_parent) {
        // Re-insert by (z, arrival): the arrival stamp is kept, so equals keep their order.
        auto& sib = m_parent->m_children;
        sib.erase(std::find(sib.begin(), sib.end(), this));
        m_parent->insertSorted(this);
    }
}

bool Node::visibleInTree() const {
    for (const Node* n = this; n; n = n->m_parent)
        if (!n->m_visible) return false;
    return true;
}

uint8_t Node::displayedOpacity() const {
    float a = m_opacity / 255.0f;
    const Node* n = this;
    // Climbs until a parent does not cascade, matching the alpha that visit passes down. A node at
    // 128 under a cascading root at 128 gives 64.25, rounded to 64.
    while (n->m_parent && n->m_parent->m_cascadeOpacity) {
        n = n->m_parent;
        a *= n->m_opacity / 255.0f;
    }
    return static_cast<uint8_t>(std::lround(a * 255.0f));
}

Transform Node::nodeToParentTransform() const {
    // parent <- translate(position) * rotate * scale * translate(-anchor in points)
    float rad = -m_rotation * static_cast<float>(M_PI) / 180.0f;  // clockwise degrees
    float cs = std::cos(rad);
    float sn = std::sin(rad);
    Transform t;
    t.a = cs * m_scaleX;
    t.b = sn * m_scaleX;
    t.c = -sn * m_scaleY;
    t.d = cs * m_scaleY;
    // The anchor point must land on m_position. For a 100 by 50 node anchored at (0.5, 0.5) and
    // placed at (200, 100), unscaled and unrotated, the translation is (150, 75).
    float ax = m_anchor.x * m_size.width;
    float ay = m_anchor.y * m_size.height;
    t.tx = m_position.x - (t.a * ax + t.c * ay);
    t.ty = m_position.y - (t.b * ax + t.d * ay);
    return t;
}

Transform Node::nodeToWorldTransform() const {
    // Each parent is multiplied on the left, so a point passes through the nearest transform first
    // and the root's last.
    Transform t = nodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent)
        t = p->nodeToParentTransform() * t;
    return t;
}

Vec2 Node::toWorldSpace(const Vec2& p) const {
    return nodeToWorldTransform().apply(p);
}

Vec2 Node::toNodeSpace(const Vec2& p) const {
    return worldToNodeTransform().apply(p);
}

Rect Node::bounds() const {
    // An axis-aligned box in the parent's space, so a rotated node gives a box larger than itself.
    return nodeToParentTransform().box(contentRect());
}

// --- life cycle ---

void Node::onEnter() {
    // Set before the children enter, so a child added from one of their onEnter calls is entered
    // by addChild; the check below then skips nodes already running. An override must call this,
    // or the subtree does not start running.
    m_running = true;
    // Copy: a child's onEnter may add or remove siblings.
    std::vector<RefPtr<Node>> kids(m_children.begin(), m_children.end());
    for (auto& c : kids)
        if (c->m_parent == this && !c->m_running) c->onEnter();
}

void Node::onExit() {
    std::vector<RefPtr<Node>> kids(m_children.begin(), m_children.end());
    // Children leave before their parent, the reverse of onEnter. The copy holds references, so a
    // child removed meanwhile is still valid to test.
    for (auto& c : kids)
        if (c->m_parent == this && c->m_running) c->onExit();
    m_running = false;
}

// --- actions ---

Action* Node::runAction(Action* action) {
    // Null is accepted and returned. Otherwise the node holds its own reference until the action
    // stops; the returned pointer adds none.
    if (!action) return nullptr;
    Director* d = Director::getInstance();
    action->retain();
    m_actions.push_back(action);
    // Lets stepActions tell an action that began in the current frame.
    action->setStartFrame(d->scheduler().frame());
    action->start(this);
    d->scheduler().addActionTarget(this);
    return action;
}

void Node::stopAllActions() {
    std::vector<Action*> acts;
    // Emptied first, so an action started from a stop call goes into the new list and survives,
    // and this loop is not disturbed.
    acts.swap(m_actions);
    for (Action* a : acts) {
        a->stop();
        a->release();
    }
}

void Node::stopAction(Action* action) {
    auto it = std::find(m_actions.begin(), m_actions.end(), action);
    if (it == m_actions.end()) return;
    // Removed before stop runs, so code called from there no longer finds it. An action that is
    // not on this node is ignored above.
    m_actions.erase(it);
    action->stop();
    action->release();
}

void Node::stopActionsByTag(int tag) {
    // Collected first, because stopAction erases from m_actions.
    std::vector<Action*> hit;
    for (Action* a : m_actions)
        if (a->tag() == tag) hit.push_back(a);
    for (Action* a : hit)
        stopAction(a);
}

Action* Node::actionByTag(int tag) const {
    for (Action* a : m_actions)
        if (a->tag() == tag) return a;
    return nullptr;
}

std::size_t Node::runningActionCount() const {
    return m_actions.size();
}

void Node::stepActions(double dt) {
    if (m_actions.empty()) return;
    uint64_t frame = Director::getInstance()->scheduler().frame();
    // Step a snapshot: an action may stop others or start new ones on this node.
    std::vector<RefPtr<Action>> snapshot(m_actions.begin(), m_actions.end());
    for (auto& a : snapshot) {
        // An earlier action in the snapshot may have stopped this one; it must not advance after
        // that.
        if (std::find(m_actions.begin(), m_actions.end(), a.get()) == m_actions.end()) continue;
        // An action begun in this frame steps by 0, so it shows its starting state first and is
        // not charged for time before it existed. The next frame gives it the full dt.
        a->advance(a->startFrame() == frame ? 0 : dt);
        // stopAction does nothing if the action was already taken off the node during advance.
        if (a->done()) stopAction(a.get());
    }
}

// --- scheduling ---

void Node::enableUpdate() {
    Director::getInstance()->scheduler().addUpdate(this);
}
void Node::disableUpdate() {
    Director::getInstance()->scheduler().removeUpdate(this);
}
// Does nothing by default; a subclass overrides it and calls enableUpdate.
void Node::update(float) {}

void Node::once(const std::string& key, float delay, std::function<void()> fn) {
    Director::getInstance()->scheduler().once(this, key, delay, std::move(fn));
}

void Node::cancelOnce(const std::string& key) {
    Director::getInstance()->scheduler().cancel(this, key);
}

bool Node::hasOnce(const std::string& key) const {
    return Director::getInstance()->scheduler().has(this, key);
}

void Node::pause() {
    // Sets the flag on this node alone; children keep theirs.
    m_paused = true;
}
void Node::resume() {
    m_paused = false;
}

// --- change tracking ---

void Node::markChanged() {
    // Later changes before settle skip this block, since the box last drawn is already reported.
    if (!m_changed) {
        m_changed = true;
        // The old box is redrawn now: by the next frame it may have moved anywhere.
        Director* d = Director::instanceIfAlive();
        if (d && m_running && m_boxValid) d->addDamage(m_box);
    }
    // Every ancestor learns that its subtree changed (a walk of the depth, every time: a node
    // may have moved to another parent since it was last marked).
    Node* n = this;
    for (;;) {
        n->m_treeChanged = true;
        if (!n->m_parent) break;
        n = n->m_parent;
    }
    // A tree without a parent may be hosted by a node elsewhere; the change goes on up through
    // that host. The second test avoids a call back into this same node.
    if (n->m_host && n->m_host != this) n->m_host->markChanged();
}

// An override that clips returns true and fills the Rect with its clip area in world space, which
// measure then applies to the children.
bool Node::clipsChildren(const Transform&, Rect&) const {
    return false;
}

const Rect& Node::measure(const Transform& parentWorld, bool all) {
    return measure(parentWorld, all, nullptr);
}

const Rect& Node::measure(const Transform& parentWorld, bool all, const Rect* clip) {
    // The cached box holds only if no ancestor changed, nothing below changed and it was measured
    // before.
    if (!all && !m_treeChanged && m_boxValid) return m_box;
    m_boxValid = true;
    // Descendants are not measured while hidden. Showing the node marks it changed, which measures
    // them all again.
    if (!m_visible) {
        // Draws nothing; its old box was redrawn when it was hidden.
        m_box = Rect();
        return m_box;
    }
    prepareDraw();
    Transform world = parentWorld * nodeToParentTransform();
    // A node's own change moves or recolours every descendant.
    bool below = all || m_changed;
    Rect box = world.box(drawnRect());
    // What a clipping ancestor hides is never drawn: boxes stop at its edge.
    Rect own;
    const Rect* inner = clip;
    if (clipsChildren(world, own)) {
        // Nested clips narrow each other, so a child is limited by both areas.
        if (clip) own = own.intersected(*clip);
        inner = &own;
    }
    for (Node* c : m_children)
        box = box.united(c->measure(world, below, inner));
    m_box = clip ? box.intersected(*clip) : box;
    // markChanged reported the old place and this adds the new one: a move from x 0..10 to 50..60
    // damages both. When a changed ancestor set all, that ancestor's box already covers this one.
    if (m_changed && !all) {
        if (Director* d = Director::instanceIfAlive()) d->addDamage(m_box);
    }
    return m_box;
}

void Node::settle() {
    // An unflagged node ends the walk. That relies on markChanged flagging every ancestor of a
    // changed node.
    if (!m_treeChanged) return;
    m_treeChanged = false;
    m_changed = false;
    for (Node* c : m_children)
        c->settle();
    changesSettled();
}

bool Node::culled(const Renderer& renderer) const {
    // The box covers the whole subtree, so children can be skipped along with the node. A node not
    // yet measured is never skipped.
    return renderer.culling() && m_boxValid && !renderer.damageTouches(m_box);
}

// --- drawing ---

void Node::draw(Renderer&, const Transform&, float) {}

void Node::visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) {
    if (!m_visible || culled(renderer)) return;
    Transform world = parentWorld * nodeToParentTransform();
    float alpha = parentAlpha * (m_opacity / 255.0f);
    // Without cascading, children start again from full alpha and also lose what came from above.
    // With it, a child at 0.5 under a root at 0.5 draws at 0.25.
    float childAlpha = m_cascadeOpacity ? alpha : 1.0f;
    // One index serves both loops: the list is sorted by z, so the second loop goes on where the
    // negative ones ended.
    std::size_t i = 0;
    // Children with negative z draw behind the node itself.
    for (; i < m_children.size() && m_children[i]->m_z < 0; ++i)
        m_children[i]->visit(renderer, world, childAlpha);
    draw(renderer, world, alpha);
    for (; i < m_children.size(); ++i)
        m_children[i]->visit(renderer, world, childAlpha);
}

std::string Node::describe() const {
    return "Node";
}

std::string Node::dumpTree() const {
    std::string out;
    dumpInto(out, 0);
    return out;
}

void Node::dumpInto(std::string& out, int depth) const {
    char buf[256];
    // Only numbers go through the fixed buffer; the name is appended on its own, so its length is
    // not limited.
    std::snprintf(buf, sizeof buf, " z=%d tag=%d pos=(%.1f,%.1f) size=(%.1f,%.1f)%s op=%u", m_z,
                  m_tag, m_position.x, m_position.y, m_size.width, m_size.height,
                  m_visible ? "" : " hidden", m_opacity);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += describe();
    if (!m_name.empty()) out += " \"" + m_name + "\"";
    out += buf;
    out += '\n';
    for (Node* c : m_children)
        c->dumpInto(out, depth + 1);
}

}  // namespace engine
