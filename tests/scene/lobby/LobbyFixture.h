#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Text.h"
#include "game/CMyAnimation.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"
#include "support/TestDir.h"
#include "support/Wait.h"

// The lobby on a headless 1280 x 720 view over the generated resource tree: the interface and
// hero atlases in the frame cache, the text resources loaded, the own role filled in.
class LobbyScene : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        HeadlessDirector::open("lobby");
        auto* files = engine::FileUtils::getInstance();
        m_writable = fs::path(::testing::TempDir()) / ("lobby_" + testName());
        fs::create_directories(m_writable);
        files->setWritablePath(m_writable.string() + "/");
        useResources(TOLV_RES_DIR);
        for (const char* folder : {"ui", "hero"})
            loadAtlasFolder(folder);
        CMyAnimation::loadData();
        drainQueues();
        control()->setLaunchInfo(nullptr);
        control()->role().initData(role());
    }

    void TearDown() override {
        drainQueues();
        control()->setLaunchInfo(nullptr);
        CMyAnimation::unloadAll();
        HeadlessDirector::close();
        CGameCfg::instance()->clearAvatars();
        CGameCfg::instance()->reset();
    }

    static std::string testName() { return testFileName(); }

    // Reads the text resources below `root` (the generated tree, or a test's own copy).
    static void useResources(const std::string& root) {
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(root);
        files->setSearchPaths({""});
        CGameCfg::instance()->reset();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg()) << root;
    }

    // The own role the lobby shows unless a test changes it first.
    virtual Common::RoleData role() const {
        Common::RoleData r;
        r.set_roleid(4711);
        r.set_nickname("Juniper");
        r.set_sex(1);
        r.set_level(3);
        r.set_coins(1200);
        r.set_tickets(35);
        r.set_on_hero(102);
        return r;
    }

    static CGameControl* control() { return CGameControl::instance(); }
    static void drainQueues() {
        while (control()->checkSceneMsg(kQidWorld)) {
        }
    }

    // Runs a new lobby scene and lets its first frame pass.
    World* openLobby() {
        engine::Scene* scene = World::createScene();
        engine::Director::getInstance()->runScene(scene);
        m_driver.step(1);
        World* world = lobby();
        EXPECT_NE(nullptr, world);
        return world;
    }
    World* lobby() const {
        engine::Scene* s = m_driver.scene();
        if (!s) return nullptr;
        for (engine::Node* c : s->children())
            if (auto* w = dynamic_cast<World*>(c)) return w;
        return nullptr;
    }

    void post(const char* json) { control()->pushUIMsg(kQidWorld, CUIMsg::parse(json)); }
    // The UI message of command `id` with result `err` and, in `fields`, the members of its JSON
    // object after those two (`"coins":880,"tickets":12`).
    void post(uint16_t id, uint16_t err = err::kOk, const std::string& fields = "") {
        const std::string json = "{\"cmd\":" + std::to_string(id) +
                                 ",\"err\":" + std::to_string(err) + (fields.empty() ? "" : ",") +
                                 fields + "}";
        post(json.c_str());
    }

    std::vector<TipDlg*> tipDialogs() const {
        std::vector<TipDlg*> out;
        if (engine::Scene* s = m_driver.scene())
            for (engine::Node* c : s->children())
                if (auto* d = dynamic_cast<TipDlg*>(c)) out.push_back(d);
        return out;
    }
    // The texts of the floating text tips now on the lobby.
    std::vector<std::string> textTips() const {
        std::vector<std::string> out;
        if (World* w = lobby())
            for (engine::Node* c : w->children())
                if (auto* a = dynamic_cast<CMyAnimation*>(c))
                    if (a->kind() == CMyAnimation::kTextTip)
                        if (auto* t = dynamic_cast<engine::ui::Text*>(a->child("TEXT")))
                            out.push_back(t->string());
        return out;
    }

    engine::TestDriver& driver() { return m_driver; }

  private:
    engine::TestDriver m_driver;
    std::filesystem::path m_writable;
};
