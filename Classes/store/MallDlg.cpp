/*
 * Shows the offer as cards in horizontal lists that share one place, with the picked tab deciding
 * which is visible. init builds the empty tabs and lists, and loadItems fills them later, sorting
 * by the hundreds of the item id. The buttons on a card carry the item id as their tag, and the
 * click handlers read it back from there to buy or to show a hero. A purchase passes an ownership
 * check and a confirmation before any request goes out.
 */
#include "store/MallDlg.h"

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "lobby/TipDlg.h"
#include "store/ShowHero.h"
#include "store/StoreLabel.h"

using engine::Rgb;
using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::Widget;

namespace {

constexpr int kPopupZ = 100;
constexpr int kTencentChannel = 102;
// In tab order: entry i belongs to the tab tagged i + 1 and to m_lists[i].
const char* const kTabPictures[MallDlg::kTabs] = {"hero", "dice", "domain", "other"};
const Rgb kParamColor{0, 255, 255};

std::string tip(const char* key) {
    return CGameCfg::instance()->tipText(key);
}

int channel() {
    return CGameCfg::intValue(CGameCfg::instance()->sys(), "channel");
}

}  // namespace

MallDlg::MallDlg() = default;

// Gives null when init fails, which happens when the common frame cannot be set up.
MallDlg* MallDlg::create() {
    MallDlg* dlg = engine::make<MallDlg>();
    return dlg->init() ? dlg : nullptr;
}

int MallDlg::tabOf(int itemid) {
    // Integer division drops the last two digits: 205 gives 2 and stays on tab 2, while 901 gives
    // 9 and 57 gives 0, and both land on tab 4.
    const int category = itemid / 100;
    return category >= 1 && category <= 3 ? category : 4;
}

bool MallDlg::init() {
    if (!initFrame()) return false;
    engine::Sprite* bg = engine::Sprite::fromFrame("ui_mall_bg.png");
    bg->setPosition(0, 142);
    addChild(bg, 0, "MALL_BG");

    engine::ui::ListView* tabs = engine::ui::ListView::create(Size(1044, 116));
    tabs->setName("TABS");
    tabs->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    tabs->setAnchor(0.5f, 0);
    tabs->setPosition(0, 124);
    for (int i = 0; i < kTabs; ++i) {
        const std::string base = std::string("ui_mall_tab_") + kTabPictures[i];
        const std::string off = base + "_off.png", on = base + "_on.png";
        CheckBox* t = CheckBox::create(off, on, on, on, on);
        // Tags start at 1, because onClickTab turns a tag into a list index by subtracting one and
        // ignores a tag of 0.
        t->setTag(i + 1);
        t->setName("TAB" + std::to_string(i + 1));
        // The new check state is ignored: onClickTab sets the state of all tabs itself.
        t->onChange([this](CheckBox* b, bool) { onClickTab(b); });
        tabs->pushBack(t);
        m_tabs[i] = t;
    }
    addChild(tabs, 1);

    for (int i = 0; i < kTabs; ++i) {
        engine::ui::ListView* l = engine::ui::ListView::create(Size(1040, 420));
        l->setName("LIST" + std::to_string(i + 1));
        l->setDirection(engine::ui::ScrollView::Direction::Horizontal);
        l->setMargin(6);
        l->setAnchor(0.5f, 1);
        l->setPosition(0, 130);
        addChild(l, 1);
        m_lists[i] = l;
    }
    // Must come after both loops, since it touches every tab and every list. It leaves the hero
    // tab open at the start.
    onClickTab(m_tabs[0]);
    return true;
}

void MallDlg::onClickTab(CheckBox* picked) {
    if (!picked || picked->tag() < 1 || picked->tag() > kTabs) return;
    // All tabs and lists are reset before the picked one is set, so the previous choice need not
    // be remembered.
    for (int i = 0; i < kTabs; ++i) {
        m_tabs[i]->setEnabled(true);
        m_tabs[i]->setSelected(false);
        m_lists[i]->setVisible(false);
    }
    // The open tab is disabled so that another click cannot uncheck it and leave no tab selected.
    picked->setEnabled(false);
    picked->setSelected(true);
    m_lists[picked->tag() - 1]->setVisible(true);
}

void MallDlg::loadItems() {
    // Appended, not replaced: each list the server sends adds its cards.
    for (const CGameControl::MallItem& m : CGameControl::instance()->mallItems()) {
        // Only ids 100 to 199 get the card with an animated figure; the other ids use a still
        // picture.
        Widget* card = m.itemid / 100 == 1 ? heroCard(m.itemid) : itemCard(m.itemid);
        addBuyButtons(card, m.itemid, m.coins, m.tickets);
        // tabOf stays within 1 to 4 for any id, so the index is in range.
        m_lists[tabOf(m.itemid) - 1]->pushBack(card);
    }
}

Widget* MallDlg::heroCard(int itemid) {
    engine::ui::Layout* card = engine::ui::Layout::create();
    card->setBackground("ui_mall_hero_item.png");
    card->setName("CARD_" + std::to_string(itemid));
    const Size cs = card->contentSize();
    // The figure is created with the sex of the player's own role.
    CHero* figure = CHero::create(itemid, CGameControl::instance()->role().sex());
    figure->loadAvatarAction();
    figure->showAvatar();
    figure->setPosition(cs.width / 2, 96);
    figure->setScale(0.8f);
    card->addChild(figure, 1, "FIGURE");
    CGameCfg::HeroCfg cfg;
    CGameCfg::instance()->findHero(itemid, &cfg);
    StoreLabel::add(card, cfg.name(), {30, Rgb::white(), true, Vec2(0.5f, 1), true},
                    Vec2(cs.width / 2, cs.height - 10), "NAME");
    Button* detail = Button::create("ui_mall_btn_hero_detail.png");
    detail->setAnchor(0, 1);
    detail->setPosition(10, 350);
    // onHeroDetail learns which hero to show from this tag.
    detail->setTag(itemid);
    detail->onClick([this](Widget* w) { onHeroDetail(w); });
    card->addChild(detail, 2, kDetailButton);
    return card;
}

// Builds the card for anything but a hero. Dice and domains get an extra bar with their cards,
// luck value and cash percentage; other categories have only name, picture and description.
Widget* MallDlg::itemCard(int itemid) {
    const int category = itemid / 100;
    engine::ui::Layout* card = engine::ui::Layout::create();
    card->setBackground("ui_mall_item.png");
    card->setName("CARD_" + std::to_string(itemid));
    const Size cs = card->contentSize();
    CGameCfg::ItemCfg cfg;
    CGameCfg::instance()->findItem(itemid, &cfg);  // unknown: an empty record
    StoreLabel::add(card, cfg.name(), {30, Rgb::white(), true, Vec2(0.5f, 1), true},
                    Vec2(cs.width / 2, cs.height - 6), "NAME");
    engine::Sprite* pic = engine::Sprite::fromFrame("item_" + std::to_string(itemid) + ".png");
    pic->setAnchor(0.5f, 1);
    pic->setPosition(cs.width / 2, 380);
    card->addChild(pic, 1, "PICTURE");
    // For category 9 the description is placed 28 units lower than for the rest.
    engine::ui::Text* desc = StoreLabel::add(card, cfg.desc(), {20, Rgb::green(), true, Vec2(0, 1)},
                                             Vec2(16, category == 9 ? 264 : 292), "DESC");
    desc->setBox(Size(230, 128));
    if (category == 2 || category == 3) {
        engine::Sprite* bar = engine::Sprite::fromFrame("ui_mall_param_bar.png");
        bar->setAnchor(0.5f, 0);
        bar->setPosition(cs.width / 2, 128);
        card->addChild(bar, 1, "PARAM");
        // Only the cards the item has: none, one or the first two.
        std::string cards;
        // The separator goes in front of the second name only, so two cards read as "A, B" and a
        // single one has no comma.
        for (int i = 0; i < cfg.cards_size() && i < 2; ++i)
            cards += (i ? ", " : "") + StoreLabel::cardName(cfg.cards(i));
        StoreLabel::add(bar, cards, {18, kParamColor, false, Vec2(0, 0.5f)}, Vec2(112, 96),
                        "CARDS");
        StoreLabel::add(bar, StoreLabel::plus(cfg.luckv()), {20, kParamColor, false, Vec2(0, 0.5f)},
                        Vec2(148, 56), "LUCKV");
        StoreLabel::add(bar, StoreLabel::plus(cfg.cashpct()) + "%",
                        {20, kParamColor, false, Vec2(0, 0.5f)}, Vec2(148, 18), "CASHPCT");
    }
    return card;
}

// Adds one button per currency. Both carry the item id as tag, and their names, kCoin and kTicket,
// are what onBuyItem uses to tell the currencies apart.
void MallDlg::addBuyButtons(Widget* card, int itemid, int coins, int tickets) {
    const Size cs = card->contentSize();
    struct Price {
        const char* picture;
        const char* name;
        float y;
        int value;
    } prices[] = {{"ui_mall_btn_coin.png", kCoin, 36, coins},
                  {"ui_mall_btn_ticket.png", kTicket, 96, tickets}};
    for (const Price& p : prices) {
        Button* b = Button::create(p.picture);
        b->setPosition(cs.width / 2, p.y);
        b->setTag(itemid);
        b->onClick([this](Widget* w) { onBuyItem(w); });
        // With 500 coins and 0 tickets, the coin button reads 500 and the ticket button shows
        // kNoPrice and is disabled.
        StoreLabel::add(b, p.value > 0 ? std::to_string(p.value) : kNoPrice,
                        {24, Rgb::white(), true, Vec2(0, 0.5f)},
                        Vec2(72, b->contentSize().height / 2), kPrice);
        // Not sold for this currency.
        if (p.value <= 0) b->setEnabled(false);
        card->addChild(b, 3, p.name);
    }
}

void MallDlg::onBuyItem(Widget* button) {
    if (!button) return;
    const int itemid = button->tag();
    const int category = itemid / 100;
    CRole& role = CGameControl::instance()->role();
    // Heroes, dice and domains are bought once, so an owned one ends here with a tip. Other
    // categories, such as 9, skip the check and can be bought again.
    if (category >= 1 && category <= 3 && (role.hasHero(itemid) || role.hasBagItem(itemid))) {
        // The tip hangs on the dialog's parent if it has one, so it is not tied to the dialog's
        // own lifetime.
        engine::Node* host = parent() ? parent() : this;
        const std::string text = tip("mall_buy_repeated");
        if (CMyAnimation* t = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str())) {
            host->addChild(t, kPopupZ);
            t->start();
        }
        return;
    }
    // The currency is settled now, as the callback runs later and receives only the id and this
    // flag. It holds neither the button nor the dialog, so it does not need the mall to be still
    // open.
    const bool coins = button->name() == kCoin;
    TipDlg* confirm = TipDlg::create(tip("mall_buy_confirm"));
    if (!confirm) return;
    confirm->okCallback = [itemid, coins](engine::Node*) {
        // On this channel a ticket purchase goes through the platform bridge and sends no ask from
        // here. Coins, and tickets on other channels, go out as a mall ask.
        if (!coins && channel() == kTencentChannel) {
            CPlatformBridge::expendBalance(itemid);
            return;
        }
        CGameControl::instance()->sendBuyMallItemAsk(itemid, coins);
    };
}

void MallDlg::onHeroDetail(Widget* button) {
    if (!button) return;
    // Removes a detail view still open under this name, so a second click replaces it instead of
    // stacking another.
    removeChild(kHeroDetail);
    if (ShowHero* detail = ShowHero::create(true)) {
        detail->show(button->tag());
        addChild(detail, kPopupZ, kHeroDetail);
    }
}
