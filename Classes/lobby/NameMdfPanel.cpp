/*
 * Builds a rename panel the size of the visible screen that swallows touches, and turns a
 * confirmed entry into a use-item request. onModify takes the text from the field and checks it in
 * a fixed order: empty, listed words, then width through nameUnits. A failed check leaves the
 * panel open with the text still in the field. A passed one sends the request, clears the field,
 * shows a tip and takes the panel off its parent.
 */
#include "lobby/NameMdfPanel.h"

#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "game/CMyAnimation.h"
#include "lobby/CModal.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"

using engine::Size;
using engine::Vec2;

namespace {

// Looks the text up by its key in the config and plays it as an animation on the given node;
// without a node or an animation nothing is shown.
void textTip(engine::Node* on, const std::string& key) {
    const std::string text = CGameCfg::instance()->tipText(key);
    CMyAnimation* tip = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    if (!on || !tip) return;
    on->addChild(tip, World::kPopupZ);
    tip->start();
}

}  // namespace

NameMdfPanel::NameMdfPanel() = default;

NameMdfPanel* NameMdfPanel::create() {
    NameMdfPanel* p = engine::make<NameMdfPanel>();
    return p->init() ? p : nullptr;
}

// The lead byte alone decides the width, so no character has to be decoded: "Ab" followed by one
// three-byte character gives 1 + 1 + 2 = 4, which just reaches kMinUnits.
int NameMdfPanel::nameUnits(const std::string& text) {
    int units = 0;
    for (unsigned char c : text) {
        if (c < 0x80 || (c >= 0xC0 && c < 0xE0))
            units += 1;  // ASCII or the lead byte of a two-byte sequence
        else if (c >= 0xE0)
            units += 2;  // the lead byte of a three- or four-byte sequence
        // continuation bytes count nothing
    }
    return units;
}

bool NameMdfPanel::init() {
    const Size vs = engine::Director::getInstance()->visibleSize();
    setName(kName);
    setContentSize(vs);
    CModal::swallowTouches(this);
    engine::ColorLayer* shade =
        engine::ColorLayer::create(engine::Rgba(0, 0, 0, 255), vs.width, vs.height);
    shade->setOpacity(180);
    addChild(shade, -1, "SHADE");

    engine::Node* centre = engine::Node::create();
    centre->setPosition(vs.width / 2, vs.height / 2);
    addChild(centre, 0, "CENTRE");
    engine::Sprite* bg = engine::Sprite::fromFrame("item_name_mdf_panel.png");
    centre->addChild(bg, 0, "BG");

    m_input = engine::ui::TextField::create(std::string(40, '-'), 20);
    m_input->setName("INPUT");
    m_input->setBox(Size(570, 36));
    m_input->setAnchor(0, 0.5f);
    m_input->setPosition(-170, -50);
    centre->addChild(m_input, 1);

    engine::ui::Button* ok = engine::ui::Button::create("item_name_mdf_btn.png");
    ok->setName("BTN_OK");
    ok->setPosition(0, -160);
    ok->onClick([this](engine::ui::Widget*) { onModify(); });
    centre->addChild(ok, 1);

    engine::ui::Button* close = engine::ui::Button::create("ui_tip_close_btn.png");
    close->setName("BTN_CLOSE");
    close->setPosition(290, 86);
    close->onClick([this](engine::ui::Widget*) { onCloseDlg(); });
    centre->addChild(close, 1);
    return true;
}

void NameMdfPanel::onModify() {
    const std::string text = m_input->string();
    if (text.empty()) return;
    CGameCfg* cfg = CGameCfg::instance();
    // Tested before the length, so a name that is both listed and too short gets the word tip and
    // not the length message.
    if (cfg->isContainSensitive(text)) {
        textTip(this, "dirty_word");
        return;
    }
    const int units = nameUnits(text);
    if (units < kMinUnits) {
        TipDlg::create(cfg->errValue(err::kNameShort));
        return;
    }
    if (units > kMaxUnits) {
        TipDlg::create(cfg->errValue(err::kNameLong));
        return;
    }
    CGameControl::instance()->sendUseItemAsk(kRenameCard, text);
    m_input->setString("");
    // The tip stays on the lobby (or whatever holds this panel) after the panel has gone.
    engine::Node* lobby = nullptr;
    // Must run before onCloseDlg, which cuts the parent link this climb follows. It goes on up to
    // the root, so the outermost World wins if there were several.
    for (engine::Node* n = parent(); n; n = n->parent())
        if (dynamic_cast<World*>(n)) lobby = n;
    textTip(lobby ? lobby : engine::Director::getInstance()->runningScene(), "change_name_success");
    onCloseDlg();
}

void NameMdfPanel::onCloseDlg() {
    // Holds the panel until the function returns, since leaving the parent may drop the last other
    // reference.
    engine::RefPtr<NameMdfPanel> self(this);
    removeFromParent();
}
