/*
 * Draws a number as a row of digit sprites cut from one charmap and hangs it on another node.
 * attach, set and of share a fixed child name, so callers can reach the label through its owner
 * without keeping a pointer. Every change of value goes through setValue, which rebuilds the whole
 * row.
 */
#include "game/CRoundsLabel.h"

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"

CRoundsLabel::CRoundsLabel() = default;

CRoundsLabel* CRoundsLabel::create(int value) {
    auto* label = engine::make<CRoundsLabel>();
    label->setAnchor(0.5f, 0);
    label->setValue(value);
    return label;
}

CRoundsLabel* CRoundsLabel::attach(engine::Node* owner, int value) {
    if (!owner) return nullptr;
    // An earlier label goes first, so attaching twice leaves one.
    owner->removeChild(kName);
    CRoundsLabel* label = create(value);
    label->setPosition(owner->contentSize().width / 2, owner->contentSize().height);
    owner->addChild(label, 1, kName);
    return label;
}

void CRoundsLabel::set(engine::Node* owner, int value) {
    if (CRoundsLabel* label = of(owner)) label->setValue(value);
}

CRoundsLabel* CRoundsLabel::of(const engine::Node* owner) {
    // A child of that name but of another type also gives null.
    return owner ? dynamic_cast<CRoundsLabel*>(owner->child(kName)) : nullptr;
}

void CRoundsLabel::setValue(int value) {
    // Clamped before the comparison: the stored value starts at -1, so a first call with -1 still
    // draws a 0.
    if (value < 0) value = 0;
    if (value == m_value) return;
    m_value = value;
    m_text = std::to_string(value);
    removeAllChildren();
    engine::Texture* glyphs = engine::Director::getInstance()->textureCache().addImage(kCharmap);
    float x = 0;
    for (char c : m_text) {
        // For 12 the glyphs are cut at x 15 and 30, and the label ends up 30 wide. Without the
        // charmap, empty sprites keep the same width.
        engine::Sprite* digit =
            glyphs ? engine::Sprite::fromTexture(glyphs, engine::Rect((c - '0') * kGlyphWidth, 0,
                                                                      kGlyphWidth, kGlyphHeight))
                   : engine::Sprite::create();
        digit->setAnchor(0, 0);
        digit->setPosition(x, 0);
        addChild(digit);
        x += kGlyphWidth;
    }
    setContentSize(x, kGlyphHeight);
}

std::string CRoundsLabel::describe() const {
    return "CRoundsLabel \"" + m_text + "\"";
}
