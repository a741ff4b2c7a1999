#pragma once

#include <string>

#include "engine/Types.h"

namespace engine {
class Node;
namespace ui {
class Text;
}
}  // namespace engine

// The texts the store's dialogs put on their cards and rows: one size, colour and alignment,
// an optional black shadow, anchored and placed, added to `parent` under `name`.
class StoreLabel {
  public:
    struct Style {
        int size = 20;
        engine::Rgb color = engine::Rgb::white();
        bool shadow = false;
        engine::Vec2 anchor{0, 1};
        bool centred = false;
    };

    static engine::ui::Text* add(engine::Node* parent, const std::string& text, const Style& style,
                                 const engine::Vec2& at, const std::string& name = "");
    // A whole number with "+" in front: "+3".
    static std::string plus(int v);
    // The name of a prop card ("card_" + id of name.json).
    static std::string cardName(int card);
};
