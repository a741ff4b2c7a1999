/*
 * Prepares the one shared director for a test and clears it afterwards.
 */
#include "support/HeadlessDirector.h"

#include "engine/Director.h"
#include "engine/View.h"

engine::Director* HeadlessDirector::open(const char* name) {
    engine::Director* d = engine::Director::getInstance();
    d->purge();
    d->setClock(engine::Director::Clock::Fixed);
    engine::View* v = engine::View::create(name);
    v->setDesignResolution(kWidth, kHeight);
    d->setView(v);
    return d;
}

void HeadlessDirector::close() {
    engine::Director* d = engine::Director::getInstance();
    // The purge runs while the view is still set, and only then is the view dropped.
    d->purge();
    d->setView(nullptr);
}
