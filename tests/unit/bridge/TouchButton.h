#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "engine/TouchListener.h"

// A 100 x 50 node at (x, y) under `parent` with a listener of its own, as a button has: it takes
// the touches that begin on it (and no other listener gets them) and calls `ended` when one ends.
inline engine::Node* touchButton(engine::Node* parent, const std::string& name, float x, float y,
                                 std::function<void()> ended) {
    engine::Node* b = engine::Node::create();
    b->setName(name);
    b->setContentSize(engine::Size(100, 50));
    b->setPosition(x, y);
    engine::TouchListener* touch = engine::TouchListener::create();
    touch->setSwallow(true);
    touch->onBegan = [b](engine::Touch* t) {
        const engine::Vec2 p = b->toNodeSpace(t->location());
        return p.x >= 0 && p.y >= 0 && p.x < 100 && p.y < 50;
    };
    touch->onEnded = [ended = std::move(ended)](engine::Touch*) { ended(); };
    engine::Director::getInstance()->input().addTouchListener(touch, b);
    parent->addChild(b);
    return b;
}
