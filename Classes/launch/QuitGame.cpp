/*
 * Builds a full-screen dialog with two buttons on a centred panel. openOn() puts it on a node,
 * where it stays until continue detaches it; exit goes through CGameControl instead and leaves the
 * dialog in place.
 */
#include "launch/QuitGame.h"

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "lobby/CModal.h"

QuitGame::QuitGame() : engine::ColorLayer(engine::Rgba(0, 0, 0, 255), 0, 0) {}

QuitGame* QuitGame::create() {
    auto* dlg = engine::make<QuitGame>();
    dlg->init();
    return dlg;
}

bool QuitGame::openOn(engine::Node* parent) {
    // The test looks for the same kName that addChild() gives the dialog below, so repeated calls
    // cannot stack two of them. A null parent also gives false.
    if (parent == nullptr || parent->child(kName) != nullptr) return false;
    parent->addChild(create(), kZOrder, kName);
    return true;
}

bool QuitGame::init() {
    using namespace engine;
    const Size vs = Director::getInstance()->visibleSize();
    CModal::shadeScreen(this);

    Sprite* panel = Sprite::fromFrame("ui_quit_game_bg.png");
    panel->setPosition(vs.width / 2, vs.height / 2);
    addChild(panel, 0, "PANEL");
    const float cx = panel->contentSize().width / 2;

    ui::Button* resume = ui::Button::create("ui_quit_game_btn_continue.png");
    resume->setPosition(cx, 210);
    resume->onClick([this](ui::Widget*) {
        RefPtr<QuitGame> self(this);  // the parent may hold the last other reference
        removeFromParent();
    });
    panel->addChild(resume, 0, "BTN_CONTINUE");

    ui::Button* quit = ui::Button::create("ui_quit_game_btn_exit.png");
    quit->setPosition(cx, 96);
    quit->onClick([](ui::Widget*) { CGameControl::instance()->exitGame(); });
    panel->addChild(quit, 0, "BTN_EXIT");
    return true;
}
