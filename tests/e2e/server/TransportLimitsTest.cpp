// The transport under abuse: peers that ask without ever reading, and a process out of
// descriptors. Each case is a real server on loopback; the well-behaved player beside the
// abusers must keep being served.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "RawLoopback.h"
#include "ServerChild.h"
#include "core/CLog.h"
#include "engine/Log.h"
#include "net/CClient.h"
#include "net/CFrameCodec.h"
#include "support/Await.h"
#include "support/ServerFixture.h"
#include "support/TestClient.h"

namespace {

using namespace std::chrono_literals;

// A raw socket for peers the test lets misbehave: its writes never block, so a server that
// stops reading cannot hang the test.
class RawPeer {
  public:
    ~RawPeer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool connect(uint16_t port) {
        m_fd = rawloop::connect(port);
        return m_fd >= 0;
    }
    // One ask and its answer, blocking with a bound; used before the peer turns rude.
    bool exchange(uint16_t cmd, const std::string& body, cmsg& answer) {
        std::string bytes = TestClient::wire(cmd, 0, body);
        if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size()))
            return false;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_codec.next(answer) && answer.cmd == cmd) return true;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            m_codec.feed(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // Writes what the socket takes without waiting; false once the server has closed it.
    bool push(const std::string& bytes) {
        ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }

  private:
    int m_fd = -1;
    CFrameCodec m_codec;
};

class SlowReaders : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        tolvsrv::CLog::setQuiet(false);
        tolvsrv::CLog::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log += line + "\n";
        });
        startServer();
    }
    void tune(tolvsrv::CServerConfig& c) override { c.quiet = false; }
    void TearDown() override {
        ServerFixture::TearDown();
        tolvsrv::CLog::setSink(nullptr);
        tolvsrv::CLog::setQuiet(true);
    }
    std::string log() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // A logged-in role on a raw connection.
    bool enterRaw(RawPeer& p, const std::string& nick) {
        cmsg f;
        if (!p.connect(server->gatePort())) return false;
        Terminal::LoginAsk login;
        login.set_session(loginText(nick + "_usr", "pw"));
        if (!p.exchange(cmd::kLogin, login.SerializeAsString(), f) || f.err) return false;
        if (TestClient::parse<Terminal::LoginRes>(f).role().roleid()) return true;
        Terminal::NewRoleAsk made;
        made.set_nickname(nick);
        made.set_sex(1);
        return p.exchange(cmd::kNewRole, made.SerializeAsString(), f) && f.err == 0;
    }

    std::mutex m_mutex;
    std::string m_log;
};

TEST_F(SlowReaders, AskersThatNeverReadAreClosedWhileAPlayerKeepsBeingAnswered) {
    TestClient player;
    ASSERT_NE(enter(player, "Patient"), 0u);
    constexpr int kAskers = 20;
    std::vector<RawPeer> askers(kAskers);
    for (int i = 0; i < kAskers; ++i)
        ASSERT_TRUE(enterRaw(askers[static_cast<size_t>(i)], "Rude" + std::to_string(i)));

    // every asker sends asks as fast as its socket takes them and reads no answer
    std::string burst;
    for (int i = 0; i < 64; ++i)
        burst += TestClient::wire(cmd::kUpdateBaseData, 0, std::string());
    std::atomic<int> closed{0};
    std::atomic<bool> done{false};
    std::thread flood([&] {
        std::vector<bool> open(kAskers, true);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done && closed < kAskers && std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < kAskers; ++i) {
                if (open[static_cast<size_t>(i)] && !askers[static_cast<size_t>(i)].push(burst)) {
                    open[static_cast<size_t>(i)] = false;
                    ++closed;
                }
            }
        }
    });

    // the player is answered throughout, on the same connection
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(player.sendEmpty(cmd::kUpdateBaseData));
        if (player.expect(cmd::kUpdateBaseData, 3000)) ++answered;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(answered, 50);
    flood.join();
    done = true;
    EXPECT_EQ(closed.load(), kAskers) << "every asker that never reads is closed";
    EXPECT_FALSE(player.closed());
    EXPECT_NE(log().find("frames a second; closing"), std::string::npos) << log();
}

TEST(DescriptorLimit, IdleConnectionsPastTheLimitAreRefusedAndALaterLoginSucceeds) {
    ServerChild child;
    ASSERT_TRUE(child.start(TOLV_SERVER_BIN, ::testing::TempDir() + "tolv_srv_nofile", 128));
    // far more idle peers than the server may hold under its limit
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 160; ++i) {
        idle.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(idle.back()->connect(child.gatePort()));
    }
    std::this_thread::sleep_for(300ms);
    size_t log0 = child.logBytes();
    double cpu0 = child.cpuSeconds();

    auto loginAsk = [] {
        Terminal::LoginAsk ask;
        ask.set_session(
            "{\"area\":1,\"cid\":100,\"usr\":\"late\",\"openid\":\"late\",\"pw\":\"0123\"}");
        return TestClient::wire(cmd::kLogin, 0, ask.SerializeAsString());
    };
    // a newcomer now is told the server is busy, not left hanging
    TestClient refused;
    ASSERT_TRUE(refused.connect(child.gatePort()));
    refused.sendRaw(loginAsk());
    auto busy = refused.expect(cmd::kLogin, 3000);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->err, err::kBusy);
    EXPECT_TRUE(refused.closedWithin(3000));

    // the server sits idle meanwhile: no accept loop spinning, no flood of log lines
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(child.cpuSeconds() - cpu0, 0.75);
    EXPECT_LT(child.logBytes() - log0, 2048u) << child.log().substr(log0);

    // once some idle peers the server holds go, a login succeeds
    idle.erase(idle.begin(), idle.begin() + 20);
    bool in = false;
    for (int attempt = 0; attempt < 30 && !in; ++attempt) {
        TestClient late;
        if (!late.connect(child.gatePort())) continue;
        late.sendRaw(loginAsk());
        auto f = late.expect(cmd::kLogin, 3000);
        in = f && f->err == err::kOk;
        if (!in) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(in);
    EXPECT_EQ(child.stop(), 0);
}

class ClientFlood : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        c.testMode = true;
        c.testToken = "tok-flood";
    }
};

TEST_F(ClientFlood, PushesPastTheClientsBoundDropItsLinkAndItLogsInAgain) {
    engine::LogCapture log;
    CClient::Settings s;
    s.retryPause = 20ms;
    s.maxQueuedBytes = 256 * 1024;
    auto client = std::make_unique<CClient>(s);
    Terminal::LoginAsk ask;
    ask.set_session(loginText("flooded_usr", "pw"));
    const std::string login = ask.SerializeAsString();
    std::atomic<int> logins{0};
    std::atomic<uint32_t> role{0};
    Gate behind;  // the message thread stuck behind a slow listener
    client->addMsgListener(cmd::kLogin, [&](const cmsg& m) {
        if (m.err == err::kOk) ++logins;
    });
    client->addMsgListener(cmd::kNewRole, [&](const cmsg& m) {
        role = TestClient::parse<Terminal::NewRoleRes>(m).role().roleid();
    });
    client->addMsgListener(cmd::kUpdateBaseData, [&](const cmsg&) { behind.pass(); });
    CClient* c = client.get();
    client->setReconnectHandler([&, c](int id) {
        c->sendMessage(id, cmsg{cmd::kLogin, 0, login, 0}, false);
    });
    client->start();
    const int id = client->connectTo("127.0.0.1", server->gatePort());
    ASSERT_TRUE(awaitTrue([&] { return client->connectionState(id) == CClient::kConnected; }));
    client->sendMessage(id, cmsg{cmd::kLogin, 0, login, 0});
    ASSERT_TRUE(awaitTrue([&] { return logins.load() == 1; }));
    Terminal::NewRoleAsk made;
    made.set_nickname("Flooded");
    made.set_sex(1);
    client->sendMessage(id, cmsg{cmd::kNewRole, 0, made.SerializeAsString(), 0});
    ASSERT_TRUE(awaitTrue([&] { return role.load() != 0; }));

    // pushes of 1 KB, 64 to a control call, until the client gives the link up
    std::string frame = TestClient::wire(cmd::kUpdateBaseData, 0, std::string(1000, 'p'));
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 64; ++i) {
        for (unsigned char ch : frame) {
            hex += kDigits[ch >> 4];
            hex += kDigits[ch & 15];
        }
    }
    const std::string body =
        "{\"role\":" + std::to_string(role.load()) + ",\"conn\":\"gate\",\"hex\":\"" + hex + "\"}";
    for (int i = 0; i < 64 && !log.contains("dropping the link"); ++i)
        rawloop::httpPost(server->controlPort(), "/test/raw", body, "X-Test-Token: tok-flood\r\n");
    ASSERT_TRUE(awaitTrue([&] { return log.contains("dropping the link"); }));
    // once the listener catches up, the reconnect path has logged in again on the same id
    behind.open();
    EXPECT_TRUE(awaitTrue([&] { return logins.load() >= 2; }));
    EXPECT_TRUE(awaitTrue([&] { return client->connectionState(id) == CClient::kConnected; }));
    client->stop();
}

}  // namespace
