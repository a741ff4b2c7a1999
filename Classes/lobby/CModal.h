#pragma once

namespace engine {
class ColorLayer;
class Node;
}  // namespace engine

// What makes a dialog modal, shared by the launch and lobby dialogs.
class CModal {
  public:
    static constexpr int kShadeOpacity = 160;

    // Every touch that no part of the dialog takes stops at `owner`.
    static void swallowTouches(engine::Node* owner);
    // `layer` becomes a see-through shade over the whole screen that swallows every touch; its
    // children (the panel and its texts) stay opaque.
    static void shadeScreen(engine::ColorLayer* layer);
};
