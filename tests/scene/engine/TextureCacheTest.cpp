/*
 * Checks loading through the texture cache, both at once and in the background. An asynchronous
 * load has two stages: the picture is decoded, then the callback is run on the main thread in a
 * later frame. The tests therefore call waitForDecodes() for the first stage and stepFrames() for
 * the second, and look at the results between them. Failed and already cached loads go the same
 * way.
 */
#include <fstream>
#include <thread>

#include "RenderFixture.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"

using namespace engine;

namespace {

class TextureCacheTest : public RenderTest {
  protected:
    TextureCache& cache() { return director()->textureCache(); }
};

// Asks from inside a frame, as a scene's update does.
class Asker : public Node {
  public:
    // A one-shot request, run by the next update().
    std::function<void()> ask;
    void update(float) override {
        if (ask) {
            // The function is moved out and the member cleared before the call, so it runs once,
            // and a new request made during the call is kept.
            auto f = std::move(ask);
            ask = nullptr;
            f();
        }
    }
};

}  // namespace

TEST_F(TextureCacheTest, AsyncLoadCompletesOnTheMainThreadInALaterFrame) {
    writePng("a.png", 4, 2, [](int, int) { return 0xff00ff00u; });
    Scene* s = Scene::create();
    director()->runScene(s);
    Asker* asker = make<Asker>();
    s->addChild(asker);
    asker->enableUpdate();
    uint64_t askedIn = 0, doneIn = 0;
    int calls = 0;
    Texture* got = nullptr;
    std::thread::id mainId = std::this_thread::get_id(), doneOn;
    asker->ask = [&] {
        askedIn = director()->frameCount();
        cache().addImageAsync("a.png", [&](Texture* t) {
            ++calls;
            doneIn = director()->frameCount();
            doneOn = std::this_thread::get_id();
            got = t;
        });
    };
    director()->stepFrames(1);
    ASSERT_NE(askedIn, 0u);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(cache().waitForDecodes(30));
    EXPECT_EQ(calls, 0);  // decoded, but delivery waits for the next frame
    director()->stepFrames(1);
    ASSERT_EQ(calls, 1);
    // The load was asked for inside a frame, and the frame stepped after decoding delivers it.
    EXPECT_EQ(doneIn, askedIn + 1);
    EXPECT_EQ(doneOn, mainId);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->pixelWidth(), 4);
    EXPECT_EQ(cache().find("a.png"), got);
    director()->stepFrames(5);
    // Later frames must not deliver the same load again.
    EXPECT_EQ(calls, 1);
}

TEST_F(TextureCacheTest, FailedOrCachedLoadsStillCompleteOnceInALaterFrame) {
    writePng("b.png", 2, 2, [](int, int) { return 0xffffffffu; });
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(path("bad.png")) << "not a picture";
    // Puts the picture into the cache, so that the later request for it needs no decoding.
    ASSERT_NE(cache().addImage("b.png"), nullptr);
    LogCapture logs;
    std::vector<std::string> order;
    std::vector<bool> empty;
    for (const char* name : {"missing.png", "bad.png", "b.png"}) {
        // The name is captured by value because the loop has moved on when the callback runs.
        cache().addImageAsync(name, [&, name](Texture* t) {
            order.push_back(name);
            empty.push_back(t == nullptr || t->empty());
        });
    }
    ASSERT_TRUE(cache().waitForDecodes(30));
    EXPECT_TRUE(order.empty());
    director()->stepFrames(1);
    // Callbacks come in the order of the requests, although the cached picture was ready first.
    EXPECT_EQ(order, (std::vector<std::string>{"missing.png", "bad.png", "b.png"}));
    EXPECT_EQ(empty, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(logs.contains("missing.png"));
    EXPECT_TRUE(logs.contains("bad.png"));
    // A failed load leaves no entry behind.
    EXPECT_EQ(cache().find("missing.png"), nullptr);
}

TEST_F(TextureCacheTest, ManyLoadsOneAtATimeAllEnd) {
    for (int i = 0; i < 20; ++i)
        writePng("p" + std::to_string(i) + ".png", 8, 8, [](int, int) { return 0xff123456u; });
    int next = 0, done = 0;
    std::function<void()> askNext = [&] {
        cache().addImageAsync("p" + std::to_string(next++) + ".png", [&](Texture* t) {
            EXPECT_FALSE(t->empty());
            ++done;
        });
    };
    askNext();
    int asked = 1;
    // The next ask goes out only after the previous completion, as a preload loop does.
    for (int frames = 0; frames < 200 && done < 20; ++frames) {
        // The limit of 200 frames makes a lost completion end in a failed check instead of an
        // endless loop.
        ASSERT_TRUE(cache().waitForDecodes(30));
        director()->stepFrames(1);
        // Equal counts mean that nothing is outstanding, so one load at most is under way.
        if (done == asked && asked < 20) {
            askNext();
            ++asked;
        }
    }
    EXPECT_EQ(done, 20);
    EXPECT_EQ(cache().size(), 20u);
}

TEST_F(TextureCacheTest, SyncLoadsAreCachedAndFailuresLogged) {
    writePng("c.png", 3, 5, [](int, int) { return 0xff000000u; });
    Texture* a = cache().addImage("c.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache().addImage("c.png"), a);
    EXPECT_EQ(a->size(), Size(3, 5));
    EXPECT_NE(a->description().find("c.png"), std::string::npos);
    LogCapture logs;
    EXPECT_EQ(cache().addImage("nothing.png"), nullptr);
    EXPECT_TRUE(logs.contains("nothing.png"));
    // No pixels and no size still give a texture object, an empty one, and not a null pointer.
    Texture* fromPixels = Texture::createFromRgba(nullptr, 0, 0);
    EXPECT_TRUE(fromPixels->empty());
}

TEST_F(TextureCacheTest, TextureOutlivingItsViewBecomesEmpty) {
    writePng("d.png", 4, 4, [](int, int) { return 0xffffffffu; });
    // This reference outlives the view, so the test can look at the texture after its renderer has
    // gone.
    RefPtr<Texture> kept = cache().addImage("d.png");
    ASSERT_TRUE(kept && !kept->empty());
    director()->setView(View::create("another"));
    director()->stepFrames(1);  // the pool lets go of the old view: its renderer goes
    EXPECT_TRUE(kept->empty());
    // The lookup must not hand out the emptied texture.
    EXPECT_EQ(cache().find("d.png"), nullptr);
    // Drawing it is harmless.
    Scene* s = Scene::create();
    director()->runScene(s);
    s->addChild(Sprite::fromTexture(kept.get()));
    EXPECT_TRUE(director()->captureNow(path("after.png")));
}
