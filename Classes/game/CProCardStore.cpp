/*
 * Lays out the store panel once, hidden, and afterwards only refills, shows and hides it. open
 * puts up the role's current tickets and coins and sends the free refresh if one is due; onRefresh
 * takes a reply and passes it to load, which fills the slots. Two tags tie a press to a card: the
 * button inside a slot holds the slot's index, the slot itself holds its card id, 0 while empty. A
 * purchase is only asked for here, and playBuySuccessEF shows a successful one by flying the card
 * to the hand.
 */
#include "game/CProCardStore.h"

#include <algorithm>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/MoveTo.h"
#include "engine/RemoveSelf.h"
#include "engine/Sequence.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CGameGuide.h"
#include "game/CMyAnimation.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"

using engine::Sprite;
using engine::Vec2;
using engine::ui::Widget;

namespace {

constexpr float kRowWidth = 424;
constexpr float kRowHeight = 130;
constexpr float kGridHeight = 406;
constexpr float kSlotGap = 8;
constexpr float kSpecialGap = 4;
constexpr float kGridLeft = 30;
constexpr float kGridTop = 440;
constexpr int kSlotsPerRow = 4;
constexpr int kOwnedSize = 32;
constexpr int kNameSize = 24;
// In a slot, from the top: the card picture drawn smaller, its name, its price.
constexpr float kCardSide = 64;
constexpr float kCardTop = 6;
constexpr float kNameY = 44;
constexpr float kPriceY = 16;
constexpr float kNameMargin = 4;
// The column right of the grid: what the role owns at the top, the refresh buttons below.
constexpr float kColumnLeft = 474;
constexpr float kColumnWidth = 150;
constexpr float kTicketsY = 384;
constexpr float kCoinsY = 334;
constexpr float kIconSide = 36;
constexpr float kTicketButtonY = 150;
constexpr float kCoinButtonY = 80;
constexpr float kTabWidth = 96;
constexpr float kTabHeight = 364;
constexpr float kHandY = 92;
// sendRefresh passes these numbers on as they are, so they must stay what the receiver expects.
constexpr int kTokenFree = 0;
constexpr int kTokenCoins = 1;
constexpr int kTokenTickets = 2;

}  // namespace

CProCardStore::CProCardStore() = default;

CProCardStore* CProCardStore::create() {
    CProCardStore* store = engine::make<CProCardStore>();
    return store->init() ? store : nullptr;
}

bool CProCardStore::init() {
    Sprite* bg = Sprite::fromFrame("procard_store_bg.png");
    const engine::Size size = bg->contentSize();
    setContentSize(size);
    bg->setAnchor(0, 0);
    addChild(bg, -1, "BG");
    setName(kName);
    setTouchEnabled(true);
    // Touches on the panel stop here instead of reaching what lies below it.
    setSwallow(true);

    m_grid = engine::ui::ListView::create(engine::Size(kRowWidth, kGridHeight));
    m_grid->setDirection(engine::ui::ScrollView::Direction::Vertical);
    // Three rows of 130 in 406: the rows lie 8 apart, like the slots in a row.
    m_grid->setMargin(kSlotGap);
    m_grid->setAnchor(0, 1);
    m_grid->setPosition(kGridLeft, kGridTop);
    // 12 / 4 gives three rows. Slots enter m_slots in reading order, so row 1, column 2 (both
    // counted from 0) is index 1 * 4 + 2 = 6, the same number its buy button carries.
    for (int row = 0; row < kSlots / kSlotsPerRow; ++row) {
        engine::ui::ListView* line =
            engine::ui::ListView::create(engine::Size(kRowWidth, kRowHeight));
        line->setDirection(engine::ui::ScrollView::Direction::Horizontal);
        line->setMargin(kSlotGap);
        for (int k = 0; k < kSlotsPerRow; ++k) {
            Widget* s = makeSlot(row * kSlotsPerRow + k);
            line->pushBack(s);
            m_slots.push_back(s);
        }
        m_grid->pushBack(line);
    }
    addChild(m_grid, 0, kGrid);

    m_special = engine::ui::ListView::create(engine::Size(kRowWidth, kRowHeight));
    m_special->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    m_special->setMargin(kSpecialGap);
    m_special->setAnchor(0, 1);
    // Same corner as the grid: the two lists share one place and onClickTab shows one at a time.
    m_special->setPosition(kGridLeft, kGridTop);
    m_special->setVisible(false);
    // Tag 0 means the special row has not been filled from the role yet; load tests it and sets 1.
    m_special->setTag(0);
    for (int k = 0; k < kSpecialSlots; ++k) {
        // Indices start at 0 again, so a button's tag alone does not tell which list it belongs
        // to. onBuyPropCard finds out by asking which list is visible.
        Widget* s = makeSlot(k);
        m_special->pushBack(s);
        m_specialSlots.push_back(s);
    }
    addChild(m_special, 0, kSpecial);

    m_ticketsOwned = addOwned("procard_store_ico_tickets.png", kTicketsY, "TICKETS");
    m_coinsOwned = addOwned("procard_store_ico_coins.png", kCoinsY, "COINS");

    const float column = kColumnLeft + kColumnWidth / 2;
    m_ticketButton = engine::ui::Button::create("procard_store_btn_tickets.png");
    m_ticketButton->setPosition(column, kTicketButtonY);
    m_ticketButton->onClick([this](Widget* b) { sendRefresh(b); });
    addChild(m_ticketButton, 1, kTicketButton);
    m_coinButton = engine::ui::Button::create("procard_store_btn_coins.png");
    m_coinButton->setPosition(column, kCoinButtonY);
    m_coinButton->onClick([this](Widget* b) { sendRefresh(b); });
    addChild(m_coinButton, 1, kCoinButton);

    engine::ui::ListView* tabs = engine::ui::ListView::create(engine::Size(kTabWidth, kTabHeight));
    tabs->setDirection(engine::ui::ScrollView::Direction::Vertical);
    // The right edge sits at x 0, so the tabs hang outside the panel's left side.
    tabs->setAnchor(1, 1);
    tabs->setPosition(0, size.height);
    m_normalTab = engine::ui::CheckBox::create("procard_store_tab_ncard_off.png",
                                               "procard_store_tab_ncard_on.png", "",
                                               "procard_store_tab_ncard_on.png", "");
    m_specialTab = engine::ui::CheckBox::create("procard_store_tab_pcard_off.png",
                                                "procard_store_tab_pcard_on.png", "",
                                                "procard_store_tab_pcard_on.png", "");
    m_normalTab->setName(kNormalTab);
    m_specialTab->setName(kSpecialTab);
    for (engine::ui::CheckBox* tab : {m_normalTab, m_specialTab}) {
        // The box's new state is ignored because onClickTab sets both boxes itself.
        tab->onChange([this](engine::ui::CheckBox* t, bool) { onClickTab(t); });
        tabs->pushBack(tab);
    }
    addChild(tabs, 1, "TABS");
    m_normalTab->setSelected(true);
    // The state onClickTab also leaves behind: the chosen tab is disabled, so a second click
    // cannot switch it off.
    m_normalTab->setEnabled(false);

    engine::ui::Button* close = engine::ui::Button::create("procard_store_btn_close.png");
    close->setAnchor(1, 1);
    close->setPosition(size.width, size.height);
    close->onClick([this](Widget*) { onClose(); });
    addChild(close, 2, kClose);

    // Stays hidden until load has something to show.
    setVisible(false);
    return true;
}

engine::ui::Text* CProCardStore::addOwned(const char* icon, float y, const char* name) {
    Sprite* mark = Sprite::fromFrame(icon);
    mark->setPosition(kColumnLeft + kIconSide / 2, y);
    addChild(mark, 1, std::string(name) + "_ICO");
    engine::ui::Text* owned = engine::ui::Text::create("0", kOwnedSize);
    owned->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Center);
    // Anchored at the left edge, at x 474 + 36 + 10 = 520, so a longer number grows to the right
    // and not over the icon.
    owned->setAnchor(0, 0.5f);
    owned->setPosition(kColumnLeft + kIconSide + 10, y);
    addChild(owned, 1, name);
    return owned;
}

// Makes an empty slot: a plain widget of the frame's size, with the buy button at the bottom and
// card, name and price drawn over it. fillSlot finds the last three by their child names, so the
// names must agree in both methods. index has to be the slot's position in its vector, because the
// button's tag is later used to look it up or is sent as it is.
Widget* CProCardStore::makeSlot(int index) {
    engine::ui::Button* buy = engine::ui::Button::create("propcard_frame.png");
    buy->setTag(index);
    buy->onClick([this](Widget* b) { onBuyPropCard(b); });
    const engine::Size s = buy->contentSize();
    Widget* slot = Widget::create();
    slot->setContentSize(s);
    buy->setPosition(s.width / 2, s.height / 2);
    slot->addChild(buy, 0, "BUY");
    // The picture is drawn smaller so that the name and the price fit under it, not over it.
    Sprite* card = Sprite::create();
    card->setPosition(s.width / 2, s.height - kCardTop - kCardSide / 2);
    slot->addChild(card, 1, "CARD");
    engine::ui::Text* name = engine::ui::Text::create("", kNameSize);
    name->setPosition(s.width / 2, kNameY);
    slot->addChild(name, 1, "NAME");
    engine::ui::DigitText* gems =
        engine::ui::DigitText::create("", "Common/lev_num.png", 15, 24, '0');
    gems->setPosition(s.width / 2, kPriceY);
    slot->addChild(gems, 1, "GEMS");
    slot->setTag(0);
    // Four to a row: a frame wider than its share of the row is drawn smaller, or the fourth
    // column would lie outside the row's view.
    const float share = (kRowWidth - (kSlotsPerRow - 1) * kSlotGap) / kSlotsPerRow;
    // The share is (424 - 3 * 8) / 4 = 100, so a frame 125 wide is scaled by 0.8. Scaling the slot
    // and not the button shrinks card, name and price along with it.
    if (s.width > share) slot->setScale(share / s.width);
    return slot;
}

// Works on an empty slot and on one already filled, since each part is overwritten. A child that
// is not found is skipped, and a negative price is shown as 0. The tag set at the end is what
// makes a special slot buyable.
void CProCardStore::fillSlot(Widget* slot, int cardId, int price) {
    if (auto* card = dynamic_cast<Sprite*>(slot->child("CARD"))) {
        card->setFrame("card" + std::to_string(cardId) + ".png");
        const engine::Size c = card->contentSize();
        // The longer side becomes 64: a picture of 80 x 128 is scaled by 0.5 to 40 x 64. The test
        // keeps a picture without a size from causing a division by zero.
        if (c.width > 0 && c.height > 0) card->setScale(kCardSide / std::max(c.width, c.height));
    }
    if (auto* name = dynamic_cast<engine::ui::Text*>(slot->child("NAME"))) {
        name->setString(CGameCfg::instance()->nameText("card_" + std::to_string(cardId)));
        // Has to follow setString, as the fit depends on the new text. The room is the frame's
        // unscaled width less 4 on each side.
        PropCardPanel::fitToWidth(name, slot->contentSize().width - 2 * kNameMargin);
    }
    if (auto* gems = dynamic_cast<engine::ui::DigitText*>(slot->child("GEMS")))
        gems->setString(std::to_string(price < 0 ? 0 : price));
    slot->setTag(cardId);
}

// Null for an index outside the grid; playBuySuccessEF relies on that to skip the flight.
Widget* CProCardStore::slot(int index) const {
    return index >= 0 && index < static_cast<int>(m_slots.size()) ? m_slots[index] : nullptr;
}

Widget* CProCardStore::specialSlot(int index) const {
    return index >= 0 && index < static_cast<int>(m_specialSlots.size()) ? m_specialSlots[index]
                                                                         : nullptr;
}

bool CProCardStore::specialShown() const {
    return m_special->visible();
}

void CProCardStore::setRefreshCost(int tickets, int coins) {
    m_ticketButton->setTitle(std::to_string(tickets), 24);
    m_coinButton->setTitle(std::to_string(coins), 24);
}

// During the tutorial the scripted stock is loaded and the method ends there, which leaves a due
// free refresh untouched for later.
void CProCardStore::open(int) {
    const CRole& role = CGameControl::instance()->role();
    if (role.guiding() != 0) {
        // The tutorial's stock is scripted: no refresh is asked for.
        load(CGameGuide::storeStock().get());
        return;
    }
    json::Ptr owned = json::newObject();
    json::addInt(owned.get(), "tickets", role.tickets());
    json::addInt(owned.get(), "coins", role.coins());
    if (m_freeRefreshDue) {
        // Cleared before asking, so opening the store again sends nothing more until
        // resetFreeRefresh sets it anew.
        m_freeRefreshDue = false;
        sendRefresh(nullptr);
    }
    // This message has no item list, so the slots keep what they show and just the two amounts are
    // renewed.
    load(owned.get());
}

// Takes a server message, the tutorial stock or the small object made in open. A missing amount is
// shown as 0, a missing item list leaves the grid alone, and a list shorter than twelve changes
// only the first slots. It ends by making the store visible.
void CProCardStore::load(const cJSON* msg) {
    m_ticketsOwned->setString(std::to_string(json::i32Or(msg, "tickets", 0)));
    m_coinsOwned->setString(std::to_string(json::i32Or(msg, "coins", 0)));
    if (const cJSON* items = json::array(msg, "items")) {
        int i = 0;
        for (const cJSON* item : json::items(items)) {
            // The grid has twelve slots; further entries are not shown.
            if (i >= kSlots) {
                engine::log("store: %d items, the ones past %d are not shown", json::size(items),
                            kSlots);
                break;
            }
            fillSlot(m_slots[i], json::i32Or(item, "cardid", 0), json::i32Or(item, "price", 0));
            ++i;
        }
        m_grid->relayout();
    }
    if (m_special->tag() == 0) {
        // Done on the first load only; later loads find tag 1 and leave the special row as it is.
        const std::vector<CRole::ItemCount> pcards = CGameControl::instance()->role().pcards();
        for (std::size_t i = 0; i < pcards.size() && i < m_specialSlots.size(); ++i)
            fillSlot(m_specialSlots[i], pcards[i].first, pcards[i].second);
        if (pcards.size() > m_specialSlots.size())
            engine::log("store: %zu special cards, the ones past %d are not shown", pcards.size(),
                        kSpecialSlots);
        m_special->setTag(1);
    }
    setVisible(true);
}

void CProCardStore::onRefresh(const cJSON* msg) {
    // Both are enabled because the reply does not say which one was pressed, if either was.
    m_ticketButton->setEnabled(true);
    m_coinButton->setEnabled(true);
    load(msg);
}

void CProCardStore::onRefreshRefused() {
    m_ticketButton->setEnabled(true);
    m_coinButton->setEnabled(true);
}

// The pressed button stays disabled until onRefresh or onRefreshRefused, so the same paid refresh
// cannot be sent twice while the answer is pending. Null sends the free token and disables
// nothing.
void CProCardStore::sendRefresh(Widget* button) {
    int token = kTokenFree;
    if (button == m_coinButton) {
        token = kTokenCoins;
    } else if (button == m_ticketButton) {
        token = kTokenTickets;
    }
    if (button) button->setEnabled(false);
    CGameControl::instance()->sendRefreshCardStoreAsk(token);
}

// Both boxes and both lists are reset first and the chosen pair is then switched on, so the same
// steps serve either tab. The refresh buttons apply to the ordinary cards and go out of sight with
// them.
void CProCardStore::onClickTab(Widget* tab) {
    for (engine::ui::CheckBox* t : {m_normalTab, m_specialTab}) {
        t->setSelected(false);
        t->setEnabled(true);
    }
    m_grid->setVisible(false);
    m_special->setVisible(false);
    auto* chosen = dynamic_cast<engine::ui::CheckBox*>(tab);
    if (!chosen) return;
    chosen->setSelected(true);
    chosen->setEnabled(false);
    const bool normal = chosen == m_normalTab;
    m_grid->setVisible(normal);
    m_special->setVisible(!normal);
    m_ticketButton->setVisible(normal);
    m_coinButton->setVisible(normal);
}

void CProCardStore::onBuyPropCard(Widget* button) {
    const int index = button->tag();
    if (m_special->visible()) {
        Widget* s = specialSlot(index);
        // Tag 0 is a special slot that no card was put into; pressing it asks for nothing.
        if (!s || s->tag() == 0) return;
        CGameControl::instance()->sendBuyPropCardAsk(index, s->tag());
    } else {
        // For the grid the slot index is enough, and 0 goes in place of a card id.
        CGameControl::instance()->sendBuyPropCardAsk(index, 0);
    }
}

// Called with the index the card was bought from and the list it belongs to. Whether or not the
// flight can be shown, the card is added to the hand when there is a panel, at once without a
// flight and on landing with one.
void CProCardStore::playBuySuccessEF(PropCardPanel* panel, int cardId, int index, bool special) {
    Widget* from = special ? specialSlot(index) : slot(index);
    Node* host = parent();
    if (!from || !host) {
        // No slot to fly from: the card still reaches the hand.
        engine::log("store: bought slot %d (special %d) is not in the store, no flight", index,
                    special ? 1 : 0);
        if (panel) panel->addCard(cardId, 1);
        return;
    }
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    // The slot's centre goes through world coordinates because the flying card becomes a child of
    // the store's parent. Closing the store in mid-flight therefore does not hide it.
    const Vec2 start = host->toNodeSpace(
        from->toWorldSpace(Vec2(from->contentSize().width / 2, from->contentSize().height / 2)));
    const Vec2 end = host->toNodeSpace(Vec2(vis.width / 2, kHandY));
    Sprite* flying = Sprite::fromFrame("card" + std::to_string(cardId) + ".png");
    flying->setPosition(start);
    host->addChild(flying, kFlyZ, kFlyingCard);
    // The callback copies these counted references, which keep the panel and the host alive until
    // the card lands 0.32 seconds later; plain pointers might be stale by then. panel may be null,
    // hence the test in the callback.
    engine::RefPtr<PropCardPanel> hand(panel);
    engine::RefPtr<Node> where(host);
    // The order matters: the hand receives its card only on arrival, and the flying picture is
    // removed last, after the landing effect has started in its place.
    flying->runAction(engine::Sequence::create(
        {engine::MoveTo::create(kFlySeconds, end), engine::CallFunc::create([=] {
             if (hand) hand->addCard(cardId, 1);
             CMyAnimation* got = CMyAnimation::create(CMyAnimation::ANI_GOT_CARD, 0, nullptr);
             got->setPosition(end);
             where->addChild(got, kFlyZ);
             got->start();
         }),
         engine::RemoveSelf::create()}));
}

// Only hides the panel: the stock, the chosen tab and a free refresh still due are kept for the
// next open.
void CProCardStore::onClose() {
    setVisible(false);
}
