/*
 * Drives the running scene from test code: it finds nodes by path, feeds touches, keys and text to
 * them, and steps frames so that the scene can react. Gestures are built from touchDown(),
 * touchMove() and touchUp() with a step() after each, all as touch 0. Paths are resolved afresh on
 * each call, starting from the scene that is running then.
 */
#include "engine/testing/TestDriver.h"

#include <deque>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/TextInput.h"

namespace engine {

namespace {

// Empty parts are dropped, so "a//b/" gives "a" and "b", and an empty path gives no parts.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Searches breadth first, so a match nearer the root wins over a deeper one. The root itself is
// never returned.
Node* findDeep(Node* root, const std::string& name) {
    std::deque<Node*> queue{root};
    while (!queue.empty()) {
        Node* n = queue.front();
        queue.pop_front();
        if (n != root && n->name() == name) return n;
        for (Node* c : n->children())
            queue.push_back(c);
    }
    return nullptr;
}

// Matches parts[i] against the direct children and recurses for the rest. A dead end goes back to
// the next sibling: with two children named "row", "row/ok" finds the "ok" in the second if the
// first has none. "*" accepts a child of any name, but exactly one level.
Node* walk(Node* from, const std::vector<std::string>& parts, std::size_t i) {
    if (i == parts.size()) return from;
    if (parts[i] == "*") {
        for (Node* c : from->children())
            if (Node* hit = walk(c, parts, i + 1)) return hit;
        return nullptr;
    }
    for (Node* c : from->children())
        if (c->name() == parts[i])
            if (Node* hit = walk(c, parts, i + 1)) return hit;
    return nullptr;
}

// Adds matches parent first, in child order, and includes the starting node itself.
void collect(Node* n, const std::string& name, std::vector<Node*>& out) {
    if (n->name() == name) out.push_back(n);
    for (Node* c : n->children())
        collect(c, name, out);
}

}  // namespace

TestDriver::TestDriver() {
    Director::getInstance()->setClock(Director::Clock::Fixed);
}

void TestDriver::step(int frames) {
    Director::getInstance()->stepFrames(frames);
}

bool TestDriver::runUntil(const std::function<bool()>& pred, int maxFrames) {
    return Director::getInstance()->runUntil(pred, maxFrames);
}

Scene* TestDriver::scene() const {
    return Director::getInstance()->runningScene();
}

// A plain path starts at the scene's children, and an empty one yields the scene itself. After
// "//" the first part may lie at any depth, but only the first match of findDeep() is followed:
// "//menu/ok" does not try a second "menu".
Node* TestDriver::find(const std::string& path) const {
    Scene* s = scene();
    if (!s) return nullptr;
    if (path.rfind("//", 0) == 0) {
        std::vector<std::string> parts = split(path.substr(2));
        if (parts.empty()) return nullptr;
        Node* first = findDeep(s, parts[0]);
        return first ? walk(first, parts, 1) : nullptr;
    }
    return walk(s, split(path), 0);
}

std::vector<Node*> TestDriver::findAll(const std::string& name) const {
    std::vector<Node*> out;
    if (Scene* s = scene()) collect(s, name, out);
    return out;
}

Vec2 TestDriver::centreOf(const Node* node) {
    Size s = node->contentSize();
    return node->toWorldSpace(Vec2(s.width / 2, s.height / 2));
}

void TestDriver::touchDown(const Vec2& p) {
    Director::getInstance()->input().touchBegan(0, p);
    m_down = true;
}

// Moves and releases without an earlier touchDown() are not passed on, so the input code gets no
// end for a touch that never began.
void TestDriver::touchMove(const Vec2& p) {
    if (m_down) Director::getInstance()->input().touchMoved(0, p);
}

void TestDriver::touchUp(const Vec2& p) {
    if (m_down) Director::getInstance()->input().touchEnded(0, p);
    m_down = false;
}

// The step between press and release lets the scene run while the touch is held.
void TestDriver::tap(const Vec2& p) {
    touchDown(p);
    step();
    touchUp(p);
    step();
}

bool TestDriver::tap(const std::string& path) {
    Node* n = find(path);
    if (!n) return false;
    tapNode(n);
    return true;
}

void TestDriver::tapNode(const Node* node) {
    if (node) tap(centreOf(node));
}

// Moves in equal parts and ends exactly on the target: from x 0 to 100 in 4 steps, the moves go to
// 25, 50, 75 and 100. A step count below 1 becomes 1, which also avoids dividing by zero.
void TestDriver::drag(const Vec2& from, const Vec2& to, int steps) {
    if (steps < 1) steps = 1;
    touchDown(from);
    step();
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        touchMove(from + (to - from) * t);
        step();
    }
    touchUp(to);
    step();
}

bool TestDriver::drag(const std::string& path, const Vec2& by, int steps) {
    Node* n = find(path);
    if (!n) return false;
    // The start is taken once, before the touch, so the path stays fixed even if the node moves
    // with the finger.
    Vec2 from = centreOf(n);
    drag(from, from + by, steps);
    return true;
}

void TestDriver::pressBack() {
    Director::getInstance()->input().keyPressed(Key::Back);
    step();
    Director::getInstance()->input().keyReleased(Key::Back);
    step();
}

bool TestDriver::type(const std::string& path, const std::string& text) {
    // The cast gives null both when nothing is found and when the node is not a TextInput.
    auto* field = dynamic_cast<TextInput*>(find(path));
    if (!field) return false;
    field->insertText(text);
    step();
    return true;
}

std::string TestDriver::textOf(const std::string& path) const {
    auto* field = dynamic_cast<TextInput*>(find(path));
    return field ? field->inputText() : std::string();
}

std::string TestDriver::dump() const {
    Scene* s = scene();
    return s ? s->dumpTree() : std::string("(no running scene)\n");
}

bool TestDriver::screenshot(const std::string& file) {
    return Director::getInstance()->captureNow(file);
}

}  // namespace engine
