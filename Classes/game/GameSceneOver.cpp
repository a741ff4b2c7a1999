// The end of a game (seats out, the banner, the statement) and the rebuild of a running game
// from the server's restore record.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CNpc.h"
#include "game/CRoundStatus.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatsPanel.h"
#include "game/CStatement.h"
#include "game/GameScene.h"
#include "json/Json.h"
#include "terminal.pb.h"

namespace {

// First two keys of an addEvent row: the event kind, then the event number within it.
constexpr int kStateEvent = 10;
constexpr int kSeatOver = 8;
constexpr int kGameOverEvent = 9;
// A state id for CHero::addState, unrelated to kStateEvent, which keys the dispatch table, though
// both are 10.
constexpr int kLeagueState = 10;

// Over the hand, the dice and the tips (900 to 1002): the statement is the last thing the
// game shows, and its shade dims all the rest.
constexpr int kStatementShadeZ = 1003;
// Shade, list and close button go up by one each, so the list can't cover the button that ends the
// game.
constexpr int kStatementZ = 1004;
constexpr int kStatementCloseZ = 1005;
constexpr uint8_t kShadeOpacity = 180;
constexpr float kStatementBottom = 8;
constexpr float kCloseInset = 40;

// An NPC stands this far below its road grid's centre.
constexpr float kNpcStandDrop = -24;

}  // namespace

// The rows capture nothing and get the scene as an argument, so the table holds no pointer to a
// scene.
void GameScene::addOverRows(CGameDispatch& table) {
    table.addEvent(kStateEvent, kSeatOver, "seatGameOver", [](GameScene& s, const cJSON* ev) {
        const int seat = json::i32Or(ev, "seat", -1);
        // A missing param reads as 0, which counts as lost.
        const bool won = json::i32Or(ev, "param", 0) != 0;
        if (CHero* figure = s.hero(seat)) figure->gameover(won);
        if (!won && s.seatsPanel()) s.seatsPanel()->setSeatGameOver(seat);
    });
    table.addEvent(kStateEvent, kGameOverEvent, "gameOver",
                   [](GameScene& s, const cJSON* ev) { s.gameOver(ev); });
    // The message is read just for its flag. The record itself comes from CGameControl, which must
    // hold it by the time this command is dispatched. A zero or missing flag leaves the game
    // instead of rebuilding it.
    table.addCmd(cmd::kRestoreFighting, "restore", [](GameScene& s, const CUIMsg& msg) {
        if (msg.getInt("restore", 0) == 0) {
            s.leaveGame();
            return;
        }
        s.restoreGaming(CGameControl::instance()->restoreData());
    });
}

// Shows the winning or losing banner and hangs the statement on it as an action, so the banner's
// run leads on to showStatement(). The two names checked first stand for these two stages.
void GameScene::gameOver(const cJSON* record) {
    // The server sends the ending again to a link that comes back after the game ended; one
    // that was shown already stays as it is.
    if (m_uiLayer->child(kBanner) || m_uiLayer->child(CStatement::kName)) {
        engine::log("game: the game's end is shown already, the repeated one is dropped");
        return;
    }
    m_gameOver = true;
    // The result is read from the player's own hero, not from the record. With no myseat, or no
    // hero there, the losing banner is shown.
    const auto mine = m_heroes.find(json::i32Or(record, "myseat", -1));
    const bool won = mine != m_heroes.end() && mine->second && mine->second->won();
    CMyAnimation* banner =
        CMyAnimation::create(won ? CMyAnimation::ANI_WIN : CMyAnimation::ANI_LOSE, 0, nullptr);
    const engine::Size vis = contentSize();
    banner->setPosition(vis.width / 2, vis.height / 2);
    // The statement opens after this call has returned, so it needs its own copy of the record.
    // The callback has to be copyable, hence a shared_ptr; cJSON_Delete frees the tree with the
    // last holder.
    std::shared_ptr<cJSON> copy(json::clone(record).release(), cJSON_Delete);
    banner->addAction(engine::CallFunc::create([this, copy] { showStatement(copy.get()); }));
    m_uiLayer->addChild(banner, kTipZ, kBanner);
    banner->start();
}

// Puts up the shade, the list and the close button, then closes the game connection while the
// statement is still on screen.
void GameScene::showStatement(const cJSON* record) {
    const engine::Size vis = contentSize();
    // Removing the three by name first keeps a second call from stacking another shade, which
    // would darken the game further.
    m_uiLayer->removeChild(kStatementShade);
    m_uiLayer->removeChild(CStatement::kName);
    m_uiLayer->removeChild(kStatementClose);

    engine::ColorLayer* shade = engine::ColorLayer::create(engine::Rgba(0, 0, 0, kShadeOpacity));
    shade->setContentSize(vis);
    m_uiLayer->addChild(shade, kStatementShadeZ, kStatementShade);

    // Uses find(), as operator[] would insert an empty entry for an unknown seat. Such a seat
    // gives null.
    const auto heroOf = [this](int seat) -> CHero* {
        const auto it = m_heroes.find(seat);
        return it == m_heroes.end() ? nullptr : it->second.get();
    };
    // Without a list the shade and the close button still go up, so the player can leave.
    if (CStatement* list = CStatement::create(json::array(record, "nodes"), heroOf)) {
        list->setPosition(vis.width / 2, kStatementBottom);
        m_uiLayer->addChild(list, kStatementZ, CStatement::kName);
    }

    engine::ui::Button* close = engine::ui::Button::create("btn_close_dlg.png");
    // Measured from the top right corner: on a 1280 x 720 scene the button sits at (1240, 680).
    close->setPosition(vis.width - kCloseInset, vis.height - kCloseInset);
    close->onClick([this](engine::ui::Widget*) { closeStatement(); });
    m_uiLayer->addChild(close, kStatementCloseZ, kStatementClose);

    CGameControl::instance()->closeGameConn();
}

// Note that endGuide() is called on this scene after leaveGame() has popped it, so the scene must
// outlast the pop until this handler returns.
void GameScene::closeStatement() {
    CGameControl::instance()->sendUpdateBaseData();
    const bool guided = CGameControl::instance()->role().guiding() != 0;
    leaveGame();
    if (guided) endGuide();
}

// Pops just when this scene is the running one; otherwise popScene() would take some other scene
// off the stack.
void GameScene::leaveGame() {
    engine::Director* director = engine::Director::getInstance();
    if (director->runningScene() == scene())
        director->popScene();
    else
        engine::log("game: the scene to leave is not the running one, left in place");
}

// Fills in an already built scene: lots and heroes are looked up, not created, so the seats must
// have been placed before. Entries that match nothing are skipped and the rest still applies.
void GameScene::restoreGaming(const Terminal::RestoreFighting& data) {
    // The rebuilt store has no stock: its first opening asks for the free refresh, which brings
    // either a new stock or, when the turn's one was spent, the stock it brought.
    freeRefreshDue();
    // The same fields turnStart() sets, but the countdown takes up the time in the record instead
    // of a full kTurnFrames.
    m_round = data.rounds();
    m_turnCountdown = data.timev();
    m_gameSecs = data.secs();
    if (m_roundStatus) m_roundStatus->setGameSecs(m_gameSecs);

    // One record per house grid, in order; a shorter list leaves the rest as they are.
    const CGameMap& board = CGameControl::instance()->board();
    // A longer list is cut at houseCount(), so the index stays inside both.
    const int records = std::min(board.houseCount(), data.houses_size());
    for (int i = 0; i < records; ++i) {
        const auto& h = data.houses(i);
        // Seat -1 skips the record; it doesn't clear an owner the lot already has.
        if (h.seat() == -1) continue;
        const auto it = m_houses.find(i);
        if (it == m_houses.end()) continue;  // not a valid lot
        CHouse* lot = it->second.get();
        lot->setSeat(h.seat(), 0);
        lot->setHouseType(h.type());
        lot->setHouseLev(h.lev(), true);
        // Called once, after seat, type and level are all set.
        lot->updateTexture();
    }

    for (const auto& s : data.seats()) {
        const auto it = m_heroes.find(s.seat());
        if (it == m_heroes.end() || !it->second) {
            engine::log("game: restore of seat %d, which has no hero, skipped", s.seat());
            continue;
        }
        CHero* figure = it->second.get();
        if (s.npc() != 0) {
            if (CNpc* god = CNpc::create(s.npc())) {
                CRoundsLabel::attach(god, s.npc_rounds());
                // The lambda keeps a plain pointer to the NPC, so it must not be called once that
                // node is gone.
                figure->attachNpc(god, s.npc(), s.npc_rounds(),
                                  [god](int dir) { god->setDir(dir); });
            } else {
                engine::log("game: restore NPC %d of seat %d is no NPC, skipped", s.npc(),
                            s.seat());
            }
        }
        // The pair is passed the other way round than for states: a league of first 1, second 4
        // becomes addState(10, 4, 1), while a state of first 3, second 2 becomes addState(3, 2,
        // 0).
        for (const auto& league : s.leagues())
            figure->addState(kLeagueState, league.second(), league.first());
        for (const auto& state : s.states())
            figure->addState(state.first(), state.second(), 0);
    }

    for (const auto& n : data.npcs())
        showRestoredNpc(n.pos(), n.id());

    // Done last, so shutdown() meets lots that already have their restored owner and level.
    for (int number : data.dis_streets()) {
        const CGameMap::Street* street = board.street(number);
        if (!street) continue;
        for (int pos : street->houses)
            if (CHouse* lot = house(pos)) lot->shutdown();
    }
}

// The position is checked before the NPC is created, so an unknown road grid costs no node.
void GameScene::showRestoredNpc(int roadPos, int id) {
    const std::optional<engine::Vec2> at = CGameControl::instance()->roadGridPos(roadPos);
    if (!at) return;
    CNpc* npc = CNpc::create(id);
    if (!npc) {
        engine::log("game: restore NPC %d is no NPC, skipped", id);
        return;
    }
    // roundTurn() builds the same name to delete a road NPC, so both formats must change together.
    // Grid 7 gives NPC07, grid 123 gives NPC123.
    char name[32];
    std::snprintf(name, sizeof name, "NPC%02d", roadPos);
    // Keeps one NPC per grid when a restore is repeated.
    roadLayer()->removeChild(name);
    npc->setDir(CGameMap::kWest);
    engine::Vec2 p = *at;
    // The offset is optional. With a grid centre of (300, 200) and an offset of (5, -10) the NPC
    // stands at (305, 166), the drop of 24 included.
    const auto& offsets = CGameCfg::instance()->npcOffsets();
    const auto off = offsets.find(id);
    if (off != offsets.end()) p = p + engine::Vec2(off->second.x, off->second.y);
    npc->setPosition(p + engine::Vec2(0, kNpcStandDrop));
    roadLayer()->addChild(npc, 0, name);
    npc->setTag(roadPos);
    updateRoadObjZOrder();
}
