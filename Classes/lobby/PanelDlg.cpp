/*
 * Builds the common dialog frame and closes it. A derived dialog calls initFrame from its own
 * init, then hangs its content on background(), so that moving the background moves the content
 * and the close button together.
 */
#include "lobby/PanelDlg.h"

#include "engine/Director.h"
#include "engine/Layer.h"
#include "lobby/CModal.h"

PanelDlg::PanelDlg() = default;

PanelDlg* PanelDlg::create(uint8_t shade, bool modal) {
    auto* dlg = engine::make<PanelDlg>();
    dlg->initFrame(shade, modal);
    return dlg;
}

bool PanelDlg::initFrame(uint8_t shade, bool modal) {
    using namespace engine;
    const Size vs = Director::getInstance()->visibleSize();
    setContentSize(vs);
    m_modal = modal;
    if (modal) CModal::swallowTouches(this);
    if (shade > 0) {
        ColorLayer* layer = ColorLayer::create(Rgba(0, 0, 0, 255), vs.width, vs.height);
        layer->setOpacity(shade);
        addChild(layer, -1, "SHADE");
    }
    m_background = Sprite::fromFrame("panel_dlg.png");
    m_background->setPosition(vs.width / 2, vs.height / 2);
    addChild(m_background, 0, "BG");
    const Size bs = m_background->contentSize();

    m_close = ui::Button::create("btn_close_panel.png");
    m_close->setAnchor(1, 1);
    // The position is in the background's own coordinates, so its full width and height are the
    // top-right corner.
    m_close->setPosition(bs.width, bs.height);
    m_close->onClick([this](ui::Widget* sender) { onCloseDlg(sender); });
    m_background->addChild(m_close, 10, "BTN_CLOSE");
    return true;
}

void PanelDlg::onCloseDlg(engine::Node* /*sender*/) {
    // Keeps the dialog alive through onClosing and the removal, as the parent may hold the last
    // reference.
    engine::RefPtr<PanelDlg> self(this);
    onClosing();
    removeFromParent();
}
