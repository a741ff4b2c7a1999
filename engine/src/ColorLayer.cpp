/*
 * Fills its content rectangle with one colour. The colour's alpha is stored as the node's opacity,
 * so draw() takes only red, green and blue from color() and its transparency from the alpha it is
 * handed.
 */
#include "engine/ColorLayer.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

ColorLayer* ColorLayer::create(const Rgba& color) {
    Size s = Director::getInstance()->visibleSize();
    return make<ColorLayer>(color, s.width, s.height);
}

ColorLayer* ColorLayer::create(const Rgba& color, float width, float height) {
    return make<ColorLayer>(color, width, height);
}

ColorLayer::ColorLayer(const Rgba& color, float width, float height) {
    setContentSize(width, height);
    setColor(color.rgb());
    setOpacity(color.a);
}

void ColorLayer::draw(Renderer& renderer, const Transform& world, float alpha) {
    // Rounds to nearest: alpha 0.5 gives 128, and a value just above 0, such as 0.001, becomes 0
    // and is not drawn.
    Rgba c(color(), static_cast<uint8_t>(alpha * 255.0f + 0.5f));
    if (c.a == 0) return;
    renderer.fillRect(world, contentRect(), c);
}

std::string ColorLayer::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "ColorLayer rgb=(%u,%u,%u)", color().r, color().g, color().b);
    return buf;
}

}  // namespace engine
