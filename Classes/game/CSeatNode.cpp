/*
 * Builds one seat item in either of two layouts and updates its parts in place. init decides which
 * parts exist: a seat has a mark and a nickname but no gems, the own panel has gems but neither of
 * the others, and both have an icon and coins. The setters for optional parts check their pointer,
 * so a caller may use them on either style. Turn blinking and touch selection are separate states,
 * each with a call that starts it and one that ends it.
 */
#include "game/CSeatNode.h"

#include <cstdlib>

#include "engine/Blink.h"
#include "engine/ColorLayer.h"
#include "engine/RepeatForever.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/Text.h"

using engine::Vec2;
using engine::ui::Text;

namespace {

constexpr float kSeatW = 110;
constexpr float kSeatH = 150;
constexpr float kOwnW = 240;
constexpr float kOwnH = 100;
constexpr float kSmallScale = 0.64f;
constexpr int kOwnTextSize = 28;
constexpr float kPointShift = 40;
constexpr float kFrameInset = 4;
const engine::Rgb kOrange(255, 140, 0);

Text* label(int size) {
    Text* t = Text::create("0", size);
    t->setColor(engine::Rgb::white());
    t->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Center);
    t->setAnchor(0, 0.5f);
    return t;
}

}  // namespace

CSeatNode::CSeatNode() = default;

CSeatNode* CSeatNode::create(Style style, int seat) {
    CSeatNode* node = engine::make<CSeatNode>();
    return node->init(style, seat) ? node : nullptr;
}

bool CSeatNode::init(Style style, int seat) {
    m_style = style;
    m_seat = seat;
    // The tag is how the seats panel finds an item by its seat number.
    setTag(seat);
    m_icon = engine::Sprite::create();
    if (style == Style::Seat) {
        setContentSize(kSeatW, kSeatH);
        setBackground("seat_panel.png");
        m_icon->setPosition(55, 106);
        m_mark = engine::Sprite::fromFrame("seat" + std::to_string(seat) + "_tip.png");
        m_mark->setAnchor(0, 0);
        m_mark->setPosition(0, 0);
        addChild(m_mark, 2, kMark);
        m_nickname = Text::create("", 20);
        m_nickname->setScale(kSmallScale);
        m_nickname->setColor(engine::Rgb::white());
        m_nickname->setOutline(kOrange, 1);
        m_nickname->setGlow(engine::Rgb::black());
        m_nickname->setShadow(engine::Rgba(0, 0, 0, 255), Vec2(2, -2));
        m_nickname->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Center);
        m_nickname->setPosition(55, 44);
        addChild(m_nickname, 1, kNickname);
        m_coins = label(20);
        m_coins->setScale(kSmallScale);
        m_coins->setPosition(28, 16);
        addChild(m_coins, 1, kCoins);
    } else {
        setContentSize(kOwnW, kOwnH);
        setBackground("myseat_panel.png");
        m_icon->setPosition(54, 50);
        m_gems = label(kOwnTextSize);
        m_gems->setPosition(140, 65);
        addChild(m_gems, 1, kGems);
        m_coins = label(kOwnTextSize);
        m_coins->setPosition(140, 24);
        addChild(m_coins, 1, kCoins);
    }
    addChild(m_icon, 1, kIcon);
    return true;
}

void CSeatNode::setAvatar(int heroId) {
    m_icon->setFrame("hero_ico_" + std::to_string(heroId) + ".png");
}

void CSeatNode::setNickname(const std::string& nickname) {
    // The own panel has no nickname text, so the call does nothing there.
    if (m_nickname) m_nickname->setString(nickname);
}

void CSeatNode::setCoins(int coins) {
    // No check is needed, as both styles create this text.
    m_coins->setString(std::to_string(coins));
}

void CSeatNode::setGems(int gems) {
    if (m_gems) m_gems->setString(std::to_string(gems));
}

int CSeatNode::gems() const {
    // The text is the only store of the number. It starts as "0", and a seat item, which has no
    // gems text, gives 0.
    return m_gems ? static_cast<int>(std::strtol(m_gems->string().c_str(), nullptr, 10)) : 0;
}

void CSeatNode::setGameOver() {
    // A repeated call adds no second picture.
    if (child(kOver)) return;
    engine::Sprite* over = engine::Sprite::fromFrame("seat_over.png");
    // The same spot as the icon in the seat style; z-order 3 puts it above both the icon and the
    // mark.
    over->setPosition(55, 106);
    addChild(over, 3, kOver);
}

void CSeatNode::tip() {
    if (!m_mark) return;
    // Any earlier blink is ended first, so two never run on the mark together. It also clears
    // m_tipping, which is why the flag is set last.
    stopTip();
    engine::Action* blink = engine::RepeatForever::create(engine::Blink::create(1.0f, 2));
    blink->setTag(kTipTag);
    m_mark->runAction(blink);
    m_tipping = true;
}

void CSeatNode::stopTip() {
    m_tipping = false;
    if (!m_mark) return;
    m_mark->stopActionsByTag(kTipTag);
    // A blink can be cut off while the mark is hidden, so it is shown again explicitly.
    m_mark->setVisible(true);
}

// Hit test in the node's own space, borders included. On a 110 x 150 seat a touch at (100, 30) is
// tested as (60, 70) and hits, while one at (30, 50) becomes (-10, 90) and misses. A miss leaves
// an earlier selection in place; only hideSelected removes it.
int CSeatNode::pointOut(const engine::Touch* touch) {
    if (!touch) return -1;
    Vec2 p = toNodeSpace(touch->location());
    p.x -= kPointShift;
    p.y += kPointShift;
    const engine::Size& size = contentSize();
    if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height) return -1;
    // While a touch stays on the item this can run many times, and the flag keeps it to one bar
    // and one frame.
    if (!m_selected) {
        addChild(engine::ColorLayer::create(engine::Rgba(0, 0, 255, 150), size.width, size.height),
                 4, kColorBar);
        engine::ui::DrawNode* frame = engine::ui::DrawNode::create();
        frame->rect(Vec2(kFrameInset, kFrameInset),
                    Vec2(size.width - kFrameInset, size.height - kFrameInset),
                    engine::Rgba(0, 255, 0, 255));
        addChild(frame, 5, kFrame);
        m_selected = true;
    }
    return m_seat;
}

void CSeatNode::hideSelected() {
    if (engine::Node* bar = child(kColorBar)) bar->removeFromParent();
    if (engine::Node* frame = child(kFrame)) frame->removeFromParent();
    m_selected = false;
}

std::string CSeatNode::describe() const {
    return std::string("CSeatNode ") + (m_style == Style::Own ? "own " : "seat ") +
           std::to_string(m_seat);
}
