#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Scene.h"
#include "engine/View.h"

using namespace engine;

namespace {

// Puts the default back whatever the test does.
class WindowedByDefault {
  public:
    explicit WindowedByDefault(bool on) { View::setWindowedByDefault(on); }
    ~WindowedByDefault() { View::setWindowedByDefault(false); }
};

}  // namespace

class ViewTest : public EngineTest {};

TEST_F(ViewTest, CreateIsHeadlessUnlessTheHostAskedForWindows) {
    RefPtr<View> v = View::create("test");
    EXPECT_TRUE(v->offscreen());
    EXPECT_EQ(v->frameSize(), Size(1280, 720));
}

TEST_F(ViewTest, CreateOpensAWindowOnceWindowsAreTheDefault) {
    RefPtr<View> v;
    {
        WindowedByDefault windows(true);
        v = View::create("mebo");
    }
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->windowed());
    EXPECT_EQ(v->name(), "mebo");
    EXPECT_EQ(v->frameSize(), Size(1280, 720));
    // The director draws into it like any view.
    director()->setView(v.get());
    director()->runScene(Scene::create());
    director()->stepFrames(2);
    EXPECT_EQ(director()->frameCount(), 2u);
    director()->purge();
    director()->setView(nullptr);

    // Turning the default off again gives headless views.
    RefPtr<View> off = View::create("mebo");
    EXPECT_TRUE(off->offscreen());
}
