/*
 * Exercises the bridge in both directions: texts arriving from the host through the onCpp methods,
 * and calls going out to it through JavaBridge. Incoming texts take effect on the engine thread,
 * so the tests run drainMainThread() or drainUntil() before they look for changes in the scene
 * queues, the platform user or the tickets. The Qihoo user lookup and the pay relay go over HTTP
 * to a local server. The CGameControl instance, the JavaBridge handlers and the Qihoo host outlive
 * a test, which is why the fixture resets them around each one.
 */
#include "control/CPlatformBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeEnv.h"
#include "Cmd.h"
#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/MainThread.h"

namespace {

CGameControl& control() {
    return *CGameControl::instance();
}

// Pending engine-thread tasks run first because they can post further messages; emptied the other
// way round, the queues could fill again. checkSceneMsg() also changes the current scene, so a
// test that depends on the scene has to set it itself.
void emptyQueues() {
    engine::drainMainThread();
    for (int q = 0; q < kQidCount; ++q)
        while (control().queuedCount(q) > 0)
            control().checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
}

// Records the calls of one static method of the host.
struct HostCalls {
    std::mutex mutex;
    std::vector<engine::JavaBridge::Args> calls;
    void listen(const char* method, const char* signature) {
        // The handler holds a pointer to this object, so the object must stay alive and in place
        // for as long as calls can arrive.
        engine::JavaBridge::setHandler(CGameControl::kHostClass, method, signature,
                                       [this](const engine::JavaBridge::Args& a) {
                                           std::lock_guard<std::mutex> lock(mutex);
                                           calls.push_back(a);
                                       });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

class PlatformBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        emptyQueues();
        control().setPlatformUser("", "");
        engine::JavaBridge::clearHandlers();
    }
    // The server stops first, so that emptyQueues() can also clear what its last answers led to.
    // The Qihoo host is static state: left at a test server's address, it would break the
    // QihooUserUrl test, which expects the default.
    void TearDown() override {
        m_env.stopServer();
        emptyQueues();
        engine::JavaBridge::clearHandlers();
        CPlatformBridge::setQihooHost(CPlatformBridge::kDefaultQihooHost);
    }
    // The next message of one queue (not the shared fallback), or null.
    CUIMsg take(int qid) {
        // Returning early also leaves the current scene as it is; checkSceneMsg() would switch to
        // this queue even when it is empty.
        if (control().queuedCount(qid) == 0) return nullptr;
        return control().checkSceneMsg(static_cast<SCENE_MSG_QID>(qid));
    }

    BridgeEnv m_env;
};

TEST_F(PlatformBridgeTest, SignInIsPostedFromTheEngineThreadWithThePlatformUser) {
    CPlatformBridge::onCppSignIn(
        R"({"cmd":3,"err":0,"openid":"o1","nickname":"Nia","avatar":"http://a/1.png"})");
    // Nothing is touched on the caller's thread.
    EXPECT_EQ(0u, control().queuedCount(kQidLaunch));
    EXPECT_EQ("", control().platformNickname());

    engine::drainMainThread();
    CUIMsg msg = take(kQidLaunch);
    ASSERT_TRUE(msg);
    EXPECT_EQ(R"({"cmd":3,"err":0,"openid":"o1","nickname":"Nia","avatar":"http://a/1.png"})",
              printJson(msg.json()));
    EXPECT_EQ("Nia", control().platformNickname());
    EXPECT_EQ("http://a/1.png", control().platformAvatar());
}

// The text is well formed, so it is posted, but its non-zero err keeps the nickname X from
// replacing the old user.
TEST_F(PlatformBridgeTest, FailedSignInKeepsThePlatformUserAndPostsTheError) {
    control().setPlatformUser("Old", "old.png");
    CPlatformBridge::onCppSignIn(R"({"cmd":3,"err":1004,"nickname":"X"})");
    engine::drainMainThread();
    CUIMsg msg = take(kQidLaunch);
    ASSERT_TRUE(msg);
    EXPECT_EQ(err::kSignInCancelled, intOf(msg.json(), "err"));
    EXPECT_EQ("Old", control().platformNickname());
}

// A nickname that is a number and an avatar that is missing both read as empty, and the sign-in
// still counts: the old user is overwritten, not kept.
TEST_F(PlatformBridgeTest, SignInWithoutTextKeysReadsThemAsEmpty) {
    control().setPlatformUser("Old", "old.png");
    CPlatformBridge::onCppSignIn(R"({"cmd":3,"err":0,"nickname":7})");
    engine::drainMainThread();
    ASSERT_TRUE(take(kQidLaunch));
    EXPECT_EQ("", control().platformNickname());
    EXPECT_EQ("", control().platformAvatar());
}

TEST_F(PlatformBridgeTest, HostTextsThatAreNoUIMessageAreDroppedAndLogged) {
    // A message needs both cmd and err as numbers: the string "3" and null are refused like
    // missing keys, and the last text fails because its closing brace is missing.
    const char* bad[] = {"",
                         "not json",
                         "[1,2]",
                         "{\"cmd\":3}",
                         "{\"err\":0}",
                         "{\"cmd\":\"3\",\"err\":0}",
                         "{\"cmd\":3,\"err\":null}",
                         "{\"cmd\":3,\"err\":0"};
    for (const char* text : bad) {
        // A new capture for each text, so the log lines found belong to this text and not to an
        // earlier one.
        engine::LogCapture log;
        CPlatformBridge::onCppSignIn(text);
        CPlatformBridge::onCppSignOut(text);
        engine::drainMainThread();
        EXPECT_EQ(0u, control().queuedCount(kQidLaunch)) << text;
        EXPECT_EQ(0u, control().queuedCount(kQidWorld)) << text;
        EXPECT_NE(std::string::npos, log.text().find("onCppSignIn")) << text;
        EXPECT_NE(std::string::npos, log.text().find("onCppSignOut")) << text;
    }
}

TEST_F(PlatformBridgeTest, SignOutGoesToTheLobby) {
    CPlatformBridge::onCppSignOut(R"({"cmd":8,"err":0})");
    engine::drainMainThread();
    CUIMsg msg = take(kQidWorld);
    ASSERT_TRUE(msg);
    EXPECT_EQ(8, intOf(msg.json(), "cmd"));
    EXPECT_EQ(0u, control().queuedCount(kQidLaunch));
}

TEST_F(PlatformBridgeTest, QihooErrorIsPostedAndNoRequestIsMade) {
    std::atomic<int> requests{0};
    m_env.server().Get(CPlatformBridge::kQihooPath,
                       [&](const httplib::Request&, httplib::Response& res) {
                           ++requests;
                           res.set_content("{}", "application/json");
                       });
    m_env.startServer();
    CPlatformBridge::setQihooHost(m_env.url());
    CPlatformBridge::onCppSignInQihoo(R"({"cmd":3,"err":1005})", true);
    engine::drainMainThread();
    CUIMsg msg = take(kQidLaunch);
    ASSERT_TRUE(msg);
    EXPECT_EQ(1005, intOf(msg.json(), "err"));
    // A second drain runs anything the first one queued before the request count is read.
    engine::drainMainThread();
    EXPECT_EQ(0, requests.load());
}

// The token is chosen to break an unescaped query: its & would start a second fields parameter and
// its # would cut the rest off. Two parameters and an unchanged token on the server show that it
// was encoded.
TEST_F(PlatformBridgeTest, QihooSignInAsksForTheUserWithTheTokenEncoded) {
    m_env.loadConfig(m_env.url(), 103);
    std::mutex mutex;
    std::string token, fields;
    std::size_t params = 0;
    const std::string answer = R"({"id":"36001","name":"n","nick":"Qi","avatar":"q.png"})";
    m_env.server().Get(CPlatformBridge::kQihooPath,
                       [&](const httplib::Request& req, httplib::Response& res) {
                           std::lock_guard<std::mutex> lock(mutex);
                           token = req.get_param_value("access_token");
                           fields = req.get_param_value("fields");
                           params = req.params.size();
                           res.set_content(answer, "application/json");
                       });
    m_env.startServer();
    CPlatformBridge::setQihooHost(m_env.url());
    HostCalls usrInfo;
    usrInfo.listen("cppSetUsrInfo", "(Ljava/lang/String;)V");

    CPlatformBridge::onCppSignInQihoo(R"({"err":0,"access_token":"t k&fields=x#y"})", false);
    ASSERT_TRUE(drainUntil([&] { return control().queuedCount(kQidLaunch) > 0; }));
    CUIMsg msg = take(kQidLaunch);
    // The posted message is built anew: openid comes from the answer's id, and cid from the 103
    // given to loadConfig(). The platform nickname is taken from nick, not from name.
    EXPECT_EQ(R"({"cmd":3,"err":0,"cid":103,"openid":"36001"})", printJson(msg.json()));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ("t k&fields=x#y", token);
        EXPECT_EQ("id,name,avatar,sex,nick", fields);
        EXPECT_EQ(2u, params);
    }
    EXPECT_EQ("Qi", control().platformNickname());
    EXPECT_EQ("q.png", control().platformAvatar());
    ASSERT_EQ(1u, usrInfo.count());
    EXPECT_EQ(answer, std::get<std::string>(usrInfo.calls[0][0]));
}

TEST_F(PlatformBridgeTest, QihooAnswersWithoutAStringIdChangeNothing) {
    // The last one is a good body behind an error status.
    const char* answers[] = {R"({"nick":"Qi"})", R"({"id":36001,"nick":"Qi"})", "oops", "[]",
                             R"({"id":"1","nick":"Qi"})"};
    // Tells the server's handler which answer to send. It is set before the request goes out, and
    // index 4 also gets status 500.
    std::atomic<int> index{0};
    std::atomic<int> served{0};
    m_env.server().Get(CPlatformBridge::kQihooPath,
                       [&](const httplib::Request&, httplib::Response& res) {
                           res.set_content(answers[index.load()], "application/json");
                           if (index.load() == 4) res.status = 500;
                           ++served;
                       });
    m_env.startServer();
    CPlatformBridge::setQihooHost(m_env.url());
    HostCalls usrInfo;
    usrInfo.listen("cppSetUsrInfo", "(Ljava/lang/String;)V");
    for (int i = 0; i < 5; ++i) {
        index = i;
        engine::LogCapture log;
        CPlatformBridge::onCppSignInQihoo(R"({"err":0,"access_token":"t"})", false);
        // Nothing is posted in these cases, so the log line is the sign that the answer has been
        // dealt with; looking at the queue earlier would pass for the wrong reason.
        ASSERT_TRUE(drainUntil([&] {
            return log.text().find("qihoo user info") != std::string::npos;
        })) << answers[i];
        EXPECT_EQ(0u, control().queuedCount(kQidLaunch)) << answers[i];
    }
    EXPECT_EQ(5, served.load());
    EXPECT_EQ(0u, usrInfo.count());
    EXPECT_EQ("", control().platformNickname());
}

TEST_F(PlatformBridgeTest, QihooLeavesTheLobbyOnlyWhenTheLobbyIsCurrent) {
    m_env.server().Get(CPlatformBridge::kQihooPath,
                       [&](const httplib::Request&, httplib::Response& res) {
                           res.set_content(R"({"id":"1"})", "application/json");
                       });
    m_env.startServer();
    CPlatformBridge::setQihooHost(m_env.url());
    // The lobby gets {"cmd":4,"err":0} when leave is set and its queue is the current scene. The
    // room and launch rows miss the second condition, the third row misses the first. The sign-in
    // itself reaches the launch queue in each row.
    struct Case {
        SCENE_MSG_QID current;
        bool leave;
        bool posted;
    } cases[] = {{kQidWorld, true, true},
                 {kQidRoom, true, false},
                 {kQidWorld, false, false},
                 {kQidLaunch, true, false}};
    // Taking messages below changes the current scene again, so each row has to set it anew.
    for (const Case& c : cases) {
        control().checkSceneMsg(c.current);  // makes it the current scene
        CPlatformBridge::onCppSignInQihoo(R"({"err":0,"access_token":"t"})", c.leave);
        ASSERT_TRUE(drainUntil([&] { return control().queuedCount(kQidLaunch) > 0; }));
        take(kQidLaunch);
        CUIMsg leave = take(kQidWorld);
        EXPECT_EQ(c.posted, leave != nullptr) << c.current << " " << c.leave;
        if (leave) {
            EXPECT_EQ(R"({"cmd":4,"err":0})", printJson(leave.json()));
        }
    }
}

TEST_F(PlatformBridgeTest, PayRelaysTheTextAndAddsOnlyPositiveTickets) {
    std::mutex mutex;
    std::vector<std::string> bodies;
    m_env.server().Post(CPlatformBridge::kPayCallbackPath,
                        [&](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard<std::mutex> lock(mutex);
                            bodies.push_back(req.body);
                            res.set_content("ok", "text/plain");
                        });
    m_env.startServer();
    m_env.loadConfig(m_env.url());
    {
        // The role is changed under the model lock, and the block releases it before any payment
        // is handled.
        CModelLock lock;
        control().role().setTickets(10);
    }
    // added is the expected change. From 10 tickets the first row leads to 15, and the total stays
    // there: zero, negative, missing and quoted amounts add nothing, but their texts are still
    // relayed.
    struct Case {
        std::string json;
        int added;
    } cases[] = {{R"({"order":"a","realSaveNum":5})", 5},
                 {R"({"order":"b","realSaveNum":0})", 0},
                 {R"({"order":"c","realSaveNum":-3})", 0},
                 {R"({"order":"d"})", 0},
                 {R"({"order":"e","realSaveNum":"7"})", 0}};
    int tickets = 10;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        engine::LogCapture log;
        CPlatformBridge::onCppPay(cases[i].json);
        // Nothing is touched on the caller's thread.
        EXPECT_EQ(tickets, control().role().tickets());
        // The log line ends in 1 here, where the server accepts the request, and in 0 in the
        // expend test, where it answers 503. Waiting for it also covers the rows that post no
        // message.
        ASSERT_TRUE(drainUntil([&] {
            return log.text().find("get balance m :1") != std::string::npos;
        })) << cases[i].json;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ASSERT_EQ(i + 1, bodies.size());
            EXPECT_EQ(cases[i].json, bodies.back());
        }
        tickets += cases[i].added;
        EXPECT_EQ(tickets, control().role().tickets()) << cases[i].json;
        CUIMsg update = take(kQidWorld);
        EXPECT_EQ(cases[i].added > 0, update != nullptr) << cases[i].json;
        if (update) {
            // The update carries both the change and the new total, 5 and 15 for the first row.
            EXPECT_EQ(cmd::kUpdateBaseData, intOf(update.json(), "cmd"));
            EXPECT_EQ(cases[i].added, intOf(update.json(), "add_tickets"));
            EXPECT_EQ(tickets, intOf(update.json(), "tickets"));
        }
    }
    // A text that does not parse is not relayed.
    CPlatformBridge::onCppPay("{broken");
    engine::drainMainThread();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::size(cases), bodies.size());
}

TEST_F(PlatformBridgeTest, ExpendRelaysTheTextAndChangesNothing) {
    std::mutex mutex;
    std::string body;
    m_env.server().Post(CPlatformBridge::kPayCallbackPath,
                        [&](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard<std::mutex> lock(mutex);
                            body = req.body;
                            res.status = 503;
                        });
    m_env.startServer();
    m_env.loadConfig(m_env.url());
    engine::LogCapture log;
    CPlatformBridge::onCppExpend(R"({"itemid":901})");
    ASSERT_TRUE(
        drainUntil([&] { return log.text().find("expend balance m :0") != std::string::npos; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(R"({"itemid":901})", body);
    // Unlike a payment, an expense posts no ticket update.
    EXPECT_EQ(0u, control().queuedCount(kQidWorld));
}

TEST_F(PlatformBridgeTest, StaticMethodsCallTheHostWithTheirArguments) {
    // The arguments have to fit the signature: (I)V delivers an int and (Ljava/lang/String;)V a
    // string.
    struct Call {
        const char* method;
        const char* signature;
        std::function<void()> call;
        engine::JavaBridge::Args expected;
    } calls[] = {
        {"cppSignIn",
         "(Ljava/lang/String;)V",
         [] { CPlatformBridge::cppSignIn("qq_m"); },
         {std::string("qq_m")}},
        {"cppSignOut", "()V", [] { CPlatformBridge::cppSignOut(); }, {}},
        {"cppPay",
         "(Ljava/lang/String;)V",
         [] { CPlatformBridge::cppPay(R"({"itemid":1})"); },
         {std::string(R"({"itemid":1})")}},
        {"expendBalance", "(I)V", [] { CPlatformBridge::expendBalance(905); }, {905}},
        {"updateBalance", "(I)V", [] { CPlatformBridge::updateBalance(77); }, {77}},
        {"cppInstallApk",
         "(Ljava/lang/String;)V",
         [] { CPlatformBridge::cppInstallApk("/w/x.apk"); },
         {std::string("/w/x.apk")}},
        {"cppSetUsrInfo",
         "(Ljava/lang/String;)V",
         [] { CPlatformBridge::cppSetUsrInfo("{}"); },
         {std::string("{}")}},
    };
    for (Call& c : calls) {
        c.call();  // no handler: skipped silently
        HostCalls host;
        host.listen(c.method, c.signature);
        c.call();
        // Outgoing calls reach the handler before they return, so the count is right without
        // draining anything.
        ASSERT_EQ(1u, host.count()) << c.method;
        EXPECT_EQ(c.expected, host.calls[0]) << c.method;
        // host is destroyed at the end of the round, so its handler has to go first.
        engine::JavaBridge::clearHandlers();
    }
}

// The & becomes %26, the = becomes %3D and the space %20 rather than +, while the commas in fields
// stay as they are. The default host is expected, so no other may be set when this runs.
TEST(QihooUserUrl, EncodesTheTokenAndKeepsTheFields) {
    EXPECT_EQ(
        "https://openapi.360.cn/user/me.json?access_token=a%26b%3Dc%20d"
        "&fields=id,name,avatar,sex,nick",
        CPlatformBridge::qihooUserUrl("a&b=c d"));
}

}  // namespace
