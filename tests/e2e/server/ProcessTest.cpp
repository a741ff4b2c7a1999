#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "ServerFixture.h"

extern char** environ;

// The real program, started with one command as a person would.
TEST(ServerProcess, StartsWithOneCommandPrintsItsPortsAndStopsOnSignal) {
    std::string data = ::testing::TempDir() + "tolv_srv_process";
    std::remove((data + "/tolv.db").c_str());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string res = std::string(TOLV_SOURCE_DIR) + "/res/server";
    std::vector<std::string> args = {
        TOLV_SERVER_BIN, "--http-port", "0",         "--gate-port", "0",      "--game-port", "0",
        "--data-dir",    data,          "--res-dir", res,           "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TOLV_SERVER_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    FILE* in = fdopen(out[0], "r");
    char line[256] = {0};
    ASSERT_TRUE(fgets(line, sizeof line, in)) << "no ports line";
    unsigned http = 0, gate = 0, game = 0, controlPort = 0;
    ASSERT_EQ(std::sscanf(line, "tolv-server http=%u gate=%u game=%u control=%u", &http, &gate,
                          &game, &controlPort),
              4)
        << line;
    EXPECT_GT(http, 0u);
    EXPECT_EQ(controlPort, 0u) << "no control channel outside test mode";

    TestClient c;
    ASSERT_TRUE(c.connect(static_cast<uint16_t>(gate)));
    Terminal::LoginAsk ask;
    ask.set_session(
        "{\"area\":1,\"cid\":100,\"usr\":\"proc\",\"openid\":\"proc\",\"pw\":\"0123\"}");
    c.send(1001, ask);
    auto f = c.expect(1001);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, 0);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(in);
}

TEST(ServerProcess, BadOptionsExitWithUsage) {
    std::string cmd = std::string(TOLV_SERVER_BIN) + " --bogus >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
