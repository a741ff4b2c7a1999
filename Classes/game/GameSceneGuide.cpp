// The novice guide's tutorial game: each step's prompt, hand and touch gate. The answers to the
// player's asks are scripted by the control core; this file only shows the steps.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "game/CDice.h"
#include "game/CGameGuide.h"
#include "game/CHero.h"
#include "game/CProCardStore.h"
#include "game/CRoundStatus.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"

namespace {

using Script = CGameControl::GuideScript;
constexpr const char* kDoneKey = "DO_GUIDE";
constexpr const char* kEndKey = "GUIDE_END";
constexpr float kEndPause = 2;
// The hand slot of card 23 in the scripted hand, and of card 5 once 23 is spent.
constexpr int kRemoteDiceSlot = 2;
constexpr int kFreezeSlot = 2;

CGameControl* control() {
    return CGameControl::instance();
}

// A node's drawn rectangle in world space (no rotation on these parts).
engine::Rect worldRect(const engine::Node* node) {
    const engine::Vec2 a = node->toWorldSpace(engine::Vec2(0, 0));
    const engine::Size s = node->contentSize();
    const engine::Vec2 b = node->toWorldSpace(engine::Vec2(s.width, s.height));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                        std::abs(b.y - a.y));
}

}  // namespace

constexpr int kFreezeCard = 5;
// The store slot the tutorial buys from (the scripted purchase reports it whatever is touched).
constexpr int kBoughtSlot = 7;
constexpr const char* kMovingHand = "HAND_MOVING";
// What the watch has seen.
constexpr int kSeenStore = 1;
constexpr int kSeenFreeze = 2;
constexpr int kSeenBought = 4;
constexpr int kSeenLanded = 8;

// The part of the screen a node draws on: its own rectangle, or, for a holder laid over much of
// the screen (the panels are), the union of what its shown children draw.
engine::Rect drawnArea(const engine::Node* node) {
    const engine::Rect own = worldRect(node);
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    if (own.size.width * own.size.height <= vis.width * vis.height / 4 &&
        own.size.width * own.size.height > 0)
        return own;
    engine::Rect drawn;
    for (const engine::Node* c : node->children())
        if (c->visible()) drawn = drawn.united(drawnArea(c));
    return drawn;
}

// The first node named `name` below `node`, depth first.
engine::Node* below(engine::Node* node, const std::string& name) {
    for (engine::Node* c : node->children()) {
        if (c->name() == name) return c;
        if (engine::Node* found = below(c, name)) return found;
    }
    return nullptr;
}

// The hand of cards, found by its name: the panel comes with the cards feature.
PropCardPanel* handPanel(engine::Node* uiLayer) {
    return dynamic_cast<PropCardPanel*>(uiLayer->child(PropCardPanel::kName));
}

CGameGuide* GameScene::gameGuide() const {
    return dynamic_cast<CGameGuide*>(m_uiLayer->child(CGameGuide::kName));
}

void GameScene::evtGuidingRound1() {
    if (!gameGuide()) {
        CGameGuide* guide = CGameGuide::create();
        if (!guide) return;
        m_uiLayer->addChild(guide, CGameGuide::kZ);
    }
    gameGuide()->setWatch([this] { watchGuide(); });
    control()->pushGuideScript(Script::kRound1);
}

void GameScene::watchGuide() {
    CGameGuide* guide = gameGuide();
    PropCardPanel* panel = handPanel(m_uiLayer);
    const int step = control()->role().guiding();
    if (!guide) return;
    // The game's end: only the statement's close button is left to press.
    if (engine::Node* close = m_uiLayer->child(kStatementClose)) {
        if (guide->gate() != close) {
            // The teacher has said all; the statement is the player's to read.
            guide->hideTeacher();
            guide->setGate(close);
        }
        return;
    }
    if (!panel) return;
    if (step == 3) {
        // Card 23 chosen: the hand goes to the first face of the dice-face panel.
        engine::ui::Widget* faces = panel->dicePanel();
        if (faces && faces->visible()) {
            engine::Node* first = below(faces, "FACE1");
            if (first && !first->child(CGameGuide::kHand)) {
                CGameGuide::pointAt(first);
                guide->setGate(first);
            }
        }
        // The scripted walk offers the build dialog: the hand and the gate on its OK button.
        if (engine::Node* dialog = child("SELECT_HOUSE")) {
            engine::Node* ok = below(dialog, "BTN_OK");
            if (ok && !ok->child(CGameGuide::kHand)) {
                CGameGuide::pointAt(ok);
                guide->setGate(ok);
                // The dialog fills the middle; on the left it would cut the teacher's text.
                guide->placeTeacher(CGameGuide::Side::kRight);
            }
        }
        watchGuideStore(guide, panel);
    } else if (step == 4) {
        // Card 5 gone from the hand with its event: the dice's turn.
        const int held = panel->count(kFreezeCard);
        if (held > 0) guide->see(kSeenFreeze);
        if (held == 0 && (guide->seen() & kSeenFreeze)) {
            guide->removeChild(kMovingHand);
            CGameGuide::pointAt(m_dice);
            guide->setGate(m_dice);
            control()->role().setGuiding(5);
        }
    }
}

void GameScene::watchGuideStore(CGameGuide* guide, PropCardPanel* panel) {
    // Round 3's store: the hand on slot 7 (card 5), the purchase, then the close button; once
    // closed, the Freeze card's step.
    auto* store = dynamic_cast<CProCardStore*>(m_uiLayer->child(CProCardStore::kName));
    if (!store) return;
    const bool open = store->visible();
    const int seen = guide->seen();
    engine::Node* slot = store->slot(kBoughtSlot);
    if (open && !(seen & kSeenStore)) {
        guide->see(kSeenStore);
        if (m_storeButton)
            if (engine::Node* hand = m_storeButton->child(CGameGuide::kHand))
                hand->removeFromParent();
        // The store fills the middle of the screen; on the right the teacher hides none of it.
        guide->placeTeacher(CGameGuide::Side::kRight);
        CGameGuide::pointAt(slot);
        guide->setGate(slot);
    } else if (open && (seen & kSeenStore) && !(seen & kSeenBought) &&
               (m_uiLayer->child(CProCardStore::kFlyingCard) || panel->count(kFreezeCard) > 0)) {
        // Bought: nothing more to press until the card has reached the hand.
        guide->see(kSeenBought);
        if (slot)
            if (engine::Node* hand = slot->child(CGameGuide::kHand)) hand->removeFromParent();
        guide->setGate(nullptr);
    } else if (open && (seen & kSeenBought) && !(seen & kSeenLanded) &&
               panel->count(kFreezeCard) > 0) {
        guide->see(kSeenLanded);
        guide->setText("step3b");
        engine::Node* close = store->child(CProCardStore::kClose);
        CGameGuide::pointAt(close);
        guide->setGate(close);
    } else if (!open && (seen & kSeenLanded)) {
        showGuidingStep3p();
    }
}

void GameScene::guideTurnStart(int seat, int myseat, int round) {
    CGameGuide* guide = gameGuide();
    if (!guide) return;
    if (seat == myseat) {
        if (round == 1) showGuidingStep1();
        if (round == 2) showGuidingStep2();
        if (round == 3) showGuidingStep3();
        return;
    }
    switch (round) {
        case 1:
            guide->setText("step1b");
            guide->showContinue([] { control()->pushGuideScript(Script::kRivalWalk1); });
            break;
        case 2:
            guide->placeTeacher(CGameGuide::Side::kLeft);
            guide->setText("step2b");
            guide->showContinue([] { control()->pushGuideScript(Script::kRivalWalk2); });
            break;
        case 3:
            guide->setText("step3c");
            guide->setGate(nullptr);
            once(kEndKey, kEndPause, [] { control()->pushGuideScript(Script::kEnd); });
            break;
        default:
            break;
    }
}

void GameScene::showGuidingStep1() {
    CGameGuide* guide = gameGuide();
    if (!guide) return;
    std::vector<std::pair<engine::Rect, std::string>> regions;
    auto mark = [&regions](const engine::Node* part, const char* label) {
        if (!part) return;
        const engine::Rect area = drawnArea(part);
        if (area.size.width > 0 && area.size.height > 0) regions.emplace_back(area, label);
    };
    // The cards held, not the whole strip: the hole would reach the store button and the
    // own panel and their labels.
    if (PropCardPanel* panel = handPanel(m_uiLayer)) {
        engine::Rect cards;
        for (const engine::Node* slot : panel->handList()->items())
            cards = cards.united(drawnArea(slot));
        if (!cards.empty()) regions.emplace_back(cards, "propcard");
    }
    mark(m_storeButton, "gemstore");
    mark(m_dice, "dicectrl");
    if (m_seatsPanel) {
        // The seat items only: the own panel sits in the other corner with its own label.
        engine::Rect seats;
        for (const auto& entry : m_heroes)
            if (const CSeatNode* item = m_seatsPanel->seatItem(entry.first))
                seats = seats.united(drawnArea(item));
        if (!seats.empty()) regions.emplace_back(seats, "seatpanel");
        mark(m_seatsPanel->ownPanel(), "selfinfo");
    }
    mark(m_roundStatus, "roundinfo");
    guide->showDark(regions);
    guide->setText("step0");
    guide->showContinue([this] {
        CGameGuide* g = gameGuide();
        if (!g) return;
        g->hideDark();
        g->setText("step1a");
        CGameGuide::pointAt(m_dice);
        g->setGate(m_dice);
        control()->role().setGuiding(2);
    });
}

void GameScene::showGuidingStep2() {
    CGameGuide* guide = gameGuide();
    if (!guide) return;
    guide->setText("step2a");
    control()->role().setGuiding(3);
    PropCardPanel* panel = handPanel(m_uiLayer);
    guide->setGate(nullptr);
    if (!panel) return;
    const auto& slots = panel->handList()->items();
    if (kRemoteDiceSlot < static_cast<int>(slots.size())) {
        CGameGuide::pointAt(slots[kRemoteDiceSlot]);
        guide->setGate(slots[kRemoteDiceSlot]);
    } else
        engine::log("guide: the hand has no slot %d for the hand to point at", kRemoteDiceSlot);
}

void GameScene::showGuidingStep3() {
    CGameGuide* guide = gameGuide();
    if (!guide) return;
    guide->setText("step3a");
    CGameGuide::pointAt(m_storeButton);
    guide->setGate(m_storeButton);
}

void GameScene::showGuidingStep3p() {
    CGameGuide* guide = gameGuide();
    if (!guide) return;
    control()->role().setGuiding(4);
    guide->setText("step3b");
    guide->placeTeacher(CGameGuide::Side::kLeft);
    PropCardPanel* panel = handPanel(m_uiLayer);
    guide->setGate(nullptr);
    CHero* rival = hero(2);
    if (!panel || !rival) return;
    // The drag starts on card 5's slot.
    const auto& slots = panel->handList()->items();
    if (kFreezeSlot < static_cast<int>(slots.size()))
        guide->setGate(slots[kFreezeSlot]);
    else
        engine::log("guide: the hand has no slot %d for the Freeze card", kFreezeSlot);
    // A hand that shows the drag from slot 2 onto the rival's hero, again and again.
    const engine::Vec2 from = guide->toNodeSpace(panel->cardWorldPos(kFreezeSlot));
    const engine::Size rs = rival->contentSize();
    const engine::Vec2 to =
        guide->toNodeSpace(rival->toWorldSpace(engine::Vec2(rs.width / 2, rs.height / 2)));
    guide->removeChild(kMovingHand);
    engine::Sprite* hand = engine::Sprite::fromFrame("ui_guide_hand.png");
    hand->setAnchor(0.2f, 0.8f);
    hand->setPosition(from);
    hand->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::Delay::create(0.2f), engine::MoveTo::create(1.0f, to),
                                  engine::Delay::create(0.8f), engine::Place::create(from)})));
    guide->addChild(hand, 4, kMovingHand);
}

void GameScene::endGuide() {
    control()->pushGuideScript(Script::kQuitRoom);
    control()->role().setGuiding(0);
    engine::KvStore* store = engine::KvStore::getInstance();
    store->setString(kDoneKey, "1");
    store->flush();
}
