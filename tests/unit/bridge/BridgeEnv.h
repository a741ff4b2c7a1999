#pragma once

#include <gtest/gtest.h>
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
#include "support/LocalHttpServer.h"
#include "support/Wait.h"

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
    void startServer() { EXPECT_TRUE(m_http.start()); }
    void stopServer() { m_http.stop(); }
    httplib::Server& server() { return m_http.routes(); }
    std::string url() const { return m_http.url(); }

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
    LocalHttpServer m_http;
};

inline std::string printJson(const cJSON* obj) {
    return json::print(obj);
}

inline int intOf(const cJSON* obj, const char* key) {
    return json::i32Or(obj, key, -999999);
}
