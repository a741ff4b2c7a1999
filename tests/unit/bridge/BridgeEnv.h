#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/FileUtils.h"
#include "engine/platform/MainThread.h"
#include "json/Json.h"

// A resource tree of its own (the build's texts with a sys.json that points at `domain`), a
// writable folder, and a real HTTP server on a free loopback port.
class BridgeEnv {
  public:
    BridgeEnv() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolv-bridge-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) m_dir = made;
        std::filesystem::create_directories(m_dir + "/res");
        std::filesystem::create_directories(m_dir + "/w");
        for (const char* f : {"err.json", "tip.json", "name.json", "guide.json", "sensitive.word"})
            std::filesystem::copy_file(std::string(TOLV_RES_DIR) + "/" + f, m_dir + "/res/" + f);
    }
    ~BridgeEnv() {
        stopServer();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    BridgeEnv(const BridgeEnv&) = delete;
    BridgeEnv& operator=(const BridgeEnv&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string writable() const { return m_dir + "/w/"; }

    // Starts the server; routes are added to server() before.
    void startServer() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stopServer() {
        if (!m_thread.joinable()) return;
        m_server.stop();
        m_thread.join();
    }
    httplib::Server& server() { return m_server; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Loads the configuration store from this tree, with `domain` and `channel` in sys.json.
    void loadConfig(const std::string& domain, int channel = 100) {
        std::ofstream(m_dir + "/res/sys.json") << "{\"domain\":\"" << domain << "\",\"channel\":\""
                                               << channel << "\",\"version\":\"1\"}";
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_dir);
        files->setSearchPaths({"res"});
        files->setWritablePath(writable());
        CGameCfg::instance()->reset();
        CGameCfg::instance()->loadJsonCfg();
    }

  private:
    std::string m_dir;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Runs the main-thread queue until pred holds (true) or 10 s passed (false).
inline bool drainUntil(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::drainMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string printJson(const cJSON* obj) {
    return json::print(obj);
}

inline int intOf(const cJSON* obj, const char* key) {
    return json::i32Or(obj, key, -999999);
}
