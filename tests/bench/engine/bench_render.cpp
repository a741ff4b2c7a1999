// Headless software rendering at 1280 x 720 on one thread: 2 000 alpha-blended 64-pixel
// sprites from one atlas drawn by the engine, the same blits as one SDL_RenderCopy each, and
// one frame of 10 000 nodes running actions. The last line is one JSON object.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"

using namespace engine;

namespace {

// The cell arithmetic below has the atlas layout written in as 8 and 64: kAtlas / kCell = 512 / 64
// gives 8 cells a row and 64 cells in all. Changing either size means changing those literals too.
constexpr int kSprites = 2000;
constexpr int kNodes = 10000;
constexpr int kAtlas = 512;
constexpr int kCell = 64;

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Median of `runs` timings of fn, in milliseconds.
template <class F>
double median(int runs, F fn) {
    // runs must be at least 1, since the middle element is read unconditionally. An odd count has
    // a true middle; an even one yields the upper of the two. The median keeps a few frames slowed
    // by other processes from shifting the figure.
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        double a = nowMs();
        fn();
        t.push_back(nowMs() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// 8 x 8 cells of soft discs with translucent edges, so every blit really blends.
std::vector<uint8_t> makeAtlas() {
    std::vector<uint8_t> px(static_cast<size_t>(kAtlas * kAtlas * 4));
    for (int y = 0; y < kAtlas; ++y) {
        for (int x = 0; x < kAtlas; ++x) {
            // Cells count row by row from the top left: pixel x = 70, y = 130 gives 2 * 8 + 1 =
            // 17.
            int cell = (y / kCell) * 8 + x / kCell;
            // Pixels in a cell run from 0 to 63, so 31.5 is the exact centre and the disc is
            // symmetric.
            float dx = static_cast<float>(x % kCell) - 31.5f,
                  dy = static_cast<float>(y % kCell) - 31.5f;
            float d = std::sqrt(dx * dx + dy * dy) / 32.0f;
            uint8_t* p = &px[static_cast<size_t>((y * kAtlas + x) * 4)];
            // With cell at most 63 the colours stay within a byte: red ends at 229, green at 66,
            // blue at 191.
            p[0] = static_cast<uint8_t>(40 + cell * 3);
            p[1] = static_cast<uint8_t>(255 - cell * 3);
            p[2] = static_cast<uint8_t>(128 + cell);
            // Alpha falls with the square of the distance: 255 at the centre, 191 at d = 0.5. The
            // corners, where d is about 1.39, must be cut to 0 or the value would go negative
            // before the cast.
            p[3] = static_cast<uint8_t>(d >= 1 ? 0 : 255 * (1 - d * d));
        }
    }
    return px;
}

}  // namespace

int main() {
    Director* d = Director::getInstance();
    d->setClock(Director::Clock::Fixed);
    View* view = View::create("bench");
    view->setDesignResolution(1280, 720);
    view->setFrameSize(1280, 720);
    d->setView(view);

    std::vector<uint8_t> atlasPx = makeAtlas();
    RefPtr<Texture> atlas = Texture::createFromRgba(atlasPx.data(), kAtlas, kAtlas, "bench-atlas");
    for (int i = 0; i < 64; ++i) {
        Rect r(static_cast<float>((i % 8) * kCell), static_cast<float>((i / 8) * kCell), kCell,
               kCell);
        d->frameCache().addSpriteFrame(SpriteFrame::create(atlas.get(), r),
                                       "cell" + std::to_string(i) + ".png");
    }

    // The fixed seed gives every run the same cells and positions, so timings of different builds
    // can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, 1280), uy(0, 720);
    struct Blit {
        int cell;
        float x, y;
    };
    std::vector<Blit> blits;
    for (int i = 0; i < kSprites; ++i)
        blits.push_back({static_cast<int>(rng() % 64), ux(rng), uy(rng)});

    // --- engine sprites ---
    Scene* scene = Scene::create();
    d->runScene(scene);
    for (const Blit& b : blits) {
        Sprite* s = Sprite::fromFrame("cell" + std::to_string(b.cell) + ".png");
        s->setPosition(b.x, b.y);
        scene->addChild(s);
    }
    d->setDrawEveryFrame(true);
    d->stepFrames(3);  // warm up
    double engineMs = median(31, [&] { d->stepFrames(1); });
    int blitCount = view->renderer().blits();

    // --- the same blits with one SDL_RenderCopy each ---
    SDL_Renderer* r = view->renderer().sdl();
    SDL_Texture* tex = atlas->sdl();
    // Without blending SDL would overwrite pixels instead of mixing them, which is a different
    // amount of work.
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    auto sdlFrame = [&] {
        view->beginFrame();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const Blit& b : blits) {
            SDL_Rect src{(b.cell % 8) * kCell, (b.cell / 8) * kCell, kCell, kCell};
            // Sprite positions are centres with y going up, SDL wants the top left corner with y
            // going down. A sprite at (100, 700) lands at (68, -12), partly above the screen.
            SDL_FRect dst{b.x - 32, 720 - b.y - 32, kCell, kCell};
            SDL_RenderCopyF(r, tex, &src, &dst);
        }
        // SDL may queue render commands; flushing inside the lambda makes their execution part of
        // the measured time.
        SDL_RenderFlush(r);
    };
    for (int i = 0; i < 3; ++i)
        sdlFrame();
    double sdlMs = median(31, sdlFrame);

    // --- one update pass over 10 000 nodes running actions ---
    d->setDrawEveryFrame(false);
    // The sprites go first, so that the update figure covers just the action nodes.
    scene->removeAllChildren();
    for (int i = 0; i < kNodes; ++i) {
        Node* n = Node::create();
        n->setPosition(ux(rng), uy(rng));
        scene->addChild(n);
        // One round lasts 0.5 + 0.3 + 0.2 + 0.5 = 1.5 s. The two moves cancel out, so nodes do not
        // drift however long the benchmark runs.
        n->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.5f, {10, 0}), RotateBy::create(0.3f, 45),
                              FadeTo::create(0.2f, 128), MoveBy::create(0.5f, {-10, 0})})));
    }
    d->stepFrames(3);
    double updateMs = median(31, [&] { d->stepFrames(1); });

    std::printf("engine: %d sprites (%d blits): %.3f ms a frame\n", kSprites, blitCount, engineMs);
    // A ratio above 1 means the engine needs longer than the plain copies.
    std::printf("SDL_RenderCopy x %d: %.3f ms a frame (engine / SDL = %.2f)\n", kSprites, sdlMs,
                engineMs / sdlMs);
    std::printf("update of %d nodes running actions: %.3f ms\n", kNodes, updateMs);
    std::printf(
        "{\"engine_sprites_ms\": %.3f, \"sdl_sprites_ms\": %.3f, \"update_nodes_ms\": %.3f}\n",
        engineMs, sdlMs, updateMs);
    d->purge();
    return 0;
}
