#pragma once

#include "engine/Node.h"

namespace engine {

// The root of a tree the Director runs. It covers the visible area, anchored at (0, 0).
class Scene : public Node {
  public:
    static Scene* create();
    std::string describe() const override { return "Scene"; }

  public:
    // Use create(); public only for make<>.
    Scene();
};

}  // namespace engine
