#include "AtlasPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace assets {
namespace {

enum class Rule { Lowest, ShortSide, LongSide, Area };

bool contains(const PackedRect& a, const PackedRect& b) {
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
}

// The free space of one sheet as the maximal empty rectangles (they overlap each other).
class FreeSpace {
  public:
    FreeSpace(int width, int height) { m_free.push_back(PackedRect{0, 0, width, height}); }

    // Where a w x h cell goes under the rule; false when it fits nowhere.
    bool find(int w, int h, Rule rule, PackedRect* out) const {
        bool found = false;
        std::tuple<long, long> best;
        for (const PackedRect& f : m_free) {
            if (w > f.w || h > f.h) continue;
            long shortLeft = std::min(f.w - w, f.h - h), longLeft = std::max(f.w - w, f.h - h);
            long areaLeft = static_cast<long>(f.w) * f.h - static_cast<long>(w) * h;
            std::tuple<long, long> score;
            switch (rule) {
                case Rule::Lowest:
                    score = {static_cast<long>(f.y) + h, f.x};
                    break;
                case Rule::ShortSide:
                    score = {shortLeft, longLeft};
                    break;
                case Rule::LongSide:
                    score = {longLeft, shortLeft};
                    break;
                case Rule::Area:
                    score = {areaLeft, shortLeft};
                    break;
            }
            if (!found || score < best) {
                found = true;
                best = score;
                *out = PackedRect{f.x, f.y, w, h};
            }
        }
        return found;
    }

    void take(const PackedRect& used) {
        std::vector<PackedRect> next;
        for (const PackedRect& f : m_free) {
            if (used.x >= f.x + f.w || used.x + used.w <= f.x || used.y >= f.y + f.h ||
                used.y + used.h <= f.y) {
                next.push_back(f);
                continue;
            }
            // What is left of f on each side of the used cell.
            if (used.x > f.x) next.push_back(PackedRect{f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w)
                next.push_back(PackedRect{used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            if (used.y > f.y) next.push_back(PackedRect{f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h)
                next.push_back(PackedRect{f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
        }
        // Drop rectangles inside others (the first of two equal ones stays).
        m_free.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j)
                inside =
                    j != i && contains(next[j], next[i]) && (!contains(next[i], next[j]) || j < i);
            if (!inside) m_free.push_back(next[i]);
        }
    }

  private:
    std::vector<PackedRect> m_free;
};

// One packing into a sheet `limit` wide; false when something does not fit.
bool packInto(const std::vector<std::pair<int, int>>& sizes, const std::vector<size_t>& order,
              int limit, Rule rule, std::vector<PackedRect>* out, int* usedW, int* usedH) {
    const int pad = AtlasPacker::kPadding;
    FreeSpace space(limit, 2 * AtlasPacker::kMaxSide);
    int right = 1, bottom = 1;
    for (size_t i : order) {
        PackedRect cell;
        if (!space.find(sizes[i].first + pad, sizes[i].second + pad, rule, &cell)) return false;
        space.take(cell);
        (*out)[i] = PackedRect{cell.x + pad / 2, cell.y + pad / 2, sizes[i].first, sizes[i].second};
        right = std::max(right, cell.x + cell.w);
        bottom = std::max(bottom, cell.y + cell.h);
    }
    *usedW = right;
    *usedH = bottom;
    return true;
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
    // Biggest first, by area, by height and by width: each suits other sets of pictures.
    std::vector<std::vector<size_t>> orders;
    for (int key = 0; key < 3; ++key) {
        std::vector<size_t> order(sizes.size());
        std::iota(order.begin(), order.end(), 0);
        auto measure = [&sizes, key](size_t i) {
            long w = sizes[i].first, h = sizes[i].second;
            return key == 0 ? w * h : key == 1 ? h * 100000 + w : w * 100000 + h;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&measure](size_t a, size_t b) { return measure(a) > measure(b); });
        orders.push_back(std::move(order));
    }

    // Try a range of sheet widths under both rules and keep the smallest texture (the
    // narrower on a tie), so the decoded atlases cost the client as little memory as they can.
    int top = std::min(
        8192, std::max(widest, static_cast<int>(2 * std::sqrt(static_cast<double>(area)))));
    std::vector<PackedRect> best(sizes.size()), trial(sizes.size());
    long bestArea = -1;
    bool bestFits = false;
    const int steps = 32;
    for (int k = 0; k <= steps; ++k) {
        int limit = widest + (top - widest) * k / steps;
        for (const auto& order : orders)
            for (Rule rule : {Rule::Lowest, Rule::ShortSide, Rule::LongSide, Rule::Area}) {
                int w = 0, h = 0;
                if (!packInto(sizes, order, limit, rule, &trial, &w, &h)) continue;
                long a = static_cast<long>(w) * h;
                // Long strips are refused: renderers limit a texture's side, and squares travel
                // well.
                bool fits =
                    std::max(w, h) <= kMaxSide && std::max(w, h) <= 2 * std::min(w, h) + widest;
                bool better = a < bestArea || (a == bestArea && w < *width);
                if (bestArea < 0 || (fits && !bestFits) || (fits == bestFits && better)) {
                    bestFits = fits;
                    bestArea = a;
                    best = trial;
                    *width = w;
                    *height = h;
                }
            }
    }
    return best;
}

}  // namespace assets
