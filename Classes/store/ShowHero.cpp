/*
 * Shows one hero in a panel that can be refilled. init builds the fixed parts once: background,
 * frame, two lists, two numbers and the close button. show then fills them for a given id from the
 * configuration and a snapshot of the role, replacing the figure, the owned mark and the on-fight
 * button each time. The button leads to onFight, which sends the ask for the hero stored by the
 * last show. create must be followed by show, since until then m_onFight is null and the lists are
 * empty.
 */
#include "store/ShowHero.h"

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "lobby/CModal.h"
#include "store/StoreLabel.h"

using engine::Rgb;
using engine::Size;
using engine::Vec2;
using engine::ui::ListView;

namespace {

constexpr int kPopupZ = 100;

// The anchor (0, 1) is the top left corner, so the position given is where the list starts and its
// size extends right and down from there.
ListView* makeList(engine::ui::ScrollView::Direction d, const Size& size, float margin,
                   const Vec2& topLeft) {
    ListView* list = ListView::create(size);
    list->setDirection(d);
    list->setMargin(margin);
    list->setAnchor(0, 1);
    list->setPosition(topLeft);
    return list;
}

// The character '/' given here comes just before '0' in ASCII; show appends that same character to
// the cash number.
engine::ui::DigitText* makeNumber(const Vec2& at) {
    auto* n = engine::ui::DigitText::create("0", "Common/general_num.png", 22, 28, '/');
    n->setAnchor(0, 0.5f);
    n->setPosition(at);
    return n;
}

}  // namespace

ShowHero::ShowHero() = default;

ShowHero* ShowHero::create(bool modal) {
    ShowHero* s = engine::make<ShowHero>();
    return s->init(modal) ? s : nullptr;
}

bool ShowHero::init(bool modal) {
    // Only the modal form takes the touches itself; embedded in a dialog, the list beside it has
    // to stay usable.
    if (modal) CModal::swallowTouches(this);
    engine::Sprite* bg = engine::Sprite::fromFrame("hero_detail_bg.png");
    // The background and the close button are made in both forms and merely hidden when not modal,
    // so lookups by name find them either way.
    bg->setVisible(modal);
    addChild(bg, -2, kBackground);
    addChild(engine::Sprite::fromFrame("hero_detail_frame.png"), -1, "FRAME");

    m_magics =
        makeList(engine::ui::ScrollView::Direction::Vertical, Size(320, 236), 16, Vec2(-332, 180));
    m_magics->setName("MAGICS");
    addChild(m_magics, 1);
    m_cards =
        makeList(engine::ui::ScrollView::Direction::Horizontal, Size(264, 100), 8, Vec2(-332, -58));
    m_cards->setName("CARDS");
    addChild(m_cards, 1);
    m_luck = makeNumber(Vec2(-156, -232));
    addChild(m_luck, 1, "LUCKV");
    m_cash = makeNumber(Vec2(-156, -276));
    addChild(m_cash, 1, "CASHPCT");

    engine::ui::Button* close = engine::ui::Button::create("btn_close_dlg.png");
    close->setPosition(326, 294);
    close->setVisible(modal);
    close->onClick([this](engine::ui::Widget* w) { onCloseDlg(w); });
    addChild(close, 10, kClose);
    return true;
}

void ShowHero::onCloseDlg(engine::Node*) {
    removeFromParent();
}

// May be called again for another hero: named children are removed before their successors are
// added, and both lists are emptied before they are filled.
void ShowHero::show(int heroid) {
    m_heroid = heroid;
    CGameCfg::HeroCfg cfg;
    CGameCfg::instance()->findHero(heroid, &cfg);  // unknown: an empty record
    // One snapshot supplies both the sex for the figure and the hero in use for the button, so the
    // two come from the same state of the role.
    const RoleRecord own = CGameControl::instance()->role().snapshot();

    removeChild(kFigure);
    CHero* figure = CHero::create(heroid, own.sex);
    figure->loadAvatarAction();
    figure->showAvatar();
    figure->setPosition(132, -212);
    figure->setScale(1.1f);
    addChild(figure, 2, kFigure);

    m_magics->removeAll();
    for (const auto& magic : cfg.magics()) {
        auto* pic = engine::ui::ImageView::create("card" + std::to_string(magic.id()) + ".png");
        const Size ps = pic->contentSize();
        StoreLabel::add(pic, magic.name(), {28, Rgb::white(), true, Vec2(0, 1)},
                        Vec2(ps.width + 8, ps.height), "NAME");
        engine::ui::Text* desc =
            StoreLabel::add(pic, magic.desc(), {18, Rgb::green(), true, Vec2(0, 1)},
                            Vec2(ps.width + 8, ps.height / 2 + 8), "DESC");
        // The box keeps a long description to an area of 220 by 64 beside the picture.
        desc->setBox(Size(220, 64));
        m_magics->pushBack(pic);
    }

    m_cards->removeAll();
    for (int card : cfg.cards()) {
        auto* frame = engine::ui::ImageView::create("ui_hero_card_fwk.png");
        frame->setOpacity(128);
        const Size fs = frame->contentSize();
        engine::Sprite* pic = engine::Sprite::fromFrame("card" + std::to_string(card) + ".png");
        pic->setPosition(48, fs.height / 2);
        frame->addChild(pic, 1, "CARD");
        // One character a line: the box is as narrow as one.
        engine::ui::Text* name =
            StoreLabel::add(frame, StoreLabel::cardName(card), {20, Rgb::green(), true, Vec2(0, 1)},
                            Vec2(90, fs.height - 8), "NAME");
        name->setBox(Size(24, fs.height));
        m_cards->pushBack(frame);
    }

    m_luck->setString(std::to_string(cfg.luckv()));
    m_cash->setString(std::to_string(cfg.cashpct()) + "/");

    const bool owned = CGameControl::instance()->role().hasHero(heroid);
    removeChild(kGot);
    engine::Sprite* got =
        engine::Sprite::fromFrame(owned ? "ui_hero_got.png" : "ui_hero_ungot.png");
    got->setPosition(132, 180);
    addChild(got, 3, kGot);

    removeChild(kOnFight);
    m_onFight =
        engine::ui::Button::create("ui_hero_btn_onfight.png", "", "ui_hero_btn_onfight_dis.png");
    m_onFight->setPosition(132, -220);
    // Enabled only for a hero the role has and isn't using. With heroes 1 and 2 owned and 1 in
    // use, hero 2 gets an active button, while 1 and an unowned 3 get a disabled one.
    m_onFight->setEnabled(owned && own.on_hero != heroid);
    m_onFight->onClick([this](engine::ui::Widget*) { onFight(); });
    addChild(m_onFight, 3, kOnFight);
}

void ShowHero::onFight() {
    CGameControl::instance()->sendUseItemAsk(m_heroid, "");
    // Disabled at once, so repeated taps don't send the ask again; the next show makes a new
    // button and decides afresh.
    m_onFight->setEnabled(false);
    // On the lobby: the parent of the dialog this detail is shown in.
    engine::Node* dialog = parent();
    // The tip goes one level above the dialog when there is one, otherwise on the direct parent.
    // Without a parent the ask has still been sent, but no tip appears.
    engine::Node* lobby = dialog && dialog->parent() ? dialog->parent() : dialog;
    if (!lobby) return;
    const std::string text = CGameCfg::instance()->tipText("onsprite_success");
    if (CMyAnimation* tip = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str())) {
        lobby->addChild(tip, kPopupZ);
        tip->start();
    }
}
