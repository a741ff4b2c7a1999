/*
 * Creates a KeyListener through make, with no constructor arguments.
 */
#include "engine/KeyListener.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

KeyListener* KeyListener::create() {
    return make<KeyListener>();
}

}  // namespace engine
