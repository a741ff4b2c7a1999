// Two players against the real stand-in server: A is the game program itself, run headless on a
// script that types a line into its chat panel and later uses a horn from its bag; B is the
// client core in this process with its lobby on the headless engine. A's line reaches B's panel; a
// horn A sends afterwards runs across B's screen while B sits in a room, and A has one horn less.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "lobby/CChat.h"
#include "lobby/CHorn.h"
#include "lobby/World.h"
#include "room/Room.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

// The game program on a script, headless, its log in a file.
class HostRun {
  public:
    ~HostRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool start(const fs::path& dir, const std::string& domain, const std::string& script) {
        fs::create_directories(dir / "writable");
        const fs::path scriptFile = dir / "a.script";
        std::ofstream(scriptFile) << script;
        m_log = (dir / "host.log").string();
        const std::string bin = TOLV_HOST_BIN;
        const std::string scriptArg = scriptFile.string();
        const std::string writable = (dir / "writable").string();
        const std::string shots = dir.string();
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            FILE* out = std::freopen(m_log.c_str(), "w", stderr);
            if (out) dup2(fileno(stderr), STDOUT_FILENO);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(bin.c_str(), bin.c_str(), "--headless", "--script", scriptArg.c_str(), "--domain",
                  domain.c_str(), "--writable", writable.c_str(), "--shots", shots.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    // The exit status once the program ended, -1 while it runs.
    int poll() {
        if (m_pid <= 0) return m_status;
        int st = 0;
        if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        }
        return m_pid > 0 ? -1 : m_status;
    }
    std::string log() const {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_log;
};

class ChatClients : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        // tester1 (A) holds three horns; tester2 (B) none.
        c.fixture = std::string(TOLV_SOURCE_DIR) + "/res/server/fixture.json";
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("chat_e2e"));
        m_dir = fs::path(::testing::TempDir()) / "chat_e2e";
        fs::remove_all(m_dir / "a");
    }
    void TearDown() override {
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // B: the client core of this process, logged in as tester2, in its lobby.
    World* enterB() {
        if (!HeadlessClient::logIn(server->gatePort(), "tester2", "test", &m_gate)) return nullptr;
        return HeadlessClient::openLobby(m_driver);
    }

    static bool panelShows(World* w, const std::string& content) {
        auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
        if (!chat) return false;
        for (engine::ui::Widget* row : chat->list()->items()) {
            auto* text = dynamic_cast<engine::ui::Text*>(row->child(CChat::kContent));
            if (text && text->string() == content) return true;
        }
        return false;
    }

    static Room* runningRoom() {
        engine::Scene* s = engine::Director::getInstance()->runningScene();
        if (s)
            for (engine::Node* c : s->children())
                if (auto* r = dynamic_cast<Room*>(c)) return r;
        return nullptr;
    }

    static std::string tickerText() {
        engine::Scene* s = engine::Director::getInstance()->runningScene();
        engine::Node* t = s ? s->child(CHorn::kTicker) : nullptr;
        auto* text = t ? dynamic_cast<engine::ui::Text*>(t->child("TEXT")) : nullptr;
        return text ? text->string() : "";
    }

    static int hornsOf(const cmsg& login) {
        const auto res = TestClient::parse<Terminal::LoginRes>(login);
        for (const auto& item : res.role().bag_items())
            if (item.first() == 901) return item.second();
        return 0;
    }

    engine::TestDriver m_driver;
    fs::path m_dir;
    int m_gate = 0;
};

}  // namespace

TEST_F(ChatClients, ALineFromTheGameProgramReachesTheOtherLobbyAndAHornRunsInTheOthersRoom) {
    World* b = enterB();
    ASSERT_NE(nullptr, b);

    const std::string domain = "http://127.0.0.1:" + std::to_string(server->httpPort());
    const std::string logIn =
        "wait 30 //LOGIN_PANEL/BTN_LOGIN\n"
        "type //LOGIN_PANEL/USR tester1\n"
        "type //LOGIN_PANEL/PW test\n"
        "tap //LOGIN_PANEL/BTN_LOGIN\n"
        "wait 20 //HEAD_FRAME\n";
    {
        HostRun a;
        ASSERT_TRUE(a.start(m_dir / "a", domain,
                            logIn + "tap //CHAT\n"
                                    "step 20\n"
                                    "type //WORLD_CHAT/INPUT_BAR/INPUT hello from A\n"
                                    "tap //WORLD_CHAT/INPUT_BAR/SEND\n"
                                    "wait-text 20 hello from A\n"
                                    "screenshot a-lobby.png\n"
                                    "quit\n"));
        // B's lobby goes on running while A starts, logs in and types.
        ASSERT_TRUE(frameUntil([&] { return panelShows(b, "hello from A") || a.poll() > 0; },
                               std::chrono::seconds(40)))
            << a.log();
        ASSERT_TRUE(panelShows(b, "hello from A")) << a.log();
        // A saw its own line come back in its panel, then quit.
        ASSERT_TRUE(waitUntil([&] { return a.poll() >= 0; }, std::chrono::seconds(20))) << a.log();
        EXPECT_EQ(0, a.poll()) << a.log();
    }

    // B makes a team room with the lobby's team button and sits in it.
    m_driver.tapNode(b->buttonTeam());
    ASSERT_TRUE(frameUntil([&] { return runningRoom() != nullptr; })) << m_driver.dump();

    // A again: a horn from its bag, through the horn panel; A sees its own ticker run.
    HostRun a;
    ASSERT_TRUE(a.start(m_dir / "a2", domain,
                        logIn + "tap //BOTTOM_ITEMS/*/BAG\n"
                                "wait 10 //ROW_901/BTN\n"
                                "tap //ROW_901/BTN\n"
                                "wait 10 //USE_HORN/BG/INPUT\n"
                                "type //USE_HORN/BG/INPUT horn from A\n"
                                "tap //USE_HORN/BG/SEND\n"
                                "wait-text 20 [ Tester One ] : horn from A\n"
                                "screenshot a-horn.png\n"
                                "quit\n"));
    // B is in a room by now: the horn runs there.
    ASSERT_TRUE(
        frameUntil([&] { return !tickerText().empty() || a.poll() > 0; }, std::chrono::seconds(40)))
        << a.log();
    EXPECT_NE(nullptr, runningRoom());
    EXPECT_EQ("[ Tester One ] : horn from A", tickerText());
    // It is a chat line too, waiting for B's lobby, which shows it once B is back.
    EXPECT_FALSE(panelShows(b, "horn from A"));
    engine::Director::getInstance()->popScene();
    ASSERT_TRUE(frameUntil([&] { return panelShows(b, "horn from A"); }));

    ASSERT_TRUE(waitUntil([&] { return a.poll() >= 0; }, std::chrono::seconds(20))) << a.log();
    EXPECT_EQ(0, a.poll()) << a.log();
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    EXPECT_EQ(2, hornsOf(ServerFixture::login(again, "tester1", "test")));
}
