#include "AtlasPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace assets {

std::vector<PackedRect> AtlasPacker::pack(const std::vector<std::pair<int, int>>& sizes, int* width,
                                          int* height) {
    std::vector<PackedRect> out(sizes.size());
    long area = 0;
    int widest = 1;
    for (const auto& s : sizes) {
        area += static_cast<long>(s.first + kPadding) * (s.second + kPadding);
        widest = std::max(widest, s.first + kPadding);
    }
    int limit =
        std::max(widest, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area)) * 1.15)));
    limit = std::min(std::max(limit, widest), 8192);

    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](size_t a, size_t b) { return sizes[a].second > sizes[b].second; });

    int x = 0, y = 0, shelf = 0, usedW = 0;
    for (size_t i : order) {
        int w = sizes[i].first, h = sizes[i].second;
        if (x > 0 && x + w + kPadding > limit) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        out[i] = PackedRect{x + kPadding / 2, y + kPadding / 2, w, h};
        x += w + kPadding;
        usedW = std::max(usedW, x);
        shelf = std::max(shelf, h + kPadding);
    }
    *width = std::max(usedW, 1);
    *height = std::max(y + shelf, 1);
    return out;
}

}  // namespace assets
