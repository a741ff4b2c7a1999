#include "AtlasPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace assets {
namespace {

// One shelf packing at a given row width; returns the height used.
int shelfPack(const std::vector<std::pair<int, int>>& sizes, const std::vector<size_t>& order,
              int limit, std::vector<PackedRect>* out, int* usedWidth) {
    int x = 0, y = 0, shelf = 0, usedW = 0;
    for (size_t i : order) {
        int w = sizes[i].first, h = sizes[i].second;
        if (x > 0 && x + w + AtlasPacker::kPadding > limit) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        (*out)[i] = PackedRect{x + AtlasPacker::kPadding / 2, y + AtlasPacker::kPadding / 2, w, h};
        x += w + AtlasPacker::kPadding;
        usedW = std::max(usedW, x);
        shelf = std::max(shelf, h + AtlasPacker::kPadding);
    }
    *usedWidth = std::max(usedW, 1);
    return std::max(y + shelf, 1);
}

}  // namespace

std::vector<PackedRect> AtlasPacker::pack(const std::vector<std::pair<int, int>>& sizes, int* width,
                                          int* height) {
    long area = 0;
    int widest = 1;
    for (const auto& s : sizes) {
        area += static_cast<long>(s.first + kPadding) * (s.second + kPadding);
        widest = std::max(widest, s.first + kPadding);
    }
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](size_t a, size_t b) { return sizes[a].second > sizes[b].second; });

    // Try a range of row widths and keep the smallest texture (the narrower on a tie), so
    // the decoded atlases cost the client as little memory as shelves allow.
    int top = std::min(
        8192, std::max(widest, static_cast<int>(2 * std::sqrt(static_cast<double>(area)))));
    std::vector<PackedRect> best(sizes.size()), trial(sizes.size());
    long bestArea = -1;
    bool bestFits = false;
    const int steps = 24;
    for (int k = 0; k <= steps; ++k) {
        int limit = widest + (top - widest) * k / steps;
        int w = 0;
        int h = shelfPack(sizes, order, limit, &trial, &w);
        long a = static_cast<long>(w) * h;
        // Long strips are refused: renderers limit a texture's side, and squares travel well.
        bool fits = std::max(w, h) <= kMaxSide && std::max(w, h) <= 2 * std::min(w, h) + widest;
        bool better = a < bestArea || (a == bestArea && w < *width);
        if (bestArea < 0 || (fits && !bestFits) || (fits == bestFits && better)) {
            bestFits = fits;
            bestArea = a;
            best = trial;
            *width = w;
            *height = h;
        }
    }
    return best;
}

}  // namespace assets
