/*
 * Checks that desktop mouse and keyboard events reach the engine as touches and keys. The test
 * puts hand-made SDL events in the queue, and a single pollEvents call hands them to the listeners
 * registered on the running scene. Its return value tells whether to keep running.
 */
#include "RenderFixture.h"
#include "engine/Scene.h"
#include "engine/TouchListener.h"

using namespace engine;

namespace {

class DesktopInputTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Drops events left from start-up, so that pollEvents sees only those the test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        RenderTest::TearDown();
    }
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so only the member matching the type may be filled. Motion carries
        // the held left button, as in a drag.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    static void key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
};

}  // namespace

TEST_F(DesktopInputTest, MouseIsTheTouchAndEscapeTheBackKey) {
    director()->view()->setFrameSize(640, 360);  // half scale: pixels map to design points x2
    Scene* s = Scene::create();
    director()->runScene(s);
    std::vector<std::string> seen;
    TouchListener* l = TouchListener::create();
    l->onBegan = [&](Touch* t) {
        seen.push_back("began " + std::to_string(static_cast<int>(t->location().x)) + "," +
                       std::to_string(static_cast<int>(t->location().y)));
        return true;
    };
    l->onMoved = [&](Touch* t) {
        seen.push_back("moved " + std::to_string(static_cast<int>(t->location().x)));
    };
    l->onEnded = [&](Touch*) { seen.push_back("ended"); };
    director()->input().addTouchListener(l, s);
    int pressed = 0, released = 0;
    KeyListener* k = KeyListener::create();
    k->onPressed = [&](int code) { pressed += code == Key::Back; };
    k->onReleased = [&](int code) { released += code == Key::Back; };
    director()->input().addKeyListener(k, s);

    mouse(SDL_MOUSEBUTTONDOWN, 100, 60);
    mouse(SDL_MOUSEMOTION, 110, 60);
    mouse(SDL_MOUSEBUTTONUP, 110, 60);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    EXPECT_TRUE(director()->pollEvents());
    // Window pixel (100, 60) doubles to (200, 120), and y is then counted from the bottom: 720 -
    // 120 = 600.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 200,600", "moved 220", "ended"}));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A quit event turns the result to false, where the ordinary input above gave true.
    EXPECT_FALSE(director()->pollEvents());
}
