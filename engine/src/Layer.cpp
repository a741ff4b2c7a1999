/*
 * Creates a layer whose content size is the visible size at construction time.
 */
#include "engine/Layer.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

Layer* Layer::create() {
    return make<Layer>();
}

Layer::Layer() {
    setContentSize(Director::getInstance()->visibleSize());
}

}  // namespace engine
