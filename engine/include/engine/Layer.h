#pragma once

#include "engine/Node.h"

namespace engine {

// A plain node the size of the visible area, anchored at (0, 0).
class Layer : public Node {
  public:
    static Layer* create();
    std::string describe() const override { return "Layer"; }

  public:
    // Use create(); public only for make<>.
    Layer();
};

}  // namespace engine

#include "engine/ColorLayer.h"
