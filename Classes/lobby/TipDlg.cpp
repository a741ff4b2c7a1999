/*
 * Builds a small modal text box in code and shows it at once: create() makes the layer, init()
 * fills it, and the layer then joins the running scene. Both buttons work alike, calling their
 * callback if one is set and then taking the dialog off its parent. The callbacks are read at the
 * click, so a caller can set them on the pointer create() returns.
 */
#include "lobby/TipDlg.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "lobby/CModal.h"

TipDlg::TipDlg() : engine::ColorLayer(engine::Rgba(0, 0, 0, 255), 0, 0) {}

TipDlg* TipDlg::create(const std::string& text) {
    auto* dlg = engine::make<TipDlg>();
    dlg->init(text);
    if (engine::Scene* scene = engine::Director::getInstance()->runningScene())
        scene->addChild(dlg, kZOrder);
    return dlg;
}

bool TipDlg::init(const std::string& text) {
    using namespace engine;
    m_text = text;
    const Size vs = Director::getInstance()->visibleSize();
    CModal::shadeScreen(this);

    Sprite* bg = Sprite::fromFrame("ui_tip_dlg_bg.png");
    bg->setPosition(vs.width / 2, vs.height / 2);
    addChild(bg, 0, "BG");
    // The label and both buttons are children of the background, so their places are measured
    // within its size and not on the screen.
    const Size bs = bg->contentSize();

    ui::Text* label = ui::Text::create(text, 32);
    label->setColor(Rgb::orange());
    label->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    label->setBox(Size(436, 96));
    label->setAlign(ui::HAlign::Center, ui::VAlign::Center);
    label->setPosition(bs.width / 2, 200);
    bg->addChild(label, 0, "TEXT");

    ui::Button* ok = ui::Button::create("ui_tip_dlg_ok.png");
    ok->setPosition(bs.width / 2, 64);
    ok->onClick([this](ui::Widget* sender) { onBtnOk(sender); });
    bg->addChild(ok, 0, "BTN_OK");

    ui::Button* close = ui::Button::create("ui_tip_close_btn.png");
    close->setAnchor(1, 1);
    close->setPosition(bs.width - 16, bs.height - 16);
    close->onClick([this](ui::Widget* sender) { onCloseDlg(sender); });
    bg->addChild(close, 0, "BTN_CLOSE");
    return true;
}

void TipDlg::onBtnOk(engine::Node* sender) {
    engine::RefPtr<TipDlg> self(this);  // the callback may drop the last other reference
    if (okCallback) okCallback(sender);
    removeFromParent();
}

void TipDlg::onCloseDlg(engine::Node* sender) {
    // The same guard as in onBtnOk(): removeFromParent() still needs a live object after the
    // callback.
    engine::RefPtr<TipDlg> self(this);
    if (closeCallback) closeCallback(sender);
    removeFromParent();
}
