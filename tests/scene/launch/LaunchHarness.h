#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "app/AppDelegate.h"
#include "app/CServer.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextInput.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/KvStore.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Text.h"
#include "gate/CGate.h"
#include "launch/Launch.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"
#include "net/CClient.h"
#include "support/HeadlessDirector.h"
#include "support/LoopbackServerConfig.h"
#include "support/TestClient.h"
#include "support/Wait.h"
#include "terminal.pb.h"

// The real stand-in server on free loopback ports and the real client in this process,
// headless, started the way the host starts it (the application delegate runs the launch
// scene). The network client runs once per process, so every test case needs a process of its
// own: ctest runs each case on its own.
struct ClientOptions {
    int channel = 100;
    std::string version = "1";
    std::string domain;  // "" = the server's web port
};

class LaunchHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        tolvsrv::CLog::setQuiet(true);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = "tolv_launch_" + std::string(info->test_suite_name()) + "_" +
                           info->name() + "_" + std::to_string(::getpid());
        for (char& c : leaf)
            if (c == '/') c = '_';  // parameterised names
        m_dir = std::filesystem::path(::testing::TempDir()) / leaf;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "cfg");
        std::filesystem::create_directories(m_dir / "data");
        std::filesystem::create_directories(m_dir / "writable");
    }

    void TearDown() override {
        // The client's links close first: the server is then never stopped under a live one.
        CClient::instance().stop();
        engine::JavaBridge::clearHandlers();
        HeadlessDirector::close();
        if (server) {
            waitUntil([this] { return online() == 0; }, std::chrono::seconds(5));
            server->stop();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    virtual void tune(tolvsrv::CServerConfig&) {}

    tolvsrv::CServerConfig serverConfig() {
        tolvsrv::CServerConfig c = loopbackServerConfig((m_dir / "data").string());
        tune(c);
        return c;
    }

    void startServer() { startServer(serverConfig()); }
    void startServer(const tolvsrv::CServerConfig& c) {
        config = c;
        server = std::make_unique<tolvsrv::CServer>(c);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }

    // Server state is read on the server's own loop.
    size_t online() {
        size_t n = 0;
        server->runSync([&] { n = server->gate().onlineCount(); });
        return n;
    }
    bool roleOnline(uint32_t roleid) {
        bool on = false;
        server->runSync([&] { on = server->gate().connOf(roleid) != nullptr; });
        return on;
    }

    std::string serverDomain() const {
        return "http://127.0.0.1:" + std::to_string(server->httpPort());
    }

    // Writes sys.json, points the resource search at it and the generated tree, gives the
    // settings and downloads a fresh directory, and records the host activity's calls.
    void prepareClient(const ClientOptions& o = ClientOptions()) {
        {
            std::ofstream sys(m_dir / "cfg" / "sys.json");
            sys << "{\"domain\":\"" << (o.domain.empty() ? serverDomain() : o.domain)
                << "\",\"channel\":\"" << o.channel << "\",\"version\":\"" << o.version << "\"}";
        }
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot("");
        files->setSearchPaths({(m_dir / "cfg").string(), TOLV_RES_DIR});
        files->setWritablePath((m_dir / "writable").string());
        engine::KvStore::getInstance()->setFile((m_dir / "settings.json").string());

        HeadlessDirector::open("launch");

        CClient::Settings s;
        s.retryPause = std::chrono::milliseconds(200);
        s.connectTimeout = std::chrono::milliseconds(3000);
        CClient::instance().setSettings(s);

        for (const char* method :
             {"cppSignIn", "cppInstallApk", "updateBalance", "cppSavePLayerInfo"}) {
            const std::string sig =
                std::string(method) == "updateBalance" ? "(I)V" : "(Ljava/lang/String;)V";
            const std::string name = method;
            engine::JavaBridge::setHandler(CGameControl::kHostClass, method, sig,
                                           [this, name](const engine::JavaBridge::Args& args) {
                                               std::string arg;
                                               if (!args.empty()) {
                                                   if (auto* s = std::get_if<std::string>(&args[0]))
                                                       arg = *s;
                                                   if (auto* i = std::get_if<int>(&args[0]))
                                                       arg = std::to_string(*i);
                                               }
                                               std::lock_guard<std::mutex> lock(m_callsMutex);
                                               m_calls.push_back(name + "(" + arg + ")");
                                           });
        }
    }

    // What the application delegate does at start-up, with the launch scene.
    void startClient() {
        m_app = std::make_unique<AppDelegate>();
        AppDelegate::setLaunchSceneFactory([] { return Launch::createScene(); });
        ASSERT_TRUE(m_app->launched());
        ASSERT_NE(launch(), nullptr);
    }

    void startAll(const ClientOptions& o = ClientOptions()) {
        startServer();
        if (HasFatalFailure()) return;
        prepareClient(o);
        startClient();
    }

    // Steps frames until pred holds; false when `seconds` of wall time went by first.
    static bool pump(const std::function<bool()>& pred, double seconds = 20) {
        return frameUntil(pred, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    }
    void frames(int n) {
        for (int i = 0; i < n && !engine::Director::getInstance()->ended(); ++i)
            engine::Director::getInstance()->frame();
    }

    Launch* launch() const {
        engine::Director* d = engine::Director::getInstance();
        if (d->sceneCount() == 0) return nullptr;
        return dynamic_cast<Launch*>(d->sceneAt(0)->child(Launch::kName));
    }
    int state() const { return launch() ? launch()->state() : 0; }
    bool ended() const { return engine::Director::getInstance()->ended(); }

    bool reachLoginStep() {
        return pump([this] { return state() == Launch::kLoginStep; });
    }

    // The tip dialogs of the running scene, in drawing order.
    std::vector<TipDlg*> tips() const {
        std::vector<TipDlg*> out;
        engine::Scene* s = engine::Director::getInstance()->runningScene();
        if (s == nullptr) return out;
        for (engine::Node* n : s->children())
            if (auto* t = dynamic_cast<TipDlg*>(n)) out.push_back(t);
        return out;
    }
    bool waitTip(const std::string& text, double seconds = 20) {
        return pump(
            [&] {
                for (TipDlg* t : tips())
                    if (t->text() == text) return true;
                return false;
            },
            seconds);
    }
    // Presses OK (or close) on the topmost tip dialog.
    bool pressTip(bool ok = true) {
        std::vector<TipDlg*> all = tips();
        if (all.empty()) return false;
        engine::Node* bg = all.back()->child("BG");
        engine::Node* button = bg ? bg->child(ok ? "BTN_OK" : "BTN_CLOSE") : nullptr;
        if (button == nullptr) return false;
        driver.tapNode(button);
        return true;
    }
    std::string errText(int code) const { return CGameCfg::instance()->errValue(code); }

    // Empties the field, then types `text` into it as a keyboard would.
    bool fill(const std::string& path, const std::string& text) {
        auto* field = dynamic_cast<engine::TextInput*>(driver.find(path));
        if (field == nullptr) return false;
        field->setInputText("");
        return driver.type(path, text);
    }
    void typeLogin(const std::string& usr, const std::string& pw) {
        ASSERT_TRUE(fill("Launch/LOGIN_PANEL/USR", usr));
        ASSERT_TRUE(fill("Launch/LOGIN_PANEL/PW", pw));
    }
    void pressLogin() { ASSERT_TRUE(driver.tap("Launch/LOGIN_PANEL/BTN_LOGIN")); }

    // The running scene is a pushed one with this child.
    bool onTop(const std::string& childName) const {
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* s = d->runningScene();
        return d->sceneCount() >= 2 && s != nullptr && s->child(childName) != nullptr;
    }
    // The lobby runs right above the launch scene.
    bool inLobby() const {
        engine::Director* d = engine::Director::getInstance();
        if (d->sceneCount() != 2 || launch() == nullptr) return false;
        engine::Scene* top = d->runningScene();
        if (top == nullptr || top == d->sceneAt(0)) return false;
        for (engine::Node* n : top->children())
            if (dynamic_cast<World*>(n) != nullptr) return true;
        return false;
    }

    // An account (and, with a nickname, its role) made beforehand by a raw client.
    void makeAccount(const std::string& usr, const std::string& pw, const std::string& nick) {
        TestClient c;
        ASSERT_TRUE(c.connect(server->gatePort()));
        Terminal::LoginAsk ask;
        ask.set_session(loopbackLoginText(usr, pw));
        c.send(cmd::kLogin, ask);
        auto f = c.expect(cmd::kLogin);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->err, 0);
        if (nick.empty()) return;
        Terminal::NewRoleAsk role;
        role.set_nickname(nick);
        role.set_sex(1);
        c.send(cmd::kNewRole, role);
        auto made = c.expect(cmd::kNewRole);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->err, 0);
    }

    // Login frames the server has received since `from`.
    size_t loginsSince(uint64_t from) const {
        size_t n = 0;
        for (const auto& e : server->trace().since(from))
            if (!e.out && e.cmd == cmd::kLogin) ++n;
        return n;
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        return m_calls;
    }
    size_t callCount(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& c : calls())
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    std::filesystem::path m_dir;
    tolvsrv::CServerConfig config;
    std::unique_ptr<tolvsrv::CServer> server;
    std::unique_ptr<AppDelegate> m_app;
    engine::TestDriver driver;
    std::mutex m_callsMutex;
    std::vector<std::string> m_calls;
};
