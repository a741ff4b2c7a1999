#include "engine/testing/Showcase.h"

#include "engine/Director.h"
#include "engine/View.h"

namespace engine::testing {

View* openShowcaseView(const char* title, bool window) {
    View* view = window ? View::createWindow(title, 1280, 720) : View::create(title);
    if (!view) return nullptr;
    view->setDesignResolution(1280, 720, View::Policy::FixedHeight);
    Director* director = Director::getInstance();
    director->setView(view);
    director->setFrameInterval(1.0 / 60);
    return view;
}

int runShowcase(int frames) {
    Director* director = Director::getInstance();
    if (frames < 0) return director->mainLoop();
    director->setClock(Director::Clock::Fixed);
    View* view = director->view();
    for (int i = 0; i < frames && !director->ended(); ++i) {
        if (view && view->windowed() && !director->pollEvents()) break;
        director->frame();
    }
    return 0;
}

}  // namespace engine::testing
