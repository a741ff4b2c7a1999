// Round turns: the seats at the first turn of a game, the turn start, the dice and the walk of
// each move, the seats panel and the round status.
#include <cstdio>
#include <memory>
#include <string>

#include "Cmd.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "game/CDice.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "game/CRoundStatus.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "json/Json.h"

namespace {

constexpr unsigned char kNamePlateOpacity = 168;
// Has to stay below the statement's shade (1003 in GameSceneOver.cpp), or the dice would show
// through undimmed.
constexpr int kDiceZ = 1000;
constexpr const char* kLocalDice = "DICE";
constexpr const char* kOtherDice = "DICE_OTHER";
constexpr const char* kSleep = "SLEEP";

// State events.
constexpr int kStateEvent = 10;
constexpr int kTurnStart = 1;
constexpr int kCashChange = 5;

// A seat missing from the JSON is read as -1, so it fails here just like a number out of range.
bool validSeat(int seat) {
    return seat >= 0 && seat <= 3;
}

}  // namespace

void GameScene::addTurnRows(CGameDispatch& table) {
    table.addCmd(cmd::kRoundTurn, "roundTurn",
                 [](GameScene& s, const CUIMsg& msg) { s.roundTurn(msg); });
    table.addEvent(kStateEvent, kTurnStart, "turnStart",
                   [](GameScene& s, const cJSON* ev) { s.turnStart(ev); });
    // Unpacked here, so changeSeatCash() works on plain numbers and doesn't depend on the event's
    // layout.
    table.addEvent(kStateEvent, kCashChange, "changeSeatCash", [](GameScene& s, const cJSON* ev) {
        s.changeSeatCash(json::i32Or(ev, "seat", -1), json::i32Or(ev, "add_cash", 0),
                         json::i32Or(ev, "cur_cash", 0));
    });
}

// Must run before the first turnStart() or roundTurn(): both use m_dice without a null check.
void GameScene::buildTurnFurniture() {
    m_dice = CDice::create(CGameControl::instance()->role().on_dice());
    m_uiLayer->addChild(m_dice, kDiceZ, kLocalDice);
    m_roundStatus = CRoundStatus::create();
    m_uiLayer->addChild(m_roundStatus, 0, "ROUND_STATUS");
}

void GameScene::updateTurn() {
    if (m_roundStatus) m_roundStatus->updatev(m_round, m_turnCountdown, m_gameMode);
}

// Takes over the round values for whichever seat is on turn, then does the own-seat part (store,
// dice, tip), then the marks on hero and panel that any valid seat gets.
void GameScene::turnStart(const cJSON* event) {
    const int seat = json::i32Or(event, "seat", -1);
    const int myseat = json::i32Or(event, "myseat", -1);
    // Set before the seat check, so round, countdown and clock stay right even when the seat is
    // refused.
    m_round = json::i32Or(event, "rounds", 0);
    m_turnCountdown = kTurnFrames;
    m_gameSecs = json::i32Or(event, "game_secs", 0);
    if (m_roundStatus) m_roundStatus->setGameSecs(m_gameSecs);
    if (!validSeat(seat)) {
        engine::log("game: turn start of seat %d, outside 0-3, skipped", seat);
        return;
    }
    const auto found = m_heroes.find(seat);
    CHero* figure = found == m_heroes.end() ? nullptr : found->second.get();
    if (seat == myseat) {
        freeRefreshDue();
        m_storeButton->setEnabled(true);
        m_storeButton->setBright(true);
        // The sign of sleep is a child node of this name under the hero, not a field; whatever
        // shows the sleep must use the same name.
        if (figure && figure->child(kSleep)) {
            // A sleeping hero throws by itself.
            m_dice->doThrow();
        } else {
            m_dice->shake();
            CMyAnimation* yours = CMyAnimation::create(CMyAnimation::kYourTurn, 0, nullptr);
            m_uiLayer->addChild(yours, kTipZ);
            yours->start();
        }
    }
    if (figure) {
        figure->showTipSeatTurn();
        figure->reveal(true);
    } else {
        engine::log("game: seat %d has no hero for its turn start", seat);
    }
    if (m_seatsPanel) m_seatsPanel->tipSeatTurn(seat);
    // Comes last, when the store button, the dice and the tips of this turn are in place. A
    // refused seat never gets here.
    if (CGameControl::instance()->role().guiding() != 0) guideTurnStart(seat, myseat, m_round);
}

// The panel shows the server's total, not a sum kept here, so a missed event can't make it drift.
// With add_cash -500 and cur_cash 1500 the panel gets 1500 and the animation -500.
void GameScene::changeSeatCash(int seat, int change, int total) {
    if (m_seatsPanel) m_seatsPanel->setSeatCoins(seat, total);
    // Checked after the panel is updated, so a seat without a hero still gets its coins shown.
    CHero* figure = hero(seat);
    if (!figure) return;
    CMyAnimation* cash = CMyAnimation::create(CMyAnimation::kCash, change, nullptr);
    // Centred on the hero's top edge: a figure of 80 x 120 puts it at (40, 120). As the hero's
    // child it moves along with the figure.
    cash->setPosition(figure->contentSize().width / 2, figure->contentSize().height);
    figure->addChild(cash, 10);
    cash->start();
}

// Handles up to three independent parts of one message. The seats come first, because a dice
// motion in the same message looks up the heroes they create.
void GameScene::roundTurn(const CUIMsg& msg) {
    const int myseat = msg.getInt("myseat", -1);
    if (const cJSON* seats = json::array(msg.json(), "init_seats")) {
        // Taken off before the pointer is overwritten, or a second init_seats would leave the old
        // panel on screen.
        if (m_seatsPanel) m_seatsPanel->removeFromParent();
        m_seatsPanel = CSeatsPanel::create(json::size(seats), myseat);
        m_uiLayer->addChild(m_seatsPanel, 0, "SEATS_PANEL");
        // Needs the new panel in m_seatsPanel already, since it fills in names, coins and gems
        // there.
        placeSeats(seats);
        loadHand(seats, myseat);
    }

    if (const cJSON* motion = msg.getObject("dicemotion")) {
        const int seat = json::i32Or(motion, "seat", -1);
        const int diceId = json::i32Or(motion, "on_dice", 0);
        const cJSON* steps = json::array(motion, "steps");
        // The number thrown is the length of the walk: five entries in steps make the dice present
        // 5.
        const int count = json::size(steps);
        if (seat == myseat) {
            m_dice->present(count, 0, false);
        } else {
            // Another seat's throw gets dice of its own in that player's style, so m_dice stays
            // the local player's.
            CDice* other = CDice::create(diceId);
            const engine::Size vis = contentSize();
            other->setPosition(vis.width / 2, vis.height / 2);
            m_uiLayer->addChild(other, kDiceZ, kOtherDice);
            other->present(count, diceId, true);
        }
        // The results are shown when the walk ends, after the message may be gone, so they are
        // cloned. The walk's callback shares the clone; with no events it stays null and nothing
        // is shown.
        std::shared_ptr<cJSON> events;
        if (const cJSON* list = json::array(motion, "events"))
            events = std::shared_ptr<cJSON>(json::clone(list).release(), cJSON_Delete);
        // Every walk still running ends first: its results come before this move's, in the
        // server's order (a late frame or a fast server can bring moves during a walk).
        for (auto& entry : m_heroes)
            if (entry.second) entry.second->finishWalk();
        // A seat out of range is turned into end(), so it shares the branch for a seat without a
        // hero.
        const auto found = validSeat(seat) ? m_heroes.find(seat) : m_heroes.end();
        if (found == m_heroes.end() || !found->second) {
            // Nothing to walk: the move's results still show.
            engine::log("game: dice motion of seat %d, which has no hero: no walk", seat);
            if (events) showEvents(events.get());
        } else {
            // The callback holds its own reference to the events. A later move that calls
            // finishWalk() on this hero brings them forward.
            found->second->walk(steps, [this, events] {
                if (events) showEvents(events.get());
            });
        }
    }

    for (const cJSON* npc : json::items(json::array(msg.json(), "del_road_npcs"))) {
        char name[32];
        // Must match the name given in showRestoredNpc(). A missing pos gives "NPC-1", which is no
        // road grid's name.
        std::snprintf(name, sizeof name, "NPC%02d", json::i32Or(npc, "pos", -1));
        if (engine::Node* n = roadLayer()->child(name)) n->removeFromParent();
    }
}

// Builds one hero per entry, registers it with addHero() and copies its figures to the panel. A
// refused entry doesn't stop the others.
void GameScene::placeSeats(const cJSON* seats) {
    for (const cJSON* entry : json::items(seats)) {
        const int seat = json::i32Or(entry, "seat", -1);
        if (!validSeat(seat)) {
            engine::log("game: init seat %d is outside 0-3, skipped", seat);
            continue;
        }
        const int heroId = json::i32Or(entry, "on_hero", 0);
        const int sex = json::i32Or(entry, "sex", 0);
        CHero* figure = CHero::create(heroId, sex);
        figure->loadFightAction(false);
        std::string avatar = json::textOr(entry, "avatar");
        const std::string nickname = json::textOr(entry, "nickname");
        figure->setNickname(json::u32Or(entry, "roleid", 0), nickname, avatar, kNamePlateOpacity);
        // A walking hero passes other road objects, so the drawing order is worked out again at
        // each step.
        figure->setStepCallback([this] { updateRoadObjZOrder(); });
        // Direction and grid are set before showIdle(), so the hero starts its idle stand where
        // and how the server has it.
        figure->face(json::i32Or(entry, "dir", CHero::DIR_NORTH));
        figure->setPos(json::i32Or(entry, "pos", 0));
        figure->showIdle();
        addHero(seat, figure);
        if (m_seatsPanel) {
            m_seatsPanel->setSeatAvatar(seat, heroId, sex);
            m_seatsPanel->setSeatNickname(seat, nickname);
            m_seatsPanel->setSeatCoins(seat, json::i32Or(entry, "cash", 0));
            m_seatsPanel->setSeatGems(seat, json::i32Or(entry, "gems", 0));
        }
    }
    // Once after the loop is enough, as the order depends on the objects together.
    updateRoadObjZOrder();
}
