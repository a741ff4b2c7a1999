/*
 * Checks that the desktop host answers the static Java calls which the game core makes through
 * engine::JavaBridge. Each test installs the handlers first and removes them afterwards. A reply
 * can arrive later through CGameControl's message queues, so the sign-in test waits for it before
 * taking it out.
 */
#include "host/CDesktopActivity.h"

#include <gtest/gtest.h>

#include "BridgeEnv.h"
#include "Cmd.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/MainThread.h"

namespace {

class DesktopActivityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handlers are static state, so those left by another test go first.
        engine::JavaBridge::clearHandlers();
        CDesktopActivity::install();
    }
    void TearDown() override {
        CDesktopActivity::uninstall();
        // The order matters: with the handlers gone, work already posted runs now, and the loop
        // below then empties the queues it may have filled. CGameControl is a singleton, so a
        // message left behind would reach the next test.
        engine::drainMainThread();
        for (int q = 0; q < kQidCount; ++q)
            while (CGameControl::instance()->queuedCount(q) > 0)
                CGameControl::instance()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
    }
};

TEST_F(DesktopActivityTest, AnswersEveryStaticMethodTheCoreCalls) {
    for (const auto& m : CDesktopActivity::methods()) {
        engine::JavaBridge::Args args;
        const std::string sig = m.signature;
        // Arguments built in place: moving a temporary variant in trips GCC's
        // maybe-uninitialized analysis at -O3 (it follows the string alternative).
        if (sig == "(I)V") args.emplace_back(std::in_place_type<int>, 1);
        if (sig == "(Ljava/lang/String;)V")
            args.emplace_back(std::in_place_type<std::string>, "{}");
        EXPECT_TRUE(engine::JavaBridge::callStaticVoidMethod(CGameControl::kHostClass, m.name,
                                                             m.signature, args))
            << m.name;
    }
    // With the host removed the same kind of call returns false, so the true results above came
    // from its handlers.
    CDesktopActivity::uninstall();
    EXPECT_FALSE(engine::JavaBridge::callStaticVoidMethod(
        CGameControl::kHostClass, "cppSignIn", "(Ljava/lang/String;)V", {std::string("x")}));
}

TEST_F(DesktopActivityTest, PlatformSignInIsCancelledSoTheButtonsStayUsable) {
    CGameControl& control = *CGameControl::instance();
    CPlatformBridge::cppSignIn("qq_m");
    ASSERT_TRUE(drainUntil([&] { return control.queuedCount(kQidLaunch) > 0; }));
    CUIMsg msg = control.checkSceneMsg(kQidLaunch);
    EXPECT_EQ(R"({"cmd":3,"err":1004})", msg.print());
}

TEST_F(DesktopActivityTest, ThePlayerInfoIsLogged) {
    engine::LogCapture log;
    CGameControl::instance()->sdkSavePlayerInfo("enterServer");
    EXPECT_NE(std::string::npos, log.text().find("host: player info {\"type\":\"enterServer\""));
}

}  // namespace
