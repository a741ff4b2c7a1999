/*
 * Adds a touch listener that claims each touch it is offered, and sizes a colour layer to the
 * visible screen as a shade that carries the same listener.
 */
#include "lobby/CModal.h"

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/TouchListener.h"

void CModal::swallowTouches(engine::Node* owner) {
    using namespace engine;
    TouchListener* modal = TouchListener::create();
    modal->setSwallow(true);
    modal->onBegan = [](Touch*) { return true; };
    Director::getInstance()->input().addTouchListener(modal, owner);
}

void CModal::shadeScreen(engine::ColorLayer* layer) {
    layer->setContentSize(engine::Director::getInstance()->visibleSize());
    layer->setOpacity(kShadeOpacity);
    layer->setCascadeOpacity(false);
    swallowTouches(layer);
}
