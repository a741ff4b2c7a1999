/*
 * Drives the launch scene headlessly through preloading, the entry request, the upgrade dialog,
 * the area choice and the sign-in. Fixtures vary the server's configuration through tune(), tests
 * replace its entry answer through setEntryOverride(), and ClientOptions decides what the client
 * reads from sys.json. Order matters: the server starts first because the default domain needs its
 * port, prepareClient() then gives the settings a fresh file, stored keys are set after that, and
 * startClient() comes last. From there a test steps frames until a state shows, and acts by
 * tapping nodes, queueing messages for the scene or answering in the host's place.
 */
#include <filesystem>

#include "LaunchHarness.h"
#include "control/CPlatformBridge.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextField.h"
#include "game/CMyAnimation.h"
#include "launch/CArea.h"
#include "launch/UpgradeApk.h"

namespace {

// Gives null when the path finds nothing. The pump predicates below depend on that, because they
// go on asking for the loading bar's text after the bar has left the scene.
engine::ui::Text* textAt(const engine::TestDriver& d, const std::string& path) {
    return d.findAs<engine::ui::Text>(path);
}

// A loopback port nobody listens on.
uint16_t closedPort() {
    // The socket is bound but never put into listening state, and it is closed before the number
    // is returned, so a later connection to that port is refused at once instead of timing out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which asks the kernel to pick a free port;
    // getsockname() then reads back which one it picked.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port in the address is in network byte order, while the callers print it into a URL as
    // an ordinary number.
    return ntohs(a.sin_port);
}

}  // namespace

class LaunchScene : public LaunchHarness {};

// Needs no server: the list and the files on disk can be checked while the entry request fails.
TEST_F(LaunchScene, PreloadListNamesEveryAtlasOnceInItsOrder) {
    ClientOptions o;
    // The domain must be given here. An empty one makes prepareClient() ask the server for its
    // port, and this test never creates a server.
    o.domain = "http://127.0.0.1:" + std::to_string(closedPort());
    prepareClient(o);
    startClient();
    const std::vector<std::string>& list = launch()->preloadList();
    // Fatal on purpose: the lines below index up to 86, which is only valid with 87 entries.
    ASSERT_EQ(list.size(), 87u);
    // The indexes checked are the ends of runs in the list, such as 0 and 11, then 12 and 31. With
    // the size fixed as well, an entry moved from one run to another shifts a boundary and fails
    // here.
    EXPECT_EQ(list[0], "plist/effect/on_seat0_house_1x1.");
    EXPECT_EQ(list[11], "plist/effect/on_seat3_house_3x3.");
    EXPECT_EQ(list[12], "plist/effect/house_up.");
    EXPECT_EQ(list[31], "plist/effect/panel_gotcard.");
    EXPECT_EQ(list[32], "plist/hero/hero101_game_idle_back.");
    EXPECT_EQ(list[38], "plist/hero/hero101_room_idle_part3.");
    EXPECT_EQ(list[39], "plist/hero/hero102_game_idle_back.");
    EXPECT_EQ(list[50], "plist/hero/hero103_room_idle_part2.");
    EXPECT_EQ(list[51], "plist/npc/all_npc.");
    EXPECT_EQ(list[59], "plist/tip/myturn.");
    EXPECT_EQ(list[60], "plist/ui/create_role.");
    EXPECT_EQ(list[86], "plist/ui/ui_common.");
    // Each base name ends in a dot, so adding "png" and "plist" names the picture and its frame
    // description. An atlas needs both files.
    for (const std::string& base : list) {
        EXPECT_TRUE(std::filesystem::exists(std::string(TOLV_RES_DIR) + "/" + base + "png"))
            << base;
        EXPECT_TRUE(std::filesystem::exists(std::string(TOLV_RES_DIR) + "/" + base + "plist"))
            << base;
    }
    // The three small atlases are there at once.
    auto& frames = engine::Director::getInstance()->frameCache();
    EXPECT_TRUE(frames.hasSpriteFrame("launch_logo.png"));
    EXPECT_TRUE(frames.hasSpriteFrame("ui_tip_dlg_bg.png"));
    EXPECT_TRUE(frames.hasSpriteFrame("ui_quit_game_bg.png"));
}

// The start makes the text tip template afresh, so the first tip of a later scene does not.
TEST_F(LaunchScene, TheStartMakesTheTextTipTemplate) {
    ClientOptions o;
    o.domain = "http://127.0.0.1:" + std::to_string(closedPort());
    prepareClient(o);
    // Kept alive so that a new template cannot take its address.
    engine::RefPtr<engine::ui::Text> before(CMyAnimation::tipTemplate());
    startClient();
    // Checked separately because a null template would also differ from the old address and pass
    // the comparison below.
    ASSERT_NE(CMyAnimation::tipTemplate(), nullptr);
    EXPECT_NE(CMyAnimation::tipTemplate(), before.get());
}

// Every way the entry request can fail ends in the connection error, which ends the game.
class EntryFailure : public LaunchHarness, public ::testing::WithParamInterface<int> {};

// The kinds differ only in how the entry request goes wrong; what the player sees must be the same
// for all five.
TEST_P(EntryFailure, ShowsTheConnectionErrorAndEndsTheGame) {
    const int kind = GetParam();
    ClientOptions o;
    if (kind == 0) {
        o.domain = "http://127.0.0.1:" + std::to_string(closedPort());
    } else {
        startServer();
        // An ASSERT inside a helper returns from the helper only, so the test has to look for the
        // failure itself before it uses the server.
        ASSERT_FALSE(HasFatalFailure());
        // Indexed by kind. Entry 0 only keeps the positions aligned, since kind 0 takes the other
        // branch.
        const char* bodies[] = {"", "", "<html>busy</html>", "[1,2,3]", "{\"host\":"};
        server->web().setEntryOverride(kind == 1 ? 503 : 200, bodies[kind]);
    }
    prepareClient(o);
    startClient();
    ASSERT_TRUE(waitTip(errText(err::kNoNetwork)));
    EXPECT_EQ(state(), Launch::kFailed);
    // Runs on well past the failure to show that it is final: preloading does not begin behind the
    // dialog, and no second tip is stacked on the first.
    frames(200);
    EXPECT_EQ(launch()->preloadIndex(), 0);
    EXPECT_EQ(tips().size(), 1u);
    // Uses the close button; the failed download test below presses OK. Both have to end the game.
    ASSERT_TRUE(pressTip(false));
    EXPECT_TRUE(ended());
}

// 0 nobody answers, 1 an HTTP error, 2 not JSON, 3 JSON but no object, 4 cut short.
INSTANTIATE_TEST_SUITE_P(Kinds, EntryFailure, ::testing::Values(0, 1, 2, 3, 4));

// A gateway the client must not try: a name, the unspecified address, a port past 16 bits.
class BadGateway : public LaunchHarness, public ::testing::WithParamInterface<const char*> {};

// Only the host and port are replaced in the server's own answer, so the rest stays well formed
// and the gateway is the sole reason for the failure.
TEST_P(BadGateway, TakesTheConnectionErrorPath) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    std::string entry = server->web().entryAnswer();
    // Has to match the server's JSON text exactly, including key order and the lack of spaces. If
    // that format changes, the search fails and the assertion prints the whole answer.
    const std::string host =
        "\"host\":\"127.0.0.1\",\"port\":" + std::to_string(server->gatePort());
    const size_t at = entry.find(host);
    ASSERT_NE(at, std::string::npos) << entry;
    entry.replace(at, host.size(), GetParam());
    server->web().setEntryOverride(200, entry);
    prepareClient();
    startClient();
    ASSERT_TRUE(waitTip(errText(err::kNoNetwork)));
    EXPECT_EQ(state(), Launch::kFailed);
    // The error alone could also come from an attempt that failed; this checks that no gateway
    // connection is held either.
    EXPECT_EQ(CGameControl::instance()->gateConn(), 0);
}

// 74537 is 65536 + 9001, so cutting it to 16 bits would give the plausible port 9001. The last two
// values leave out the host and give the port as a string instead of a number.
INSTANTIATE_TEST_SUITE_P(Entries, BadGateway,
                         ::testing::Values("\"host\":\"localhost\",\"port\":9001",
                                           "\"host\":\"0.0.0.0\",\"port\":9001",
                                           "\"host\":\"127.0.0.1\",\"port\":74537", "\"port\":9001",
                                           "\"host\":\"127.0.0.1\",\"port\":\"9001\""));

// The predicate runs between frames, so it can catch the passing state in which loading is
// complete but the logo is still showing. Without that sighting the test would prove nothing about
// the waiting, hence the check on the flag afterwards.
TEST_F(LaunchScene, AtlasesBeforeTheLogoWaitForIt) {
    startAll();
    bool sawLoadedEarly = false;
    ASSERT_TRUE(pump([&] {
        if (state() == Launch::kLoaded && !launch()->logoFinished()) sawLoadedEarly = true;
        return state() == Launch::kLoginStep;
    }));
    EXPECT_TRUE(sawLoadedEarly);
    EXPECT_TRUE(launch()->logoFinished());
    EXPECT_EQ(driver.find("Launch/LOADING_BAR"), nullptr);
}

class LogoFirst : public LaunchHarness {
  protected:
    // The client reports version 1, so 2 on the server makes it offer an upgrade. versionForce is
    // left alone, which lets the dialog be closed and loading go on.
    void tune(tolvsrv::CServerConfig& c) override { c.versionCode = 2; }
};

TEST_F(LogoFirst, TheLoginStepShowsWhenTheLastAtlasArrivesWithTheBarAtFullPercent) {
    startAll();
    // The optional upgrade holds the loading back until the logo is over.
    ASSERT_TRUE(pump([&] { return driver.find("Launch/UPGRADE_APK") != nullptr; }));
    // The dialog stays open until the logo is over, and the text still at 0% shows that no atlas
    // was counted meanwhile. This is the reverse of the order in the test above.
    ASSERT_TRUE(pump([&] { return launch()->logoFinished(); }));
    auto* num = textAt(driver, "Launch/LOADING_BAR/NUM");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->string(), "0%");
    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_CLOSE"));

    // Read the bar in the very frame of the last atlas: a picture asked for right after it is
    // delivered right after it.
    std::string atLast;
    // No real percentage is negative, so a callback that never ran cannot pass for a full bar.
    float barAtLast = -1;
    bool probed = false;
    const std::string loading = CGameCfg::instance()->nameText("loading");
    std::string seen;
    ASSERT_TRUE(pump([&] {
        // Keeps the last text seen while the bar exists. Once the bar is gone the lookup gives
        // null and the value stays as it was.
        if (auto* t = textAt(driver, "Launch/LOADING_BAR/NUM")) seen = t->string();
        // At index 86 only the last of the 87 atlases is outstanding. The flag limits the request
        // to one, since the predicate may see the same index on several frames.
        if (!probed && launch()->preloadIndex() == 86) {
            probed = true;
            // Asks for the same picture as the last preload entry. The callback writes to locals
            // of this test, so it has to run before the test returns; the checks on both values
            // confirm that it did.
            engine::Director::getInstance()->textureCache().addImageAsync(
                "plist/ui/ui_common.png", [&](engine::Texture*) {
                    if (auto* t = textAt(driver, "Launch/LOADING_BAR/NUM")) atLast = t->string();
                    if (auto* b = driver.findAs<engine::ui::LoadingBar>("Launch/LOADING_BAR/BAR"))
                        barAtLast = b->percent();
                });
        }
        return state() == Launch::kLoginStep;
    }));
    // 86 * 100 / 87 is 98.85, shown as 98: the fraction is dropped, not rounded up.
    EXPECT_EQ(seen, "98% " + loading);  // 86 of 87 in the frame before
    EXPECT_TRUE(probed);
    EXPECT_EQ(atLast, "100% " + loading);
    EXPECT_FLOAT_EQ(barAtLast, 100);
    EXPECT_EQ(driver.find("Launch/LOADING_BAR"), nullptr);  // gone in that same frame
}

class UpgradeFailure : public LaunchHarness {
  protected:
    // A newer version together with the force flag, so the upgrade is not an optional one as in
    // LogoFirst.
    void tune(tolvsrv::CServerConfig& c) override {
        c.versionCode = 3;
        c.versionForce = 1;
    }
};

TEST_F(UpgradeFailure, AFailedDownloadEndsTheGameAndTheDialogShowsProgressFromTheCounters) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    std::string entry = server->web().entryAnswer();
    // Only the download address is redirected to a closed port. The entry request still reaches
    // the real server, so the failure happens in the download and not before the dialog.
    const std::string from = "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/apk/";
    const size_t at = entry.find(from);
    ASSERT_NE(at, std::string::npos) << entry;
    entry.replace(at, from.size(), "http://127.0.0.1:" + std::to_string(closedPort()) + "/apk/");
    server->web().setEntryOverride(200, entry);
    prepareClient();
    startClient();
    ASSERT_TRUE(pump([&] { return driver.find("Launch/UPGRADE_APK") != nullptr; }));
    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_OK"));
    ASSERT_TRUE(waitTip(errText(err::kNoNetwork)));  // not a dead end
    auto* size = textAt(driver, "Launch/UPGRADE_APK/PANEL/BAR_BG/SIZE");
    auto* bar = driver.findAs<engine::ui::LoadingBar>("Launch/UPGRADE_APK/PANEL/BAR_BG/BAR");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(size->string(), "");  // nothing came, nothing shown

    CGameControl* control = CGameControl::instance();
    // The total comes first, then the bytes received: 3145728 and 1572864, which is 3 and 1.5
    // times 1048576, hence 50 percent.
    control->setDownloadProgress(3 * 1048576, 3 * 1048576 / 2);
    // The dialog picks the counters up while a frame runs, so each change needs a frame before the
    // text can be read.
    frames(1);
    EXPECT_EQ(size->string(), "1.50M / 3.00M");
    EXPECT_FLOAT_EQ(bar->percent(), 50);
    // Totals of 100 MB and more are written whole.
    control->setDownloadProgress(2147483647, 2147483647);
    frames(1);
    // 2147483647 / 1048576 is just under 2048 and rounds to it at two decimals.
    EXPECT_EQ(size->string(), "2048.00M / 2048.00M");
    control->setDownloadProgress(0, 0);
    frames(1);
    // A total of 0 leaves the previous text standing, so a reset of the counters does not blank
    // the display.
    EXPECT_EQ(size->string(), "2048.00M / 2048.00M");
    ASSERT_TRUE(pressTip(true));
    EXPECT_TRUE(ended());
}

// sizeText() takes the received bytes first and the total second, the opposite of
// setDownloadProgress(). The lowest int is written as a subtraction because 2147483648 does not
// fit an int literal.
TEST(UpgradeText, SizeTextFitsAnyCounts) {
    EXPECT_EQ(UpgradeApk::sizeText(0, 1048576), "0.00M / 1.00M");
    EXPECT_EQ(UpgradeApk::sizeText(104857600, 209715200), "100.00M / 200.00M");
    EXPECT_EQ(UpgradeApk::sizeText(-2147483647 - 1, 2147483647), "-2048.00M / 2048.00M");
}

class SevenAreas : public LaunchHarness {
  protected:
    // Ids run from 10 to 70 while positions run from 1 to 7, so a mix-up of the two shows. Only
    // the third area has its last field set to 1, which makes it the first open one.
    void tune(tolvsrv::CServerConfig& c) override {
        c.areas.clear();
        for (int i = 1; i <= 7; ++i)
            c.areas.push_back({i * 10, "Area " + std::to_string(i), i == 3 ? 1 : 0});
    }
};

TEST_F(SevenAreas, ChooserShowsThreeRowsAndSetsTheChosenArea) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(launch()->areaId(), 30);  // the first open one
    EXPECT_EQ(textAt(driver, "Launch/CUR_AREA")->string(), "Area 3");

    ASSERT_TRUE(driver.tap("Launch/BTN_SWITCH_AREA"));
    auto* rows = driver.findAs<engine::ui::ListView>("Launch/AREA_POPUP/AREAS");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 3u);
    // Each row is a list of its own. The third holds just the seventh area, which leaves six for
    // the two rows above it.
    auto* last = dynamic_cast<engine::ui::ListView*>(rows->item(2));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->count(), 1u);
    auto* seventh = dynamic_cast<engine::ui::Button*>(last->item(0));
    ASSERT_NE(seventh, nullptr);
    EXPECT_EQ(seventh->titleString(), "[7]Area 7");

    // The node name carries the position, 5, while the area set is the id, 50. This area is not
    // flagged open, so the chooser also accepts such areas.
    ASSERT_TRUE(driver.tap("//AREA_5"));
    frames(2);
    EXPECT_EQ(driver.find("Launch/AREA_POPUP"), nullptr);
    EXPECT_EQ(launch()->areaId(), 50);
    EXPECT_EQ(textAt(driver, "Launch/CUR_AREA")->string(), "Area 5");

    // A touch outside the chooser closes it and changes nothing.
    ASSERT_TRUE(driver.tap("Launch/BTN_SWITCH_AREA"));
    ASSERT_NE(driver.find("Launch/AREA_POPUP"), nullptr);
    driver.tap(engine::Vec2(20, 700));
    frames(2);
    EXPECT_EQ(driver.find("Launch/AREA_POPUP"), nullptr);
    EXPECT_EQ(launch()->areaId(), 50);

    // The login carries the chosen area, and it is remembered.
    typeLogin("roamer", "pw");
    pressLogin();
    // The account is new and has no role, so a successful login leads to role creation.
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    EXPECT_EQ(engine::KvStore::getInstance()->getInt("LAST_AREA"), 50);
    EXPECT_EQ(CGameControl::instance()->role().area(), 50);
}

class LastArea : public LaunchHarness, public ::testing::WithParamInterface<std::pair<int, int>> {
  protected:
    // Area 5 comes first but is not open, so the first area and the first open area, 7, are
    // different answers.
    void tune(tolvsrv::CServerConfig& c) override {
        c.areas = {{5, "Five", 0}, {7, "Seven", 1}, {9, "Nine", 1}};
    }
};

TEST_P(LastArea, PreselectsTheStoredAreaOrTheFirstOpenOne) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    prepareClient();
    // Goes between the two calls: prepareClient() points the store at its fresh file, and the
    // scene reads the key after it starts.
    engine::KvStore::getInstance()->setInt("LAST_AREA", GetParam().first);
    startClient();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(launch()->areaId(), GetParam().second);
}

// Pairs of stored id and expected id. 0 falls back to the first open area, 7; 9 is kept; 5 is kept
// although it is not open; 4 is not in the list and gives 0, not the fallback.
INSTANTIATE_TEST_SUITE_P(Stored, LastArea,
                         ::testing::Values(std::make_pair(0, 7), std::make_pair(9, 9),
                                           std::make_pair(5, 5), std::make_pair(4, 0)));

// No login is pressed here, so neither a success nor an error may have an effect: no scene is
// pushed and no tip appears. The empty queue shows that both messages were taken out and not left
// for a later login to find.
TEST_F(LaunchScene, ALoginAnswerNoLoginOfTheSceneAskedForIsReleased) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    CUIMsg stale = CGameControl::createUIMsg(cmd::kLogin, 0);
    stale.setInt("roleid", 5);
    CGameControl::instance()->pushUIMsg(kQidLaunch, std::move(stale));
    CGameControl::instance()->pushUIMsg(kQidLaunch,
                                        CGameControl::createUIMsg(cmd::kLogin, err::kBadLogin));
    frames(10);
    EXPECT_EQ(engine::Director::getInstance()->sceneCount(), 1u);
    EXPECT_TRUE(tips().empty());
    EXPECT_EQ(CGameControl::instance()->queuedCount(kQidLaunch), 0u);
}

TEST_F(LaunchScene, StaleAnswersQueuedBeforeALoginCannotPassForItsAnswer) {
    startAll();
    ASSERT_TRUE(reachLoginStep());
    CUIMsg stale = CGameControl::createUIMsg(cmd::kLogin, 0);
    // The stale answer claims an existing role. Were it accepted, the scene would not go on to
    // role creation, so reaching CreateRole identifies the server's own answer.
    stale.setInt("roleid", 77);
    CGameControl::instance()->pushUIMsg(kQidLaunch, std::move(stale));
    // Queued and the login pressed before the scene's next frame.
    typeLogin("fresh", "pw");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));  // the real answer: no role yet
}

// The channel picks the login step: 100 has the account panel, 103 one platform button, 102 the
// pair qq_m and wechat. Handlers from prepareClient() record what the client asks of the host, and
// the tests supply the host's answers through onCppSignIn().
class PlatformLogin : public LaunchHarness {};

TEST_F(PlatformLogin, OneButtonSignsInOnceAndTheSignInLogsIn) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 103;
    prepareClient(o);
    startClient();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(driver.find("Launch/LOGIN_PANEL"), nullptr);
    auto* list = driver.findAs<engine::ui::ListView>("Launch/BTN_ENTER_GAME");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1u);
    auto* enter = dynamic_cast<engine::ui::Button*>(list->item(0));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->normalPicture(), "enter_game.png");

    // The second tap comes while the first sign-in is unanswered and must not reach the host
    // again.
    driver.tapNode(enter);
    driver.tapNode(enter);
    EXPECT_EQ(callCount("cppSignIn("), 1u);
    EXPECT_TRUE(launch()->signInPending());

    // Cancelled: nothing shown, and the button works again.
    CPlatformBridge::onCppSignIn("{\"cmd\":3,\"err\":1004}");
    frames(3);
    EXPECT_TRUE(tips().empty());
    EXPECT_FALSE(launch()->signInPending());
    driver.tapNode(enter);
    EXPECT_EQ(callCount("cppSignIn("), 2u);

    // Taken before the host answers, so the count below covers only the login this sign-in causes.
    const uint64_t mark = server->trace().last();
    CPlatformBridge::onCppSignIn(
        "{\"cmd\":3,\"err\":0,\"openid\":\"op-1\",\"nickname\":\"Plato\",\"avatar\":\"\"}");
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    EXPECT_EQ(loginsSince(mark), 1u);
    // Compared as text, so key order matters. The nickname is not part of the session; it turns up
    // in the role creation field instead.
    EXPECT_EQ(CGameControl::instance()->loginSession(),
              "{\"area\":1,\"cid\":103,\"openid\":\"op-1\"}");
    auto* nick = driver.findAs<engine::ui::TextField>("CreateRole/NICKNAME");
    ASSERT_NE(nick, nullptr);
    EXPECT_EQ(nick->string(), "Plato");  // the platform's nickname to start with
}

TEST_F(PlatformLogin, TencentShowsTwoButtonsOrSignsInWithTheStoredOne) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 102;
    prepareClient(o);
    // A stored button name makes the login step sign in by itself, without a tap. The list is then
    // present but holds no buttons.
    engine::KvStore::getInstance()->setString("TENCENT_LOGIN", "wechat");
    startClient();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(calls().size() >= 1, true);
    EXPECT_EQ(callCount("cppSignIn(wechat)"), 1u);
    auto* list = driver.findAs<engine::ui::ListView>("Launch/BTN_ENTER_GAME");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0u);

    CPlatformBridge::onCppSignIn("{\"cmd\":3,\"err\":0,\"openid\":\"wx-9\",\"platform\":2}");
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    // Unlike channel 103, the session here also carries the platform number from the host's
    // answer.
    EXPECT_EQ(CGameControl::instance()->loginSession(),
              "{\"area\":1,\"cid\":102,\"openid\":\"wx-9\",\"platform\":2}");
    EXPECT_EQ(driver.find("//BTN_ENTER_GAME"), nullptr);
    EXPECT_EQ(engine::KvStore::getInstance()->getString("TENCENT_LOGIN"), "wechat");
    EXPECT_FALSE(launch()->signInPending());

    // This channel tells the host's balance about the role once it exists.
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Weixin"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    // callCount() matches prefixes, so the closing bracket matters: without it, role id 12 would
    // also match a call with 123.
    EXPECT_EQ(callCount("updateBalance(" +
                        std::to_string(CGameControl::instance()->role().roleid()) + ")"),
              1u);
}

TEST_F(PlatformLogin, TencentAfterLoggingOutOffersBothButtonsAgain) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 102;
    prepareClient(o);
    engine::KvStore::getInstance()->setString("TENCENT_LOGIN", "qq_m");
    startClient();
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(callCount("cppSignIn(qq_m)"), 1u);
    // What the settings' log-out does: the stored button goes, then message 8.
    engine::KvStore::getInstance()->setString("TENCENT_LOGIN", "");
    CGameControl::instance()->pushUIMsg(kQidLaunch, CGameControl::createUIMsg(8, 0));
    frames(2);
    // The old buttons go; the new ones work although the first sign-in never answered.
    std::vector<engine::Node*> lists = driver.findAll("BTN_ENTER_GAME");
    // findAll() is used because a single lookup would not reveal an old list left beside the new
    // one.
    ASSERT_EQ(lists.size(), 1u);
    auto* fresh = dynamic_cast<engine::ui::ListView*>(lists.back());
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->count(), 2u);
    // Still the one automatic call from the start: with the stored name cleared, the new login
    // step waits for a tap.
    EXPECT_EQ(callCount("cppSignIn("), 1u);
    driver.tapNode(fresh->item(1));
    EXPECT_EQ(callCount("cppSignIn(wechat)"), 1u);
}

// The settings file lies in a directory made afresh for the test, so no button name is stored and
// nothing is signed in until a tap.
TEST_F(PlatformLogin, TencentWithoutAStoredButtonOffersQqAndWechat) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 102;
    prepareClient(o);
    startClient();
    ASSERT_TRUE(reachLoginStep());
    auto* list = driver.findAs<engine::ui::ListView>("Launch/BTN_ENTER_GAME");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2u);
    // The node's name doubles as the argument passed to cppSignIn, as the tap at the end shows, so
    // renaming a button changes what the host receives.
    EXPECT_EQ(list->item(0)->name(), "qq_m");
    EXPECT_EQ(list->item(1)->name(), "wechat");
    EXPECT_EQ(callCount("cppSignIn("), 0u);
    driver.tapNode(list->item(0));
    EXPECT_EQ(callCount("cppSignIn(qq_m)"), 1u);
}

TEST_F(PlatformLogin, SigningOutOfThePlatformShowsTheButtonsAgain) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 103;
    prepareClient(o);
    startClient();
    ASSERT_TRUE(reachLoginStep());
    auto* first = driver.findAs<engine::ui::ListView>("Launch/BTN_ENTER_GAME");
    ASSERT_NE(first, nullptr);
    driver.tapNode(first->item(0));
    EXPECT_EQ(callCount("cppSignIn("), 1u);
    // Sent while the first sign-in is still unanswered. Logging out has to clear that pending
    // state, or the new button would ignore its tap as a repeat.
    CGameControl::instance()->pushUIMsg(kQidLaunch, CGameControl::createUIMsg(8, 0));
    frames(2);
    std::vector<engine::Node*> lists = driver.findAll("BTN_ENTER_GAME");
    ASSERT_EQ(lists.size(), 1u) << "the earlier list goes";
    auto* fresh = dynamic_cast<engine::ui::ListView*>(lists[0]);
    ASSERT_NE(fresh, nullptr);
    driver.tapNode(fresh->item(0));
    EXPECT_EQ(callCount("cppSignIn("), 2u) << "the sign-in left waiting no longer blocks it";
}

// The same log-out message on channel 100 must bring back neither a platform button nor a second
// account panel on top of the first.
TEST_F(PlatformLogin, OwnAccountsLogOutToTheirPanelWithoutAPlatformButton) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 100;
    prepareClient(o);
    startClient();
    ASSERT_TRUE(reachLoginStep());
    CGameControl::instance()->pushUIMsg(kQidLaunch, CGameControl::createUIMsg(8, 0));
    frames(2);
    EXPECT_TRUE(driver.findAll("BTN_ENTER_GAME").empty());
    EXPECT_EQ(driver.findAll("LOGIN_PANEL").size(), 1u);
}
