// Builds a small running program and leaves without tearing anything down: whatever the
// engine holds (view, caches, scenes) and whatever the program keeps in statics must go
// away cleanly among the process's static objects, in whatever order they die.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"
#include "engine/TextureCache.h"
#include "engine/View.h"

using namespace engine;

namespace {

// Constructed before the Director: destroyed after it.
RefPtr<Texture> g_earlyTexture;
RefPtr<Sprite> g_earlySprite;

Texture* checker(int size) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 40, 255));
    Texture* t = Texture::createFromSurface(s, "checker");
    SDL_FreeSurface(s);
    return t;
}

// Constructed after the Director: destroyed before it.
RefPtr<Sprite>& lateSprite() {
    static RefPtr<Sprite> s;
    return s;
}
RefPtr<Texture>& lateTexture() {
    static RefPtr<Texture> t;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    Director* d = Director::getInstance();
    d->setClock(Director::Clock::Fixed);
    // "window": everything below into a window (the desktop host's case).
    View::setWindowedByDefault(mode == "window");
    View* v = View::create("probe");
    d->setView(v);

    Texture* shared = checker(32);
    d->textureCache().add("shared", shared);
    d->frameCache().addSpriteFrame(SpriteFrame::create(shared, Rect(0, 0, 16, 16)), "a.png");

    Scene* scene = Scene::create();
    for (int i = 0; i < 4; ++i) {
        Sprite* s = Sprite::fromFrame("a.png");
        s->setPosition(40.0f * i, 40);
        scene->addChild(s);
    }
    scene->addChild(Sprite::fromTexture(checker(8)));
    d->runScene(scene);

    if (mode == "all" || mode == "window" || mode == "early") {
        g_earlyTexture = checker(16);
        g_earlySprite = Sprite::fromFrame("a.png");
    }
    if (mode == "all" || mode == "window" || mode == "late") {
        lateTexture() = checker(16);
        lateSprite() = Sprite::fromTexture(lateTexture().get());
    }
    if (mode == "all" || mode == "window" || mode == "replaced") {
        // A second view: the first one's renderer goes while its textures are still held.
        g_earlyTexture = checker(4);
        d->setView(View::create("second"));
        scene->addChild(Sprite::fromTexture(checker(4)));
    }

    d->setDrawEveryFrame(true);
    d->stepFrames(3);
    std::printf("frames %llu, textures %d\n", static_cast<unsigned long long>(d->frameCount()),
                Texture::liveCount());
    std::fflush(stdout);
    return 0;
}
