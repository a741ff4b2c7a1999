// The control core over a real, started client and loopback peers standing in for the gate and
// the game server: asks on the wire, answers through the message thread, the sender check and
// the reconnect hook.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Await.h"
#include "ClientTestKit.h"
#include "ControlFixture.h"
#include "PeerListener.h"
#include "engine/Director.h"
#include "engine/platform/KvStore.h"
#include "net/CFrameCodec.h"

using namespace std::chrono_literals;

namespace {

// Fixture that joins a CGameControl to a started CClient the way the program does. The control is
// initialised and the reconnect handler installed before start(), so no connection can come up
// while the hook is missing. Tests hand the control its link ids with setGateConn and setGameConn,
// then read the other end through PeerLink.
class ControlLinkTest : public ::testing::Test {
  protected:
    ControlLinkTest() : m_client(quickClientSettings()), m_control(m_client) {
        m_control.init();
        m_client.setReconnectHandler([this](int id) { m_control.clientReconn(id); });
        m_client.start();
    }

    int connect(PeerListener& peer, PeerLink& link) { return connectToPeer(m_client, peer, link); }

    // The peer drops its end; returns the link the client makes again once it is back (the
    // reconnect hook has run by then: it runs before the new state can be read).
    PeerLink bounce(PeerListener& peer, PeerLink& link, int id) {
        link.close();
        PeerLink again = peer.accept();
        EXPECT_TRUE(again.valid());
        // An accepted socket shows only that the client dialled again. Waiting for kConnected is
        // what proves the hook has finished, so callers may check its log line, its queued
        // messages and its frames without a race.
        EXPECT_TRUE(awaitTrue([&] { return m_client.connectionState(id) == CClient::kConnected; }));
        return again;
    }

    // Polling an empty queue makes its scene the current one and returns an empty message. The
    // expectation also fails if an earlier step left something queued for that scene.
    void setScene(SCENE_MSG_QID q) { EXPECT_EQ(nullptr, m_control.checkSceneMsg(q)); }

    engine::LogCapture m_log;  // outlives the client
    HostReports m_reports;
    CClient m_client;
    CGameControl m_control;
};

TEST_F(ControlLinkTest, GateComesBackAndTheLoginIsResentAsReconnection) {
    PeerListener gate;
    PeerLink link;
    const int id = connect(gate, link);
    m_control.setGateConn(id);

    m_control.sendLoginAsk("tok-1", false);
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    Terminal::LoginAsk ask;
    ASSERT_EQ(cmd::kLogin, m.cmd);
    ASSERT_TRUE(ask.ParseFromString(m.data));
    EXPECT_EQ("tok-1", ask.session());
    EXPECT_FALSE(ask.reconn());

    // The hook looks at the scene that is current when the link returns: the login is resent in
    // all three, but only the room scene is also told to quit.
    struct Case {
        SCENE_MSG_QID scene;
        bool roomQuits;
    } cases[] = {{kQidWorld, false}, {kQidRoom, true}, {kQidGame, false}};
    for (const Case& c : cases) {
        setScene(c.scene);
        // The id stays the same across bounces, so the log must be emptied here or the line from
        // an earlier round would satisfy the check below.
        m_log.clear();
        link = bounce(gate, link, id);
        ASSERT_TRUE(link.readFrame(m)) << c.scene;
        EXPECT_EQ(cmd::kLogin, m.cmd);
        Terminal::LoginAsk again;
        ASSERT_TRUE(again.ParseFromString(m.data));
        EXPECT_EQ("tok-1", again.session());
        EXPECT_TRUE(again.reconn());
        EXPECT_TRUE(m_log.contains("#" + std::to_string(id) + " clientReconn"));
        if (c.roomQuits) {
            ASSERT_EQ(1u, m_control.queuedCount(kQidRoom));
            // Taking the message out also empties the room queue, which the next round expects to
            // find at zero.
            CUIMsg quit = m_control.checkSceneMsg(kQidRoom);
            EXPECT_EQ(R"({"cmd":1015,"err":0,"quit":1})", jsonText(quit.json()));
        } else {
            EXPECT_EQ(0u, m_control.queuedCount(kQidRoom)) << c.scene;
        }
    }
}

TEST_F(ControlLinkTest, GateComesBackBeforeAnyLoginAndNothingIsSent) {
    PeerListener gate;
    PeerLink link;
    const int id = connect(gate, link);
    m_control.setGateConn(id);
    setScene(kQidRoom);

    link = bounce(gate, link, id);
    // The hook did run, but with no session kept from an earlier login it has nothing to resend.
    // The room scene gets no quit message either, unlike after a login.
    EXPECT_TRUE(m_log.contains("#" + std::to_string(id) + " clientReconn"));
    // The first frame on the new link is the marker sent now: the hook sent nothing before it.
    m_control.sendSignInAsk();
    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ(cmd::kSignIn, m.cmd);
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(0u, m_control.queuedCount(kQidRoom));
}

TEST_F(ControlLinkTest, GameLinkComesBackDuringAGameAndReconnectsThePlayer) {
    PeerListener gate, game;
    PeerLink gateLink, gameLink;
    m_control.setGateConn(connect(gate, gateLink));
    m_control.sendLoginAsk("tok", false);
    const int gameId = connect(game, gameLink);
    // The hook receives nothing but a connection id, so the control has to know which id is the
    // gate and which is the game before either link drops.
    m_control.setGameConn(gameId);
    m_control.setGameSession("game-session");
    // Fills the room model directly from JSON, without a join answer; the 12 set here is the
    // roomid expected in the player connect ask.
    CUIMsg roomMsg = CUIMsg::parse(R"({"roomid":12,"playernum":2})");
    m_control.room().init(roomMsg.json());

    struct Case {
        SCENE_MSG_QID scene;
        bool resent;
    } cases[] = {{kQidRoom, false}, {kQidGame, true}};
    for (const Case& c : cases) {
        setScene(c.scene);
        gameLink = bounce(game, gameLink, gameId);
        // A marker of this test's own, so "nothing sent" is read rather than waited for.
        m_client.sendMessage(gameId, cmsg{cmd::kThrowDice, 0, "", 0});
        cmsg m;
        ASSERT_TRUE(gameLink.readFrame(m)) << c.scene;
        // The hook ran before bounce() returned, so its ask is written ahead of the marker: in the
        // game scene the frames are kPlayerConnect then kThrowDice, in the room scene kThrowDice
        // alone.
        if (c.resent) {
            ASSERT_EQ(cmd::kPlayerConnect, m.cmd);
            Terminal::PlayerConnectAsk ask;
            ASSERT_TRUE(ask.ParseFromString(m.data));
            EXPECT_EQ(12u, ask.roomid());
            EXPECT_EQ("game-session", ask.session());
            ASSERT_TRUE(gameLink.readFrame(m));
        }
        EXPECT_EQ(cmd::kThrowDice, m.cmd) << c.scene;
    }
    // The gate heard nothing but the first login.
    cmsg first;
    ASSERT_TRUE(gateLink.readFrame(first));
    EXPECT_EQ(cmd::kLogin, first.cmd);
    // Frames on one link arrive in the order sent, so a login repeated by the game link's return
    // would be read here in place of the sign-in.
    m_control.sendSignInAsk();
    ASSERT_TRUE(gateLink.readFrame(first));
    EXPECT_EQ(cmd::kSignIn, first.cmd);
}

TEST_F(ControlLinkTest, ClosingTheGameLinkKeepsItClosed) {
    PeerListener gate, game;
    PeerLink gateLink, gameLink;
    m_control.setGateConn(connect(gate, gateLink));
    const int gameId = connect(game, gameLink);
    m_control.setGameConn(gameId);
    m_control.closeGameConn();
    EXPECT_TRUE(gameLink.waitClosed());
    // kUnknown rather than kDropped: the client has forgotten the id, so there is nothing left for
    // it to reconnect. The gate link must stay up through this.
    EXPECT_EQ(CClient::kUnknown, m_client.connectionState(gameId));
    EXPECT_TRUE(m_log.contains("Close conn " + std::to_string(gameId) + " finish."));
    EXPECT_EQ(CClient::kConnected, m_client.connectionState(m_control.gateConn()));
}

// The connection thread reads the sessions and ids while the main thread rewrites them; the
// reconnect hook and the asks must agree under the model lock (clean under tsan).
TEST_F(ControlLinkTest, ReconnectHookAndAsksShareTheSessionSafely) {
    PeerListener gate;
    PeerLink link;
    const int id = connect(gate, link);
    m_control.setGateConn(id);
    std::atomic<bool> done{false};
    std::thread hook([&] {
        while (!done)
            m_control.clientReconn(id + 100);  // not a link of ours: reads, sends nothing
    });
    for (int i = 0; i < 300; ++i) {
        m_control.sendLoginAsk("session-" + std::to_string(i), i % 2 == 0);
        m_control.setGameConn(i);
        m_control.setGameSession("g" + std::to_string(i));
    }
    // The hook thread loops until it sees this flag, so it has to be set before join() or the join
    // would never return.
    done = true;
    hook.join();
    // Reading the sessions back in order shows that no ask was lost or sent with another round's
    // text. A login slipped in by the hook would shift the comparisons after it.
    for (int i = 0; i < 300; ++i) {
        cmsg m;
        ASSERT_TRUE(link.readFrame(m)) << i;
        Terminal::LoginAsk ask;
        ASSERT_TRUE(ask.ParseFromString(m.data));
        EXPECT_EQ("session-" + std::to_string(i), ask.session());
    }
}

TEST_F(ControlLinkTest, AnswersAreTakenOnlyFromTheirOwnLink) {
    PeerListener gate, stranger;
    PeerLink gateLink, strangerLink;
    const int gateId = connect(gate, gateLink);
    const int strangerId = connect(stranger, strangerLink);
    m_control.setGateConn(gateId);

    Terminal::LoginRes res;
    res.mutable_role()->set_roleid(42);
    res.mutable_role()->set_nickname("Ada");
    ASSERT_TRUE(strangerLink.writeAll(encodedFrame(cmd::kLogin, 0, body(res))));
    // Waits for the drop to be logged first; without that, the zero checks below could pass merely
    // because the frame had not arrived yet.
    ASSERT_TRUE(awaitTrue([&] {
        return m_log.contains("Dropped msg[1001] from conn " + std::to_string(strangerId));
    }));
    EXPECT_EQ(0u, m_control.queuedCount(kQidLaunch));
    EXPECT_EQ(0u, m_control.role().roleid());

    // The same bytes again, this time from the gate: only the sending link differs, so it alone
    // decides whether the answer is taken.
    ASSERT_TRUE(gateLink.writeAll(encodedFrame(cmd::kLogin, 0, body(res))));
    ASSERT_TRUE(awaitTrue([&] { return m_control.queuedCount(kQidLaunch) == 1; }));
    CUIMsg m = m_control.checkSceneMsg(kQidLaunch);
    // The launch scene is told the role id only; the nickname goes to the role model and is read
    // from there.
    EXPECT_EQ(R"({"cmd":1001,"err":0,"roleid":42})", jsonText(m.json()));
    EXPECT_EQ("Ada", m_control.role().nickname());

    // The program's own messages come on no link and are always taken.
    Terminal::UpdateBaseData u;
    u.set_coins(9);
    auto local = std::make_unique<cmsg>(cmsg{cmd::kUpdateBaseData, 0, body(u), 0});
    m_client.pushMsg(std::move(local));
    ASSERT_TRUE(awaitTrue([&] { return m_control.queuedCount(kQidWorld) == 1; }));
    EXPECT_EQ(9, m_control.role().coins());
}

TEST_F(ControlLinkTest, AccountAsksGoOutOnTheGate) {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tolv-control-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    // The store is a singleton shared by the whole process. It is pointed at a temporary file and
    // given the session before the new role ask, which reads it from there.
    engine::KvStore::getInstance()->setFile(std::string(dir) + "/settings.json");
    engine::KvStore::getInstance()->setString("SESSION", "stored-session");

    PeerListener gate;
    PeerLink link;
    m_control.setGateConn(connect(gate, link));
    m_control.setPlatformUser("qq-nick", "http://a/1.png");

    // All four asks are sent before any is read; the checks below depend on the frames arriving in
    // this call order. The nickname passed here is sent rather than the platform one, while the
    // avatar comes from setPlatformUser.
    m_control.sendNewRoleAsk(2, "Bea");
    m_control.sendQueryRoleAsk(77);
    m_control.sendSignInAsk();
    m_control.sendUpdateBaseData();

    cmsg m;
    ASSERT_TRUE(link.readFrame(m));
    ASSERT_EQ(cmd::kNewRole, m.cmd);
    Terminal::NewRoleAsk role;
    ASSERT_TRUE(role.ParseFromString(m.data));
    EXPECT_EQ("stored-session", role.session());
    EXPECT_EQ("Bea", role.nickname());
    EXPECT_EQ(2, role.sex());
    EXPECT_EQ("http://a/1.png", role.avatar());

    ASSERT_TRUE(link.readFrame(m));
    ASSERT_EQ(cmd::kQueryRole, m.cmd);
    Terminal::QueryRoleAsk query;
    ASSERT_TRUE(query.ParseFromString(m.data));
    EXPECT_EQ(77u, query.roleid());

    for (uint16_t empty : {cmd::kSignIn, cmd::kUpdateBaseData}) {
        ASSERT_TRUE(link.readFrame(m));
        EXPECT_EQ(empty, m.cmd);
        EXPECT_EQ(0, m.err);
        EXPECT_TRUE(m.data.empty());
    }
    // The store outlives this test, so the key is taken out again before its directory is deleted.
    engine::KvStore::getInstance()->remove("SESSION");
    std::filesystem::remove_all(dir);
}

TEST_F(ControlLinkTest, ExitReportsStopsTheClientAndEndsTheDirector) {
    PeerListener gate;
    PeerLink link;
    m_control.setGateConn(connect(gate, link));
    m_control.sendSignInAsk();  // queued before the exit: still written
    m_control.exitGame();
    EXPECT_EQ(std::vector<std::string>{"exitServer"}, m_reports.types());
    EXPECT_TRUE(m_client.isStopping());
    EXPECT_TRUE(engine::Director::getInstance()->ended());
    cmsg m;
    // The client is already stopping, yet the queued frame must still be readable, and only after
    // it does the link close.
    ASSERT_TRUE(link.readFrame(m));
    EXPECT_EQ(cmd::kSignIn, m.cmd);
    EXPECT_TRUE(link.waitClosed());
}

}  // namespace
