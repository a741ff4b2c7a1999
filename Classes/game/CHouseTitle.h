#pragma once

#include <string>

#include "engine/ColorLayer.h"

namespace engine::ui {
class Text;
}

// The info card of a touched house: its kind, size, level and price on a half-dark square
// hanging from its top-left corner. It goes by itself after a moment.
class CHouseTitle : public engine::ColorLayer {
  public:
    static constexpr const char* kName = "HOUSE_TITLE";
    static constexpr int kZOrder = 100;
    static constexpr float kSide = 200;
    static constexpr unsigned char kOpacity = 128;
    static constexpr int kFontSize = 28;
    static constexpr float kSeconds = 1.5f;
    static constexpr int kLines = 4;

    static CHouseTitle* create(int sizeKind, int type, int level, int price);

    // Line 0-3 (name, size, level, price), null for another index.
    engine::ui::Text* line(int index) const;
    // The name.json key of a house kind: "house_" N "@" type, "house_0@0" for an empty lot.
    static std::string kindKey(int sizeKind, int type);

    std::string describe() const override { return "CHouseTitle"; }

    CHouseTitle();

  private:
    void init(int sizeKind, int type, int level, int price);

    engine::ui::Text* m_lines[kLines] = {};
};
