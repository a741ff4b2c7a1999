// The room scene against the real stand-in server: the invite list offers its computer players,
// an invited one takes a seat, and the host's begin goes through the game server's connections
// to the hand-over.
#include <memory>

#include "RoomFixture.h"
#include "app/CServer.h"
#include "core/CLog.h"
#include "engine/ui/ListView.h"
#include "game/GameScene.h"
#include "gate/CGate.h"
#include "store/CStore.h"
#include "support/LoopbackServerConfig.h"
#include "support/Wait.h"

using namespace std::chrono_literals;

// Runs the room against a CServer in the same process. It replaces the two steps of the base
// set-up that touch the gate, connecting and signing in, and leaves the rest of that set-up as it
// is.
class RoomOnServer : public RoomScene {
  protected:
    void SetUp() override {
        tolvsrv::CLog::setQuiet(true);
        m_data = std::filesystem::path(::testing::TempDir()) / ("room_server_" + testFileName());
        // Leftovers of an earlier run could already hold the account, and signIn() counts on a
        // login without a role.
        std::filesystem::remove_all(m_data);
        std::filesystem::create_directories(m_data);
        tolvsrv::CServerConfig config = loopbackServerConfig(m_data.string());
        // The invite list shows the roles the server offers besides friends.
        config.inviteOffer = true;
        m_server = std::make_unique<tolvsrv::CServer>(config);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        // Comes last because the base set-up calls connectGate() and signIn(), which need a
        // listening server and its port.
        RoomScene::SetUp();
    }

    void TearDown() override {
        // The base closes the client's links first. The server is then given up to 5 seconds to
        // notice, is stopped, and its data folder goes last, when nothing writes to it any more.
        RoomScene::TearDown();
        if (m_server) {
            waitUntil([this] { return online() == 0; }, 5s);
            m_server->stop();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_data, ec);
    }

    int connectGate() override {
        const int id = CClient::instance().connectTo("127.0.0.1", m_server->gatePort());
        // signIn() sends right after this returns, so the link has to be up by then. EXPECT is
        // used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(waitUntil(
            [id] { return CClient::instance().connectionState(id) == CClient::kConnected; }, 5s));
        return id;
    }

    // A new account: its login answer has no role, so one is made.
    void signIn() override {
        control()->sendLoginAsk(loopbackLoginText("juniper_usr", "pw"), false);
        // The login answer has to be in before the role is asked for; the role id then becomes
        // non-zero once the server has made the role.
        ASSERT_TRUE(waitUntil([] { return control()->queuedCount(kQidLaunch) > 0; }, 5s));
        control()->sendNewRoleAsk(1, "Juniper");
        ASSERT_TRUE(waitUntil([] { return control()->role().roleid() != 0; }, 5s));
    }

    size_t online() {
        size_t n = 0;
        // The count is read through runSync() instead of directly, and the lambda writes to a
        // local, so the call must not return before it has run.
        m_server->runSync([&] { n = m_server->gate().onlineCount(); });
        return n;
    }

    static bool isBot(uint32_t roleid) {
        // Half open: the first bot id is included, first plus count is not.
        return roleid >= tolvsrv::CStore::kFirstBotId &&
               roleid < tolvsrv::CStore::kFirstBotId + tolvsrv::CStore::kBotCount;
    }

    std::unique_ptr<tolvsrv::CServer> m_server;
    std::filesystem::path m_data;
};

TEST_F(RoomOnServer, InvitedComputerPlayersFillTheRoomAndTheBeginReachesTheGame) {
    control()->sendCreateRoomAsk(4, 1, "map1", "", false);
    // Two messages are needed before the scene opens, the room's and the roster; with one alone
    // the seats could still be empty when they are checked.
    ASSERT_TRUE(waitUntil([] { return control()->queuedCount(kQidRoom) >= 2; }, 5s));
    while (control()->queuedCount(kQidCreateRoom) > 0)
        control()->checkSceneMsg(kQidCreateRoom);
    Room* r = openRoom();
    ASSERT_NE(nullptr, r);
    ASSERT_EQ("ARH - - -", seatsText());

    driver().tap(std::string(Room::kName) + "/" + Room::kInvite);
    auto* list = driver().findAs<engine::ui::ListView>(std::string(Room::kName) + "/" +
                                                       Room::kInviteDlg + "/" + Room::kInviteList);
    ASSERT_NE(nullptr, list);
    std::vector<engine::Node*> bots;
    for (engine::ui::Widget* row : list->items()) {
        // The invite button's tag holds the role id of its row, which lets the loop keep the
        // computer players and skip other roles.
        engine::Node* send = row->child(Room::kSendInvite);
        if (send && isBot(static_cast<uint32_t>(send->tag()))) bots.push_back(send);
    }
    // An ASSERT, since the loop below indexes the first three entries.
    ASSERT_GE(bots.size(), 3u) << "the server offers its computer players";
    for (int i = 0; i < 3; ++i)
        driver().tapNode(bots[i]);
    // Each is seated by a roster push, then reported ready.
    ASSERT_TRUE(frameUntil(
        [this] {
            // A figure alone is not enough: seating and readiness arrive separately, and a begin
            // before all are ready is refused.
            for (int s = 0; s < Room::kSeatCount; ++s)
                if (!seat(s)->child(Room::kAvatar) || marker(s) != Room::kReadyPic) return false;
            return true;
        },
        10s))
        << seatsText();
    EXPECT_EQ("ARH ARI ARI ARI", seatsText());
    driver().tap(std::string(Room::kName) + "/" + Room::kInviteDlg + "/" + Room::kInviteClose);

    driver().tapNode(r->beginButton());
    ASSERT_TRUE(frameUntil([this] { return marker(0) == Room::kConnected; }, 10s)) << marker(0);
    ASSERT_TRUE(frameUntil(
        [] {
            engine::Scene* s = engine::Director::getInstance()->runningScene();
            return GameScene::of(s) != nullptr;
        },
        10s));
    // The hand-over to the game scene must leave the game link open, as the game goes on over it.
    EXPECT_EQ(CClient::kConnected, CClient::instance().connectionState(control()->gameConn()));
}
