// The recording and playback hooks: the receive tap sees every frame from a link, in the order
// the listeners get them and before them, and none the program pushed itself; offline, a link is
// connected at once, sends go nowhere, and injected frames reach the listeners with their link.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "ClientTestKit.h"
#include "engine/Log.h"
#include "net/CClient.h"
#include "support/PeerListener.h"
#include "support/Wait.h"

namespace {

struct Seen {
    std::mutex mutex;
    std::vector<std::pair<char, uint16_t>> order;  // 't' tap or 'l' listener, with the cmd
    void add(char who, uint16_t cmd) {
        std::lock_guard<std::mutex> lock(mutex);
        order.emplace_back(who, cmd);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size();
    }
};

TEST(CClientTap, SeesEveryReceivedFrameBeforeItsListenerAndNoPushedOne) {
    engine::LogCapture log;
    CClient client(quickClientSettings());
    Seen seen;
    for (uint16_t cmd : {7, 8, 9})
        client.addMsgListener(cmd, [&seen](const cmsg& m) { seen.add('l', m.cmd); });
    client.setReceiveTap([&seen](const cmsg& m) { seen.add('t', m.cmd); });
    client.start();
    PeerListener peer;
    PeerLink link;
    const int id = connectToPeer(client, peer, link);
    ASSERT_GT(id, 0);
    auto pushed = std::make_unique<cmsg>();
    pushed->cmd = 9;
    client.pushMsg(std::move(pushed));
    ASSERT_TRUE(link.writeAll(encodedFrame(7, 0, "a") + encodedFrame(8, 3, "")));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 5; }));
    client.stop();
    std::lock_guard<std::mutex> lock(seen.mutex);
    const std::vector<std::pair<char, uint16_t>> want = {
        {'l', 9}, {'t', 7}, {'l', 7}, {'t', 8}, {'l', 8}};
    EXPECT_EQ(seen.order, want);
}

TEST(CClientTap, OfflineLinksAreConnectedSendsGoNowhereAndInjectedFramesKeepTheirLink) {
    engine::LogCapture log;
    CClient::Settings s = quickClientSettings();
    s.offline = true;
    CClient client(s);
    Seen seen;
    int conn = -1;
    client.addMsgListener(1001, [&](const cmsg& m) {
        conn = m.conn;
        seen.add('l', m.cmd);
    });
    client.start();
    // Nothing listens on this port: offline it does not matter.
    const int id = client.connectTo("127.0.0.1", 1);
    EXPECT_EQ(client.connectionState(id), CClient::kConnected);
    cmsg ask;
    ask.cmd = 1001;
    ask.data = "nowhere";
    client.sendMessage(id, ask);
    auto msg = std::make_unique<cmsg>();
    msg->cmd = 1001;
    msg->conn = id;
    client.injectMsg(std::move(msg));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 1; }));
    EXPECT_EQ(conn, id);
    client.stop();
    EXPECT_TRUE(client.isNetStop());  // nothing was left to write
}

}  // namespace
