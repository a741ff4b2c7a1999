#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/platform/KvStore.h"
#include "engine/testing/TestDriver.h"
#include "game/CMyAnimation.h"
#include "game/GameScene.h"
#include "launch/CLoginText.h"
#include "lobby/World.h"
#include "net/CClient.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/Wait.h"

// The client core of this process on the headless engine over the built resources, for end to
// end tests against a real server. The engine and the resources are set up per test; the
// client's threads start once per program, as a started client is never started again, so each
// test closes its own gate link instead.
class HeadlessClient {
  public:
    // The headless engine with its writable folder `name` in the test scratch folder, the text
    // resources, the interface and hero atlases; the client started on first use.
    static void open(const std::string& name) {
        namespace fs = std::filesystem;
        HeadlessDirector::open(name.c_str());
        auto* files = engine::FileUtils::getInstance();
        const fs::path writable = fs::path(::testing::TempDir()) / (name + "_writable");
        fs::create_directories(writable);
        files->setWritablePath(writable.string() + "/");
        // These clients test the lobby's own paths: their install has had its novice guide.
        engine::KvStore::getInstance()->setFile((writable / "settings.json").string());
        engine::KvStore::getInstance()->setString("DO_GUIDE", "1");
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "hero"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadData();
        static std::once_flag started;
        std::call_once(started, [] {
            CGameControl::instance()->init();
            CClient::instance().setReconnectHandler(
                [](int id) { CGameControl::instance()->clientReconn(id); });
            CClient::instance().start();
        });
    }

    static void close(int gate) {
        if (gate) CClient::instance().closeConnect(gate);
        HeadlessDirector::close();
    }

    // The next UI message of a scene queue, waited for frame by frame; null on time-out.
    static CUIMsg awaitMsg(SCENE_MSG_QID qid) {
        CUIMsg msg;
        frameUntil([&] { return (msg = CGameControl::instance()->checkSceneMsg(qid)) != nullptr; });
        return msg;
    }

    // A new gate link to `port` as the control core's gate, and an own-account login on it;
    // the login's UI message, or null.
    static CUIMsg logIn(uint16_t port, const std::string& usr, const std::string& pw, int* gate) {
        CClient& client = CClient::instance();
        const int id = *gate = client.connectTo("127.0.0.1", port);
        EXPECT_TRUE(frameUntil([&] { return client.connectionState(id) == CClient::kConnected; }));
        CGameControl* control = CGameControl::instance();
        control->setGateConn(id);
        control->sendLoginAsk(CLoginText::official(1, usr, pw), false);
        CUIMsg login = awaitMsg(kQidLaunch);
        EXPECT_NE(nullptr, login);
        if (login) {
            EXPECT_EQ(cmd::kLogin, login.getInt("cmd", -1));
            EXPECT_EQ(0, login.getInt("err", -1));
        }
        return login;
    }

    // logIn, then a new role named `nickname` when the account has none yet; false (with a
    // failure) when a step does not come or is refused.
    static bool logInWithRole(uint16_t port, const std::string& usr, const std::string& nickname,
                              int* gate) {
        CUIMsg login = logIn(port, usr, "pw", gate);
        if (!login || login.getInt("err", -1) != 0) return false;
        if (login.getInt("roleid") != 0) return true;
        CGameControl::instance()->sendNewRoleAsk(1, nickname);
        CUIMsg made;
        frameUntil([&] {
            made = CGameControl::instance()->checkSceneMsg(kQidCreateRole);
            return made && made.getInt("cmd") == cmd::kNewRole;
        });
        if (!made || made.getInt("cmd") != cmd::kNewRole) {
            ADD_FAILURE() << "no answer to the new role";
            return false;
        }
        EXPECT_EQ(0, made.getInt("err", -1));
        return made.getInt("err", -1) == 0;
    }

    // The game scene's pictures beside the menus' ones that open() loads.
    static void loadBoardPictures() {
        for (const char* folder : {"effect", "tip", "pic", "npc", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        CMyAnimation::loadGameScenePlist();
    }

    // Leaves the game and the room and closes the gate link and the engine (a test's TearDown).
    static void leaveGame(int gate) {
        CGameControl* control = CGameControl::instance();
        if (control->gameConn()) control->closeGameConn();
        control->room().clear();
        close(gate);
    }

    // A room for two on `map` made by the logged-in role and begun (a computer player takes
    // the other seat), its game link connected and the game scene pushed once both heroes
    // stand; null (with a failure) when a step does not come.
    static GameScene* enterTwoSeatGame(const std::string& map) {
        CGameControl* control = CGameControl::instance();
        CClient& client = CClient::instance();
        control->sendCreateRoomAsk(2, 1, map, "", false);
        if (!frameUntil([&] { return control->room().roomid() != 0; })) return failed("room");
        control->sendBeginGameAsk();
        if (!frameUntil([&] {
                const int game = control->gameConn();
                return game != 0 && client.connectionState(game) == CClient::kConnected;
            }))
            return failed("game link");
        control->sendPlayerConnectAsk(true);
        if (!frameUntil([&] { return control->hasPendingGameMap(); })) return failed("board");
        engine::Scene* scene = GameScene::createScene();
        engine::Director::getInstance()->pushScene(scene);
        GameScene* game = GameScene::of(scene);
        if (!game || !frameUntil([&] { return game->heroes().size() == 2; }))
            return failed("heroes");
        return game;
    }

    // Runs a new lobby and lets its first frame pass.
    static World* openLobby(engine::TestDriver& driver) {
        engine::Director::getInstance()->runScene(World::createScene());
        driver.step(1);
        for (engine::Node* c : driver.scene()->children())
            if (auto* w = dynamic_cast<World*>(c)) return w;
        return nullptr;
    }

  private:
    static GameScene* failed(const char* step) {
        ADD_FAILURE() << "entering the game: no " << step;
        return nullptr;
    }
};
