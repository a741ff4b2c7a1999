// The novice guide's tutorial game: each step's prompt, hand and touch gate. The answers to the
// player's asks are scripted by the control core; this file only shows the steps.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "game/CDice.h"
#include "game/CGameGuide.h"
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
// The hand slot of card 23 in the scripted hand.
constexpr int kRemoteDiceSlot = 2;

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
    control()->pushGuideScript(Script::kRound1);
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
        if (part) regions.emplace_back(worldRect(part), label);
    };
    mark(handPanel(m_uiLayer), "propcard");
    mark(m_storeButton, "gemstore");
    mark(m_dice, "dicectrl");
    if (m_seatsPanel) {
        mark(m_seatsPanel, "seatpanel");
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
    // The card, its dice faces and then the dice: the whole hand stays open.
    PropCardPanel* panel = handPanel(m_uiLayer);
    guide->setGate(panel);
    if (!panel) return;
    const auto& slots = panel->handList()->items();
    if (kRemoteDiceSlot < static_cast<int>(slots.size()))
        CGameGuide::pointAt(slots[kRemoteDiceSlot]);
    else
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
    guide->setGate(handPanel(m_uiLayer));
}

void GameScene::endGuide() {
    control()->pushGuideScript(Script::kQuitRoom);
    control()->role().setGuiding(0);
    engine::KvStore* store = engine::KvStore::getInstance();
    store->setString(kDoneKey, "1");
    store->flush();
}
