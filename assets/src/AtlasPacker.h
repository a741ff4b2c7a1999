#pragma once

#include <vector>

namespace assets {

struct PackedRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Maximal-rectangles packing: biggest pictures first (by area, height or width), each into the
// free space that suits it best (lowest, tightest on the short or long side, least area left);
// the sheet width, order and rule that give the smallest texture win. Ties keep the input
// order, so the layout is the same on every run.
class AtlasPacker {
  public:
    static constexpr int kPadding = 2;
    static constexpr int kMaxSide = 4096;

    // Places every size; returns the atlas size through `width` and `height`.
    static std::vector<PackedRect> pack(const std::vector<std::pair<int, int>>& sizes, int* width,
                                        int* height);
};

}  // namespace assets
