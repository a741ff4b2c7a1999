// A player begins a room against the real stand-in server on loopback, with a computer player
// in the other seat; the game server's board builds the game scene, and the first round turn
// puts both heroes on their start cells. A screenshot of each of the four boards is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/ScrollView.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/GameScene.h"
#include "rules/CBoard.h"
#include "support/HeadlessClient.h"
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
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("game_e2e"));
        // The hero offsets and map names the board is checked against.
        CGameCfg::instance()->init();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::loadBoardPictures());
    }
    void TearDown() override {
        HeadlessClient::leaveGame(m_gate);
        ServerFixture::TearDown();
    }

    engine::TestDriver m_driver;
    int m_gate = 0;
};

TEST_P(GameEntry, BoardOfTheRoomsMapWithBothHeroesOnTheirStartCells) {
    const std::string mapname = GetParam();
    ASSERT_TRUE(HeadlessClient::logInWithRole(server->gatePort(), "entry_" + mapname,
                                              "Pilot" + mapname, &m_gate));
    CGameControl* control = CGameControl::instance();
    // A custom room for two; the computer player takes the other seat when the host begins.
    GameScene* game = HeadlessClient::enterTwoSeatGame(mapname);
    ASSERT_NE(nullptr, game);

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
