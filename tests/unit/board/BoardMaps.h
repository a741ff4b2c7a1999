#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "engine/FileUtils.h"
#include "game/CProto.h"
#include "rules/CBoard.h"
#include "support/TestDir.h"
#include "terminal.pb.h"

// The boards the tests walk over: the four the game server plays on, serialized by the server's
// own code exactly as it sends them, and the guide board as the client reads it.
struct NamedMap {
    std::string name;
    Terminal::GameMap map;
};

inline std::string readSourceFile(const std::string& relative) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Terminal::GameMap serverMap(const std::string& name) {
    std::string error;
    auto board =
        rules::CBoard::parse(name, readSourceFile("res/server/maps/" + name + ".json"), &error);
    Terminal::GameMap map;
    if (board) tolvsrv::CProto::gameMap(*board, &map);
    return map;
}

inline Terminal::GameMap guideMap() {
    Terminal::GameMap map;
    CGameCfg::readGuideGameMap(readSourceFile("res/guidemap.json"), &map);
    return map;
}

inline std::vector<NamedMap> allBoards() {
    std::vector<NamedMap> out;
    for (const char* name : {"map1", "map2", "map3", "map4"})
        out.push_back({name, serverMap(name)});
    out.push_back({"guide", guideMap()});
    return out;
}

// A resource root of the test's own ("res" searched), where a test puts the guide map file it
// wants read.
class GuideFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* files = engine::FileUtils::getInstance();
        m_savedPaths = files->searchPaths();
        m_savedRoot = files->resourceRoot();
        m_dir = freshTestDir("guidemap");
        std::filesystem::create_directories(m_dir / "res");
        files->setResourceRoot(m_dir.string());
        files->setSearchPaths({"", "res"});
    }
    void TearDown() override {
        auto* files = engine::FileUtils::getInstance();
        files->setSearchPaths(m_savedPaths);
        files->setResourceRoot(m_savedRoot);
    }
    void install(const std::string& text) {
        std::ofstream(m_dir / "res" / CGameCfg::kGuideMapFile) << text;
    }

    std::filesystem::path m_dir;
    std::vector<std::string> m_savedPaths;
    std::string m_savedRoot;
};
