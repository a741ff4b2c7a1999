// A player begins a room against the real stand-in server on loopback, with a computer player
// in the other seat; the game server's board builds the game scene, and the first round turn
// puts both heroes on their start cells. A screenshot of each of the four boards is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/ScrollView.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/GameScene.h"
#include "launch/CLoginText.h"
#include "net/CClient.h"
#include "rules/CBoard.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

rules::CBoard boardOf(const std::string& name) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto board = rules::CBoard::parse(name, text.str(), &error);
    EXPECT_TRUE(board) << error;
    return board ? *board : rules::CBoard();
}

class GameEntry : public ServerFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        HeadlessDirector::open("game_e2e");
        auto* files = engine::FileUtils::getInstance();
        const fs::path writable = fs::path(::testing::TempDir()) / "game_e2e_writable";
        fs::create_directories(writable);
        files->setWritablePath(writable.string() + "/");
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        CGameCfg::instance()->init();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "hero", "effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
        CMyAnimation::loadData();

        // The process's client starts once; each test closes its own links instead.
        static std::once_flag started;
        std::call_once(started, [] {
            CGameControl::instance()->init();
            CClient::instance().setReconnectHandler(
                [](int id) { CGameControl::instance()->clientReconn(id); });
            CClient::instance().start();
        });
    }
    void TearDown() override {
        CGameControl* control = CGameControl::instance();
        if (control->gameConn()) control->closeGameConn();
        if (m_gate) CClient::instance().closeConnect(m_gate);
        control->room().clear();
        HeadlessDirector::close();
        ServerFixture::TearDown();
    }

    void logIn(const std::string& usr, const std::string& nickname) {
        CClient& client = CClient::instance();
        const int gate = m_gate = client.connectTo("127.0.0.1", server->gatePort());
        ASSERT_TRUE(
            frameUntil([&] { return client.connectionState(gate) == CClient::kConnected; }));
        CGameControl* control = CGameControl::instance();
        control->setGateConn(gate);
        control->sendLoginAsk(CLoginText::official(1, usr, "pw"), false);
        CUIMsg login = awaitCmd(kQidLaunch, cmd::kLogin);
        ASSERT_NE(nullptr, login);
        ASSERT_EQ(0, login.getInt("err", -1));
        if (login.getInt("roleid") == 0) {
            control->sendNewRoleAsk(1, nickname);
            CUIMsg made = awaitCmd(kQidCreateRole, cmd::kNewRole);
            ASSERT_NE(nullptr, made);
            ASSERT_EQ(0, made.getInt("err", -1));
        }
    }
    // The next message of `qid` with command `cmdId`, others passed over; null on time-out.
    static CUIMsg awaitCmd(SCENE_MSG_QID qid, int cmdId) {
        CUIMsg msg;
        frameUntil([&] {
            msg = CGameControl::instance()->checkSceneMsg(qid);
            return msg && msg.getInt("cmd") == cmdId;
        });
        return msg && msg.getInt("cmd") == cmdId ? std::move(msg) : CUIMsg();
    }

    engine::TestDriver m_driver;
    int m_gate = 0;
};

TEST_P(GameEntry, BoardOfTheRoomsMapWithBothHeroesOnTheirStartCells) {
    const std::string mapname = GetParam();
    ASSERT_NO_FATAL_FAILURE(logIn("entry_" + mapname, "Pilot" + mapname));
    CGameControl* control = CGameControl::instance();
    CClient& client = CClient::instance();

    // A custom room for two; the computer player takes the other seat when the host begins.
    control->sendCreateRoomAsk(2, 1, mapname, "", false);
    ASSERT_TRUE(frameUntil([&] { return control->room().roomid() != 0; }));
    control->sendBeginGameAsk();
    ASSERT_TRUE(frameUntil([&] {
        const int game = control->gameConn();
        return game != 0 && client.connectionState(game) == CClient::kConnected;
    }));
    // What the room scene does once the game link is up.
    control->sendPlayerConnectAsk(true);
    ASSERT_TRUE(frameUntil([&] { return control->hasPendingGameMap(); }));

    engine::Scene* scene = GameScene::createScene();
    engine::Director::getInstance()->pushScene(scene);
    GameScene* game = GameScene::of(scene);
    ASSERT_NE(nullptr, game);
    ASSERT_TRUE(frameUntil([&] { return game->heroes().size() == 2; }));

    const CGameMap& board = control->board();
    const rules::CBoard rules = boardOf(mapname);
    EXPECT_EQ(mapname + ".png", board.pic());
    EXPECT_EQ(rules.roads().size(), static_cast<std::size_t>(board.roadCount()));
    EXPECT_FALSE(game->houses().empty());
    const int own = control->role().seat();
    ASSERT_TRUE(own == 0 || own == 2) << own;
    for (int seat : {0, 2}) {
        CHero* hero = game->hero(seat);
        ASSERT_NE(nullptr, hero) << seat;
        const int start = rules.starts().at(static_cast<std::size_t>(seat)).pos;
        EXPECT_EQ(start, hero->pos()) << "seat " << seat;
        engine::Vec2 at = *board.roadGridPos(start);
        const auto& offsets = CGameCfg::instance()->heroOffsets();
        auto off = offsets.find(hero->heroId());
        if (off != offsets.end()) at = at + engine::Vec2(off->second.x, off->second.y);
        EXPECT_EQ(at, hero->position()) << "seat " << seat;
    }
    EXPECT_EQ(control->role().on_hero(), game->hero(own)->heroId());

    // The whole board scaled into the view, so that the picture shows both start cells.
    const engine::Size inner = game->root()->innerSize();
    const float fit = std::min(1280 / inner.width, 720 / inner.height);
    game->root()->inner()->setScale(fit);
    game->root()->setInnerPosition(
        engine::Vec2((1280 - inner.width * fit) / 2, (720 - inner.height * fit) / 2));
    m_driver.step(1);
    fs::create_directories(TOLV_SHOTS_DIR);
    const std::string shot = std::string(TOLV_SHOTS_DIR) + "/game_" + mapname + ".png";
    EXPECT_TRUE(m_driver.screenshot(shot));
    EXPECT_GT(fs::file_size(shot), 10000u);
    engine::Director::getInstance()->popScene();
    m_driver.step(1);
}

INSTANTIATE_TEST_SUITE_P(ServerMaps, GameEntry, ::testing::Values("map1", "map2", "map3", "map4"));

}  // namespace
