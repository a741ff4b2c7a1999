#pragma once

#include <functional>

#include "engine/Ref.h"
#include "engine/Touch.h"
#include "engine/TouchListener.h"

namespace engine {

// Key events for a node. Only nodes in the running scene hear them.
class KeyListener : public Ref {
  public:
    static KeyListener* create();
    std::function<void(int code)> onPressed;
    std::function<void(int code)> onReleased;

  public:
    // Use create(); public only for make<>.
    KeyListener() = default;
};

namespace Key {
constexpr int Back = 6;
}

}  // namespace engine
