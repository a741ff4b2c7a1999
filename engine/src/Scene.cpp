/*
 * Makes a scene whose content size is the director's visible size at construction.
 */
#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

Scene* Scene::create() {
    return make<Scene>();
}

Scene::Scene() {
    setContentSize(Director::getInstance()->visibleSize());
}

}  // namespace engine
