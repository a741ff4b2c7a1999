#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ServerFixture.h"

extern char** environ;

namespace {

// tolv-server as a child process with its own data folder, on free ports.
class ChildServer {
  public:
    explicit ChildServer(const std::string& name) {
        std::string data = ::testing::TempDir() + "tolv_srv_" + name;
        std::remove((data + "/tolv.db").c_str());
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string res = std::string(TOLV_SOURCE_DIR) + "/res/server";
        std::vector<std::string> args = {TOLV_SERVER_BIN,
                                         "--http-port",
                                         "0",
                                         "--gate-port",
                                         "0",
                                         "--game-port",
                                         "0",
                                         "--data-dir",
                                         data,
                                         "--res-dir",
                                         res,
                                         "--quiet"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, TOLV_SERVER_BIN, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~ChildServer() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out) fclose(m_out);
    }

    // The ports line the server prints once it listens.
    bool readPorts() {
        char line[256] = {0};
        if (m_pid <= 0 || !fgets(line, sizeof line, m_out)) return false;
        m_line = line;
        return std::sscanf(line, "tolv-server http=%u gate=%u game=%u control=%u", &http, &gate,
                           &game, &control) == 4;
    }

    // Waits up to `limit` for the exit; its status, or -1 while it still runs.
    int waitExit(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    pid_t pid() const { return m_pid; }
    const std::string& line() const { return m_line; }

    unsigned http = 0, gate = 0, game = 0, control = 0;

  private:
    pid_t m_pid = 0;
    bool m_exited = false;
    FILE* m_out = nullptr;
    std::string m_line;
};

}  // namespace

// The real program, started with one command as a person would.
TEST(ServerProcess, StartsWithOneCommandPrintsItsPortsAndStopsOnSignal) {
    ChildServer child("process");
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.readPorts()) << "no ports line: " << child.line();
    EXPECT_GT(child.http, 0u);
    EXPECT_EQ(child.control, 0u) << "no control channel outside test mode";

    TestClient c;
    ASSERT_TRUE(c.connect(static_cast<uint16_t>(child.gate)));
    Terminal::LoginAsk ask;
    ask.set_session(
        "{\"area\":1,\"cid\":100,\"usr\":\"proc\",\"openid\":\"proc\",\"pw\":\"0123\"}");
    c.send(cmd::kLogin, ask);
    auto f = c.expect(cmd::kLogin);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, 0);

    kill(child.pid(), SIGTERM);
    int status = child.waitExit(std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServerProcess, ASignalStopsItWhilePeersTrickleOrSitIdle) {
    ChildServer child("trickle");
    ASSERT_TRUE(child.readPorts()) << child.line();
    // Trickling heads on the web port, idle connections on every port, a logged-in player.
    std::vector<std::unique_ptr<TestClient>> trickling, idle;
    for (int i = 0; i < 20; ++i) {
        trickling.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(trickling.back()->connect(static_cast<uint16_t>(child.http)));
        ASSERT_TRUE(trickling.back()->sendRaw("POST /tolv_entry HTTP/1.1\r\nX-Slow: "));
    }
    for (unsigned port : {child.http, child.gate, child.game}) {
        for (int i = 0; i < 10; ++i) {
            idle.push_back(std::make_unique<TestClient>());
            ASSERT_TRUE(idle.back()->connect(static_cast<uint16_t>(port)));
        }
    }
    TestClient player;
    ASSERT_TRUE(player.connect(static_cast<uint16_t>(child.gate)));
    Terminal::LoginAsk ask;
    ask.set_session(
        "{\"area\":1,\"cid\":100,\"usr\":\"slow\",\"openid\":\"slow\",\"pw\":\"0123\"}");
    player.send(cmd::kLogin, ask);
    ASSERT_TRUE(player.expect(cmd::kLogin));

    std::atomic<bool> running{true};
    std::thread trickle([&] {
        while (running) {
            for (auto& p : trickling)
                p->sendRaw("a");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child.pid(), SIGTERM);
    // Bounded well past the 2 s the stop takes, so a hang fails rather than waits for ever.
    int status = child.waitExit(std::chrono::seconds(20));
    running = false;
    trickle.join();
    ASSERT_NE(status, -1) << "still running 20 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(player.closedWithin(1000));
    EXPECT_TRUE(idle.front()->closedWithin(1000));
}

TEST(ServerProcess, BadOptionsExitWithUsage) {
    std::string cmd = std::string(TOLV_SERVER_BIN) + " --bogus >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
