#pragma once

#include <vector>

namespace assets {

struct PackedRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Shelf packing: tallest pictures first, left to right, a new shelf when a row is full; the
// row width that gives the smallest texture wins.
// Ties keep the input order, so the layout is the same on every run.
class AtlasPacker {
  public:
    static constexpr int kPadding = 2;
    static constexpr int kMaxSide = 4096;

    // Places every size; returns the atlas size through `width` and `height`.
    static std::vector<PackedRect> pack(const std::vector<std::pair<int, int>>& sizes, int* width,
                                        int* height);
};

}  // namespace assets
