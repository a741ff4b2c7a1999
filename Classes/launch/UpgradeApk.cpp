/*
 * Shows the release text over the launch scene and then follows one of two paths. skip() tells the
 * parent Launch to connect to the gateway and closes the dialog. ensureUpgrade() builds the
 * progress widgets and posts the upgrade command to CClient, after which showProgress() and
 * showVerifying() update those widgets. The widget pointers stay null until ensureUpgrade() has
 * run, and the update methods check for that.
 */
#include "launch/UpgradeApk.h"

#include <cstdio>
#include <memory>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "launch/Launch.h"
#include "lobby/CModal.h"
#include "net/CClient.h"

UpgradeApk::UpgradeApk() : engine::ColorLayer(engine::Rgba(0, 0, 0, 255), 0, 0) {}

UpgradeApk* UpgradeApk::create(const std::string& content, bool force) {
    auto* dlg = engine::make<UpgradeApk>();
    dlg->init(content, force);
    return dlg;
}

bool UpgradeApk::init(const std::string& content, bool force) {
    using namespace engine;
    const Size vs = Director::getInstance()->visibleSize();
    CModal::shadeScreen(this);

    m_panel = Sprite::fromFrame("apk_dlg.png");
    m_panel->setPosition(vs.width / 2, vs.height / 2);
    addChild(m_panel, 0, "PANEL");
    const Size ps = m_panel->contentSize();

    ui::Text* text = ui::Text::create(content, 24);
    text->setColor(Rgb::green());
    text->setAlign(ui::HAlign::Left, ui::VAlign::Top);
    // Anchored at its top left corner, the box runs from y 328 down to y 128, which keeps the text
    // above the button at y 32.
    text->setBox(Size(462, 200));
    text->setAnchor(0, 1);
    text->setPosition(26, 328);
    m_panel->addChild(text, 0, "CONTENT");

    ui::Button* ok = ui::Button::create("apk_btn_ok.png");
    ok->setAnchor(0.5f, 0);
    ok->setPosition(ps.width / 2, 32);
    ok->onClick([this](ui::Widget* sender) {
        // Hidden because the status text made in ensureUpgrade() takes the same spot, centred at y
        // 32.
        sender->setVisible(false);
        ensureUpgrade();
    });
    m_panel->addChild(ok, 0, "BTN_OK");

    // A forced upgrade gets no close button, and that button is the dialog's one way into skip().
    if (!force) {
        ui::Button* close = ui::Button::create("apk_close.png");
        close->setAnchor(1, 1);
        close->setPosition(ps.width, ps.height);
        close->onClick([this](ui::Widget*) { skip(); });
        m_panel->addChild(close, 0, "BTN_CLOSE");
    }
    return true;
}

void UpgradeApk::skip() {
    engine::RefPtr<UpgradeApk> self(this);
    // Launch is found through parent(), so this has to come before the dialog is detached. Under a
    // parent of another type the dialog just closes.
    if (auto* launch = dynamic_cast<Launch*>(parent())) launch->connGateway();
    removeFromParent();
}

void UpgradeApk::ensureUpgrade() {
    using namespace engine;
    // A second call would add another bar and post the command again. The flag is not cleared
    // here, so one dialog starts one download.
    if (m_downloading) return;
    m_downloading = true;
    const Size ps = m_panel->contentSize();

    Sprite* barBg = Sprite::fromFrame("apk_progress_bar_bg.png");
    barBg->setAnchor(0.5f, 0);
    barBg->setPosition(ps.width / 2, 64);
    m_panel->addChild(barBg, 0, "BAR_BG");
    const Size bs = barBg->contentSize();

    m_bar = ui::LoadingBar::create("apk_progress_bar_fg.png");
    m_bar->setFromLeft();
    m_bar->setAnchor(0, 0);
    m_bar->setPosition(0, 0);
    barBg->addChild(m_bar, 0, "BAR");

    m_size = ui::Text::create("", 24);
    m_size->setColor(Rgb::white());
    m_size->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    m_size->setAlign(ui::HAlign::Center, ui::VAlign::Center);
    m_size->setAnchor(0.5f, 0.5f);
    m_size->setPosition(bs.width / 2, bs.height / 2);
    barBg->addChild(m_size, 1, "SIZE");

    m_status = m_size->copy();
    m_status->setColor(Rgb::green());
    m_status->setString(CGameCfg::instance()->tipText("upgrade_apk"));
    m_status->setAnchor(0.5f, 0);
    m_status->setPosition(ps.width / 2, 32);
    m_panel->addChild(m_status, 0, "STATUS");

    // Posted last, when the bar and both texts exist to take progress. The queue takes over the
    // message, so msg is empty afterwards.
    auto msg = std::make_unique<cmsg>();
    msg->cmd = cmd::kUpgradeApk;
    CClient::instance().pushMsg(std::move(msg));
}

std::string UpgradeApk::sizeText(int done, int total) {
    // Wide enough for any two 32-bit counts.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.2fM / %.2fM", done / 1048576.0, total / 1048576.0);
    return buf;
}

void UpgradeApk::showProgress(int done, int total) {
    // m_size is created in the same call as m_bar, so one null test covers both. The total is a
    // divisor below and must be positive.
    if (total <= 0 || m_bar == nullptr) return;
    m_size->setString(sizeText(done, total));
    // 100.0 makes the product a double; as an int it would overflow above about 21 million bytes.
    // With done 1572864 and total 3145728 the bar stands at 50 and the text reads "1.50M / 3.00M".
    m_bar->setPercent(static_cast<float>(done * 100.0 / total));
}

void UpgradeApk::showVerifying() {
    if (m_status != nullptr) m_status->setString(CGameCfg::instance()->tipText("verify_apk"));
}
