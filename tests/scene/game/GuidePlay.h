#pragma once

// Plays the tutorial game the way a player does, through the gate and the pointing hand, step
// by step; shared by the game scene's guide test and the lobby's test that runs it to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control/CGameControl.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CDice.h"
#include "game/CGameGuide.h"
#include "game/CHero.h"
#include "game/CProCardStore.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"
#include "support/Wait.h"

class GuidePlay {
  public:
    // A node's rectangle on the screen (no rotation on the guide's parts).
    static engine::Rect worldRect(const engine::Node* n) {
        const engine::Vec2 a = n->toWorldSpace(engine::Vec2(0, 0));
        const engine::Size s = n->contentSize();
        const engine::Vec2 b = n->toWorldSpace(engine::Vec2(s.width, s.height));
        return engine::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    }

    GuidePlay(engine::TestDriver& driver, GameScene* game) : m_driver(driver), m_game(game) {}

    CGameGuide* guide() const { return m_game->gameGuide(); }
    PropCardPanel* hand() const {
        return dynamic_cast<PropCardPanel*>(m_game->uiLayer()->child(PropCardPanel::kName));
    }
    CProCardStore* store() const {
        return dynamic_cast<CProCardStore*>(m_game->uiLayer()->child(CProCardStore::kName));
    }
    std::string shownText() const {
        CGameGuide* g = guide();
        engine::Node* teacher = g ? g->child(CGameGuide::kTeacher) : nullptr;
        auto* t =
            teacher ? dynamic_cast<engine::ui::Text*>(teacher->child(CGameGuide::kText)) : nullptr;
        return t ? t->string() : "<none>";
    }
    ::testing::AssertionResult textBecomes(const std::string& key) {
        const std::string want = CGameGuide::text(key);
        if (frameUntil([&] { return shownText() == want; }, std::chrono::seconds(10)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the teacher says \"" << shownText() << "\", not " << key;
    }
    // Taps the gate's target, where the hand points.
    ::testing::AssertionResult tapGate(const char* what) {
        engine::Node* target = guide() ? guide()->gate() : nullptr;
        if (!target) return ::testing::AssertionFailure() << "no gate for " << what;
        // What the hand points at is never under the teacher (the continue button is on it).
        const engine::Node* teacher = guide()->teacher();
        if (target != guide()->continueButton() && teacher->visible() &&
            worldRect(teacher).contains(engine::TestDriver::centreOf(target)))
            return ::testing::AssertionFailure() << what << " lies under the teacher";
        m_driver.tapNode(target);
        m_driver.step(1);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult gateBecomes(const char* what, engine::Node* want) {
        if (want && frameUntil([&] { return guide()->gate() == want; }, std::chrono::seconds(5)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the gate is not on " << what;
    }

    // The teacher's text lies clear of `n` (a dialog or the store in the middle of the screen),
    // so neither hides the other.
    ::testing::AssertionResult teacherClearOf(const char* what, const engine::Node* n) const {
        if (!n) return ::testing::AssertionFailure() << "no " << what;
        const engine::Node* text = guide()->teacher()->child(CGameGuide::kText);
        if (!text) return ::testing::AssertionFailure() << "no teacher's text";
        if (worldRect(text).intersects(worldRect(n)))
            return ::testing::AssertionFailure() << "the teacher's text lies over " << what;
        return ::testing::AssertionSuccess();
    }

    // From the first step's prompt to the second local round's card step.
    ::testing::AssertionResult toCardStep() {
        if (auto r = tapGate("continue"); !r) return r;
        if (auto r = gateBecomes("the dice", m_game->dice()); !r) return r;
        if (auto r = tapGate("the dice"); !r) return r;
        if (auto r = textBecomes("step1b"); !r) return r;
        if (auto r = tapGate("continue"); !r) return r;
        return textBecomes("step2a");
    }
    // Card 23, its first face, the build dialog's OK, the other seat's round: the store step.
    ::testing::AssertionResult toStoreStep() {
        if (auto r = tapGate("card 23"); !r) return r;
        if (!frameUntil([&] { return guide()->gate() && guide()->gate()->name() == "FACE1"; },
                        std::chrono::seconds(5)))
            return ::testing::AssertionFailure() << "no gate on the first dice face";
        if (auto r = tapGate("the first face"); !r) return r;
        if (!frameUntil([&] { return guide()->gate() && guide()->gate()->name() == "BTN_OK"; },
                        std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "no gate on the build dialog's OK";
        engine::Node* dialog = m_game->child("SELECT_HOUSE");
        if (auto r = teacherClearOf("the build dialog", dialog ? dialog->child("BG") : nullptr); !r)
            return r;
        if (auto r = tapGate("build"); !r) return r;
        if (auto r = textBecomes("step2b"); !r) return r;
        if (auto r = tapGate("continue"); !r) return r;
        return textBecomes("step3a");
    }
    // The store opened, card 5 bought from slot 7, the store closed: the Freeze card's step.
    ::testing::AssertionResult toFreezeStep() {
        if (auto r = tapGate("the store button"); !r) return r;
        if (auto r = gateBecomes("slot 7", store()->slot(7)); !r) return r;
        if (auto r = teacherClearOf("the store", store()); !r) return r;
        if (auto r = tapGate("slot 7"); !r) return r;
        engine::Node* close = store()->child(CProCardStore::kClose);
        if (auto r = gateBecomes("the store's close button", close); !r) return r;
        if (auto r = tapGate("close"); !r) return r;
        if (!frameUntil([] { return CGameControl::instance()->role().guiding() == 4; },
                        std::chrono::seconds(2)))
            return ::testing::AssertionFailure() << "the store's close did not lead on";
        return ::testing::AssertionSuccess();
    }
    // Drags the card in the gated slot to `to` (world), the way a finger does.
    void dragGatedCard(engine::Vec2 to) {
        const engine::Vec2 from = engine::TestDriver::centreOf(guide()->gate());
        m_driver.drag(from, to, 12);
        m_driver.step(1);
    }
    // Where the moving hand shows the drag ending: the middle of seat 2's hero.
    engine::Vec2 rivalMiddle() const {
        CHero* rival = m_game->hero(2);
        const engine::Size s = rival->contentSize();
        return rival->toWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    }
    // Card 5 onto the rival, the last throw, the other seat's round 3 and the game's end, up
    // to the statement's close button behind the gate.
    ::testing::AssertionResult toStatement() {
        dragGatedCard(rivalMiddle());
        if (auto r = gateBecomes("the dice", m_game->dice()); !r) return r;
        if (auto r = tapGate("the dice"); !r) return r;
        if (auto r = textBecomes("step3c"); !r) return r;
        if (!frameUntil([&] { return m_game->uiLayer()->child(GameScene::kStatementClose); },
                        std::chrono::seconds(20)))
            return ::testing::AssertionFailure() << "no statement";
        return gateBecomes("the statement's close button",
                           m_game->uiLayer()->child(GameScene::kStatementClose));
    }

  private:
    engine::TestDriver& m_driver;
    GameScene* m_game;
};
