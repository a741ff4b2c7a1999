/*
 * Builds the card in one go: create() calls init(), which composes four texts from the configured
 * names and the house's values, stacks them from the top edge down and starts the timer that
 * removes the card. The values are copied into the words, so a later change to the house does not
 * reach an open card.
 */
#include "game/CHouseTitle.h"

#include "config/CGameCfg.h"
#include "engine/Delay.h"
#include "engine/RemoveSelf.h"
#include "engine/Sequence.h"
#include "engine/ui/Text.h"

namespace {

constexpr float kMargin = 8;
constexpr float kLineTops[CHouseTitle::kLines] = {8, 44, 80, 116};

}  // namespace

CHouseTitle::CHouseTitle() : engine::ColorLayer(engine::Rgba(0, 0, 0, kOpacity), kSide, kSide) {}

CHouseTitle* CHouseTitle::create(int sizeKind, int type, int level, int price) {
    CHouseTitle* card = engine::make<CHouseTitle>();
    card->init(sizeKind, type, level, price);
    return card;
}

std::string CHouseTitle::kindKey(int sizeKind, int type) {
    // Empty lots share one key whatever their size, while size 200 with type 3 gives "house_2@3".
    const int n = type == 0 ? 0 : sizeKind / 100;
    return "house_" + std::to_string(n) + "@" + std::to_string(type);
}

void CHouseTitle::init(int sizeKind, int type, int level, int price) {
    setAnchor(0, 1);
    // The square is see-through; its words are not.
    setCascadeOpacity(false);
    CGameCfg* cfg = CGameCfg::instance();
    const std::string n = std::to_string(sizeKind / 100);
    const std::string texts[kLines] = {
        cfg->nameText("house_name") + cfg->nameText(kindKey(sizeKind, type)),
        cfg->nameText("house_size") + n + "x" + n,
        cfg->nameText("house_level") + std::to_string(level),
        cfg->nameText("house_price") + std::to_string(price),
    };
    for (int i = 0; i < kLines; ++i) {
        engine::ui::Text* text = engine::ui::Text::create(texts[i], kFontSize);
        text->setColor(engine::Rgb::green());
        text->setAlign(engine::ui::HAlign::Left);
        text->setAnchor(0, 1);
        text->setPosition(kMargin, kSide - kLineTops[i]);
        addChild(text, 0, "LINE" + std::to_string(i));
        m_lines[i] = text;
    }
    runAction(
        engine::Sequence::create({engine::Delay::create(kSeconds), engine::RemoveSelf::create()}));
}

engine::ui::Text* CHouseTitle::line(int index) const {
    return index >= 0 && index < kLines ? m_lines[index] : nullptr;
}
