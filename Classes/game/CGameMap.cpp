/*
 * Turns the board message into indexed vectors, and answers where a cell lies on the map and which
 * cell, road or lot lies at a point. fromProto checks every cross reference as it copies it and
 * resets or leaves out the bad ones, so later code can index by a link once it has ruled out -1.
 * Lookups by position log and return null when off the map, and the edit variants go through them.
 * Cells are diamonds 100 wide and 50 high: a step in x goes 50 left and 25 down, a step in y 50
 * right and 25 down. mergeLots rewrites lots, roads and a street together to keep their links in
 * step.
 */
#include "game/CGameMap.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/Log.h"

namespace {

// A hostile board could name thousands of bad indices: the first few are logged one by one,
// the rest only in the closing count.
constexpr int kDetailedDrops = 8;

// Calls 1 to 8 see a count of 0 to 7 and return true, the ninth sees 8 and returns false, yet the
// count goes on. next() must therefore be called once for every drop, logged or not, or the
// closing total is wrong.
struct DropLog {
    int count = 0;
    // Counts one drop; true while it should still be logged on its own.
    bool next() { return count++ < kDetailedDrops; }
};

// -1, the mark for "none", is not a link, so callers let it through before they ask here.
bool isLink(int value, int size) {
    return value >= 0 && value < size;
}

int clampToInt(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The sign tells on which side of s the vector t lies: (1, 0) with (0, 1) gives 1, swapped it
// gives -1. isInsideTriangle uses only the sign.
float cross(engine::Vec2 s, engine::Vec2 t) {
    return s.x * t.y - t.x * s.y;
}

}  // namespace

CGameMap CGameMap::fromProto(const Terminal::GameMap& map) {
    CGameMap b;
    b.m_pic = map.pic();
    b.m_width = map.width();
    b.m_height = map.height();
    const int nr = map.rgrids_size();
    const int nh = map.hgrids_size();
    const int ns = map.streets_size();
    DropLog log;

    // Lots are read before roads, because a road's lot is checked against the valid flag settled
    // here.
    b.m_houses.reserve(static_cast<size_t>(nh));
    for (int i = 0; i < nh; ++i) {
        const auto& src = map.hgrids(i);
        HouseGrid h;
        h.id = src.id();
        h.x = src.x();
        h.y = src.y();
        h.dir = src.dir();
        h.eprice = src.eprice();
        h.street = src.street();
        h.valid = src.valid();
        if (h.valid && h.id != 100 && h.id != 200 && h.id != 300) {
            if (log.next())
                engine::log("board: lot %d has size kind %d, not 100/200/300: no house for it", i,
                            h.id);
            h.valid = false;
        }
        if (h.street != -1 && !isLink(h.street, ns)) {
            if (log.next())
                engine::log("board: lot %d names street %d (%d streets), dropped", i, h.street, ns);
            h.street = -1;
        }
        // Added even when invalid: a position is an index into this vector, so leaving one out
        // would shift all later lots away from the numbers that roads and streets use.
        b.m_houses.push_back(h);
    }

    b.m_roads.reserve(static_cast<size_t>(nr));
    for (int i = 0; i < nr; ++i) {
        const auto& src = map.rgrids(i);
        RoadGrid g;
        g.id = src.id();
        g.x = src.x();
        g.y = src.y();
        // Pairs each incoming value with the field it belongs to, so one check serves all four
        // directions. The pointers lead into the local g and are used up before g is copied into
        // the vector.
        struct Link {
            int value;
            int* to;
            const char* name;
        } links[] = {{src.north(), &g.north, "north"},
                     {src.south(), &g.south, "south"},
                     {src.east(), &g.east, "east"},
                     {src.west(), &g.west, "west"}};
        for (Link& l : links) {
            // -1 passes silently as "no neighbour". A grid naming itself is refused, as with grid
            // 5 having north 5, and a refused field keeps its initial value.
            if (l.value == -1 || (isLink(l.value, nr) && l.value != i)) {
                *l.to = l.value;
                continue;
            }
            if (log.next())
                engine::log("board: road grid %d has %s neighbour %d (%d road grids), dropped", i,
                            l.name, l.value, nr);
        }
        g.house = src.house();
        // The range test has to come before the valid test, which indexes m_houses with the same
        // number.
        if (g.house != -1 && (!isLink(g.house, nh) || !b.m_houses[g.house].valid)) {
            if (log.next())
                engine::log("board: road grid %d serves lot %d, which is not a valid lot, dropped",
                            i, g.house);
            g.house = -1;
        }
        g.street = src.street();
        if (g.street != -1 && !isLink(g.street, ns)) {
            if (log.next())
                engine::log("board: road grid %d names street %d (%d streets), dropped", i,
                            g.street, ns);
            g.street = -1;
        }
        b.m_roads.push_back(g);
    }

    b.m_streets.reserve(static_cast<size_t>(ns));
    for (int i = 0; i < ns; ++i) {
        const auto& src = map.streets(i);
        Street s;
        for (int pos : src.rgrid_idxs()) {
            // A bad position is left out, so a street's list can be shorter than the one received.
            // The else branch calls next() even when nothing is printed, which keeps the total
            // right.
            if (isLink(pos, nr))
                s.roads.push_back(pos);
            else if (log.next())
                engine::log("board: street %d names road grid %d (%d road grids), dropped", i, pos,
                            nr);
        }
        for (int pos : src.hgrid_idxs()) {
            if (isLink(pos, nh))
                s.houses.push_back(pos);
            else if (log.next())
                engine::log("board: street %d names lot %d (%d lots), dropped", i, pos, nh);
        }
        b.m_streets.push_back(std::move(s));
    }

    // Covers every kind of drop, lots with a bad size kind included, and not only the ones logged
    // singly.
    b.m_dropped = log.count;
    if (log.count > kDetailedDrops)
        engine::log("board: %d bad references dropped in all", log.count);
    return b;
}

const CGameMap::RoadGrid* CGameMap::roadGrid(int pos) const {
    if (isLink(pos, roadCount())) return &m_roads[static_cast<size_t>(pos)];
    engine::log("board: road position %d is not on the map (%d road grids)", pos, roadCount());
    return nullptr;
}

const CGameMap::HouseGrid* CGameMap::houseGrid(int housePos) const {
    if (isLink(housePos, houseCount())) return &m_houses[static_cast<size_t>(housePos)];
    engine::log("board: house position %d is not on the map (%d lots)", housePos, houseCount());
    return nullptr;
}

const CGameMap::Street* CGameMap::street(int number) const {
    if (isLink(number, streetCount())) return &m_streets[static_cast<size_t>(number)];
    engine::log("board: street %d is not on the map (%d streets)", number, streetCount());
    return nullptr;
}

// Reuses the const lookup with its range check and log. The cast is allowed because this method is
// not const, so the board it runs on can be changed.
CGameMap::HouseGrid* CGameMap::houseGridForEdit(int housePos) {
    return const_cast<HouseGrid*>(houseGrid(housePos));
}

CGameMap::RoadGrid* CGameMap::roadGridForEdit(int pos) {
    return const_cast<RoadGrid*>(roadGrid(pos));
}

CGameMap::Street* CGameMap::streetForEdit(int number) {
    return const_cast<Street*>(street(number));
}

// Merges the lots into the first one and returns the new size kind, or 0 with the board unchanged,
// since all checks come before the first write. For {4, 5} of 100 each, lot 4 becomes 200, lot 5
// becomes invalid, and roads that served 5 now serve 4.
int CGameMap::mergeLots(const std::vector<int>& positions) {
    if (positions.empty()) return 0;
    int total = 0;
    for (size_t k = 0; k < positions.size(); ++k) {
        const HouseGrid* h = houseGrid(positions[k]);
        if (!h) return 0;
        if (!h->valid) {
            engine::log("board: lot %d does not exist, no merge", positions[k]);
            return 0;
        }
        // A lot listed twice would add its size twice and then be invalidated by its own merge.
        for (size_t j = 0; j < k; ++j)
            if (positions[j] == positions[k]) {
                engine::log("board: lot %d is merged twice, no merge", positions[k]);
                return 0;
            }
        total += h->id;
    }
    const int first = positions[0];
    HouseGrid& f = m_houses[static_cast<size_t>(first)];
    // Fetched before any change, because a first lot without a street (-1) ends the merge here.
    Street* street = streetForEdit(f.street);
    if (!street) return 0;
    for (size_t k = 1; k < positions.size(); ++k) {
        const int p = positions[k];
        for (RoadGrid& g : m_roads)
            if (g.house == p) g.house = first;
        auto& lots = street->houses;
        // std::remove only moves the kept entries forward; the erase cuts off what is left behind
        // them.
        lots.erase(std::remove(lots.begin(), lots.end(), p), lots.end());
        m_houses[static_cast<size_t>(p)].valid = false;
    }
    std::sort(street->houses.begin(), street->houses.end());
    // The number of cells the side grows by, 2 when a lot of 100 becomes 300. It has to be taken
    // before f.id is overwritten.
    const int growth = (total - f.id) / 100;
    f.id = total;
    // A lot extends from its own cell towards smaller x and larger y, so in these two directions
    // the cell itself has to move. A north lot at (4, 6) growing to side 2 moves to (4, 5) and
    // covers x 3 to 4 and y 5 to 6.
    if (f.dir == kNorth) f.y = clampToInt(static_cast<int64_t>(f.y) - growth);
    if (f.dir == kWest) f.x = clampToInt(static_cast<int64_t>(f.x) + growth);
    return total;
}

// -1 stands for no neighbour, a position off the map and an unknown direction alike; only the last
// two are logged.
int CGameMap::neighbour(int pos, int dir) const {
    const RoadGrid* g = roadGrid(pos);
    if (!g) return -1;
    switch (dir) {
        case kNorth:
            return g->north;
        case kSouth:
            return g->south;
        case kWest:
            return g->west;
        case kEast:
            return g->east;
        default:
            engine::log("board: direction %d is not 1-4", dir);
            return -1;
    }
}

// The left and top edges of the cell's box, with y counted upwards from the map's bottom. Cell (2,
// 3) on a map 600 high gives (50, 475). The sums are done in 64 bits because coordinates from the
// message could overflow an int.
engine::Vec2 CGameMap::cellOrigin(int x, int y, int height) {
    const int64_t left = (static_cast<int64_t>(y) - x) * 50;
    const int64_t top = static_cast<int64_t>(height) - (static_cast<int64_t>(x) + y) * 25;
    return {static_cast<float>(left), static_cast<float>(top)};
}

// Half a cell further, 50 right and 25 down: cell (2, 3) at height 600 gives (100, 450).
engine::Vec2 CGameMap::cellCentre(int x, int y, int height) {
    const int64_t cx = (static_cast<int64_t>(y) - x) * 50 + 50;
    const int64_t cy = static_cast<int64_t>(height) - ((static_cast<int64_t>(x) + y) * 25 + 25);
    return {static_cast<float>(cx), static_cast<float>(cy)};
}

std::optional<engine::Vec2> CGameMap::roadGridPos(int pos) const {
    const RoadGrid* g = roadGrid(pos);
    if (!g) return std::nullopt;
    return cellCentre(g->x, g->y, m_height);
}

std::optional<engine::Vec2> CGameMap::roadGridOrigin(int pos) const {
    const RoadGrid* g = roadGrid(pos);
    if (!g) return std::nullopt;
    return cellOrigin(g->x, g->y, m_height);
}

// For a lot at (2, 3) of kind 200 on a map 600 high, n is 2, top 100, bottom 200 and left 50,
// counted from the top. That gives marker (50, 500), house (50, 400) and highlight (150, 450).
CGameMap::HousePlace CGameMap::housePlace(int x, int y, int sizeKind, int height) {
    const int64_t n = sizeKind / 100;
    const int64_t sum = (static_cast<int64_t>(x) + y) * 25;
    const int64_t top = sum - 25 * (n - 1);
    const int64_t bottom = sum + 50 + 25 * (n - 1);
    const int64_t left = (static_cast<int64_t>(y) - x) * 50;
    HousePlace p;
    // The lower edge is the order, so a lot further down the map is drawn over one behind it.
    p.zOrder = clampToInt(bottom);
    p.marker = {static_cast<float>(left), static_cast<float>(height - top)};
    p.house = {static_cast<float>(left), static_cast<float>(height - bottom)};
    p.highlight = {static_cast<float>(left + 50 * n), static_cast<float>(height - (sum + 25))};
    return p;
}

std::optional<CGameMap::HousePlace> CGameMap::housePlace(int housePos) const {
    const HouseGrid* h = houseGrid(housePos);
    if (!h) return std::nullopt;
    return housePlace(h->x, h->y, h->id, m_height);
}

// Kind 200 owned by seat 1 gives "seat1_2x2.png"; with a negative seat it is "seatx_2x2.png".
std::string CGameMap::markerFrame(int sizeKind, int ownerSeat) {
    const std::string n = std::to_string(sizeKind / 100);
    const std::string owner = ownerSeat < 0 ? "x" : std::to_string(ownerSeat);
    return "seat" + owner + "_" + n + "x" + n + ".png";
}

// Inside means all three cross products share a sign, so the corners may run either way round. A
// point on an edge makes one of them 0 and counts as outside.
bool CGameMap::isInsideTriangle(engine::Vec2 a, engine::Vec2 b, engine::Vec2 c, engine::Vec2 p) {
    const float u = cross(a - p, b - p);
    const float v = cross(b - p, c - p);
    const float w = cross(c - p, a - p);
    return u * v > 0 && v * w > 0;
}

// Finds the 100 by 50 box first, then tests its four corners. For (120, 160) the box is dX 1, dY 3
// with cell (2, 4), and the rest (20, 10) falls in the upper left corner, so the answer is (2, 3).
CGameMap::Cell CGameMap::cellAt(int x, int belowTop) {
    const int dX = x / 100;
    const int dY = belowTop / 50;
    const engine::Vec2 l(static_cast<float>(x % 100), static_cast<float>(belowTop % 50));
    const int cx = dY - dX;
    const int cy = dX + dY;
    // The box holds one whole diamond and a quarter of each of its four neighbours.
    struct Corner {
        engine::Vec2 a, b, c;
        int dx, dy;
    };
    static const Corner kCorners[] = {
        {{0, 0}, {50, 0}, {0, 25}, 0, -1},
        {{50, 0}, {100, 0}, {100, 25}, -1, 0},
        {{100, 25}, {100, 50}, {50, 50}, 0, 1},
        {{50, 50}, {0, 50}, {0, 25}, 1, 0},
    };
    // A point on a slanted border is in none of the strict triangles and stays with the box's own
    // cell.
    for (const Corner& k : kCorners)
        if (isInsideTriangle(k.a, k.b, k.c, l)) return {cx + k.dx, cy + k.dy};
    // The box's own top and left edges run through the middle of the neighbouring diamonds (a
    // corner of the box is a neighbour's centre), but the strict triangles leave them out.
    const int lx = x % 100, ly = belowTop % 50;
    if (lx == 0 && ly >= 0 && ly != 25) return ly < 25 ? Cell{cx, cy - 1} : Cell{cx + 1, cy};
    if (ly == 0 && lx > 0 && lx != 50) return lx < 50 ? Cell{cx, cy - 1} : Cell{cx - 1, cy};
    return {cx, cy};
}

CGameMap::Cell CGameMap::cellAtMapPoint(engine::Vec2 p) const {
    // A cast of an out-of-range value to int is undefined, so such values are clamped first. The
    // negated comparisons also catch NaN, for which every comparison is false, and turn it into
    // the minimum.
    auto whole = [](double v) {
        if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
        return static_cast<int>(v);
    };
    return cellAt(whole(p.x), whole(static_cast<double>(m_height) - p.y));
}

// (h.x, h.y) is the lot's leftmost cell: a lot at (5, 2) with side 2 covers x 4 to 5 and y 2 to 3.
// The 64-bit sums keep coordinates near the int limits from overflowing.
bool CGameMap::covers(const HouseGrid& h, Cell c) {
    const int64_t n = h.side();
    return c.x <= h.x && c.x > static_cast<int64_t>(h.x) - n && c.y >= h.y &&
           c.y < static_cast<int64_t>(h.y) + n;
}

// Scans in index order, so if two road grids share a cell the lower position is returned.
int CGameMap::roadGridAt(Cell c) const {
    for (size_t i = 0; i < m_roads.size(); ++i)
        if (m_roads[i].x == c.x && m_roads[i].y == c.y) return static_cast<int>(i);
    return -1;
}

int CGameMap::houseGridAt(Cell c) const {
    for (size_t i = 0; i < m_houses.size(); ++i)
        if (covers(m_houses[i], c)) return static_cast<int>(i);
    return -1;
}
