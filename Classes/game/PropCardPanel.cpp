/*
 * Shows the hand as a horizontal strip of card and magic slots and turns touches into uses. m_hand
 * and m_list run in parallel: entry i of one is slot i of the other, so adding or removing must
 * change both. A chosen card reaches m_hooks.use in one of three ways: dragged onto the board with
 * a target found by m_hooks.aim, by the use button with target 0, or by the dice panel with a face
 * from 1 to 6. Using a card doesn't take it out of the hand here; that is delCard()'s work.
 */
#include "game/PropCardPanel.h"

#include <cstdlib>
#include <string>

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/ProgressFromTo.h"
#include "engine/ProgressTimer.h"
#include "engine/RepeatForever.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "json/Json.h"

using engine::Sprite;
using engine::Vec2;
using engine::ui::Widget;

namespace {

constexpr float kSlotGap = 10;
constexpr int kVisibleSlots = 6;
constexpr float kCardY = 92;
constexpr float kMagicY = 86;
constexpr float kNameY = 28;
constexpr int kNameSize = 26;
constexpr float kNameMargin = 4;
constexpr float kDiceListWidth = 476;
constexpr float kDiceListHeight = 76;
constexpr float kDiceGap = 4;
// Lets coolMagic() find and stop a sweep that is still running.
constexpr int kSweepTag = 61;

std::string cardName(int id) {
    return CGameCfg::instance()->nameText("card_" + std::to_string(id));
}

// From 10 up one picture serves for all: 9 gives card_num9.png, while 10 and 25 both give
// card_num9+.png.
std::string countFrame(int count) {
    return count >= 10 ? "card_num9+.png" : "card_num" + std::to_string(count) + ".png";
}

}  // namespace

PropCardPanel::PropCardPanel() = default;

PropCardPanel* PropCardPanel::create() {
    PropCardPanel* panel = engine::make<PropCardPanel>();
    return panel->init() ? panel : nullptr;
}

// Cards used by dropping them on a target. kRemoteDice itself is left out, as it is used through
// the dice panel.
bool PropCardPanel::draggable(int id) {
    return (id > 0 && id < kRemoteDice) || id == kLeap;
}

// Cards and magics that need no target on the board: choosing one brings up the use button.
bool PropCardPanel::usedByButton(int id) {
    return (id >= 24 && id <= 35) || id == 10101 || id == 10102 || id == 10301 || id == 10302;
}

// Shrinks a long name but never enlarges a short one: 150 wide in 120 gives scale 0.8, 100 wide
// gives 1. The test for width > 0 keeps a frame narrower than its margins from giving a zero or
// negative scale.
void PropCardPanel::fitToWidth(engine::ui::Text* name, float width) {
    if (!name) return;
    const float natural = name->naturalSize().width;
    name->setScale(natural > width && width > 0 ? width / natural : 1.0f);
}

// The slot size is measured first, since the strip, the button and the dice panel are placed by
// it. The touch listener comes last, when the nodes its handlers use exist.
bool PropCardPanel::init() {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    setContentSize(vis);
    setName(kName);
    {
        engine::RefPtr<Sprite> probe(Sprite::fromFrame("touch_card.png"));
        m_slot = probe->contentSize();
    }
    const float w = m_slot.width;
    const float h = m_slot.height;

    // Six slots and the five gaps between them: with slots 120 wide, (120 + 10) * 6 - 10 = 770.
    m_list =
        engine::ui::ListView::create(engine::Size((w + kSlotGap) * kVisibleSlots - kSlotGap, h));
    m_list->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    m_list->setMargin(kSlotGap);
    m_list->setAnchor(0.5f, 0);
    m_list->setPosition(vis.width / 2, 0);
    // The strip must let touches through, because dragging a card is followed by the panel's own
    // listener below.
    m_list->setSwallow(false);
    // Select::Start chooses the card and may begin a drag; the other phase hands scrolling back.
    m_list->onSelect([this](engine::ui::ListView* list, engine::ui::ListView::Select phase) {
        if (phase == engine::ui::ListView::Select::Start) {
            onClickItem(list->selectedIndex());
        } else if (m_hooks.scroll) {
            m_hooks.scroll(true);
        }
    });
    addChild(m_list, 0, kHandList);

    m_useButton = engine::ui::Button::create("btn_use_card.png");
    m_useButton->setAnchor(0.5f, 0);
    m_useButton->setPosition(vis.width / 2, h);
    m_useButton->setVisible(false);
    m_useButton->onClick([this](Widget*) { onBtnUseCard(); });
    addChild(m_useButton, 1, kUseButton);

    m_dicePanel = engine::ui::Layout::create();
    {
        Sprite* bg = Sprite::fromFrame("any_dice_bg.png");
        m_dicePanel->setContentSize(bg->contentSize());
        bg->setAnchor(0, 0);
        m_dicePanel->addChild(bg, -1);
    }
    m_dicePanel->setAnchor(0.5f, 0);
    // The same place as the use button, right above the strip. resetListItemSelected() hides both
    // before either is shown.
    m_dicePanel->setPosition(vis.width / 2, h);
    m_dicePanel->setVisible(false);
    engine::ui::ListView* faces =
        engine::ui::ListView::create(engine::Size(kDiceListWidth, kDiceListHeight));
    faces->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    faces->setMargin(kDiceGap);
    faces->setAnchor(0.5f, 0.5f);
    faces->setPosition(m_dicePanel->contentSize().width / 2, m_dicePanel->contentSize().height / 2);
    for (int n = 1; n <= 6; ++n) {
        engine::ui::Button* face =
            engine::ui::Button::create("any_dice_dot" + std::to_string(n) + ".png");
        // The tag is the face number the click handler passes on as the target.
        face->setTag(n);
        face->setName("FACE" + std::to_string(n));
        face->onClick([this](Widget* b) { onBtnUseCardAnyDice(b->tag()); });
        faces->pushBack(face);
    }
    m_dicePanel->addChild(faces, 0, "FACES");
    addChild(m_dicePanel, 1, kDicePanel);

    // Held by a RefPtr because the mark moves from slot to slot: removeFromParent() would
    // otherwise drop its last reference.
    m_mark = engine::RefPtr<Sprite>(Sprite::fromFrame("touch_card.png"));
    m_mark->setAnchor(1, 0);

    m_drag = Sprite::create();
    // The picture hangs by its bottom right corner, so it lies up and to the left of the finger
    // instead of under it.
    m_drag->setAnchor(1, 0);
    m_drag->setVisible(false);
    addChild(m_drag, 2, kDragPicture);

    engine::TouchListener* touches = engine::TouchListener::create();
    touches->onBegan = [this](engine::Touch* t) { return onCardTouchBegan(t); };
    touches->onMoved = [this](engine::Touch* t) { onCardTouchMoved(t); };
    touches->onEnded = [this](engine::Touch* t) { onCardTouchEnded(t); };
    // A cancelled touch must clean up too, or the drag picture would stay and scrolling would
    // remain off.
    touches->onCancelled = [this](engine::Touch* t) { onCardTouchEnded(t); };
    engine::Director::getInstance()->input().addTouchListener(touches, m_list);
    return true;
}

// The part common to cards and magics. It takes z 1 to 3, which leaves 4 for the count or the
// cooling cover and 5 for the selection mark.
Widget* PropCardPanel::makeSlot(int id, const char* frame, float cardY) {
    const float w = m_slot.width;
    Widget* slot = Widget::create();
    slot->setContentSize(m_slot);
    slot->setTouchEnabled(true);
    slot->setSwallow(false);
    slot->setTag(id);
    Sprite* frameSprite = Sprite::fromFrame(frame);
    frameSprite->setPosition(w / 2, m_slot.height / 2);
    slot->addChild(frameSprite, 1, "FRAME");
    Sprite* card = Sprite::fromFrame("card" + std::to_string(id) + ".png");
    card->setPosition(w / 2, cardY);
    slot->addChild(card, 2, "CARD");
    engine::ui::Text* name = engine::ui::Text::create(cardName(id), kNameSize);
    name->setPosition(w / 2, kNameY);
    // A frame 120 wide leaves 112 for the name.
    fitToWidth(name, frameSprite->contentSize().width - 2 * kNameMargin);
    slot->addChild(name, 3, "NAME");
    return slot;
}

Widget* PropCardPanel::makeCardSlot(int id, int count) {
    Widget* slot = makeSlot(id, "propcard_frame.png", kCardY);
    Sprite* num = Sprite::create();
    num->setAnchor(0, 1);
    num->setPosition(0, m_slot.height);
    slot->addChild(num, 4, "NUM");
    // Finds the sprite by its name, so it must follow the addChild() above.
    setCountPicture(slot, count);
    return slot;
}

// The cooling cover starts hidden, which means ready. coolMagic() and cooling() reach it and its
// parts by the names COOL, PT and NUM, so these must stay in step.
Widget* PropCardPanel::makeMagicSlot(int id) {
    const float w = m_slot.width;
    Widget* slot = makeSlot(id, "magic_frame.png", kMagicY);
    Sprite* cover = Sprite::fromFrame("magic_dark_mask.png");
    cover->setPosition(w / 2, kMagicY);
    cover->setVisible(false);
    const engine::Size c = cover->contentSize();
    engine::ProgressTimer* sweep = engine::ProgressTimer::create("magic_timer_mask.png");
    sweep->setType(engine::ProgressTimer::Type::Radial);
    sweep->setReverse(true);
    sweep->setPosition(c.width / 2, c.height / 2);
    cover->addChild(sweep, 0, "PT");
    engine::ui::DigitText* rounds =
        engine::ui::DigitText::create("0", "Common/lev_num.png", 15, 24, '0');
    rounds->setPosition(c.width / 2, c.height / 2);
    cover->addChild(rounds, 1, "NUM");
    slot->addChild(cover, 4, "COOL");
    return slot;
}

void PropCardPanel::setCountPicture(Widget* slot, int count) {
    if (auto* num = dynamic_cast<Sprite*>(slot->child("NUM"))) num->setFrame(countFrame(count));
}

// The index is good for both m_hand and m_list; -1 means the id isn't in the hand.
int PropCardPanel::indexOf(int id) const {
    for (std::size_t i = 0; i < m_hand.size(); ++i)
        if (m_hand[i].first == id) return static_cast<int>(i);
    return -1;
}

// A magic in the hand counts as 1, whatever its cooling.
int PropCardPanel::count(int id) const {
    const int i = indexOf(id);
    return i < 0 ? 0 : m_hand[i].second;
}

// The rounds left are stored nowhere but in the cover's digits, so they are read back from there:
// a visible cover showing "3" gives 3, a hidden one gives 0.
int PropCardPanel::cooling(int id) const {
    const int i = indexOf(id);
    const Widget* slot = i < 0 ? nullptr : m_list->item(static_cast<std::size_t>(i));
    const Node* cover = slot ? slot->child("COOL") : nullptr;
    if (!cover || !cover->visible()) return 0;
    const auto* num = dynamic_cast<const engine::ui::DigitText*>(cover->child("NUM"));
    return num ? std::atoi(num->string().c_str()) : 0;
}

// For an id above kFirstMagic, count means rounds of cooling, not copies: 3 covers the magic for
// three rounds, 0 shows it ready. The magic is added if it isn't in the hand yet.
void PropCardPanel::addCard(int id, int count) {
    if (id > kFirstMagic) {
        if (indexOf(id) < 0) addMagic(id);
        coolMagic(id, count, count > 0);
        return;
    }
    if (id <= 0 || count <= 0) {
        engine::log("cards: card %d with count %d not added", id, count);
        return;
    }
    const int i = indexOf(id);
    if (i >= 0) {
        // Copies of a card share one slot: 2 held plus 3 added show as 5.
        m_hand[i].second += count;
        setCountPicture(m_list->item(i), m_hand[i].second);
        return;
    }
    m_list->pushBack(makeCardSlot(id, count));
    m_hand.emplace_back(id, count);
}

// Takes away one copy. With the last one the slot goes too, and the entries behind it move up by
// one in both lists alike.
void PropCardPanel::delCard(int id) {
    const int i = indexOf(id);
    if (i < 0) return;
    if (--m_hand[i].second <= 0) {
        // Done before the slot is removed, because the selection mark is that slot's child and the
        // buttons above belong to this card.
        if (m_selected && m_cardId == id) resetListItemSelected();
        m_list->removeItem(i);
        m_hand.erase(m_hand.begin() + i);
        return;
    }
    setCountPicture(m_list->item(i), m_hand[i].second);
}

void PropCardPanel::addMagic(int id) {
    m_list->pushBack(makeMagicSlot(id));
    m_hand.emplace_back(id, 1);
}

// Shows the rounds left on a magic. With start the cover appears and its sweep begins anew;
// without it just the number changes, and at 0 the cover goes.
void PropCardPanel::coolMagic(int id, int rounds, bool start) {
    // A hero's magic ending in n sits in the n-th slot (magics come first in the hand).
    const int i = id % 10 - 1;
    // Id 10102 gives index 1, the second slot; an id ending in 0 gives -1 and is refused.
    if (i < 0 || i >= static_cast<int>(m_hand.size())) {
        engine::log("cards: magic %d names slot %d, outside the hand; no cooling shown", id, i);
        return;
    }
    Node* cover = m_list->item(i)->child("COOL");
    // An ordinary card in that slot has no cover, so nothing happens.
    if (!cover) return;
    if (start) {
        cover->setVisible(true);
        if (Node* sweep = cover->child("PT")) {
            // Without this a second start would leave two sweeps driving the same timer. The sweep
            // repeats at a fixed pace and doesn't measure the cooling; the number does that.
            sweep->stopActionsByTag(kSweepTag);
            engine::Action* a = engine::RepeatForever::create(
                engine::ProgressFromTo::create(kSweepSeconds, 100, 0));
            a->setTag(kSweepTag);
            sweep->runAction(a);
        }
    }
    if (auto* num = dynamic_cast<engine::ui::DigitText*>(cover->child("NUM")))
        num->setString(std::to_string(rounds < 0 ? 0 : rounds));
    // Also undoes the cover shown above when start comes with no rounds.
    if (rounds <= 0) cover->setVisible(false);
}

// Adds to the hand without clearing it, so loading the same list twice doubles the cards. The
// magics must come first in the list, in the order of their last digit, as coolMagic() finds their
// slots by it.
void PropCardPanel::loadHand(const cJSON* cards) {
    for (const cJSON* pair : json::items(cards)) {
        if (!cJSON_IsArray(pair) || json::size(pair) < 2) {
            engine::log("cards: a hand entry is not an [id, count] pair, skipped");
            continue;
        }
        const auto id = json::asI32(cJSON_GetArrayItem(pair, 0));
        const auto n = json::asI32(cJSON_GetArrayItem(pair, 1));
        if (!id || !n) continue;
        addCard(*id, *n);
    }
}

// Gives the slot's centre. The -1 of indexOf() may be passed in; it gives the zero point, as does
// an index without a slot.
Vec2 PropCardPanel::cardWorldPos(int index) const {
    Widget* slot = index >= 0 ? m_list->item(static_cast<std::size_t>(index)) : nullptr;
    if (!slot) return Vec2();
    return slot->toWorldSpace(Vec2(m_slot.width / 2, m_slot.height / 2));
}

// Leaves m_cardId alone on purpose: onClickItem() sets the new id before this runs by way of
// onListItemSelected().
void PropCardPanel::resetListItemSelected() {
    m_selected = false;
    m_mark->removeFromParent();
    m_useButton->setVisible(false);
    m_dicePanel->setVisible(false);
}

void PropCardPanel::onClickItem(int index) {
    engine::log("On click item %d", index);
    if (index < 0 || index >= static_cast<int>(m_hand.size())) return;
    m_cardId = m_hand[index].first;
    // Scrolling stays off while the finger is down; onCardTouchEnded() turns it on again.
    if (m_hooks.scroll) m_hooks.scroll(false);
    if (draggable(m_cardId)) {
        m_dragging = true;
        // -1 stands for no target, so a card released before it was aimed at anything isn't used.
        m_target = -1;
        m_drag->setFrame("card" + std::to_string(m_cardId) + ".png");
        m_drag->setVisible(true);
    }
    onListItemSelected(index);
}

void PropCardPanel::onListItemSelected(int index) {
    // Takes the mark off the previous slot first, since a node can have just one parent.
    resetListItemSelected();
    m_selected = true;
    Widget* slot = m_list->item(static_cast<std::size_t>(index));
    if (slot) {
        m_mark->setPosition(m_slot.width, 0);
        slot->addChild(m_mark.get(), 5, kSelectionMark);
    }
    if (usedByButton(m_cardId)) m_useButton->setVisible(true);
    if (m_cardId == kRemoteDice) m_dicePanel->setVisible(true);
}

// A hidden node counts as outside, although its rectangle still covers the spot.
bool PropCardPanel::insideShown(const Node* node, Vec2 world) const {
    return node->visible() && node->contentRect().contains(node->toNodeSpace(world));
}

bool PropCardPanel::onCardTouchBegan(engine::Touch* touch) {
    const Vec2 at = touch->location();
    // If onClickItem() has already begun a drag, the picture goes to the finger at once rather
    // than at the first move.
    if (m_dragging && draggable(m_cardId)) m_drag->setPosition(at);
    // A touch elsewhere drops the selection. The button and the dice panel are excepted, or
    // pressing them would hide them before their click arrives.
    if (m_selected && !insideShown(m_list, at) && !insideShown(m_useButton, at) &&
        !insideShown(m_dicePanel, at))
        resetListItemSelected();
    return true;
}

void PropCardPanel::onCardTouchMoved(engine::Touch* touch) {
    if (!m_dragging) return;
    const Vec2 at = touch->location();
    m_drag->setPosition(at);
    const Vec2 inList = m_list->toNodeSpace(at);
    // The strip lies along the bottom edge, so its height is compared with the world y. With slots
    // 150 high and a list 770 wide, a finger at y 100 and list x 300 is over the strip, at y 200
    // over the board.
    const bool overStrip =
        at.y <= m_slot.height && inList.x >= 0 && inList.x <= m_list->contentSize().width;
    if (overStrip) {
        // m_target may keep its last value here; m_onBoard being false is what prevents the use if
        // the card is released over the strip.
        m_onBoard = false;
        return;
    }
    m_onBoard = true;
    if (m_hooks.aim) m_target = m_hooks.aim(m_cardId, at, touch);
}

void PropCardPanel::onCardTouchEnded(engine::Touch*) {
    if (m_dragging && draggable(m_cardId)) {
        // Cleared before the hook is called, so code run from it finds the drag already over.
        m_dragging = false;
        m_drag->setVisible(false);
        // A drop without a target leaves m_onBoard set. That does no harm, as onClickItem() puts
        // m_target back to -1 for the next drag.
        if (m_onBoard && m_target != -1) {
            if (m_hooks.use) m_hooks.use(m_cardId, m_target);
            // Forgotten after the hook, not before: a delCard() made from within it still compares
            // m_cardId to drop the selection.
            m_cardId = 0;
            m_target = -1;
            m_onBoard = false;
        }
    }
    // Runs for touches that dragged nothing as well, to undo the scroll(false) of onClickItem().
    if (m_hooks.scroll) m_hooks.scroll(true);
}

void PropCardPanel::onBtnUseCard() {
    if (m_hooks.use) m_hooks.use(m_cardId, 0);
    resetListItemSelected();
}

// The face takes the target's place in the hook, so for kRemoteDice the second argument is a
// number from 1 to 6 and not a place on the board.
void PropCardPanel::onBtnUseCardAnyDice(int face) {
    if (m_hooks.use) m_hooks.use(m_cardId, face);
    resetListItemSelected();
}
