// The launch drawn as changes are tracked shows, frame by frame, what a full redraw shows:
// the logo, the loading bar filling as the atlases arrive, the login step.
#include "LaunchHarness.h"
#include "engine/Director.h"
#include "engine/testing/RedrawCheck.h"

namespace {

class LaunchRedraw : public LaunchHarness {
  protected:
    void SetUp() override {
        LaunchHarness::SetUp();
        engine::Director::getInstance()->setDrawEveryFrame(true);
        engine::Director::getInstance()->setRedrawTracking(true);
    }
    void TearDown() override {
        engine::Director::getInstance()->setDrawEveryFrame(false);
        LaunchHarness::TearDown();
    }
    // Compares the frame just drawn with a full redraw; reports the first few that differ.
    void compare(const char* when) {
        ++m_compared;
        engine::testing::RedrawDifference d = engine::testing::compareWithFullRedraw();
        if (d.pixels != 0 && ++m_differing <= 3)
            ADD_FAILURE() << when << ", frame " << m_compared << ": " << d.describe();
    }
    int m_compared = 0;
    int m_differing = 0;
};

}  // namespace

TEST_F(LaunchRedraw, EveryTrackedFrameUpToTheLoginStepEqualsAFullRedraw) {
    startAll();
    ASSERT_TRUE(pump([&] {
        // The predicate runs before each frame: from the second on, one has been drawn.
        if (engine::Director::getInstance()->drawStats().draws > 0) compare("loading");
        return state() == Launch::kLoginStep;
    }));
    for (int i = 0; i < 30; ++i) {
        frames(1);
        compare("login step");
    }
    EXPECT_GT(m_compared, 30);
    EXPECT_EQ(0, m_differing);
}
