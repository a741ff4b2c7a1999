// The network client against small peer servers on loopback, every wait bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestKit.h"
#include "engine/Log.h"
#include "net/CClient.h"
#include "net/CFrameCodec.h"
#include "support/Await.h"
#include "support/PeerListener.h"

using namespace std::chrono_literals;

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The same size and seed give the same bytes, so a test can rebuild the expected body instead of
// keeping it. The low byte of each random number is used, which lets zero bytes occur too.
std::string patterned(size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::mt19937 rng(seed);
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// True while some socket on this machine is still sending its SYN to 127.0.0.1:port.
bool synSentTo(unsigned short port) {
    // Each row holds slot, local address, remote address and state, parted by spaces. The remote
    // column identifies the connecting side, as the listener's own row has its port in the local
    // column.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    // Drops the heading row.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote == want && state == "02") return true;
    }
    return false;
}

// A plain blocking client socket, to fill a listener's queue.
int rawConnect(unsigned short port) {
    // connect returns once the kernel has completed the handshake, with no accept needed, so the
    // connection stays in the listener's queue. The caller owns the descriptor and closes it; -1
    // means the connect failed.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Each test builds its client with make, adds its listeners and handlers, and then calls start.
// Listeners run on the client's message thread, so what they record is read back through m_got,
// usually after a bounded wait.
class CClientTest : public ::testing::Test {
  protected:
    // Not part of SetUp, because settings are fixed at construction and several tests need their
    // own.
    void make(const CClient::Settings& s = quickClientSettings()) {
        m_client = std::make_unique<CClient>(s);
    }

    // The listeners write to m_got from the message thread, so it has to outlive the client.
    void collect(std::initializer_list<int> cmds) {
        for (int cmd : cmds)
            m_client->addMsgListener(cmd, [this](const cmsg& m) { m_got.add(m); });
    }

    // Connects to the peer and returns the id once the client reports it connected.
    int connectPeer(PeerListener& peer, PeerLink& link) {
        return connectToPeer(*m_client, peer, link);
    }

    // Ends the client's threads while m_got and m_log still exist.
    void TearDown() override { m_client.reset(); }

    engine::LogCapture m_log;  // outlives the client, so its last lines are captured too
    Received m_got;
    std::unique_ptr<CClient> m_client;
};

TEST_F(CClientTest, FramesSplitOverReadsAndManyInOneRead) {
    make();
    collect({1, 2, 3, 4, 5});
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    // Body lengths of 5, 0, 1000 and 65535 bytes cover the empty body and the largest one the
    // 16-bit length field can express.
    std::vector<cmsg> want = {{1, 0, "hello"},
                              {2, 0, ""},  // n = 0
                              {3, 1002, patterned(1000, 1)},
                              {4, 0, patterned(65535, 2)}};
    // The pieces written below are 1, 2, 3 and so on up to 37 bytes, then 1 again. They end at
    // bytes 1, 3, 6, 10 and 15, so the first frame, 11 bytes long, has its header cut twice and
    // the second frame's header is cut as well.
    std::string stream;
    for (const auto& m : want)
        stream += encodedFrame(m.cmd, m.err, m.data);
    // Growing pieces, so frames and headers are cut at many places across reads.
    for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece % 37 + 1)
        ASSERT_TRUE(link.writeAll(stream.substr(at, piece)));
    // 200 frames of 7 to 9 bytes go out in one write, so a single read can hold many of them. The
    // index travels in err and in the body, which exposes a lost or reordered frame.
    std::string burst;
    for (int i = 0; i < 200; ++i) {
        want.push_back(cmsg{5, static_cast<uint16_t>(i), std::to_string(i)});
        burst += encodedFrame(5, static_cast<uint16_t>(i), std::to_string(i));
    }
    ASSERT_TRUE(link.writeAll(burst));

    ASSERT_TRUE(m_got.awaitCount(want.size()));
    const auto got = m_got.all();
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].cmd, got[i].cmd) << i;
        EXPECT_EQ(want[i].err, got[i].err) << i;
        EXPECT_EQ(want[i].data, got[i].data) << i;
        EXPECT_EQ(id, got[i].conn) << i;
    }
    // A frame without a body must still be dispatched, although no byte follows its header.
    EXPECT_TRUE(got[1].data.empty());
    EXPECT_TRUE(m_log.contains("[" + std::to_string(id) + "]@@@@@@@@@@@@@@"));
    EXPECT_TRUE(m_log.contains("Read msg[4]"));
    EXPECT_TRUE(m_log.contains(" Recv msg[3]"));
}

TEST_F(CClientTest, SendsAreFramedOnTheWire) {
    make();
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    m_client->sendMessage(id, cmsg{0x0102, 0, "ask"});
    m_client->sendMessage(id, cmsg{9, 0, ""});
    m_client->sendMessage(id, cmsg{10, 0, patterned(65535, 3)});
    std::string bytes;
    // Every frame has a six-byte header, so bodies of 3, 0 and 65535 bytes take 9, 6 and 6 + 65535
    // bytes.
    ASSERT_TRUE(link.readExactly(9 + 6 + 6 + 65535, bytes));
    // Command, error and length are two bytes each, high byte first. The literal is split before
    // "ask" because the a would otherwise be read as another hex digit of \x03, and the explicit
    // length 15 keeps the zero bytes.
    EXPECT_EQ(std::string("\x01\x02\x00\x00\x00\x03"
                          "ask"
                          "\x00\x09\x00\x00\x00\x00",
                          15),
              bytes.substr(0, 15));
    // The last body starts at 9 + 6 + 6 = 21.
    EXPECT_EQ(patterned(65535, 3), bytes.substr(21));
}

TEST_F(CClientTest, OversizeBodyIsRefusedAndTheLinkStaysIntact) {
    make();
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    // One byte more than the length field can hold. Cut to 16 bits the length would be 0, and the
    // peer would read the body as headers, so nothing of this frame may reach the wire.
    m_client->sendMessage(id, cmsg{1, 0, std::string(65536, 'x')});
    m_client->sendMessage(id, cmsg{2, 0, "small"});
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ(2, m.cmd);
    EXPECT_EQ("small", m.data);
    EXPECT_TRUE(m_log.contains("Refused msg[1]"));
    EXPECT_EQ(CClient::kConnected, m_client->connectionState(id));
}

TEST_F(CClientTest, UnknownIdentifiersReadTwoAndTheirSendsAreDropped) {
    make();
    m_client->start();
    // Id 1 is unknown here only because nothing has been connected yet; the first connection below
    // receives it.
    for (int id : {0, -1, 1, 99})
        EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id)) << id;
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);
    EXPECT_EQ(1, id);

    for (int unknown : {0, -1, 2, 99})
        m_client->sendMessage(unknown, cmsg{66, 0, "lost"});
    // Frames arrive in order, so finding this one first shows that none of the four sends above
    // reached the link.
    m_client->sendMessage(id, cmsg{7, 0, "first"});
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ(7, m.cmd);
    EXPECT_EQ("first", m.data);
}

TEST_F(CClientTest, FirstConnectThatFailsReadsTwoAndIdsAreNeverReused) {
    make();
    m_client->start();
    unsigned short closedPort;
    {
        // Lives just long enough to be given a port. Once it is gone, connecting to that port is
        // refused.
        PeerListener gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* ip;
        unsigned short port;
    };
    // Refused port, host names (not resolved), malformed and out-of-range addresses.
    const Case cases[] = {{"127.0.0.1", closedPort},
                          {"localhost", 80},
                          {"not.an.ip", 80},
                          {"256.1.1.1", 80},
                          {"", 80}};
    int expectedId = 0;
    for (const Case& c : cases) {
        const int id = m_client->connectTo(c.ip, c.port);
        // Every call uses up an id, even for an address that cannot be parsed, so the ids run from
        // 1 to 5. The failure appears afterwards, in the state, and not in the return value.
        EXPECT_EQ(++expectedId, id) << c.ip;
        EXPECT_TRUE(awaitTrue([&] { return m_client->connectionState(id) == CClient::kUnknown; }))
            << c.ip;
    }
    EXPECT_TRUE(m_log.contains("Conn 1: connect failed"));
}

TEST_F(CClientTest, DropComesBackUnderTheSameIdAndCallsTheReconnectHandlerOnce) {
    make();
    collect({8});
    std::atomic<int> calls{0};
    std::atomic<int> calledWith{0};
    CClient* client = m_client.get();
    // Set before start, so no reconnect can happen without it.
    m_client->setReconnectHandler([&, client](int connId) {
        ++calls;
        calledWith = connId;
        client->sendMessage(connId, cmsg{77, 0, "again"}, false);
    });
    m_client->start();
    PeerListener peer;
    PeerLink first;
    const int id = connectPeer(peer, first);
    EXPECT_EQ(0, calls.load());  // a first connect is not a reconnect

    first.close();
    PeerLink second = peer.accept();
    ASSERT_TRUE(second.valid());
    cmsg m;
    // The handler updates both counters before it sends, so once this frame has been read they can
    // be checked without a further wait.
    ASSERT_TRUE(second.readFrame(m));
    EXPECT_EQ(77, m.cmd);
    EXPECT_EQ("again", m.data);
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(id, calledWith.load());
    EXPECT_EQ(CClient::kConnected, m_client->connectionState(id));

    // Both directions work on the new link under the old id.
    m_client->sendMessage(id, cmsg{2, 0, "after"});
    ASSERT_TRUE(second.readFrame(m));
    EXPECT_EQ("after", m.data);
    ASSERT_TRUE(second.writeAll(encodedFrame(8, 0, "back")));
    ASSERT_TRUE(m_got.awaitCount(1));
    EXPECT_EQ(id, m_got.all()[0].conn);
    // Ordinary traffic on the new link must not call the handler again.
    EXPECT_EQ(1, calls.load());
}

TEST_F(CClientTest, DroppedConnectionIsRetriedUntilThePeerReturns) {
    make();
    m_client->start();
    auto peer = std::make_unique<PeerListener>();
    const unsigned short port = peer->port();
    PeerLink link;
    const int id = connectPeer(*peer, link);

    // The listener goes first. If the link closed while it was still accepting, the client could
    // reconnect within its 20 ms pause and the dropped state might never be seen.
    peer.reset();
    link.close();
    // A connection that was up once becomes kDropped and is retried, unlike a first connect that
    // fails, which ends as kUnknown.
    ASSERT_TRUE(awaitTrue([&] { return m_client->connectionState(id) == CClient::kDropped; }));
    EXPECT_TRUE(m_log.contains("Conn 1 lost: closed by peer"));
    // Refused attempts leave it dropped, never unknown.
    EXPECT_EQ(CClient::kDropped, m_client->connectionState(id));

    // Listens on the old port again, because the client retries the address it was first given.
    PeerListener back(port);
    ASSERT_TRUE(back.listening());
    PeerLink again = back.accept();
    ASSERT_TRUE(again.valid());
    EXPECT_TRUE(awaitTrue([&] { return m_client->connectionState(id) == CClient::kConnected; }));
}

// Connects two more connections one after the other. The connection thread walks its list in
// order, so once the second is connected any leftover record would have been attempted too.
void barrier(CClient& client, PeerListener& other) {
    for (int i = 0; i < 2; ++i) {
        const int id = client.connectTo("127.0.0.1", other.port());
        PeerLink link = other.accept();
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(link.valid());
        ASSERT_TRUE(awaitTrue([&] { return client.connectionState(id) == CClient::kConnected; }));
    }
}

TEST_F(CClientTest, CloseConnectTakesAConnectedOneOutForGood) {
    make();
    m_client->start();
    PeerListener peer;
    // The barrier gets a listener of its own, so that any connection reaching peer later can only
    // be a retry of the closed one.
    PeerListener other;
    PeerLink link;
    const int id = connectPeer(peer, link);

    m_client->closeConnect(id);
    // Checked without waiting: the id must be unknown by the time closeConnect returns.
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
    EXPECT_TRUE(link.waitClosed());
    EXPECT_TRUE(m_log.contains("Close conn 1 begin."));
    EXPECT_TRUE(m_log.contains("Close conn 1 finish."));
    m_client->sendMessage(id, cmsg{1, 0, "nowhere"});
    m_client->closeConnect(id);  // a second close does nothing

    barrier(*m_client, other);
    // After the barrier a leftover retry would already be in the listener's queue, so a zero wait
    // is enough to find it.
    EXPECT_FALSE(peer.accept(0ms).valid());
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
}

TEST_F(CClientTest, CloseConnectTakesADroppedOneOutOfTheRetries) {
    make();
    m_client->start();
    auto peer = std::make_unique<PeerListener>();
    const unsigned short port = peer->port();
    PeerListener other;
    PeerLink link;
    const int id = connectPeer(*peer, link);

    peer.reset();
    link.close();
    ASSERT_TRUE(awaitTrue([&] { return m_client->connectionState(id) == CClient::kDropped; }));
    m_client->closeConnect(id);
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));

    // The port has to accept again before the barrier runs. Otherwise a retry that should not
    // happen would merely be refused and leave no trace.
    PeerListener back(port);
    ASSERT_TRUE(back.listening());
    barrier(*m_client, other);
    EXPECT_FALSE(back.accept(0ms).valid());
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
}

TEST_F(CClientTest, PushedMessageIsDispatchedAfterQueuedOnes) {
    make();
    // Holds the message thread inside the listener for command 1, so the messages behind it stay
    // queued until the gate opens.
    Gate gate;
    m_client->addMsgListener(1, [&](const cmsg& m) {
        m_got.add(m);
        gate.pass();
    });
    collect({2, 3, 4, 101});
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    ASSERT_TRUE(link.writeAll(encodedFrame(1, 0, "") + encodedFrame(2, 0, "") +
                              encodedFrame(3, 0, "") + encodedFrame(4, 0, "")));
    // All four frames must have been read before the push. Otherwise the pushed message could get
    // ahead of one still on its way, and the expected order would depend on timing.
    ASSERT_TRUE(awaitTrue([&] { return countOf(m_log.text(), "Read msg[") == 4; }));
    m_client->pushMsg(std::make_unique<cmsg>(cmsg{101, 0, "local", 55}));
    EXPECT_TRUE(m_log.contains("pushMsg msg[101]"));
    gate.open();

    ASSERT_TRUE(m_got.awaitCount(5));
    const auto got = m_got.all();
    std::vector<int> order;
    for (const auto& m : got)
        order.push_back(m.cmd);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 101}), order);
    EXPECT_EQ(id, got[3].conn);
    EXPECT_EQ(0, got[4].conn);  // a local message names no connection, whatever it was given
    EXPECT_EQ("local", got[4].data);
}

TEST_F(CClientTest, SecondListenerReplacesTheFirstAndUnknownCommandsAreLogged) {
    make();
    std::atomic<int> firstCalls{0};
    std::atomic<int> secondCalls{0};
    m_client->addMsgListener(5, [&](const cmsg&) { ++firstCalls; });
    m_client->addMsgListener(5, [&](const cmsg&) { ++secondCalls; });
    collect({7});
    m_client->start();

    m_client->pushMsg(std::make_unique<cmsg>(cmsg{5, 0, ""}));
    m_client->pushMsg(std::make_unique<cmsg>(cmsg{6, 0, ""}));
    // Serves as an end mark: messages are dispatched in order, so when 7 has arrived, 5 and 6 have
    // been dealt with and the counters are final. It also shows that an unknown command does not
    // end the dispatching.
    m_client->pushMsg(std::make_unique<cmsg>(cmsg{7, 0, ""}));
    ASSERT_TRUE(m_got.awaitCount(1));
    EXPECT_EQ(0, firstCalls.load());
    EXPECT_EQ(1, secondCalls.load());
    EXPECT_TRUE(m_log.contains("No such cmd[6]"));
}

TEST_F(CClientTest, StopWritesPendingSendsFirst) {
    make();
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    // 64 frames of 60006 bytes make 3840384 bytes, so much of it can still be waiting when stop is
    // called.
    constexpr int kFrames = 64;
    std::string want;
    for (int i = 0; i < kFrames; ++i) {
        const cmsg m{static_cast<uint16_t>(i), 0, patterned(60000, static_cast<unsigned>(i))};
        // encode appends, so want grows into the whole expected byte stream.
        CFrameCodec::encode(m, want);
    }
    std::string got;
    bool closedAfter = false;
    // Reads on its own thread because this one is inside stop() meanwhile. With nobody reading,
    // the socket buffers would fill and the drain would run into its time limit.
    std::thread reader([&] {
        link.readExactly(want.size(), got);
        closedAfter = link.waitClosed();
    });
    for (int i = 0; i < kFrames; ++i)
        m_client->sendMessage(
            id, cmsg{static_cast<uint16_t>(i), 0, patterned(60000, static_cast<unsigned>(i))});
    m_client->stop();
    reader.join();
    EXPECT_EQ(want.size(), got.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(want == got);
    EXPECT_TRUE(closedAfter);  // the socket is closed once stopped
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
}

TEST_F(CClientTest, StopDispatchesQueuedMessagesFirst) {
    make();
    Gate gate;
    m_client->addMsgListener(1, [&](const cmsg& m) {
        m_got.add(m);
        gate.pass();
    });
    m_client->start();
    for (int i = 0; i < 6; ++i)
        m_client->pushMsg(std::make_unique<cmsg>(cmsg{1, 0, ""}));
    ASSERT_TRUE(m_got.awaitCount(1));  // the first is held in its listener
    // stop() has to wait for the listener that the gate is holding, so it runs on another thread
    // while this one opens the gate. All six messages must arrive whichever of the two gets there
    // first.
    std::thread stopper([&] { m_client->stop(); });
    gate.open();
    stopper.join();
    // No wait is needed, since the queue must be empty once stop() has returned.
    EXPECT_EQ(6u, m_got.size());
    EXPECT_TRUE(m_client->isStopping());
    EXPECT_TRUE(m_client->isNetStop());
}

TEST_F(CClientTest, AFloodOfPushesDropsThatLinkOnceAndTheReconnectLogsInAgain) {
    CClient::Settings s = quickClientSettings();
    // 65536 bytes, which the 1000-byte pushes below exceed after 66 messages.
    s.maxQueuedBytes = 64 * 1024;
    make(s);
    Gate gate;
    m_client->addMsgListener(8, [&](const cmsg& m) {
        m_got.add(m);
        gate.pass();  // a listener that has fallen behind
    });
    std::atomic<int> relogins{0};
    CClient* client = m_client.get();
    m_client->setReconnectHandler([&, client](int connId) {
        ++relogins;
        client->sendMessage(connId, cmsg{77, 0, "login"}, false);
    });
    m_client->start();
    PeerListener peer;
    PeerLink first;
    const int id = connectPeer(peer, first);

    // 4 MB of pushes against a 64 KB bound: the client must give up on the link, not queue it
    const std::string push = encodedFrame(8, 0, std::string(1000, 'p'));
    // One burst is 64 frames of 1006 bytes, 64384 in all, and up to 64 bursts are written. A
    // failed write ends that loop early and is no error, because the client is expected to close
    // the link meanwhile.
    std::string burst;
    for (int i = 0; i < 64; ++i)
        burst += push;
    for (int i = 0; i < 64 && first.writeAll(burst); ++i) {
    }
    EXPECT_TRUE(first.waitClosed());
    PeerLink second = peer.accept();
    ASSERT_TRUE(second.valid());
    cmsg login;
    ASSERT_TRUE(second.readFrame(login));
    EXPECT_EQ(77, login.cmd);
    EXPECT_EQ(1, relogins.load());

    // Opened only after the new login has been read, which shows that reconnecting does not depend
    // on the message thread catching up.
    gate.open();
    ASSERT_TRUE(second.writeAll(encodedFrame(8, 0, "fresh")));
    // Pushes queued from the old link may be dispatched first, so the wait looks at the last
    // message rather than at a count. With "fresh" included, 66 messages fit the limit checked
    // below: 66000 is within 65536 + 1000, 67000 is not.
    ASSERT_TRUE(awaitTrue([&] {
        auto all = m_got.all();
        return !all.empty() && all.back().data == "fresh";
    }));
    // what was queued before the drop was bounded by the setting
    EXPECT_LE(m_got.size() * 1000, s.maxQueuedBytes + 1000);
    EXPECT_EQ(CClient::kConnected, m_client->connectionState(id));
    const std::string text = m_log.text();
    size_t drops = 0;
    for (size_t at = text.find("dropping the link"); at != std::string::npos;
         at = text.find("dropping the link", at + 1))
        ++drops;
    // The overflow must be reported once for the link, not once for each push beyond the bound.
    EXPECT_EQ(1u, drops);
}

TEST_F(CClientTest, PeerThatStopsReadingBlocksNeitherTheSenderNorOtherConnections) {
    make();
    m_client->start();
    PeerListener stalled;
    PeerListener lively;
    PeerLink stalledLink;
    PeerLink livelyLink;
    const int stuck = connectPeer(stalled, stalledLink);
    const int ok = connectPeer(lively, livelyLink);

    // Far more than the socket buffers hold: every call returns while the peer reads nothing.
    constexpr int kFrames = 400;
    // About 24 MB in total. sendMessage has to queue what the socket will not take, since waiting
    // for the peer here would hang the test. The index in cmd lets the order be checked later.
    for (int i = 0; i < kFrames; ++i)
        m_client->sendMessage(stuck, cmsg{static_cast<uint16_t>(i), 0, patterned(60000, 9)});
    EXPECT_EQ(CClient::kConnected, m_client->connectionState(stuck));

    // Goes out while the other connection still has a backlog, so one full socket must not hold up
    // the sending for the rest.
    m_client->sendMessage(ok, cmsg{3, 0, "still moving"});
    cmsg m;
    ASSERT_TRUE(livelyLink.readFrame(m));
    EXPECT_EQ("still moving", m.data);

    // Once it reads again, every frame arrives whole and in order: partial sends lost nothing.
    const std::string body = patterned(60000, 9);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(stalledLink.readFrame(m)) << i;
        ASSERT_EQ(i, m.cmd);
        ASSERT_TRUE(m.data == body) << i;
    }
}

TEST_F(CClientTest, StopGivesUpOnAPeerThatNeverReads) {
    CClient::Settings s = quickClientSettings();
    // The limit on how long stop() tries to flush. The peer never reads the 24 MB queued below, so
    // stop() has to give up after this time and log what it discards.
    s.stopDrain = 100ms;
    make(s);
    m_client->start();
    PeerListener stalled;
    PeerLink link;
    const int id = connectPeer(stalled, link);
    for (int i = 0; i < 400; ++i)
        m_client->sendMessage(id, cmsg{1, 0, patterned(60000, 4)});
    m_client->stop();
    EXPECT_TRUE(m_log.contains("unsent bytes dropped"));
}

TEST_F(CClientTest, GarbageOrHugeLengthsDoNotHurtTheClient) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The header announces 0xFFFF, or 65535, body bytes but only 10 follow, so the client is still
    // waiting for 65525 when the link closes. The explicit length 6 keeps the zero bytes of the
    // header.
    std::string hugeThenShort = std::string("\x00\x05\x00\x00\xFF\xFF", 6) + std::string(10, 'q');
    // A complete frame of the largest size, after which random bytes stand where the next header
    // belongs.
    std::string hugeWhole = encodedFrame(5, 0, patterned(65535, 6)) + patterned(3000, 7);
    const Case cases[] = {{"garbage", patterned(64 * 1024, 5)},
                          {"huge length cut short", hugeThenShort},
                          {"huge frame then garbage", hugeWhole}};
    std::vector<std::unique_ptr<Received>> seen;  // outlives every client of the loop
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.push_back(std::make_unique<Received>());
        Received& good = *seen.back();
        make();
        // Random bytes can happen to form a frame with command 9, so only the body "ok" counts.
        m_client->addMsgListener(9, [&good](const cmsg& m) {
            if (m.data == "ok") good.add(m);
        });
        m_client->start();
        PeerListener peer;
        PeerLink link;
        const int id = connectPeer(peer, link);

        ASSERT_TRUE(link.writeAll(c.bytes));
        link.close();
        // The drop throws away the half frame; the link comes back clean.
        PeerLink again = peer.accept();
        ASSERT_TRUE(again.valid());
        ASSERT_TRUE(
            awaitTrue([&] { return m_client->connectionState(id) == CClient::kConnected; }));
        // If the half frame were kept across the drop, these few bytes would be taken as part of
        // its body and never be dispatched.
        ASSERT_TRUE(again.writeAll(encodedFrame(9, 0, "ok")));
        ASSERT_TRUE(good.awaitCount(1));
        EXPECT_EQ(id, good.all()[0].conn);
        m_client.reset();
    }
}

TEST_F(CClientTest, ConnectAttemptHoldsNoLock) {
    CClient::Settings s = quickClientSettings();
    s.connectTimeout = 600s;  // longer than the test may run: stop() has to cut it short
    make(s);
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);

    PeerListener full(0, 0);
    // Takes up the listener's queue. The kernel then leaves the next SYN unanswered, so that
    // connect hangs instead of succeeding or being refused.
    const int filler = rawConnect(full.port());
    ASSERT_GE(filler, 0);
    const int hanging = m_client->connectTo("127.0.0.1", full.port());
    // Waits until the attempt is really under way; checked earlier, the calls below might run
    // before the connection thread has begun to connect.
    ASSERT_TRUE(awaitTrue([&] { return synSentTo(full.port()); }));

    EXPECT_EQ(CClient::kConnecting, m_client->connectionState(hanging));
    EXPECT_EQ(CClient::kConnected, m_client->connectionState(id));
    m_client->sendMessage(id, cmsg{4, 0, "meanwhile"});
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ("meanwhile", m.data);
    // Still connecting, so the frame above did travel during the attempt and not after it.
    EXPECT_EQ(CClient::kConnecting, m_client->connectionState(hanging));

    m_client->stop();
    close(filler);
}

TEST_F(CClientTest, RetryPauseHoldsNoLock) {
    CClient::Settings s = quickClientSettings();
    s.retryPause = 600s;  // longer than the test may run: stop() has to cut it short
    make(s);
    collect({12});
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);  // the pause after this attempt now runs

    // Traffic is tried in both directions within the pause. If the pause held a lock that sending
    // or dispatching needs, the bounded waits below would run out.
    m_client->sendMessage(id, cmsg{4, 0, "during the pause"});
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ("during the pause", m.data);
    ASSERT_TRUE(link.writeAll(encodedFrame(12, 0, "")));
    ASSERT_TRUE(m_got.awaitCount(1));

    m_client->stop();
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
}

TEST_F(CClientTest, StopFromAListenerDoesNotDeadlock) {
    make();
    CClient* client = m_client.get();
    // stop() runs on the message thread itself here, so it must not join that thread. The message
    // is recorded only after stop() returns, which makes its arrival the proof that the call came
    // back.
    m_client->addMsgListener(1, [&, client](const cmsg& m) {
        client->stop();
        m_got.add(m);
    });
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int id = connectPeer(peer, link);
    m_client->pushMsg(std::make_unique<cmsg>(cmsg{1, 0, ""}));
    ASSERT_TRUE(m_got.awaitCount(1));
    EXPECT_TRUE(m_client->isStopping());
    EXPECT_TRUE(link.waitClosed());
    EXPECT_EQ(CClient::kUnknown, m_client->connectionState(id));
    m_client.reset();  // joins the message thread the listener ran on
}

// Listing the directory opens a descriptor too. Every call counts it, so it cancels out when two
// results are compared.
size_t openDescriptors() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST_F(CClientTest, SocketsAreClosedAfterDropsAndCloses) {
    make();
    m_client->start();
    PeerListener peer;
    PeerLink link;
    const int first = connectPeer(peer, link);
    // Taken with one connection up, which is also the situation at the end of both loops.
    const size_t baseline = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        link.close();  // a drop, then the same id comes back
        link = peer.accept();
        ASSERT_TRUE(link.valid()) << i;
        ASSERT_TRUE(
            awaitTrue([&] { return m_client->connectionState(first) == CClient::kConnected; }));
    }
    for (int i = 0; i < 20; ++i) {
        PeerLink other;
        const int id = connectPeer(peer, other);
        m_client->closeConnect(id);
        ASSERT_TRUE(other.waitClosed()) << i;
    }
    // Polled, because descriptors may be closed on the client's threads a moment after the peer
    // sees the link end.
    EXPECT_TRUE(awaitTrue([&] { return openDescriptors() <= baseline; }))
        << openDescriptors() << " open, " << baseline << " before";
}

TEST_F(CClientTest, StopBeforeStartAndTwiceIsHarmless) {
    make();
    // Without a start this changes nothing: the client does not count as stopping and can still be
    // started.
    m_client->stop();
    EXPECT_FALSE(m_client->isStopping());
    m_client->start();
    m_client->stop();
    m_client->stop();
    EXPECT_TRUE(m_client->isStopping());
}

}  // namespace
