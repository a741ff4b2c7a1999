#pragma once

#include "engine/Layer.h"
#include "engine/Node.h"

namespace engine {

// A layer filled with one colour (its opacity is the node's opacity). Placed by its anchor
// like any other node.
class ColorLayer : public Layer {
  public:
    static ColorLayer* create(const Rgba& color);
    static ColorLayer* create(const Rgba& color, float width, float height);
    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    ColorLayer(const Rgba& color, float width, float height);
};

}  // namespace engine
