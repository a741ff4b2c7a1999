#include <gtest/gtest.h>

#include <fstream>

#include "core/CServerConfig.h"

using tolvsrv::CServerConfig;

namespace {
bool parse(CServerConfig& c, std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "tolv-server");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return c.parseArgs(static_cast<int>(argv.size()), argv.data(), error);
}
}  // namespace

TEST(ServerConfig, DefaultsMatchTheClientsEmbeddedSettings) {
    CServerConfig c;
    EXPECT_EQ(c.httpPort, 8080);
    EXPECT_EQ(c.gatePort, 9001);
    EXPECT_EQ(c.gamePort, 9002);
    EXPECT_TRUE(c.bots);
    EXPECT_EQ(c.signins.size(), 6u);
}

TEST(ServerConfig, CommandLine) {
    CServerConfig c;
    std::string error;
    ASSERT_TRUE(parse(c,
                      {"--http-port", "0", "--gate-port", "0", "--game-port", "12345", "--seed",
                       "77", "--bots", "off", "--data-dir", "/tmp/x", "--time-scale", "0"},
                      error))
        << error;
    EXPECT_EQ(c.httpPort, 0);
    EXPECT_EQ(c.gamePort, 12345);
    EXPECT_EQ(c.seed, 77u);
    EXPECT_FALSE(c.bots);
    EXPECT_EQ(c.dataDir, "/tmp/x");
    EXPECT_EQ(c.timeScale, 0);
}

TEST(ServerConfig, BadOptionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
    };
    for (const Case& k : {Case{{"--http-port", "70000"}}, Case{{"--http-port"}},
                          Case{{"--bots", "maybe"}}, Case{{"--frobnicate"}},
                          Case{{"--seed", "12x"}}, Case{{"--config", "/nonexistent/file.json"}}}) {
        CServerConfig c;
        std::string error;
        EXPECT_FALSE(parse(c, k.args, error)) << k.args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServerConfig, FileOverridesAndIgnoresUnknownKeys) {
    std::string path = ::testing::TempDir() + "tolv_server_config.json";
    std::ofstream(path) << R"({"gate_port": 9500, "bots": false, "origin_text": "s3cret",
        "areas": [{"id": 5, "name": "Five", "state": 1}], "turn_timeout_s": 2.5,
        "recharges": [{"id": 9, "tickets": 10, "price": 100}], "nonsense": 1})";
    CServerConfig c;
    std::string error;
    ASSERT_TRUE(parse(c, {"--config", path}, error)) << error;
    EXPECT_EQ(c.gatePort, 9500);
    EXPECT_FALSE(c.bots);
    EXPECT_EQ(c.originText, "s3cret");
    ASSERT_EQ(c.areas.size(), 1u);
    EXPECT_EQ(c.areas[0].name, "Five");
    EXPECT_DOUBLE_EQ(c.turnTimeoutS, 2.5);
    ASSERT_EQ(c.recharges.size(), 1u);
    EXPECT_EQ(c.recharges[0].tickets, 10);
    EXPECT_FALSE(c.loadJson("[1,2]", error));
}

TEST(ServerConfig, AddressesAreDottedIpv4AndPortsSixteenBits) {
    CServerConfig c;
    std::string error;
    EXPECT_FALSE(c.loadJson(R"({"host": "localhost"})", error));
    EXPECT_EQ(c.host, "127.0.0.1");
    EXPECT_FALSE(c.loadJson(R"({"gate_port": 70000})", error));
    EXPECT_TRUE(c.loadJson(R"({"host": "127.0.0.1", "gate_port": 0})", error)) << error;
}
