/*
 * Runs the built server program as a child process and judges it from outside: by the line it
 * prints, its answers on the network and its exit status. One test spawns it by hand to read the
 * ports from its output, one uses ServerChild to stop it under many open connections, and one only
 * checks the exit code for a bad option.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ServerChild.h"
#include "support/ServerFixture.h"

// POSIX leaves this declaration to the program; it is passed on so that the child gets the same
// environment.
extern char** environ;

// The real program, started with one command as a person would.
TEST(ServerProcess, StartsWithOneCommandPrintsItsPortsAndStopsOnSignal) {
    std::string data = ::testing::TempDir() + "tolv_srv_process";
    // Without an old database the login below makes its account anew.
    std::remove((data + "/tolv.db").c_str());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, from which the ports line is
    // read.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string res = std::string(TOLV_SOURCE_DIR) + "/res/server";
    // Port 0 lets the system pick free ports, so the real numbers are known only from the printed
    // line.
    std::vector<std::string> args = {
        TOLV_SERVER_BIN, "--http-port", "0",         "--gate-port", "0",      "--game-port", "0",
        "--data-dir",    data,          "--res-dir", res,           "--quiet"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TOLV_SERVER_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this end still open here, a child that died without printing would leave fgets waiting
    // for ever instead of at end of file.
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
    c.send(cmd::kLogin, ask);
    auto f = c.expect(cmd::kLogin);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, 0);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // True only if the process ended by exiting; death by the signal itself would fail here.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Also closes out[0], which the stream took over.
    fclose(in);
}

TEST(ServerProcess, ASignalStopsItWhilePeersTrickleOrSitIdle) {
    ServerChild child;
    ASSERT_TRUE(child.start(TOLV_SERVER_BIN, ::testing::TempDir() + "tolv_srv_trickle"));
    // Trickling heads on the web port, idle connections on every port, a logged-in player.
    std::vector<std::unique_ptr<TestClient>> trickling, idle;
    for (int i = 0; i < 20; ++i) {
        trickling.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(trickling.back()->connect(child.httpPort()));
        // The head has no closing blank line, so the request stays unfinished however many letters
        // follow.
        ASSERT_TRUE(trickling.back()->sendRaw("POST /tolv_entry HTTP/1.1\r\nX-Slow: "));
    }
    for (uint16_t port : {child.httpPort(), child.gatePort(), child.gamePort()}) {
        for (int i = 0; i < 10; ++i) {
            idle.push_back(std::make_unique<TestClient>());
            ASSERT_TRUE(idle.back()->connect(port));
        }
    }
    TestClient player;
    ASSERT_TRUE(player.connect(child.gatePort()));
    Terminal::LoginAsk ask;
    ask.set_session(
        "{\"area\":1,\"cid\":100,\"usr\":\"slow\",\"openid\":\"slow\",\"pw\":\"0123\"}");
    player.send(cmd::kLogin, ask);
    ASSERT_TRUE(player.expect(cmd::kLogin));

    std::atomic<bool> running{true};
    std::thread trickle([&] {
        while (running) {
            // Results are ignored because sends may fail once the server is stopping.
            for (auto& p : trickling)
                p->sendRaw("a");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Before, the web workers waited on the tricklers and the process never ended.
    int status = child.stop(SIGTERM);
    running = false;
    // The thread uses the same clients as the checks below, so it must end first. No ASSERT may
    // stand between its start and this join: an early return would destroy a joinable thread and
    // abort the test program.
    trickle.join();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(player.closedWithin(1000));
    EXPECT_TRUE(idle.front()->closedWithin(1000));
    EXPECT_TRUE(trickling.front()->closedWithin(1000));
}

TEST(ServerProcess, BadOptionsExitWithUsage) {
    std::string cmd = std::string(TOLV_SERVER_BIN) + " --bogus >/dev/null 2>&1";
    // The shell passes on the exit code of the program, and system() returns it as a wait status.
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
