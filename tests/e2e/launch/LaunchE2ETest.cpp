/*
 * Runs the client from its launch scene towards the lobby against a running test server and checks
 * each way the launch can go: a new or known account, login errors, maintenance, a dead gateway, a
 * server restart and the back key. A test starts the server, prepares the client where it needs
 * accounts, stored values or an altered entry answer first, then starts the client and pumps
 * frames until a state, scene or tip appears. The launch scene stays at the bottom of the scene
 * stack while the lobby lies above it, so the scene count tells where the client stands.
 */
#include "LaunchHarness.h"

#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextField.h"
#include "launch/CreateRole.h"
#include "launch/QuitGame.h"

namespace {

// Looks in scene 0, not the running scene, and gives an empty string as soon as a scene, a node or
// the text is missing, so it can be polled before the bar exists and after it is gone.
std::string numText() {
    engine::Director* d = engine::Director::getInstance();
    if (d->sceneCount() == 0) return "";
    engine::Node* launch = d->sceneAt(0)->child(Launch::kName);
    engine::Node* group = launch ? launch->child("LOADING_BAR") : nullptr;
    auto* num = group ? dynamic_cast<engine::ui::Text*>(group->child("NUM")) : nullptr;
    return num ? num->string() : "";
}

}  // namespace

class LaunchE2E : public LaunchHarness {};

TEST_F(LaunchE2E, NewAccountCreatesItsRoleAndReachesTheLobby) {
    startAll();
    ASSERT_FALSE(HasFatalFailure());
    // The logo first, on white.
    ASSERT_NE(driver.find("Launch/LOGO"), nullptr);
    ASSERT_NE(driver.find("Launch/WHITE"), nullptr);

    // Filled while pumping, because the bar is already removed when the login step is reached and
    // could no longer be read then.
    std::string lastNum;
    ASSERT_TRUE(pump([&] {
        if (!numText().empty()) lastNum = numText();
        return state() == Launch::kLoginStep;
    })) << "state "
        << state();
    // The atlases are in before the logo ends: the bar shows for one frame only.
    EXPECT_FALSE(lastNum.empty());
    // A launch that is stopped before the gateway connects leaves this index at 0, as the
    // maintenance and closed-port tests check.
    EXPECT_EQ(launch()->preloadIndex(), 87);
    EXPECT_EQ(driver.find("Launch/LOADING_BAR"), nullptr);
    EXPECT_TRUE(engine::Director::getInstance()->frameCache().hasSpriteFrame("sex_boy.png"));
    EXPECT_NE(driver.find("Launch/LOGIN_PANEL/USR"), nullptr);
    EXPECT_NE(driver.find("Launch/CUR_AREA"), nullptr);
    EXPECT_EQ(launch()->areaId(), 1);  // the first open area of the entry answer

    typeLogin("newcomer", "pw1");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); })) << driver.dump();
    EXPECT_EQ(engine::KvStore::getInstance()->getString("LAST_USER"), "newcomer");
    EXPECT_EQ(engine::KvStore::getInstance()->getInt("LAST_AREA"), 1);

    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Newcomer"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    EXPECT_EQ(engine::Director::getInstance()->sceneCount(), 2u);  // replaced, not pushed
    EXPECT_EQ(CGameControl::instance()->role().nickname(), "Newcomer");
    EXPECT_EQ(CGameControl::instance()->role().sex(), 2);  // the list was never touched
    EXPECT_NE(CGameControl::instance()->role().roleid(), 0u);
}

TEST_F(LaunchE2E, ExistingAccountGoesStraightToTheLobby) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    makeAccount("veteran", "pw2", "Veteran");
    ASSERT_FALSE(HasFatalFailure());
    prepareClient();
    // Stored before the client starts, so that the name is there when the login panel is filled;
    // the test then types only the password.
    engine::KvStore::getInstance()->setString("LAST_USER", "veteran");
    startClient();
    ASSERT_TRUE(reachLoginStep());
    auto* usr = driver.findAs<engine::ui::TextField>("Launch/LOGIN_PANEL/USR");
    ASSERT_NE(usr, nullptr);
    EXPECT_EQ(usr->string(), "veteran");  // prefilled from the last login
    ASSERT_TRUE(driver.type("Launch/LOGIN_PANEL/PW", "pw2"));
    pressLogin();
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    EXPECT_EQ(CGameControl::instance()->role().nickname(), "Veteran");
    EXPECT_EQ(driver.find("//CreateRole"), nullptr);
}

TEST_F(LaunchE2E, EmptyPasswordShowsItsErrorAndSendsNothing) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    // Position in the server's trace before the attempt; only logins recorded after it are counted
    // below.
    const uint64_t mark = server->trace().last();
    ASSERT_TRUE(driver.type("Launch/LOGIN_PANEL/USR", "someone"));
    pressLogin();
    ASSERT_TRUE(waitTip(errText(err::kLoginEmpty), 5));
    EXPECT_EQ(tips().size(), 1u);
    // Leaves time for a login to arrive at the server, so that the zero count is not just a matter
    // of looking too early.
    frames(30);
    EXPECT_EQ(loginsSince(mark), 0u);
    EXPECT_FALSE(launch()->loginAwaited());
    EXPECT_FALSE(ended());
}

TEST_F(LaunchE2E, WrongCredentialsShowTheServersErrorAndTheNextTryWorks) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    makeAccount("owner", "right", "Owner");
    ASSERT_FALSE(HasFatalFailure());
    prepareClient();
    startClient();
    ASSERT_TRUE(reachLoginStep());
    typeLogin("owner", "wrong");
    pressLogin();
    ASSERT_TRUE(waitTip(errText(err::kBadLogin)));
    EXPECT_FALSE(ended());
    EXPECT_EQ(engine::Director::getInstance()->sceneCount(), 1u);
    // The tip has to be gone before the second try, which types into the same login panel.
    ASSERT_TRUE(pressTip(true));
    ASSERT_TRUE(pump([&] { return tips().empty(); }, 5));
    EXPECT_FALSE(ended());  // an ordinary login error does not end the game

    typeLogin("owner", "right");
    pressLogin();
    ASSERT_TRUE(pump([&] { return inLobby(); }));
}

class MaintenanceE2E : public LaunchHarness, public ::testing::WithParamInterface<const char*> {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.maintainForce = 1;
        c.maintainContent = "Closed for the new season.";
    }
};

TEST_P(MaintenanceE2E, ForcedMaintenanceShowsItsTextAndEitherButtonEndsTheGame) {
    startAll();
    ASSERT_TRUE(waitTip("Closed for the new season."));
    frames(200);  // the logo ends meanwhile: still nothing is loaded
    EXPECT_EQ(state(), Launch::kWaitEntry);
    EXPECT_EQ(launch()->preloadIndex(), 0);
    EXPECT_EQ(driver.find("Launch/LOGIN_PANEL"), nullptr);
    EXPECT_FALSE(ended());
    // The parameter picks the button: "BTN_OK" gives true and "BTN_CLOSE" gives false, and both
    // must end the game.
    ASSERT_TRUE(pressTip(std::string(GetParam()) == "BTN_OK"));
    EXPECT_TRUE(ended());
}

INSTANTIATE_TEST_SUITE_P(Buttons, MaintenanceE2E, ::testing::Values("BTN_OK", "BTN_CLOSE"));

class NoticeE2E : public LaunchHarness {
  protected:
    // A text is set but the force flag is 0, so a tip here would mean that the text alone was
    // taken as a closure.
    void tune(tolvsrv::CServerConfig& c) override {
        c.maintainForce = 0;
        c.maintainContent = "Maintenance tonight.";
    }
};

TEST_F(NoticeE2E, AMaintenanceNoticeThatIsNotForcedIsIgnored) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_TRUE(tips().empty());
}

TEST_F(LaunchE2E, UnreachableGatewayGivesTheConnectionErrorThatEndsTheGame) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    // A loopback port nobody listens on: bound, then closed.
    uint16_t closedPort;
    {
        TestClient probe;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from the zero initialisation, so bind lets the system choose a free
        // one; getsockname then reads it back in network byte order.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(fd);
    }
    // Only the gateway port in the server's real entry answer is exchanged, so the launch gets
    // through the entry request and fails at the connection. The override must be in place before
    // the client starts.
    std::string entry = server->web().entryAnswer();
    const std::string gate = "\"port\":" + std::to_string(server->gatePort());
    const size_t at = entry.find(gate);
    ASSERT_NE(at, std::string::npos) << entry;
    entry.replace(at, gate.size(), "\"port\":" + std::to_string(closedPort));
    server->web().setEntryOverride(200, entry);

    prepareClient();
    startClient();
    ASSERT_TRUE(waitTip(errText(err::kNoNetwork)));
    EXPECT_EQ(state(), Launch::kFailed);
    EXPECT_EQ(launch()->preloadIndex(), 0);
    ASSERT_TRUE(pressTip(true));
    EXPECT_TRUE(ended());
}

TEST_F(LaunchE2E, ServerRestartedWhileTheLobbyShowsTheClientLogsInAgain) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    typeLogin("stayer", "pw3");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Stayer"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    const uint32_t roleid = CGameControl::instance()->role().roleid();

    // The ports are copied while the old server still exists, since the running client knows only
    // these and must find the new server on them.
    tolvsrv::CServerConfig again = config;
    again.httpPort = server->httpPort();
    again.gatePort = server->gatePort();
    again.gamePort = server->gamePort();
    server->stop();
    // The old server is destroyed before the new one starts, as both use the same ports.
    server.reset();
    frames(10);
    startServer(again);
    ASSERT_FALSE(HasFatalFailure());

    // The trace belongs to the new server, so counting from 0 covers just the logins made after
    // the restart.
    ASSERT_TRUE(pump([&] { return loginsSince(0) >= 1; })) << "no login after the restart";
    ASSERT_TRUE(pump([&] { return roleOnline(roleid); }));
    EXPECT_TRUE(inLobby());

    // The reconnect's answer waits in the launch queue; back on the launch scene it must not
    // bring the lobby back by itself.
    ASSERT_TRUE(pump([&] { return CGameControl::instance()->queuedCount(kQidLaunch) >= 1; }));
    // Takes the lobby off the stack, which leaves the launch scene as the running one and lets it
    // read its queue.
    engine::Director::getInstance()->popScene();
    frames(30);
    EXPECT_EQ(engine::Director::getInstance()->sceneCount(), 1u);
    // An empty queue together with a single scene shows that the answer was taken and dropped, not
    // left waiting.
    EXPECT_EQ(CGameControl::instance()->queuedCount(kQidLaunch), 0u);
    EXPECT_FALSE(ended());
}

TEST_F(LaunchE2E, BackKeyOpensOneQuitDialog) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    driver.pressBack();
    // The second press comes while the dialog is open and must not add another.
    driver.pressBack();
    EXPECT_EQ(driver.findAll(QuitGame::kName).size(), 1u);
    ASSERT_TRUE(driver.tap("Launch/QUIT_GAME/PANEL/BTN_CONTINUE"));
    frames(1);
    EXPECT_EQ(driver.findAll(QuitGame::kName).size(), 0u);
    EXPECT_FALSE(ended());
    // After BTN_CONTINUE the key must be able to open the dialog afresh.
    driver.pressBack();
    ASSERT_EQ(driver.findAll(QuitGame::kName).size(), 1u);
    ASSERT_TRUE(driver.tap("Launch/QUIT_GAME/PANEL/BTN_EXIT"));
    EXPECT_TRUE(ended());
}
