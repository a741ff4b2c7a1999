/*
 * Builds a vertical list with one check box per configured hero and makes the boxes behave like
 * radio buttons. A tap goes to onClickHero, which clears the other boxes, records the hero's tag
 * in a static shared by all dialogs of the run, and puts a fresh ShowHero beside the list. init
 * must run before loadHero, because it makes the list that loadHero fills.
 */
#include "store/MyHeroDlg.h"

#include "config/CGameCfg.h"
#include "control/CRole.h"
#include "engine/Sprite.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "store/ShowHero.h"
#include "store/StoreLabel.h"

using engine::Size;
using engine::Vec2;
using engine::ui::CheckBox;

int MyHeroDlg::m_lastHeroid = 0;

MyHeroDlg::MyHeroDlg() = default;

MyHeroDlg* MyHeroDlg::create() {
    MyHeroDlg* dlg = engine::make<MyHeroDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool MyHeroDlg::init() {
    if (!initFrame()) return false;
    m_list = engine::ui::ListView::create(Size(328, 490));
    m_list->setName("LIST");
    m_list->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_list->setMargin(4);
    m_list->setAnchor(0, 1);
    m_list->setPosition(-492, 210);
    addChild(m_list, 1);
    return true;
}

void MyHeroDlg::loadHero(const CRole&) {
    // Every hero is listed, owned or not; the detail tells which the role has.
    bool first = true;
    for (int id : CGameCfg::instance()->heroIds()) {
        CheckBox* box = CheckBox::create("ui_hero_item_bar.png", "ui_hero_item_bar_s.png",
                                         "empty.png", "empty.png", "ui_hero_item_bar_s.png");
        box->setTag(id);
        box->setName("HERO_" + std::to_string(id));
        box->onChange([this](CheckBox* b, bool) { onClickHero(b); });
        const Size bs = box->contentSize();
        engine::Sprite* icon = engine::Sprite::fromFrame("hero_ico_" + std::to_string(id) + ".png");
        icon->setAnchor(0, 0.5f);
        icon->setPosition(20, bs.height / 2);
        box->addChild(icon, 1, "ICON");
        CGameCfg::HeroCfg cfg;
        CGameCfg::instance()->findHero(id, &cfg);
        StoreLabel::add(box, cfg.name(), {30, engine::Rgb::white(), true, Vec2(0, 0.5f)},
                        Vec2(20 + icon->contentSize().width + 8, bs.height / 2), "NAME");
        m_list->pushBack(box);
        // With 0 remembered the first row is clicked; with 5 remembered, only the row of hero 5.
        // An id no longer configured leaves no row picked and no detail shown.
        if (m_lastHeroid == id || (m_lastHeroid == 0 && first)) onClickHero(box);
        first = false;
    }
}

void MyHeroDlg::onClickHero(CheckBox* box) {
    if (!box) return;
    // The old detail goes first, so only one child carries the kDetail name.
    removeChild(kDetail);
    for (engine::ui::Widget* w : m_list->items()) {
        auto* other = dynamic_cast<CheckBox*>(w);
        if (!other || other == box) continue;
        other->setSelected(false);
        other->setEnabled(true);
    }
    box->setSelected(true);
    // The picked box is disabled so that a second tap can't clear it; picking another row enables
    // it again.
    box->setEnabled(false);
    m_lastHeroid = box->tag();
    if (ShowHero* detail = ShowHero::create(false)) {
        detail->show(box->tag());
        detail->setPosition(180, 0);
        addChild(detail, 2, kDetail);
    }
}
