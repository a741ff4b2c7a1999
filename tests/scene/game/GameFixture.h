#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "game/CMyAnimation.h"
#include "game/CProto.h"
#include "game/GameScene.h"
#include "rules/CBoard.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "terminal.pb.h"

// One of the boards the game server plays on, serialized by the server's own code as it sends it.
inline Terminal::GameMap serverBoard(const std::string& name, rules::CBoard* out = nullptr) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto board = rules::CBoard::parse(name, text.str(), &error);
    Terminal::GameMap map;
    EXPECT_TRUE(board) << name << ": " << error;
    if (!board) return map;
    tolvsrv::CProto::gameMap(*board, &map);
    if (out) *out = *board;
    return map;
}

// The game scene headless at 1280 x 720 over the generated pictures, the process's control core
// with empty queues, and nothing of an earlier test's game left.
class GameSceneFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessDirector::open("game_scene");
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        CGameCfg::instance()->init();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "hero", "effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
        CMyAnimation::loadData();
        drainQueue();
        CGameControl::instance()->takePendingGameMap();
        CGameControl::instance()->setGameMap(Terminal::GameMap());
    }
    void TearDown() override {
        drainQueue();
        CMyAnimation::unloadAll();
        HeadlessDirector::close();
    }

    static void drainQueue() {
        CGameControl* c = CGameControl::instance();
        while (c->queuedCount(kQidGame) > 0 || c->queuedCount(kQidShared) > 0)
            c->checkSceneMsg(kQidGame);
    }

    // Runs a fresh game scene and steps one frame.
    GameScene* openScene() {
        engine::Scene* s = GameScene::createScene();
        engine::Director::getInstance()->runScene(s);
        m_driver.step(1);
        m_game = GameScene::of(s);
        return m_game;
    }

    static void post(CUIMsg msg) { CGameControl::instance()->pushUIMsg(kQidGame, std::move(msg)); }
    // Posts one message and steps the frame that takes it.
    void deliver(CUIMsg msg) {
        post(std::move(msg));
        m_driver.step(1);
    }

    // Opens the scene on a board: the map waits as the 1402 handler leaves it, and command 2
    // builds it.
    GameScene* openOn(const Terminal::GameMap& map, int gamemode = 1) {
        CGameControl::instance()->setPendingGameMap(map);
        if (!openScene()) return nullptr;
        CUIMsg start = CGameControl::createUIMsg(uicmd::kGameEntered, 0);
        start.setInt("gamemode", gamemode);
        start.setInt("refresh_ticket", 2);
        start.setInt("refresh_coin", 100);
        deliver(std::move(start));
        return m_game;
    }

    engine::TestDriver m_driver;
    GameScene* m_game = nullptr;
};
