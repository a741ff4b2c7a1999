/*
 * Creates styled text nodes for the store's dialogs and attaches them to their parent, and formats
 * two short strings for them.
 */
#include "store/StoreLabel.h"

#include "config/CGameCfg.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"

engine::ui::Text* StoreLabel::add(engine::Node* parent, const std::string& text, const Style& style,
                                  const engine::Vec2& at, const std::string& name) {
    // The text is returned after being attached, so callers can still adjust it, as ShowHero does
    // with setBox.
    engine::ui::Text* t = engine::ui::Text::create(text, style.size);
    t->setColor(style.color);
    if (style.shadow) t->setShadow(engine::Rgba(0, 0, 0, 255), engine::Vec2(1, -1));
    t->setAlign(style.centred ? engine::ui::HAlign::Center : engine::ui::HAlign::Left,
                engine::ui::VAlign::Top);
    t->setAnchor(style.anchor);
    t->setPosition(at);
    // An empty name leaves the node's own name untouched.
    if (!name.empty()) t->setName(name);
    parent->addChild(t, 1);
    return t;
}

std::string StoreLabel::plus(int v) {
    return "+" + std::to_string(v);
}

std::string StoreLabel::cardName(int card) {
    return CGameCfg::instance()->nameText("card_" + std::to_string(card));
}
