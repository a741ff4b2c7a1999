// The tutorial game on the headless scene: each step's teacher text, pointing hand and touch
// gate, fed by the scripted answers through the process's real receive queue, and its end that
// stores the guide as done.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "GameFixture.h"
#include "GuidePlay.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CDice.h"
#include "game/CGameGuide.h"
#include "game/CHero.h"
#include "game/CProCardStore.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/PropCardPanel.h"
#include "net/CClient.h"
#include "support/Wait.h"

namespace {

using engine::Node;
using Script = CGameControl::GuideScript;

CGameControl* control() {
    return CGameControl::instance();
}

class Guide_ : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        const fs::path dir = fs::path(::testing::TempDir()) / "guide_game_writable";
        fs::create_directories(dir);
        fs::remove(dir / "settings.json");
        engine::KvStore::getInstance()->setFile((dir / "settings.json").string());
        static std::once_flag started;
        std::call_once(started, [] {
            control()->init();
            CClient::instance().start();
        });
        control()->role().setGuiding(1);
        // The tutorial room as the lobby's scripted match brings it: seats 0 and 2.
        control()->pushGuideJoinRoom();
        ASSERT_TRUE(waitUntil([] { return control()->room().roleAt(2) != nullptr; }));
        drainAll();
    }
    void TearDown() override {
        control()->role().setGuiding(0);
        control()->room().clear();
        drainAll();
        GameSceneFixture::TearDown();
    }
    static void drainAll() {
        for (int q = 0; q < kQidCount; ++q)
            while (control()->queuedCount(q) > 0)
                control()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
    }

    // The guide game entered as the tutorial room enters it, up to the first step's prompt.
    CGameGuide* enter() {
        if (!openScene()) return nullptr;
        EXPECT_TRUE(control()->pushGuideEnterGame());
        EXPECT_TRUE(frameUntil([this] {
            return m_game->gameGuide() && m_game->hero(0) && m_game->hero(2) &&
                   m_game->gameGuide()->continueButton()->visible();
        }));
        return m_game->gameGuide();
    }
    std::string shownText() const {
        auto* t = m_driver.findAs<engine::ui::Text>("GAME_SCENE/LAYER_UI/OP_LAYER/TEACHER/TXT");
        return t ? t->string() : "<none>";
    }
    // Continue pressed; then the step's prompt is awaited by `done`.
    void pressContinue() {
        m_driver.tapNode(m_game->gameGuide()->continueButton());
        m_driver.step(1);
    }
    bool textBecomes(const std::string& key) {
        const std::string want = CGameGuide::text(key);
        return frameUntil([&] { return shownText() == want; }, std::chrono::seconds(10));
    }
};

TEST_F(Guide_, FirstRoundDarkensTheTableAndLabelsItsPartsWithTheContinueButtonGated) {
    CGameGuide* guide = enter();
    ASSERT_NE(nullptr, guide);
    EXPECT_EQ(CGameGuide::text("step0"), shownText());
    EXPECT_EQ(8, m_game->hero(0)->pos());
    EXPECT_EQ(3, m_game->hero(2)->pos());
    Node* dark = guide->child(CGameGuide::kDark);
    ASSERT_NE(nullptr, dark);
    // Each hole is about its part, never the whole screen (the panels are laid over it).
    auto* clip = dynamic_cast<engine::ui::ClippingNode*>(dark);
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(6u, clip->stencil()->children().size());
    for (const Node* hole : clip->stencil()->children()) {
        const engine::Size s = hole->contentSize();
        EXPECT_GT(s.width * s.height, 0);
        EXPECT_LT(s.width * s.height, 1280 * 720 / 4);
    }
    // Each label beside its hole, whole on the screen, never inside the hole (where the
    // clipping would cut it away) and never under the teacher.
    Node* labels = guide->child(CGameGuide::kLabels);
    ASSERT_NE(nullptr, labels);
    const char* keys[] = {"propcard", "gemstore", "dicectrl", "seatpanel", "roundinfo", "selfinfo"};
    for (const char* label : keys) {
        auto* t = dynamic_cast<engine::ui::Text*>(labels->child(label));
        ASSERT_NE(nullptr, t) << label;
        EXPECT_EQ(CGameGuide::text(label), t->string());
        const engine::Rect r = GuidePlay::worldRect(t);
        EXPECT_TRUE(r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= 1280 && r.maxY() <= 720) << label;
        EXPECT_FALSE(r.intersects(GuidePlay::worldRect(guide->teacher()))) << label;
        for (const Node* hole : clip->stencil()->children())
            EXPECT_FALSE(r.intersects(GuidePlay::worldRect(hole))) << label;
    }
    EXPECT_EQ(guide->continueButton(), guide->gate());
    EXPECT_NE(nullptr, guide->continueButton()->child(CGameGuide::kHand));
    EXPECT_EQ(1, control()->role().guiding());
}

TEST_F(Guide_, TapsOutsideTheGateDoNothingAndTheContinueButtonLeadsToTheDice) {
    CGameGuide* guide = enter();
    ASSERT_NE(nullptr, guide);
    // The store button and the dice lie outside the gate: the store stays shut, no throw.
    m_driver.tap("GAME_SCENE/LAYER_UI/" + std::string(GameScene::kStoreButton));
    m_driver.tapNode(m_game->dice());
    m_driver.step(30);
    Node* shop = m_game->uiLayer()->child("PROP_CARD_STORE");
    EXPECT_FALSE(shop && shop->visible());
    EXPECT_EQ(8, m_game->hero(0)->pos());
    EXPECT_EQ(CGameGuide::text("step0"), shownText());

    pressContinue();
    EXPECT_FALSE(guide->continueButton()->visible());
    EXPECT_EQ(CGameGuide::text("step1a"), shownText());
    EXPECT_EQ(m_game->dice(), guide->gate());
    EXPECT_NE(nullptr, m_game->dice()->child(CGameGuide::kHand));
    EXPECT_EQ(2, control()->role().guiding());
    // The darkening shrinks to nothing and goes.
    EXPECT_TRUE(frameUntil([&] { return guide->child(CGameGuide::kDark) == nullptr; },
                           std::chrono::seconds(2)));
}

TEST_F(Guide_, TheThrowBuysTheFirstLotAndTheRivalsRoundLeadsToTheCardStep) {
    CGameGuide* guide = enter();
    ASSERT_NE(nullptr, guide);
    pressContinue();
    // The dice is the one control open now.
    m_driver.tapNode(m_game->dice());
    ASSERT_TRUE(textBecomes("step1b"));
    EXPECT_EQ(13, m_game->hero(0)->pos());
    EXPECT_EQ(nullptr, m_game->dice()->child(CGameGuide::kHand));
    EXPECT_TRUE(guide->continueButton()->visible());
    EXPECT_EQ(guide->continueButton(), guide->gate());

    pressContinue();
    ASSERT_TRUE(textBecomes("step2a"));
    EXPECT_EQ(7, m_game->hero(2)->pos());
    EXPECT_EQ(3, control()->role().guiding());
    auto* hand = dynamic_cast<PropCardPanel*>(m_game->uiLayer()->child(PropCardPanel::kName));
    ASSERT_NE(nullptr, hand);
    const auto& slots = hand->handList()->items();
    ASSERT_GT(slots.size(), 2u);
    EXPECT_NE(nullptr, slots[2]->child(CGameGuide::kHand));
    EXPECT_EQ(slots[2], guide->gate());
}

TEST_F(Guide_, TheRemoteDiceCardThrowsToTheOwnLotAndTheBuildLeadsToTheStoreStep) {
    CGameGuide* guide = enter();
    ASSERT_NE(nullptr, guide);
    pressContinue();
    m_driver.tapNode(m_game->dice());
    ASSERT_TRUE(textBecomes("step1b"));
    pressContinue();
    ASSERT_TRUE(textBecomes("step2a"));
    auto* hand = dynamic_cast<PropCardPanel*>(m_game->uiLayer()->child(PropCardPanel::kName));
    ASSERT_NE(nullptr, hand);
    // The dice outside the gate throws nothing; card 23 opens the dice faces with the hand.
    EXPECT_EQ(hand->handList()->items()[2], guide->gate());
    m_driver.tapNode(m_game->dice());
    m_driver.step(120);
    EXPECT_EQ(13, m_game->hero(0)->pos());
    m_driver.tapNode(hand->handList()->items()[2]);
    m_driver.step(2);
    ASSERT_TRUE(hand->dicePanel()->visible());
    const auto faces = m_driver.findAll("FACE1");
    ASSERT_EQ(1u, faces.size());
    Node* face = faces.front();
    EXPECT_EQ(face, guide->gate());
    EXPECT_NE(nullptr, face->child(CGameGuide::kHand));
    m_driver.tapNode(face);
    // The card's event and the throw: one step to the own lot's neighbour, the build dialog
    // with the hand and the gate on its OK button.
    ASSERT_TRUE(frameUntil([&] { return m_game->child("SELECT_HOUSE") != nullptr; },
                           std::chrono::seconds(10)));
    EXPECT_EQ(14, m_game->hero(0)->pos());
    ASSERT_TRUE(frameUntil([&] { return guide->gate() && guide->gate()->name() == "BTN_OK"; },
                           std::chrono::seconds(2)));
    EXPECT_NE(nullptr, guide->gate()->child(CGameGuide::kHand));
    m_driver.tapNode(guide->gate());
    ASSERT_TRUE(textBecomes("step2b"));
    pressContinue();
    ASSERT_TRUE(textBecomes("step3a"));
    EXPECT_EQ(11, m_game->hero(2)->pos());
    Node* store = m_driver.find("GAME_SCENE/LAYER_UI/" + std::string(GameScene::kStoreButton));
    EXPECT_EQ(store, guide->gate());
}

TEST_F(Guide_, TheStoreShowsItsScriptedStockWithTheHandOnSlot7AndTheBoughtCardLeadsToClose) {
    ASSERT_NE(nullptr, enter());
    GuidePlay play(m_driver, m_game);
    ASSERT_TRUE(play.toCardStep());
    ASSERT_TRUE(play.toStoreStep());
    CGameGuide* guide = play.guide();
    CProCardStore* store = play.store();
    ASSERT_NE(nullptr, store);
    ASSERT_TRUE(play.tapGate("the store button"));
    ASSERT_TRUE(store->visible());
    // The scripted stock, with no refresh asked of a server.
    EXPECT_EQ("2", store->ticketsText()->string());
    EXPECT_EQ("88", store->coinsText()->string());
    const int cards[] = {2, 7, 8, 16, 23, 24, 6, 5, 35, 26, 2, 25};
    for (int i = 0; i < CProCardStore::kSlots; ++i)
        EXPECT_EQ(cards[i], store->slot(i)->tag()) << "slot " << i;
    m_driver.step(1);
    Node* seven = store->slot(7);
    EXPECT_EQ(seven, guide->gate());
    EXPECT_NE(nullptr, seven->child(CGameGuide::kHand));

    // Another slot and the close button lie outside the gate: nothing bought, still open.
    m_driver.tapNode(store->slot(0));
    m_driver.tapNode(store->child(CProCardStore::kClose));
    m_driver.step(30);
    EXPECT_TRUE(store->visible());
    EXPECT_EQ(0, play.hand()->count(5));
    EXPECT_EQ(nullptr, m_game->uiLayer()->child(CProCardStore::kFlyingCard));

    ASSERT_TRUE(play.tapGate("slot 7"));
    // The card flies into the hand; then only the close button is open, with the hand on it.
    Node* close = store->child(CProCardStore::kClose);
    ASSERT_TRUE(play.gateBecomes("close", close));
    EXPECT_EQ(1, play.hand()->count(5));
    EXPECT_EQ(nullptr, seven->child(CGameGuide::kHand));
    EXPECT_NE(nullptr, close->child(CGameGuide::kHand));
    EXPECT_EQ(CGameGuide::text("step3b"), play.shownText());
    EXPECT_EQ(3, control()->role().guiding());
    // Card 5 took the place card 23 left: slot 2.
    EXPECT_EQ(5, play.hand()->handList()->items()[2]->tag());
    // Only the close button is open now: slot 7 again buys nothing more.
    m_driver.tapNode(seven);
    m_driver.step(60);
    EXPECT_EQ(1, play.hand()->count(5));

    ASSERT_TRUE(play.tapGate("close"));
    m_driver.step(1);
    EXPECT_FALSE(store->visible());
    EXPECT_EQ(4, control()->role().guiding());
    EXPECT_EQ(play.hand()->handList()->items()[2], guide->gate());
    EXPECT_NE(nullptr, guide->child("HAND_MOVING"));
}

TEST_F(Guide_, TheFreezeCardDraggedOntoTheRivalLeadsToTheLastThrowAndTheEnd) {
    ASSERT_NE(nullptr, enter());
    GuidePlay play(m_driver, m_game);
    ASSERT_TRUE(play.toCardStep());
    ASSERT_TRUE(play.toStoreStep());
    ASSERT_TRUE(play.toFreezeStep());
    CGameGuide* guide = play.guide();
    PropCardPanel* hand = play.hand();
    // The moving hand shows the way: from slot 2 to the middle of the rival's hero and back.
    Node* moving = guide->child("HAND_MOVING");
    ASSERT_NE(nullptr, moving);
    const engine::Vec2 start = moving->position();
    const engine::Vec2 rival = guide->toNodeSpace(play.rivalMiddle());
    float nearest = 1e9f;
    for (int f = 0; f < 150; ++f) {
        m_driver.step(1);
        nearest = std::min(nearest, (moving->position() - rival).length());
    }
    EXPECT_LT(nearest, 1.0f);
    EXPECT_GT((start - rival).length(), 100.0f);

    // Taps elsewhere and the dice do nothing; the card dropped on the own hero is not used.
    m_driver.tapNode(m_game->dice());
    m_driver.step(60);
    EXPECT_EQ(14, m_game->hero(0)->pos());
    CHero* own = m_game->hero(0);
    play.dragGatedCard(own->toWorldSpace(
        engine::Vec2(own->contentSize().width / 2, own->contentSize().height / 2)));
    m_driver.step(30);
    EXPECT_EQ(1, hand->count(5));
    EXPECT_EQ(4, control()->role().guiding());

    // Onto the rival: the card is spent, the hand and the gate go to the dice.
    play.dragGatedCard(play.rivalMiddle());
    ASSERT_TRUE(play.gateBecomes("the dice", m_game->dice()));
    EXPECT_EQ(0, hand->count(5));
    EXPECT_EQ(5, control()->role().guiding());
    EXPECT_EQ(nullptr, guide->child("HAND_MOVING"));
    EXPECT_NE(nullptr, m_game->dice()->child(CGameGuide::kHand));

    // Only the dice is open: the store stays shut.
    m_driver.tapNode(m_game->uiLayer()->child(GameScene::kStoreButton));
    m_driver.step(10);
    EXPECT_FALSE(play.store()->visible());
    // The last throw, the rival's round 3 and the scripted end.
    ASSERT_TRUE(play.tapGate("the dice"));
    ASSERT_TRUE(play.textBecomes("step3c"));
    EXPECT_EQ(16, m_game->hero(0)->pos());
    ASSERT_TRUE(frameUntil([&] { return m_game->gameOver(); }, std::chrono::seconds(10)));
    EXPECT_EQ(12, m_game->hero(2)->pos());
    ASSERT_TRUE(frameUntil([&] { return m_game->uiLayer()->child(GameScene::kStatementClose); },
                           std::chrono::seconds(15)));
    ASSERT_TRUE(play.gateBecomes("the statement's close",
                                 m_game->uiLayer()->child(GameScene::kStatementClose)));
    EXPECT_TRUE(engine::KvStore::getInstance()->getString("DO_GUIDE").empty());
    // The teacher has gone; the store button is shut behind the gate.
    EXPECT_FALSE(play.guide()->teacher()->visible());
    m_driver.tapNode(m_game->uiLayer()->child(GameScene::kStoreButton));
    m_driver.step(10);
    EXPECT_FALSE(play.store()->visible());
    EXPECT_EQ(5, control()->role().guiding());
    ASSERT_TRUE(play.tapGate("the statement's close"));
    EXPECT_EQ(0, control()->role().guiding());
    EXPECT_EQ("1", engine::KvStore::getInstance()->getString("DO_GUIDE"));
}

TEST_F(Guide_, APurchaseFromAnySlotIsCard5FlyingFromSlot7) {
    ASSERT_NE(nullptr, enter());
    GuidePlay play(m_driver, m_game);
    control()->role().setGuiding(3);
    CProCardStore* store = play.store();
    ASSERT_NE(nullptr, store);
    store->open(0);
    ASSERT_TRUE(store->visible());
    // Slot 0 (card 2) pressed past the gate: the script still sells card 5 from slot 7.
    store->onBuyPropCard(dynamic_cast<engine::ui::Widget*>(store->slot(0)->child("BUY")));
    Node* flying = nullptr;
    ASSERT_TRUE(frameUntil(
        [&] { return (flying = m_game->uiLayer()->child(CProCardStore::kFlyingCard)) != nullptr; },
        std::chrono::seconds(5)));
    const engine::Vec2 at =
        flying->toWorldSpace(engine::Vec2(0, 0)) +
        engine::Vec2(flying->contentSize().width / 2, flying->contentSize().height / 2);
    const auto from = [&](int i) {
        return (engine::TestDriver::centreOf(store->slot(i)) - at).length();
    };
    EXPECT_LT(from(7), from(0));
    ASSERT_TRUE(frameUntil([&] { return play.hand()->count(5) == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(0, play.hand()->count(2));
}

TEST_F(Guide_, AThrowTheGuideDoesNotExpectQueuesAnEmptyRoundTurnThatMovesNothing) {
    ASSERT_NE(nullptr, enter());
    struct Case {
        int step;
        Script script;
    } cases[] = {{1, Script::kEmptyTurn},
                 {4, Script::kEmptyTurn},
                 {2, Script::kWalk1},
                 {3, Script::kWalk2},
                 {5, Script::kWalk3}};
    for (const Case& c : cases) {
        control()->role().setGuiding(c.step);
        EXPECT_EQ(c.script, control()->guideThrowScript()) << c.step;
    }
    for (int step : {1, 4}) {
        control()->role().setGuiding(step);
        control()->sendThrowDiceAsk(false, 0);
        m_driver.step(60);
        EXPECT_EQ(8, m_game->hero(0)->pos()) << step;
        EXPECT_EQ(3, m_game->hero(2)->pos()) << step;
    }
}

TEST_F(Guide_, TheStoreStepGatesTheStoreButtonAndTheRivalsThirdRoundEndsTheGameAndTheGuide) {
    CGameGuide* guide = enter();
    ASSERT_NE(nullptr, guide);
    m_game->showGuidingStep3();
    EXPECT_EQ(CGameGuide::text("step3a"), shownText());
    Node* store = m_driver.find("GAME_SCENE/LAYER_UI/" + std::string(GameScene::kStoreButton));
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(store, guide->gate());
    EXPECT_NE(nullptr, store->child(CGameGuide::kHand));
    m_game->showGuidingStep3p();
    EXPECT_EQ(4, control()->role().guiding());
    EXPECT_EQ(CGameGuide::text("step3b"), shownText());

    // The other seat's round 3: the teacher's warning, then the scripted end two seconds on.
    control()->role().setGuiding(5);
    control()->pushGuideScript(Script::kWalk3);
    ASSERT_TRUE(textBecomes("step3c"));
    EXPECT_EQ(16, m_game->hero(0)->pos());
    ASSERT_TRUE(frameUntil([&] { return m_game->gameOver(); }, std::chrono::seconds(10)));
    // The statement's close ends the guide for good.
    ASSERT_TRUE(frameUntil([&] { return m_game->uiLayer()->child(GameScene::kStatementClose); },
                           std::chrono::seconds(15)));
    EXPECT_TRUE(engine::KvStore::getInstance()->getString("DO_GUIDE").empty());
    m_driver.step(1);
    m_driver.tapNode(m_game->uiLayer()->child(GameScene::kStatementClose));
    m_driver.step(1);
    EXPECT_EQ(0, control()->role().guiding());
    EXPECT_EQ("1", engine::KvStore::getInstance()->getString("DO_GUIDE"));
}

TEST_F(Guide_, ClosingTheStatementEndsTheGuideAndStoresItAsDone) {
    ASSERT_NE(nullptr, enter());
    EXPECT_TRUE(engine::KvStore::getInstance()->getString("DO_GUIDE").empty());
    m_game->endGuide();
    EXPECT_EQ(0, control()->role().guiding());
    EXPECT_EQ("1", engine::KvStore::getInstance()->getString("DO_GUIDE"));
    // The tutorial room's quit answer comes through the receive queue to the room's queue.
    EXPECT_TRUE(waitUntil([] { return control()->queuedCount(kQidRoom) > 0; }));
}

TEST_F(Guide_, AbsentGuideTextsReadAsEmpty) {
    EXPECT_EQ("", CGameGuide::text("no_such_step"));
    EXPECT_FALSE(CGameGuide::text("step0").empty());
    // A guide.json without its "game_scence" object: every step's text is "", nothing breaks.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "guide_texts_absent";
    fs::create_directories(root);
    for (const char* file : {"sys.json", "err.json", "tip.json", "name.json"})
        fs::copy_file(fs::path(TOLV_RES_DIR) / file, root / file,
                      fs::copy_options::overwrite_existing);
    std::ofstream(root / "guide.json") << "{\"items\": []}";
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(root.string());
    CGameCfg::instance()->init();
    ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
    EXPECT_EQ("", CGameGuide::text("step0"));
    CGameGuide* guide = CGameGuide::create();
    ASSERT_NE(nullptr, guide);
    guide->setText("step1a");
    auto* txt = dynamic_cast<engine::ui::Text*>(guide->child(CGameGuide::kTeacher)->child("TXT"));
    ASSERT_NE(nullptr, txt);
    EXPECT_EQ("", txt->string());
    files->setResourceRoot(TOLV_RES_DIR);
    CGameCfg::instance()->init();
    ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
}

}  // namespace
