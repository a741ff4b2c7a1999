/*
 * Checks the packer through its results alone: it takes a list of picture sizes and returns one
 * rectangle for each, in the same order, along with the sides of the atlas. The tests look at
 * placement, at repeatability and at how much room is wasted. The limits on waste are loose
 * bounds, not exact layouts, so another packing method may pass as long as it stays within them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AtlasPacker.h"

namespace {

// Edges are half open: a box at x 0 with width 10 and one at x 10 touch without overlapping.
bool overlap(const assets::PackedRect& a, const assets::PackedRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

TEST(AtlasPacker, PlacesEveryPictureInsideWithoutOverlap) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
    };
    std::vector<std::pair<int, int>> many(86, {120, 150});
    std::vector<std::pair<int, int>> mixed{{1280, 720}, {480, 240}, {56, 56},
                                           {300, 80},   {4, 4},     {664, 48}};
    const Case cases[] = {{"one", {{10, 20}}}, {"a strip of equal frames", many}, {"mixed", mixed}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        auto rects = assets::AtlasPacker::pack(c.sizes, &w, &h);
        ASSERT_EQ(rects.size(), c.sizes.size()) << c.what;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].w, c.sizes[i].first) << c.what;
            EXPECT_EQ(rects[i].h, c.sizes[i].second) << c.what;
            EXPECT_GE(rects[i].x, 0) << c.what;
            EXPECT_GE(rects[i].y, 0) << c.what;
            EXPECT_LE(rects[i].x + rects[i].w, w) << c.what;
            EXPECT_LE(rects[i].y + rects[i].h, h) << c.what;
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(overlap(rects[i], rects[j])) << c.what;
        }
        EXPECT_LE(std::max(w, h), assets::AtlasPacker::kMaxSide) << c.what;
        // The second call must return the same layout, as the generated atlases are compared byte
        // for byte between runs.
        int w2 = 0, h2 = 0;
        auto again = assets::AtlasPacker::pack(c.sizes, &w2, &h2);
        EXPECT_EQ(w, w2);
        EXPECT_EQ(h, h2);
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(rects[i].x == again[i].x && rects[i].y == again[i].y);
    }
}

TEST(AtlasPacker, KeepsEqualFramesNearlySquare) {
    std::vector<std::pair<int, int>> many(86, {120, 150});
    int w = 0, h = 0;
    assets::AtlasPacker::pack(many, &w, &h);
    // The longer side may be twice the shorter one plus 122, one frame's width of 120 and 2 more.
    EXPECT_LE(std::max(w, h), 2 * std::min(w, h) + 122);
    // Shelves waste at most a row's worth of space here.
    EXPECT_LT(static_cast<long>(w) * h, 86L * 122 * 152 * 13 / 10);
}

TEST(AtlasPacker, TrimmedBoxesOfMixedSizesLeaveLittleRoom) {
    // Trimmed frames come in every size; a fixed generator keeps the set the same.
    unsigned state = 7;
    // Gives a number from lo to hi, both included: next(8, 260) takes the remainder by 253, so it
    // runs from 8 to 8 + 252.
    auto next = [&state](int lo, int hi) {
        state = state * 1103515245u + 12345u;
        return lo + static_cast<int>((state >> 16) % static_cast<unsigned>(hi - lo + 1));
    };
    std::vector<std::pair<int, int>> sizes;
    long area = 0;
    for (int i = 0; i < 80; ++i) {
        sizes.emplace_back(next(8, 260), next(8, 200));
        // Padding is counted into the area, since the packer has to spend it too. The limit below
        // then leaves at most a tenth for real waste.
        area += static_cast<long>(sizes.back().first + assets::AtlasPacker::kPadding) *
                (sizes.back().second + assets::AtlasPacker::kPadding);
    }
    int w = 0, h = 0;
    auto rects = assets::AtlasPacker::pack(sizes, &w, &h);
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            ASSERT_FALSE(overlap(rects[i], rects[j])) << i << " " << j;
    EXPECT_LT(static_cast<long>(w) * h, area * 110 / 100) << w << " x " << h;
}
