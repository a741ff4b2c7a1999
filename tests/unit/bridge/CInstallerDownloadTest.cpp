/*
 * Runs the installer download against a local HTTP server and checks what can be seen from
 * outside: the error codes posted to the launch queue, the path handed to the host's
 * cppInstallApk, and the file on disk. The fixture registers the server's routes and a recording
 * host handler, and setRelease() plants the address and digest in the launch info. Most tests then
 * call run() directly and look at the results as soon as it returns; one sends the command through
 * CClient's message thread and has to wait.
 */
#include "control/CInstallerDownload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeEnv.h"
#include "Cmd.h"
#include "ErrCode.h"
#include "control/CGameControl.h"
#include "engine/FileUtils.h"
#include "engine/platform/JavaBridge.h"
#include "net/CClient.h"

namespace {

// An installer of a few hundred kilobytes, so the progress has something to report.
std::string installerBytes() {
    // The pattern repeats after 251 bytes (7, 138, 18, ...), a length that shares no factor with
    // power-of-two buffer sizes, so a block lost or written twice during the transfer shows up in
    // the comparison.
    std::string data(300 * 1024, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

class InstallerDownloadTest : public ::testing::Test {
  protected:
    // The data is complete before the server starts, because the /app.apk route reads m_data on
    // the server's side without a lock. The host handler captures this, so TearDown() has to
    // remove it before the fixture goes away.
    void SetUp() override {
        m_data = installerBytes();
        m_md5 = CClient::makeMD5(m_data, false);
        httplib::Server& s = m_env.server();
        s.Get("/app.apk", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_data, "application/octet-stream");
        });
        s.Get("/missing.apk", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/moved.apk", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/app.apk");
        });
        // /loop/0 leads to /loop/1, that to /loop/2 and so on. No address comes twice, so a client
        // cannot get out by spotting a repeat; it needs a limit on redirects.
        s.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
        });
        s.Get("/to-file.apk", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        m_env.startServer();
        engine::FileUtils::getInstance()->setWritablePath(m_env.writable());
        engine::JavaBridge::clearHandlers();
        engine::JavaBridge::setHandler(CGameControl::kHostClass, "cppInstallApk",
                                       "(Ljava/lang/String;)V",
                                       [this](const engine::JavaBridge::Args& a) {
                                           std::lock_guard<std::mutex> lock(m_mutex);
                                           m_installs.push_back(std::get<std::string>(a[0]));
                                       });
    }
    void TearDown() override { engine::JavaBridge::clearHandlers(); }

    // Builds {"cinfo":{"version":{"code":2,"sig":...,"apk":...}}}. cinfo and version are plain
    // pointers into the tree that info owns, so do not free them or use them once info has been
    // moved into the message.
    void setRelease(CGameControl& control, const std::string& sig, const std::string& apk) {
        json::Ptr info = json::newObject();
        cJSON* cinfo = json::addItem(info.get(), "cinfo", json::newObject());
        cJSON* version = json::addItem(cinfo, "version", json::newObject());
        json::addInt(version, "code", 2);
        json::addText(version, "sig", sig);
        json::addText(version, "apk", apk);
        control.setLaunchInfo(CUIMsg(std::move(info)));
    }

    // The errors of the 102 messages posted to the launch queue, in order.
    std::vector<int> installerMessages(CGameControl& control) {
        std::vector<int> errs;
        while (control.queuedCount(kQidLaunch) > 0) {
            CUIMsg msg = control.checkSceneMsg(kQidLaunch);
            EXPECT_EQ(uicmd::kInstaller, intOf(msg.json(), "cmd"));
            errs.push_back(intOf(msg.json(), "err"));
        }
        return errs;
    }

    std::vector<std::string> installs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_installs;
    }

    BridgeEnv m_env;
    std::string m_data;
    std::string m_md5;
    std::mutex m_mutex;
    std::vector<std::string> m_installs;
};

TEST_F(InstallerDownloadTest, AMatchingInstallerIsHandedToTheHost) {
    CClient client;
    CGameControl control(client);
    setRelease(control, m_md5, m_env.url() + "/app.apk");
    CInstallerDownload(control).run();

    EXPECT_EQ(std::vector<int>{0}, installerMessages(control));
    const std::string path = m_env.writable() + m_md5 + ".apk";
    EXPECT_EQ(std::vector<std::string>{path}, installs());
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(m_data, written);
    EXPECT_EQ(static_cast<int>(m_data.size()), control.downloadTotal());
    EXPECT_EQ(static_cast<int>(m_data.size()), control.downloadDone());
}

TEST_F(InstallerDownloadTest, EveryWayADownloadEndsIsPostedToTheLaunchQueue) {
    // Differs from m_md5 in letter case alone. The row built on it needs a digest with at least
    // one letter from a to f, or both would be equal.
    std::string upper = m_md5;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string other = CClient::makeMD5("another release", false);
    // errs lists the expected codes in order. A 0 reports a finished transfer, so {0,
    // kUpdateDamaged} is a file that arrived but had the wrong digest, while kUpdateDamaged alone
    // is a digest refused for its form, with no transfer reported. kNoNetwork covers HTTP errors,
    // bad redirects, other schemes and refused connections alike.
    struct Case {
        const char* what;
        std::string sig;
        std::string apk;
        std::vector<int> errs;
    } cases[] = {
        {"redirected once", m_md5, m_env.url() + "/moved.apk", {0}},
        {"digest differs", other, m_env.url() + "/app.apk", {0, err::kUpdateDamaged}},
        {"digest in upper case", upper, m_env.url() + "/app.apk", {0, err::kUpdateDamaged}},
        {"digest not 32 hex digits",
         m_md5.substr(0, 31) + "g",
         m_env.url() + "/app.apk",
         {err::kUpdateDamaged}},
        {"digest a path",
         "../../../../../../tmp/x0123456789",
         m_env.url() + "/app.apk",
         {err::kUpdateDamaged}},
        {"no digest", "", m_env.url() + "/app.apk", {err::kUpdateDamaged}},
        {"HTTP error", m_md5, m_env.url() + "/missing.apk", {err::kNoNetwork}},
        {"endless redirects", m_md5, m_env.url() + "/loop/0", {err::kNoNetwork}},
        {"redirect to a file", m_md5, m_env.url() + "/to-file.apk", {err::kNoNetwork}},
        {"file scheme", m_md5, "file:///etc/hostname", {err::kNoNetwork}},
        {"ftp scheme", m_md5, "ftp://127.0.0.1/app.apk", {err::kNoNetwork}},
        {"nobody listening", m_md5, "http://127.0.0.1:1/app.apk", {err::kNoNetwork}},
    };
    for (const Case& c : cases) {
        // A new control gives each row an empty launch queue; m_installs belongs to the fixture
        // and has to be cleared by hand.
        CClient client;
        CGameControl control(client);
        m_installs.clear();
        setRelease(control, c.sig, c.apk);
        CInstallerDownload(control).run();
        EXPECT_EQ(c.errs, installerMessages(control)) << c.what;
        const bool installed = c.errs == std::vector<int>{0};
        EXPECT_EQ(installed ? 1u : 0u, installs().size()) << c.what;
        // The kNoNetwork rows share m_md5 with the first row, which has already saved a file of
        // that name in the same folder, so the check also proves that the old file does not
        // survive the failure.
        if (c.errs.back() == err::kNoNetwork) {
            // A failed transfer leaves no file behind.
            EXPECT_FALSE(std::filesystem::exists(m_env.writable() + c.sig + ".apk")) << c.what;
        }
    }
}

TEST_F(InstallerDownloadTest, NoReleaseInTheEntryAnswerIsRefused) {
    CClient client;
    CGameControl control(client);
    CInstallerDownload(control).run();
    EXPECT_EQ(std::vector<int>{err::kUpdateDamaged}, installerMessages(control));
}

TEST_F(InstallerDownloadTest, AFileThatCannotBeOpenedIsAFailedTransfer) {
    // The writable folder is a regular file: nothing can be opened under it.
    const std::string blocker = m_env.dir() + "/blocker";
    std::ofstream(blocker) << "x";
    engine::FileUtils::getInstance()->setWritablePath(blocker + "/");
    CClient client;
    CGameControl control(client);
    setRelease(control, m_md5, m_env.url() + "/app.apk");
    CInstallerDownload(control).run();
    // A local file error gets the same code as a network one.
    EXPECT_EQ(std::vector<int>{err::kNoNetwork}, installerMessages(control));
    EXPECT_TRUE(installs().empty());
}

TEST_F(InstallerDownloadTest, TheLocalCommandRunsTheDownloadOnTheMessageThread) {
    CClient client;
    CGameControl control(client);
    control.init();
    client.start();
    setRelease(control, m_md5, m_env.url() + "/app.apk");
    auto msg = std::make_unique<cmsg>();
    msg->cmd = cmd::kUpgradeApk;
    client.pushMsg(std::move(msg));
    // The queue is read as soon as the install is seen, so this test counts on the 0 being posted
    // before the host is called.
    ASSERT_TRUE(drainUntil([&] { return installs().size() == 1; }));
    EXPECT_EQ(std::vector<int>{0}, installerMessages(control));
    client.stop();
}

TEST(InstallerTargetPath, OnlyThirtyTwoHexDigitsNameAFile) {
    engine::FileUtils::getInstance()->setWritablePath("/tmp/tolv-w/");
    // Both letter cases count as hex digits here; a digest in upper case is turned down later,
    // when it is compared with that of the file.
    EXPECT_EQ("/tmp/tolv-w/0123456789abcdefABCDEF0123456789.apk",
              CInstallerDownload::targetPath("0123456789abcdefABCDEF0123456789"));
    // In turn: empty, 31 digits, 33 digits, a slash among 32 characters, and 32 characters of
    // which two are not hex. Each gives an empty path, which keeps separators out of the file
    // name.
    for (const char* bad :
         {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
          "0123456789abcdef/123456789abcdef", "zz23456789abcdef0123456789abcdef"})
        EXPECT_EQ("", CInstallerDownload::targetPath(bad)) << bad;
}

}  // namespace
