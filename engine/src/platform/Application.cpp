/*
 * Starts the program and ties it to the Director: run() sets the GL attributes, connects the
 * background and foreground callbacks, calls launched() and then gives control to the main loop.
 * The newest instance is the one instance() returns.
 */
#include "engine/platform/Application.h"

#include <SDL.h>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

namespace {
Application* g_app = nullptr;
}

Application::Application() {
    if (g_app) log("application: a second instance replaces the first");
    g_app = this;
}

Application::~Application() {
    // A replaced instance must not clear the pointer or handlers of its successor.
    if (g_app != this) return;
    g_app = nullptr;
    // The handlers capture this, so they have to go before the object does.
    if (Director* director = Director::instanceIfAlive()) director->setLifecycleHandlers({}, {});
}

Application* Application::instance() {
    return g_app;
}

void Application::applyContextAttributes() const {
    const ContextAttributes a = contextAttributes();
    // Only a GL-backed window reads these; the software renderer ignores them.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
}

void Application::connectLifecycle() {
    Director::getInstance()->setLifecycleHandlers([this] { enteredBackground(); },
                                                  [this] { willEnterForeground(); });
}

int Application::run() {
    // GL attributes count only for windows created after they are set, hence before launched().
    applyContextAttributes();
    connectLifecycle();
    if (!launched()) return 1;
    return Director::getInstance()->mainLoop();
}

}  // namespace engine
