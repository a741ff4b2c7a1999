/*
 * Builds a modal input panel and turns the typed line into a request to use a horn item.
 * onSendChat() drops an empty line silently, answers a sensitive one with a tip and leaves it in
 * the field for editing, and sends the rest through CGameControl before clearing the field.
 */
#include "lobby/UseHornPanel.h"

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextField.h"
#include "lobby/CChat.h"
#include "lobby/CModal.h"

UseHornPanel::UseHornPanel() : engine::ColorLayer(engine::Rgba(0, 0, 0, 255), 0, 0) {}

UseHornPanel* UseHornPanel::create() {
    auto* panel = engine::make<UseHornPanel>();
    return panel->init() ? panel : nullptr;
}

bool UseHornPanel::init() {
    using namespace engine;
    CModal::shadeScreen(this);
    // Set after shadeScreen(), so that 180 is the opacity that stays.
    setOpacity(180);
    const Size vs = Director::getInstance()->visibleSize();

    Sprite* bg = Sprite::fromFrame("chat_horn_input_panel.png");
    bg->setPosition(vs.width / 2, vs.height / 2);
    addChild(bg, 0, "BG");
    // The offsets below count from the middle of the background. The field is anchored at its left
    // edge, so it runs from -270 to 300.
    const Vec2 centre(bg->contentSize().width / 2, bg->contentSize().height / 2);

    m_input = ui::TextField::create(std::string(62, '-'), 20);
    m_input->setColor(Rgb::black());
    m_input->setBox(Size(570, 36));
    m_input->setAnchor(0, 0.5f);
    m_input->setPosition(centre + Vec2(-270, -50));
    bg->addChild(m_input, 1, kInput);

    ui::Button* send = ui::Button::create("chat_ensure_horn_btn.png");
    send->setPosition(centre + Vec2(0, -160));
    send->onClick([this](ui::Widget* w) { onSendChat(w); });
    bg->addChild(send, 1, kSend);

    ui::Button* close = ui::Button::create("ui_tip_close_btn.png");
    close->setPosition(centre + Vec2(290, 86));
    close->onClick([this](ui::Widget* w) { onCloseDlg(w); });
    bg->addChild(close, 1, kClose);
    return true;
}

// Climbs from the panel to the bag and on to the bag's parent. A bag without a parent is returned
// itself, and a panel without one gives null.
engine::Node* UseHornPanel::lobby() const {
    engine::Node* bag = parent();
    return bag && bag->parent() ? bag->parent() : bag;
}

void UseHornPanel::onSendChat(engine::ui::Widget*) {
    const std::string text = m_input->string();
    if (text.empty()) return;
    CGameCfg* cfg = CGameCfg::instance();
    if (cfg->isContainSensitive(text)) {
        CChat::showTip(lobby(), cfg->tipText("dirty_word"));
        return;
    }
    CGameControl::instance()->sendUseItemAsk(kHornItem, text);
    m_input->setString("");
    CChat::showTip(lobby(), cfg->tipText("horn_success"));
}

void UseHornPanel::onCloseDlg(engine::ui::Widget*) {
    removeFromParent();
}
