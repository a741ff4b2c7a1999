/*
 * Checks how server settings are built from three layers: the built-in defaults, the command line
 * and a JSON file. A CServerConfig starts with its defaults, and parseArgs or loadJson then
 * changes the fields that were given. Both return false and fill an error text when they refuse
 * input. The tests separate refused input from input that is passed over with the default kept, so
 * each case starts from a fresh object where an earlier value could hide the result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/CServerConfig.h"

using tolvsrv::CServerConfig;

namespace {
// Takes args by value because parseArgs wants mutable char pointers; the copy owns that storage
// until the call returns.
bool parse(CServerConfig& c, std::vector<std::string> args, std::string& error) {
    // Stands in for the program name at argv[0]. It has to go in before the pointers are
    // collected, since inserting later would move the strings and leave the pointers dangling.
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
    // In order: a port above 65535, an option with no value, a word that is neither on nor off, an
    // unknown option, digits with a trailing letter, and a file that cannot be opened.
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
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // parse opens the same path.
    std::ofstream(path) << R"({"gate_port": 9500, "bots": false, "origin_text": "s3cret",
        "origin_file": "/etc/tolv/origin.text",
        "areas": [{"id": 5, "name": "Five", "state": 1}], "turn_timeout_s": 2.5,
        "recharges": [{"id": 9, "tickets": 10, "price": 100}], "nonsense": 1})";
    CServerConfig c;
    std::string error;
    ASSERT_TRUE(parse(c, {"--config", path}, error)) << error;
    EXPECT_EQ(c.gatePort, 9500);
    EXPECT_FALSE(c.bots);
    EXPECT_EQ(c.originText, "s3cret");
    EXPECT_EQ(c.originFile, "/etc/tolv/origin.text");
    ASSERT_EQ(c.areas.size(), 1u);
    EXPECT_EQ(c.areas[0].name, "Five");
    EXPECT_DOUBLE_EQ(c.turnTimeoutS, 2.5);
    ASSERT_EQ(c.recharges.size(), 1u);
    EXPECT_EQ(c.recharges[0].tickets, 10);
    // Valid JSON is not enough: the top level has to be an object.
    EXPECT_FALSE(c.loadJson("[1,2]", error));
}

TEST(ServerConfig, AddressesAreDottedIpv4AndPortsSixteenBits) {
    CServerConfig c;
    std::string error;
    EXPECT_FALSE(c.loadJson(R"({"host": "localhost"})", error));
    // The refused name has not replaced the default address.
    EXPECT_EQ(c.host, "127.0.0.1");
    // 70000 fits an int but not a port, so it is an error. The table in the next test has
    // 4294967296, which does not fit an int and is skipped, leaving 9001.
    EXPECT_FALSE(c.loadJson(R"({"gate_port": 70000})", error));
    EXPECT_TRUE(c.loadJson(R"({"host": "127.0.0.1", "gate_port": 0})", error)) << error;
}

// Numbers in the file: fractions are cut as they always were, a value the field cannot hold is
// ignored (with a log line) instead of being clamped or wrapped.
TEST(ServerConfig, FileNumbersAreCutButNeverSaturated) {
    struct Case {
        const char* json;
        std::function<bool(const CServerConfig&)> holds;
    };
    // Cutting goes toward zero, so -2.9 gives -2. Values one past the range of the field, such as
    // 18446744073709551616 for the seed or 2147483648 for version_code, leave the default of 1.
    const Case cases[] = {
        {R"({"seed": 9007199254740992})", [](auto& c) { return c.seed == (1ull << 53); }},
        {R"({"seed": 18446744073709551616})", [](auto& c) { return c.seed == 1u; }},
        {R"({"seed": -1})", [](auto& c) { return c.seed == 1u; }},
        {R"({"refresh_coin": 2.9})", [](auto& c) { return c.refreshCoin == 2; }},
        {R"({"refresh_coin": -2.9})", [](auto& c) { return c.refreshCoin == -2; }},
        {R"({"version_code": 2147483647})", [](auto& c) { return c.versionCode == 2147483647; }},
        {R"({"version_code": 2147483648})", [](auto& c) { return c.versionCode == 1; }},
        {R"({"version_code": -2147483649})", [](auto& c) { return c.versionCode == 1; }},
        {R"({"gate_port": 4294967296})", [](auto& c) { return c.gatePort == 9001; }},
        {R"({"turn_timeout_s": 1e300})", [](auto& c) { return c.turnTimeoutS == 1e300; }},
        {R"({"signins": [1, 2.5, 1e10, "x", 7]})",
         [](auto& c) {
             // 2.5 is cut to 2, while 1e10 is too large for an int and "x" is no number, so both
             // are dropped without losing the 7 behind them.
             return c.signins == std::vector<int>{1, 2, 7};
         }},
        {R"({"rules": {"start_cash": 1e12, "bank_pct": 7}})",
         [](auto& c) { return c.rules.count("start_cash") == 0 && c.rules.at("bank_pct") == 7; }},
        {R"({"areas": [{"id": 4294967297, "name": "Big"}, {"id": 2, "name": "Two"}]})",
         [](auto& c) { return c.areas.size() == 1 && c.areas[0].id == 2; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        CServerConfig c;
        std::string error;
        // Success is expected for the skipped values too.
        EXPECT_TRUE(c.loadJson(k.json, error)) << error;
        EXPECT_TRUE(k.holds(c));
    }
}
