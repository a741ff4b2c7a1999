/*
 * Supplies the factory through which touch listeners are made with the engine's make helper.
 */
#include "engine/TouchListener.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

TouchListener* TouchListener::create() {
    return make<TouchListener>();
}

}  // namespace engine
