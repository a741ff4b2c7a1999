/*
 * Assembles the dialog frame from a touch block, a shade, a background and a close button, all
 * held by the dialog node. The close button leads to onCloseDlg(), which runs the onClosing() hook
 * while the dialog is still attached.
 */
#include "lobby/CommonDlg.h"

#include "engine/Director.h"
#include "lobby/CModal.h"

CommonDlg::CommonDlg() = default;

CommonDlg* CommonDlg::create() {
    auto* dlg = engine::make<CommonDlg>();
    dlg->initFrame();
    return dlg;
}

bool CommonDlg::initFrame() {
    using namespace engine;
    const Size vs = Director::getInstance()->visibleSize();
    setPosition(vs.width / 2, vs.height / 2 + 20);

    CModal::swallowTouches(this);

    // Twice the screen each way, centred on the dialog: covers the screen wherever it sits.
    ColorLayer* shade = ColorLayer::create(Rgba(0, 0, 0, 255), vs.width * 2, vs.height * 2);
    shade->setOpacity(kShade);
    shade->setAnchor(0.5f, 0.5f);
    shade->setPosition(0, 0);
    // Negative orders keep the shade and background under contents added at 0 or above.
    addChild(shade, -2, "SHADE");

    m_background = Sprite::fromFrame("common_dlg.png");
    m_background->setPosition(0, 0);
    addChild(m_background, -1, "BG");

    m_close = ui::Button::create("btn_close_dlg.png");
    m_close->setPosition(kCloseX, kCloseY);
    m_close->onClick([this](ui::Widget* sender) { onCloseDlg(sender); });
    addChild(m_close, 10, "BTN_CLOSE");
    return true;
}

void CommonDlg::onCloseDlg(engine::Node* /*sender*/) {
    // Holds the dialog until the function ends, since leaving the parent may drop the last other
    // reference.
    engine::RefPtr<CommonDlg> self(this);
    onClosing();
    removeFromParent();
}
