/*
 * Builds the tutorial layer and controls which touches reach the game below it. One swallowing
 * listener, set up in init, consults m_gate at every touch, so a step changes the target with
 * setGate and needs no listener of its own. showContinue stores a callback, which the button's
 * click takes out and runs after closing the gate. showDark adds the clipped darkness and its
 * labels as two named children, and hideDark finds them again by those names. Between onEnter and
 * onExit, update runs the watch function.
 */
#include "game/CGameGuide.h"

#include <algorithm>
#include <utility>

#include "config/CGameCfg.h"
#include "engine/Actions.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Text.h"
#include "json/Json.h"

namespace {

// The continue button's place on the teacher (unscaled), the text's box on the teacher.
const engine::Vec2 kContinuePlace{500, 100};
// In the teacher's own unscaled coordinates, since the text is its child and shrinks with it. The
// text's anchor (0, 1) makes this the top left corner, so the box spans y 116 to 272.
const engine::Vec2 kTextPlace{184, 272};
const engine::Size kTextBox{400, 156};
constexpr int kTextSize = 28;
constexpr int kLabelSize = 22;
constexpr float kLabelGap = 4;
constexpr float kHolePad = 6;
// Smaller than in the lobby and above the hand strip and the dice faces (156 + 100 high).
constexpr float kTeacherScale = 0.7f;
// The strip and the faces reach up to 156 + 100 = 256, so 260 leaves a gap of 4.
constexpr float kTeacherRaise = 260;
constexpr int kDarkOpacity = 160;
constexpr float kShrinkSeconds = 0.2f;
constexpr int kStockTickets = 2;
constexpr int kStockCoins = 88;
// Slot 7 holds card 5, the one the tutorial buys.
constexpr int kStock[][2] = {{2, 3}, {7, 3}, {8, 4},  {16, 8}, {23, 3}, {24, 2},
                             {6, 4}, {5, 4}, {35, 8}, {26, 5}, {2, 3},  {25, 4}};

}  // namespace

CGameGuide::CGameGuide() = default;

CGameGuide* CGameGuide::create() {
    CGameGuide* guide = engine::make<CGameGuide>();
    return guide->init() ? guide : nullptr;
}

std::string CGameGuide::text(const std::string& key) {
    const cJSON* section = json::object(CGameCfg::instance()->guide(), "game_scence");
    return section ? CGameCfg::strValue(section, key) : "";
}

// Each finished part is moved into its parent, which owns it from then on; the local pointer must
// not be used after that.
json::Ptr CGameGuide::storeStock() {
    json::Ptr stock = json::newObject();
    json::addInt(stock.get(), "tickets", kStockTickets);
    json::addInt(stock.get(), "coins", kStockCoins);
    json::Ptr items = json::newArray();
    for (const auto& [card, price] : kStock) {
        json::Ptr item = json::newObject();
        json::addInt(item.get(), "cardid", card);
        json::addInt(item.get(), "price", price);
        json::pushItem(items.get(), std::move(item));
    }
    json::addItem(stock.get(), "items", std::move(items));
    return stock;
}

bool CGameGuide::init() {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    setContentSize(vis);
    setName(kName);

    engine::ColorLayer* shade = engine::ColorLayer::create(engine::Rgba(0, 0, 0, kOpacity));
    addChild(shade, -1);

    engine::TouchListener* gate = engine::TouchListener::create();
    gate->setSwallow(true);
    // Claimed (and so swallowed) unless it lies inside the target, which then hears it.
    gate->onBegan = [this](engine::Touch* t) {
        // Read at the time of the touch, so a target hidden after setGate blocks everything just
        // as an empty gate does.
        engine::Node* target = m_gate.get();
        if (!target || !target->visible()) return true;
        return !target->contentRect().contains(target->toNodeSpace(t->location()));
    };
    engine::Director::getInstance()->input().addTouchListener(gate, this);

    engine::Sprite* teacher = engine::Sprite::fromFrame("ui_guide_teacher.png");
    teacher->setAnchor(0, 0);
    teacher->setScale(kTeacherScale);
    addChild(teacher, 2, kTeacher);
    m_teacher = teacher;
    m_text = engine::ui::Text::create("", kTextSize);
    m_text->setName(kText);
    m_text->setColor(engine::Rgb(255, 165, 0));
    m_text->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Top);
    m_text->setAnchor(0, 1);
    m_text->setBox(kTextBox);
    m_text->setPosition(kTextPlace);
    teacher->addChild(m_text, 1);

    m_continue = engine::ui::Button::create("ui_guide_continue.png");
    m_continue->setName(kContinue);
    m_continue->setScale(kTeacherScale);
    m_continue->setVisible(false);
    // The callback is moved out and the member cleared before the call, so fn may itself call
    // showContinue for the next step without its new callback being wiped. The explicit null is
    // needed because a moved-from std::function has no guaranteed state.
    m_continue->onClick([this](engine::ui::Widget*) {
        m_continue->setVisible(false);
        if (engine::Node* hand = m_continue->child(kHand)) hand->removeFromParent();
        setGate(nullptr);
        std::function<void()> fn = std::move(m_onContinue);
        m_onContinue = nullptr;
        if (fn) fn();
    });
    // A child of the layer and not of the teacher, so it needs its own scale and placing, and
    // hideTeacher has to hide both.
    addChild(m_continue, 3);
    // Has to come after both the teacher and the button exist, as it positions the two together.
    placeTeacher(Side::kLeft);
    return true;
}

// The content size ignores the scale, so width and button offset are scaled by hand. On the left
// the teacher stands at (0, 260) and the button at (0 + 500 * 0.7, 260 + 100 * 0.7) = (350, 330).
void CGameGuide::placeTeacher(Side side) {
    const float width = m_teacher->contentSize().width * kTeacherScale;
    const engine::Vec2 origin(side == Side::kLeft ? 0 : contentSize().width - width, kTeacherRaise);
    m_teacher->setPosition(origin);
    m_continue->setPosition(origin + kContinuePlace * kTeacherScale);
}

void CGameGuide::hideTeacher() {
    m_teacher->setVisible(false);
    m_continue->setVisible(false);
}

void CGameGuide::setText(const std::string& key) {
    m_text->setString(text(key));
}

// The gate holds a reference, so the target stays alive even if it leaves the scene, until another
// target or null is set.
void CGameGuide::setGate(engine::Node* target) {
    m_gate = target;
}

engine::Sprite* CGameGuide::pointAt(engine::Node* target) {
    if (!target) return nullptr;
    const engine::Size s = target->contentSize();
    return pointAt(target, engine::Vec2(s.width / 2, s.height / 2));
}

// A target has at most one hand: an older one is removed first. Hands on other targets stay, so a
// step that moves on has to remove its own. As a child of the target, the hand moves and
// disappears with it.
engine::Sprite* CGameGuide::pointAt(engine::Node* target, engine::Vec2 local) {
    if (!target) return nullptr;
    if (engine::Node* old = target->child(kHand)) old->removeFromParent();
    engine::Sprite* hand = engine::Sprite::fromFrame("ui_guide_hand.png");
    // Puts the fingertip area, near the picture's upper left, on the point instead of the
    // picture's middle.
    hand->setAnchor(0.2f, 0.8f);
    hand->setPosition(local);
    hand->runAction(engine::RepeatForever::create(engine::Blink::create(1.0f, 2)));
    target->addChild(hand, 100, kHand);
    return hand;
}

// Calling this again before the press replaces the waiting callback; the earlier one is then not
// run.
void CGameGuide::showContinue(std::function<void()> fn) {
    m_onContinue = std::move(fn);
    m_continue->setVisible(true);
    pointAt(m_continue);
    setGate(m_continue);
}

void CGameGuide::showDark(const std::vector<std::pair<engine::Rect, std::string>>& parts) {
    // A little room around each part: names and badges reach past their frames.
    std::vector<std::pair<engine::Rect, std::string>> regions;
    for (const auto& [r, key] : parts)
        regions.emplace_back(
            engine::Rect(r.minX() - kHolePad, r.minY() - kHolePad, r.size.width + 2 * kHolePad,
                         r.size.height + 2 * kHolePad),
            key);
    if (engine::Node* old = child(kDark)) old->removeFromParent();
    engine::Node* holes = engine::Node::create();
    engine::ui::ClippingNode* dark = engine::ui::ClippingNode::create(holes);
    // Inverted, the clipping draws the darkness where the stencil is empty, so each opaque
    // rectangle in `holes` becomes a clear window.
    dark->setInverted(true);
    dark->setAlphaThreshold(0.1f);
    dark->setContentSize(contentSize());
    engine::ColorLayer* black = engine::ColorLayer::create(engine::Rgba(0, 0, 0, kDarkOpacity));
    dark->addChild(black);
    addChild(dark, 1, kDark);
    // Outside the clipping node: a label over a hole would be cut away with the darkness.
    if (engine::Node* old = child(kLabels)) old->removeFromParent();
    engine::Node* labels = engine::Node::create();
    labels->setContentSize(contentSize());
    addChild(labels, 1, kLabels);
    for (const auto& [rect, key] : regions) {
        // Only the corner is converted from world to layer space; the size is used as it is, which
        // relies on the layer not being scaled.
        const engine::Vec2 origin = toNodeSpace(rect.origin);
        engine::ColorLayer* hole = engine::ColorLayer::create(engine::Rgba(255, 255, 255, 255),
                                                              rect.size.width, rect.size.height);
        hole->setPosition(origin);
        holes->addChild(hole);
        engine::ui::Text* label = engine::ui::Text::create(text(key), kLabelSize);
        label->setName(key);
        label->setColor(engine::Rgb(255, 255, 0));
        label->setAnchor(0.5f, 0);
        // Kept on the screen: the parts in the corners would cut their labels.
        const float half = label->contentSize().width / 2;
        // Keeps half a label between its centre and each side: a label 120 wide over a hole
        // centred at x 20 moves to x 60. The outer max makes the left edge win if the label is
        // wider than the screen.
        const float x =
            std::max(half, std::min(contentSize().width - half, origin.x + rect.size.width / 2));
        const float w = label->contentSize().width;
        const float h = label->contentSize().height;
        const float above = origin.y + rect.size.height + kLabelGap;
        const bool up = above + h <= contentSize().height;
        float y = up ? above : origin.y - kLabelGap - h;
        // Past any other hole it would lie on, in the same direction.
        for (std::size_t n = 0; n < regions.size(); ++n)
            for (const auto& other : regions) {
                const engine::Vec2 o = toNodeSpace(other.first.origin);
                const engine::Rect hole(o.x, o.y, other.first.size.width, other.first.size.height);
                if (engine::Rect(x - w / 2, y, w, h).intersects(hole))
                    y = up ? hole.maxY() + kLabelGap : hole.minY() - kLabelGap - h;
            }
        label->setPosition(x, std::max(0.0f, std::min(contentSize().height - h, y)));
        labels->addChild(label, 1);
    }
}

void CGameGuide::hideDark() {
    removeChild(kLabels);
    engine::Node* dark = child(kDark);
    if (!dark) return;
    // The name goes first, so that during the 0.2 second shrink a new showDark does not remove
    // this node as its own old one, and a second hideDark does not start another shrink.
    dark->setName("");
    dark->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(kShrinkSeconds, 0), engine::RemoveSelf::create()}));
}

// Updates are switched on here and off in onExit, so the watch does not run while the layer is off
// the scene.
void CGameGuide::onEnter() {
    engine::Layer::onEnter();
    enableUpdate();
}

void CGameGuide::onExit() {
    disableUpdate();
    engine::Layer::onExit();
}

void CGameGuide::update(float) {
    if (m_watch) m_watch();
}
