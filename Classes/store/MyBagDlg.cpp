/*
 * Lists the player's bag next to the three worn pieces and their bonuses. init creates slots,
 * totals and list, then loadItems fills them from a snapshot of the role; updateEquipment and
 * eraseItem later change single slots and rows in place. Each row keeps its item id in the tags of
 * its frame and its button, which is how rows are found and clicks resolved. Using an item only
 * sends a request or opens a panel and leaves rows and slots as they are.
 */
#include "store/MyBagDlg.h"

#include <cstdlib>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/ColorLayer.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CMyAnimation.h"
#include "lobby/NameMdfPanel.h"
#include "lobby/UseHornPanel.h"
#include "store/StoreLabel.h"

using engine::Rgb;
using engine::Size;
using engine::Vec2;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

// Compared with the id divided by 100, so ids 900 to 999 are consumables.
constexpr int kConsumable = 9;
constexpr float kItemPicture = 72;
// The slot arrays share one index, the item category minus one: hero 0, dice 1, domain 2.
const Vec2 kSlotAt[3] = {{-414, 20}, {-414, -98}, {-414, -222}};
const Vec2 kSlotLuckAt[3] = {{-352, 42}, {-352, -76}, {-352, -200}};
const Vec2 kSlotCashAt[3] = {{-352, 10}, {-352, -112}, {-352, -240}};
const char* const kSlotNames[3] = {"HERO", "DICE", "DOMAIN"};

std::string nameOf(const char* key) {
    return CGameCfg::instance()->nameText(key);
}

// The luck value and cash percentage of a hero, die or domain; 0 for an unknown id.
void bonusOf(int itemid, int* luck, int* cash) {
    *luck = *cash = 0;
    // Heroes have a configuration table of their own; any other id is looked up among the items.
    if (itemid / 100 == 1) {
        CGameCfg::HeroCfg h;
        if (!CGameCfg::instance()->findHero(itemid, &h)) return;
        *luck = h.luckv();
        *cash = h.cashpct();
        return;
    }
    CGameCfg::ItemCfg i;
    // An early return leaves both results at the zeros set on entry.
    if (!CGameCfg::instance()->findItem(itemid, &i)) return;
    *luck = i.luckv();
    *cash = i.cashpct();
}

}  // namespace

MyBagDlg::MyBagDlg() = default;

// Gives null when the common frame cannot be set up.
MyBagDlg* MyBagDlg::create() {
    MyBagDlg* dlg = engine::make<MyBagDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool MyBagDlg::init() {
    if (!initFrame()) return false;
    addChild(engine::Sprite::fromFrame("ui_equipment_bg.png"), 0, "EQUIPMENT_BG");
    const StoreLabel::Style total{22, Rgb::green(), true, Vec2(0, 0.5f)};
    const StoreLabel::Style slotText{20, Rgb::orange(), true, Vec2(0, 0.5f)};
    for (int i = 0; i < 3; ++i) {
        Slot& s = m_slots[i];
        // A placeholder until updateEquipment puts the worn piece's picture here; a slot with
        // nothing worn keeps it.
        s.picture = engine::Sprite::fromFrame("empty.png");
        s.picture->setPosition(kSlotAt[i]);
        addChild(s.picture, 1, std::string("SLOT_") + kSlotNames[i]);
        // The flame is decoration: if it cannot be created, the slot works without it.
        if (CMyAnimation* fire = CMyAnimation::create(CMyAnimation::ANI_ITEM_FIRE, 0, nullptr)) {
            fire->setPosition(kSlotAt[i]);
            addChild(fire, 2);
            fire->start();
        }
        // Both bonus labels start blank and get their text from updateEquipment.
        s.luck = StoreLabel::add(this, "", slotText, kSlotLuckAt[i],
                                 std::string(kSlotNames[i]) + "_LUCK");
        s.cash = StoreLabel::add(this, "", slotText, kSlotCashAt[i],
                                 std::string(kSlotNames[i]) + "_CASH");
    }
    m_totalLuck = StoreLabel::add(this, "", total, Vec2(-302, 152), "TOTAL_LUCK");
    m_totalCash = StoreLabel::add(this, "", total, Vec2(-302, 116), "TOTAL_CASH");

    m_list = engine::ui::ListView::create(Size(660, 490));
    m_list->setName("LIST");
    m_list->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_list->setAnchor(0, 1);
    m_list->setPosition(-178, 214);
    addChild(m_list, 1);
    // Has to come last: it adds rows to m_list and writes to the slot and total labels created
    // above.
    loadItems();
    return true;
}

void MyBagDlg::loadItems() {
    const RoleRecord own = CGameControl::instance()->role().snapshot();
    for (const auto& [itemid, count] : own.bag)
        addRow(itemid, count);
    // The rows must exist by now, because this also disables the button of the worn item's row.
    // The 0 says that no earlier piece is being taken off.
    updateEquipment(own.on_hero, 0);
    updateEquipment(own.on_dice, 0);
    updateEquipment(own.on_domain, 0);
}

// Adds one row for a bag entry. Consumables show their count and a use button; everything else
// gets a put-on button and no count.
void MyBagDlg::addRow(int itemid, int count) {
    const bool consumable = itemid / 100 == kConsumable;
    const std::string id = std::to_string(itemid);
    CGameCfg::ItemCfg cfg;
    CGameCfg::instance()->findItem(itemid, &cfg);  // unknown: an empty record

    engine::ui::Layout* rowNode = engine::ui::Layout::create();
    rowNode->setBackground("ui_equipment_bar.png");
    rowNode->setName("ROW_" + id);
    const Size rs = rowNode->contentSize();

    auto* frame = engine::ui::ImageView::create("ui_equipment_item.png");
    frame->setPosition(80, rs.height / 2);
    frame->setAnchor(0.5f, 0.5f);
    // row() finds the row by this tag.
    frame->setTag(itemid);
    rowNode->addChild(frame, 1, kItem);
    const Size fs = frame->contentSize();
    auto* pic = engine::ui::ImageView::create("item_" + id + ".png");
    pic->stretchTo(kItemPicture, kItemPicture);
    pic->setAnchor(0.5f, 0.5f);
    pic->setPosition(fs.width / 2, fs.height / 2);
    frame->addChild(pic, 1, "PICTURE");

    StoreLabel::add(rowNode, cfg.name(), {30, Rgb::white(), false, Vec2(0, 1)}, Vec2(136, 112),
                    "NAME");
    if (consumable) {
        auto* strip = engine::ColorLayer::create(engine::Rgba(0, 0, 0, 128), fs.width, 30);
        strip->setPosition(0, 0);
        frame->addChild(strip, 100, "STRIP");
        // eraseItem skips the first character and reads the rest as the count, so the text must
        // stay one letter followed by the number.
        Text* num = StoreLabel::add(frame, "x" + std::to_string(count),
                                    {24, Rgb::green(), false, Vec2(0, 0)}, Vec2(8, 0), kNum);
        num->setZOrder(100);
    }
    StoreLabel::add(rowNode, cfg.desc(), {20, Rgb(252, 225, 197), false, Vec2(0, 1)}, Vec2(136, 72),
                    "DESC");
    // The luck value alone decides whether the bonus line appears.
    if (cfg.luckv() != 0) {
        StoreLabel::add(rowNode,
                        nameOf("luckv") + "+" + std::to_string(cfg.luckv()) + "    " +
                            nameOf("cashpct") + "+" + std::to_string(cfg.cashpct()) + "%",
                        {20, Rgb::green(), false, Vec2(0, 1)}, Vec2(136, 42), "BONUS");
    }
    // Each kind has its own disabled picture, needed for the worn piece whose button
    // updateEquipment turns off.
    engine::ui::Button* use = consumable
                                  ? engine::ui::Button::create("ui_equipment_btn_use.png", "",
                                                               "ui_equipment_btn_use_dis.png")
                                  : engine::ui::Button::create("ui_equipment_btn_puton.png", "",
                                                               "ui_equipment_btn_puton_dis.png");
    use->setPosition(560, rs.height / 2);
    // Read by onUseItem to know what was clicked, and by updateEquipment to find the button of a
    // piece.
    use->setTag(itemid);
    use->onClick([this](Widget* w) { onUseItem(w); });
    rowNode->addChild(use, 1, kButton);
    m_list->pushBack(rowNode);
}

// Searches the rows one by one and gives null when the item has none.
Widget* MyBagDlg::row(int itemid) const {
    for (Widget* w : m_list->items()) {
        engine::Node* item = w->child(kItem);
        if (item && item->tag() == itemid) return w;
    }
    return nullptr;
}

// Categories count from 1; anything outside 1 to 3 gives null instead of reading past the slots.
engine::Sprite* MyBagDlg::slot(int category) const {
    return category >= 1 && category <= 3 ? m_slots[category - 1].picture : nullptr;
}

Text* MyBagDlg::slotLuck(int category) const {
    return category >= 1 && category <= 3 ? m_slots[category - 1].luck : nullptr;
}

Text* MyBagDlg::slotCash(int category) const {
    return category >= 1 && category <= 3 ? m_slots[category - 1].cash : nullptr;
}

// Shows itemid as worn and releases lastItemid, or nothing if that is 0. When 203 replaces 201,
// the dice slot shows item_203.png, the button of 203 is disabled and that of 201 works again.
void MyBagDlg::updateEquipment(int itemid, int lastItemid) {
    const int category = itemid / 100;
    // An id outside 100 to 399, such as 0 for nothing worn, changes no slot, but the rows and
    // totals are still refreshed.
    if (category >= 1 && category <= 3) {
        Slot& s = m_slots[category - 1];
        const std::string id = std::to_string(itemid);
        // A worn hero uses its icon file, while dice and domains reuse the item picture.
        s.picture->setFrame(category == 1 ? "hero_ico_" + id + ".png" : "item_" + id + ".png");
        int luck = 0, cash = 0;
        bonusOf(itemid, &luck, &cash);
        s.luck->setString(nameOf("sluckv") + "+" + std::to_string(luck));
        s.cash->setString(nameOf("scashpct") + "+" + std::to_string(cash) + "%");
    }
    for (Widget* w : m_list->items()) {
        auto* button = dynamic_cast<Widget*>(w->child(kButton));
        if (!button) continue;
        // The new piece is tested first, so its button stays disabled even when both ids are the
        // same.
        if (button->tag() == itemid) {
            button->setEnabled(false);
            button->setBright(false);
        } else if (lastItemid != 0 && button->tag() == lastItemid) {
            button->setEnabled(true);
            button->setBright(true);
        }
    }
    updateProperty();
}

// The totals are read from the role, not added up from the slots, so the role must already hold
// the new equipment when this runs.
void MyBagDlg::updateProperty() {
    const CRole& role = CGameControl::instance()->role();
    m_totalLuck->setString(StoreLabel::plus(role.luckv()));
    m_totalCash->setString(StoreLabel::plus(role.cashpct()) + "%");
}

void MyBagDlg::eraseItem(int itemid, int count) {
    Widget* r = row(itemid);
    // An item without a row is ignored.
    if (!r) return;
    engine::Node* item = r->child(kItem);
    auto* num = item ? dynamic_cast<Text*>(item->child(kNum)) : nullptr;
    // Only consumables show a count; any other row holds one.
    const int held = num && num->string().size() > 1 ? std::atoi(num->string().c_str() + 1) : 1;
    // Taking 2 from "x3" leaves "x1"; taking 3 leaves nothing and the row goes.
    const int left = held - count;
    if (left < 1) {
        m_list->removeItem(static_cast<size_t>(m_list->indexOf(r)));
        return;
    }
    // count has to be at least 1: a row without a number holds one piece and was then removed
    // above, so num is set here.
    num->setString("x" + std::to_string(left));
}

// The horn and the rename card open a panel first; any other item is asked for at once, whether it
// is used up or put on.
void MyBagDlg::onUseItem(Widget* sender) {
    if (!sender) return;
    const int itemid = sender->tag();
    if (itemid == kHorn) {
        // A panel that is already open is kept, so repeated clicks do not stack panels.
        if (child(UseHornPanel::kName)) return;
        if (UseHornPanel* horn = UseHornPanel::create()) {
            // The panel covers the screen from its corner: put that corner on the screen's.
            horn->setPosition(toNodeSpace(Vec2(0, 0)));
            addChild(horn, 100, UseHornPanel::kName);
        }
        return;
    }
    if (itemid == kRenameCard) {
        openRenamePanel();
        return;
    }
    // Nothing changes on screen yet: the row and the slots wait for eraseItem or updateEquipment.
    CGameControl::instance()->sendUseItemAsk(itemid, "");
}

void MyBagDlg::openRenamePanel() {
    // Does nothing while a rename panel is already open.
    if (child(NameMdfPanel::kName)) return;
    if (NameMdfPanel* panel = NameMdfPanel::create()) {
        // The panel covers the screen from its corner: put that corner on the screen's.
        panel->setPosition(toNodeSpace(Vec2(0, 0)));
        addChild(panel, 100, NameMdfPanel::kName);
    }
}
