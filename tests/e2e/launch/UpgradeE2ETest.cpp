/*
 * Checks what the launch does when the entry answer announces another client version: it offers a
 * dialog that downloads the package, compares its MD5 digest with the announced one and asks the
 * host to install it. The fixture sets the announced version, and each test varies the force flag,
 * the digest, the channel or the client's own version. Skipping an optional upgrade must lead on
 * to the gateway and login as usual.
 */
#include <fstream>
#include <sstream>

#include "LaunchHarness.h"
#include "launch/UpgradeApk.h"

class UpgradeE2E : public LaunchHarness {
  protected:
    // Read by tune when the server is configured, so a test sets it before startAll or
    // startServer.
    int force = 0;
    void tune(tolvsrv::CServerConfig& c) override {
        c.versionCode = 2;
        c.versionForce = force;
        c.versionContent = "Version 2: new maps.";
    }
    // Null while no dialog is shown, which the tests use both to wait for it and to check its
    // absence.
    UpgradeApk* dialog() const { return driver.findAs<UpgradeApk>("Launch/UPGRADE_APK"); }
    std::string status() const {
        auto* t = driver.findAs<engine::ui::Text>("Launch/UPGRADE_APK/PANEL/STATUS");
        return t ? t->string() : "";
    }
};

TEST_F(UpgradeE2E, CompulsoryUpgradeOffersNoWayOnButTheDownload) {
    force = 1;
    startAll();
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    EXPECT_EQ(state(), Launch::kUpgrade);
    EXPECT_EQ(driver.find("Launch/UPGRADE_APK/PANEL/BTN_CLOSE"), nullptr);
    auto* content = driver.findAs<engine::ui::Text>("Launch/UPGRADE_APK/PANEL/CONTENT");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->string(), "Version 2: new maps.");
    frames(200);
    EXPECT_EQ(state(), Launch::kUpgrade);  // no gateway, no atlases while it is offered
    EXPECT_EQ(launch()->preloadIndex(), 0);

    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_OK"));
    // The button is hidden, not removed, so the lookup still finds it.
    EXPECT_FALSE(driver.find("Launch/UPGRADE_APK/PANEL/BTN_OK")->visible());
    EXPECT_EQ(status(), CGameCfg::instance()->tipText("upgrade_apk"));
    // The digest matches: the host is asked to install the file.
    ASSERT_TRUE(pump([&] { return callCount("cppInstallApk(") == 1; }));
    ASSERT_TRUE(pump([&] { return status() == CGameCfg::instance()->tipText("verify_apk"); }));
    std::string call = calls().back();
    for (const std::string& c : calls())
        if (c.rfind("cppInstallApk(", 0) == 0) call = c;
    // The call is logged as text: the prefix "cppInstallApk(" has 14 characters and the closing
    // bracket one more. For "cppInstallApk(/a.apk)", 21 long, this takes 6 characters from index
    // 14, "/a.apk".
    const std::string path = call.substr(14, call.size() - 15);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(tolvsrv::CDigest::md5Hex(bytes.str()), server->web().apkSig());
    EXPECT_TRUE(tips().empty());
    EXPECT_NE(dialog(), nullptr);  // never removed while it runs
}

TEST_F(UpgradeE2E, OptionalUpgradeSkippedConnectsTheGatewayAsWithoutANewVersion) {
    force = 0;
    startAll();
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_CLOSE"));
    frames(1);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(reachLoginStep());
    EXPECT_EQ(launch()->preloadIndex(), 87);
    EXPECT_NE(CGameControl::instance()->gateConn(), 0);
    typeLogin("skipper", "pw");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
}

TEST_F(UpgradeE2E, DownloadWithAWrongChecksumEndsTheGameWithItsError) {
    force = 1;
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    std::string entry = server->web().entryAnswer();
    const std::string sig = server->web().apkSig();
    const size_t at = entry.find(sig);
    ASSERT_NE(at, std::string::npos);
    // Only the announced digest changes, to another of the same length; the served file stays as
    // it is, so the download succeeds and the comparison fails.
    entry.replace(at, sig.size(), std::string(32, '0'));
    server->web().setEntryOverride(200, entry);
    prepareClient();
    startClient();
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_OK"));
    ASSERT_TRUE(waitTip(errText(err::kUpdateDamaged)));
    EXPECT_EQ(callCount("cppInstallApk("), 0u);
    ASSERT_TRUE(pressTip(false));
    EXPECT_TRUE(ended());
}

TEST_F(UpgradeE2E, NoVersionCheckChannelNeverOffersTheUpgrade) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = 101;
    prepareClient(o);
    startClient();
    // Compares by the order of the launch steps, so a step passed between two polls still counts.
    ASSERT_TRUE(pump([&] { return state() >= Launch::kConnecting; }));
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(reachLoginStep());
}

TEST_F(UpgradeE2E, AnOlderServerVersionIsOfferedToo) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    // The server announces 2, which is lower than 12, and the dialog is still expected: a
    // differing version is enough, not just a higher one.
    o.version = "12";
    prepareClient(o);
    startClient();
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
}
