// The lobby drawn as changes are tracked shows, frame by frame, what a full redraw shows.
#include <string>

#include "LobbyFixture.h"
#include "engine/Director.h"
#include "engine/testing/RedrawCheck.h"
#include "net/cmsg.h"

namespace {

class LobbyRedraw : public LobbyScene {
  protected:
    void SetUp() override {
        LobbyScene::SetUp();
        engine::Director::getInstance()->setDrawEveryFrame(true);
        engine::Director::getInstance()->setRedrawTracking(true);
    }
    void TearDown() override {
        engine::Director::getInstance()->setDrawEveryFrame(false);
        LobbyScene::TearDown();
    }
    // Steps `frames` frames, comparing each with a full redraw; reports the first few that
    // differ.
    void stepComparing(const char* when, int frames) {
        for (int i = 0; i < frames; ++i) {
            driver().step(1);
            engine::testing::RedrawDifference d = engine::testing::compareWithFullRedraw();
            if (d.pixels != 0 && ++m_differing <= 3)
                ADD_FAILURE() << when << ", frame " << i << ": " << d.describe();
        }
    }
    int m_differing = 0;
};

}  // namespace

TEST_F(LobbyRedraw, EveryTrackedFrameEqualsAFullRedraw) {
    ASSERT_NE(nullptr, openLobby());
    stepComparing("idle", 90);
    post(cmd::kUpdateBaseData, err::kOk,
         "\"coins\":880,\"tickets\":12,\"add_coins\":5,\"add_tickets\":2");
    stepComparing("new coins and their floating tip", 150);
    driver().pressBack();
    stepComparing("the quit dialog", 40);
    EXPECT_EQ(0, m_differing);
}

TEST_F(LobbyRedraw, AnIdleLobbyRedrawsOnlyASmallPartOfTheScreen) {
    ASSERT_NE(nullptr, openLobby());
    driver().step(30);
    engine::Director* d = engine::Director::getInstance();
    d->resetDrawStats();
    driver().step(120);
    const engine::Director::DrawStats& s = d->drawStats();
    EXPECT_EQ(0u, s.fullDraws);
    // Whatever moves there (the hero's idle animation), far less than the screen a frame.
    EXPECT_LT(s.pixels, 120ull * 1280 * 720 / 10) << s.draws << " frames drawn";
}
