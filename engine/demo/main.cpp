// A small scene that shows the engine at work: pictures, actions, a radial sweep and touch.
//   engine_demo                         opens a window (Escape or closing it quits)
//   engine_demo --headless --frames N --capture out.png
//   engine_demo --window --frames N --capture out.png   (a window that closes itself)
// With --frames the clock is fixed, so the same frame looks the same in both modes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/TouchListener.h"
#include "engine/View.h"
#include "engine/testing/Showcase.h"

using namespace engine;

namespace {

// Straight RGBA pictures drawn in code, so the demo needs no files.
Texture* disc(int size, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(size * size * 4));
    // Pixel centres run from 0 to size - 1, so the middle of a 64 pixel disc is 31.5, and a
    // distance d of 1 below means 32 pixels.
    float c = (static_cast<float>(size) - 1) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c) / (c + 0.5f);
            uint8_t* p = &px[static_cast<size_t>((y * size + x) * 4)];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            // Alpha is full up to d = 5/6 and falls to 0 at d = 1, giving a soft rim: for size 64
            // that is about the outer 5 pixels. The colour stays the same under the rim because
            // alpha is not multiplied in.
            p[3] = d >= 1 ? 0 : static_cast<uint8_t>(255 * std::min(1.0f, (1 - d) * 6));
        }
    }
    return Texture::createFromRgba(px.data(), size, size, "disc");
}

Texture* dice(int size) {
    std::vector<uint8_t> px(static_cast<size_t>(size * size * 4));
    // Pip centres are fractions of the side, so the face scales with size. At 96 pixels the first
    // pip is centred on (24, 24) with a radius of 0.09 * 96, about 8.6 pixels.
    const float pips[5][2] = {
        {0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * size + x) * 4)];
            bool pip = false;
            for (const auto& q : pips)
                pip = pip || std::hypot(static_cast<float>(x) / size - q[0],
                                        static_cast<float>(y) / size - q[1]) < 0.09f;
            uint8_t v = pip ? 30 : 245;
            p[0] = v;
            p[1] = v;
            p[2] = pip ? 30 : 235;
            p[3] = 255;
        }
    }
    return Texture::createFromRgba(px.data(), size, size, "dice");
}

Texture* checker(int size, int cell) {
    std::vector<uint8_t> px(static_cast<size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * size + x) * 4)];
            // A cell is dark when its column and row numbers add up to an odd number. With size
            // 256 and cell 32 this gives 8 by 8 cells, and the one at (0, 0) is light.
            bool dark = ((x / cell) + (y / cell)) % 2 != 0;
            p[0] = dark ? 60 : 200;
            p[1] = dark ? 120 : 220;
            p[2] = dark ? 60 : 160;
            p[3] = 255;
        }
    }
    return Texture::createFromRgba(px.data(), size, size, "board");
}

// Builds the scene and hands its textures to `keep`. The caller must hold them while the scene can
// take taps, because the touch handler uses `red` through a plain pointer.
Scene* buildScene(std::vector<RefPtr<Texture>>& keep) {
    Scene* scene = Scene::create();
    Size vs = Director::getInstance()->visibleSize();
    scene->addChild(ColorLayer::create(Rgba(20, 28, 52, 255)), -1);

    Texture* board = checker(256, 32);
    Texture* red = disc(64, 230, 60, 50);
    Texture* gold = disc(48, 250, 200, 40);
    Texture* die = dice(96);
    keep = {board, red, gold, die};

    Sprite* b = Sprite::fromTexture(board);
    b->setPosition(vs.width / 2, vs.height / 2);
    b->setScale(1.5f);
    scene->addChild(b, 0, std::string("BOARD"));

    Sprite* d = Sprite::fromTexture(die);
    d->setPosition(vs.width / 2, vs.height / 2);
    // A full turn every 2 seconds ends at the angle where it began, so the repeat shows no jump.
    d->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
    scene->addChild(d, 2, std::string("DICE"));

    Sprite* hopper = Sprite::fromTexture(red);
    hopper->setPosition(200, 160);
    // One round takes 0.6 + 0.2 + 0.6 + 0.2 = 1.6 seconds and ends at (200, 160), where the sprite
    // was placed, so the next round starts from the right spot.
    hopper->runAction(RepeatForever::create(
        Sequence::create({JumpTo::create(0.6f, {420, 160}, 120, 1), Delay::create(0.2f),
                          JumpTo::create(0.6f, {200, 160}, 120, 1), Delay::create(0.2f)})));
    scene->addChild(hopper, 3, std::string("HOPPER"));

    Sprite* marker = Sprite::fromTexture(gold);
    marker->setPosition(vs.width - 200, 160);
    marker->runAction(RepeatForever::create(Blink::create(1.0f, 2)));
    scene->addChild(marker, 3, std::string("MARKER"));

    ProgressTimer* sweep = ProgressTimer::create(Sprite::fromTexture(gold));
    sweep->setScale(3);
    sweep->setReverse(true);
    sweep->setPosition(vs.width - 200, vs.height - 160);
    // Runs from 100 down to 0 in 6 seconds; each repeat starts again at 100.
    sweep->runAction(RepeatForever::create(ProgressFromTo::create(6.0f, 100, 0)));
    scene->addChild(sweep, 3, std::string("PT"));

    ColorLayer* strip = ColorLayer::create(Rgba(0, 0, 0, 72), vs.width, 42);
    strip->setAnchor(0, 1);
    strip->setPosition(0, vs.height);
    // The fades go from 72 to 200 and back in 3 seconds. The strip is created with alpha 72, so
    // the first round starts at the same level as the later ones.
    strip->runAction(RepeatForever::create(
        Sequence::create({FadeTo::create(1.5f, 200), FadeTo::create(1.5f, 72)})));
    scene->addChild(strip, 4);

    // A tap drops a disc that hops and goes away; back (Escape) quits.
    TouchListener* touch = TouchListener::create();
    touch->setSwallow(true);
    touch->onBegan = [](Touch*) { return true; };
    // The disc appears on release, at the place where the touch ended. Scene and texture are
    // captured as plain pointers, so this handler must not run after either is gone.
    touch->onEnded = [scene, red](Touch* t) {
        Sprite* s = Sprite::fromTexture(red);
        s->setPosition(t->location());
        s->setScale(0.6f);
        // Hop and fade take 0.5 + 0.3 = 0.8 seconds. RemoveSelf has to be last: it takes the
        // sprite off the scene, and without it each tap would leave an invisible sprite behind.
        s->runAction(Sequence::create({JumpTo::create(0.5f, t->location() + Vec2(0, 10), 80, 2),
                                       FadeOut::create(0.3f), RemoveSelf::create()}));
        scene->addChild(s, 5);
    };
    Director::getInstance()->input().addTouchListener(touch, scene);
    KeyListener* keys = KeyListener::create();
    keys->onReleased = [](int code) {
        if (code == Key::Back) Director::getInstance()->end();
    };
    Director::getInstance()->input().addKeyListener(keys, scene);
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false, window = false;
    // Negative means that --frames was not given; the capture step below relies on this.
    int frames = -1;
    std::string capture;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--window") {
            // An option that needs a value matches only if another argument follows, so a trailing
            // --frames or --capture ends in the usage text and exit code 2.
            window = true;
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (a == "--capture" && i + 1 < argc) {
            capture = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--headless|--window] [--frames N] [--capture file.png]\n",
                         argv[0]);
            return 2;
        }
    }
    // With neither mode named, a window is opened. Only `window` is passed on, so --headless works
    // by keeping this default from applying.
    if (!headless && !window) window = true;

    Director* director = Director::getInstance();
    View* view = engine::testing::openShowcaseView("engine demo", window);
    if (!view) return 1;

    // Declared outside buildScene so that the textures stay held for the whole run of the scene.
    std::vector<RefPtr<Texture>> textures;
    director->runScene(buildScene(textures));

    int rc = engine::testing::runShowcase(frames);
    // A picture is taken only when --frames was given, after those frames have run. Its success or
    // failure then replaces the exit code from runShowcase.
    if (frames >= 0) {
        if (!capture.empty()) {
            bool ok = director->captureNow(capture);
            std::printf("%s %s (%s)\n", ok ? "captured" : "capture failed:", capture.c_str(),
                        view->windowed() ? "window" : "headless");
            rc = ok ? 0 : 1;
        }
    }
    // The references are dropped by hand before purge; left to the end of main, they would be
    // released after the director had been purged.
    textures.clear();
    director->purge();
    return rc;
}
