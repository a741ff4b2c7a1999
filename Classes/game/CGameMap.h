#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Types.h"
#include "terminal.pb.h"

// The board of one game: the road grids, the lots (house grids) and the streets the server sent,
// with the diamond projection between grid cells and map pixels.
//
// Every index in it comes from the server, so it is checked twice: once when the board is
// built (a neighbour, served lot or street that names nothing is logged and dropped, and the
// rest of the board stays) and again at every lookup (a road position, house position or street
// number out of range is logged and gives null or -1, so the caller skips that one step).
//
// Map pixels: origin at the bottom-left corner of the background picture, y up. A cell (x, y)
// is a diamond 100 wide and 50 high whose bounding box has its left edge at (y - x) * 50 and its
// top edge (x + y) * 25 below the top of the map (the map's height H). Products are taken in 64
// bits, so no coordinate a server sends can overflow them.
class CGameMap {
  public:
    struct RoadGrid {
        int id = 0;  // kind: 0 plain road ... 11 vortex
        int x = 0;
        int y = 0;
        int north = -1;  // road positions of the neighbours, -1 for none
        int south = -1;
        int east = -1;
        int west = -1;
        int house = -1;   // the lot it serves, -1 for none
        int street = -1;  // -1 outside every street
    };
    struct HouseGrid {
        int id = 0;  // size kind 100, 200, 300: a lot of side id / 100
        int x = 0;   // anchor cell; the lot covers (x - i, y + j), 0 <= i, j < side
        int y = 0;
        int dir = 0;  // 1 and 4 draw in the rear house layer, any other in the front one
        int eprice = 0;
        int street = -1;
        bool valid = false;  // false: no house is made for this lot
        int side() const { return id / 100; }
        bool rearLayer() const { return dir == 1 || dir == 4; }
    };
    struct Street {
        std::vector<int> roads;   // road positions, in walking order
        std::vector<int> houses;  // house positions
    };
    struct Cell {
        int x = 0;
        int y = 0;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
        bool operator!=(const Cell& o) const { return !(*this == o); }
    };
    // Where a lot's pieces go (CHouse::setTileId), in map pixels.
    struct HousePlace {
        engine::Vec2 marker;     // the ground marker, anchor (0, 1)
        engine::Vec2 house;      // the house picture, anchor (0, 0)
        int zOrder = 0;          // the house's local z-order in its layer (its bottom edge)
        engine::Vec2 highlight;  // centre of the lot's targeting highlight
    };

    // Directions of the neighbour links (and of heroes on the road).
    static constexpr int kNorth = 1;
    static constexpr int kSouth = 2;
    static constexpr int kWest = 3;
    static constexpr int kEast = 4;

    CGameMap() = default;
    // Builds the board of a map as the server sent it. Never fails: what cannot be used is
    // logged and dropped, the rest builds.
    static CGameMap fromProto(const Terminal::GameMap& map);

    const std::string& pic() const { return m_pic; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_roads.empty() && m_houses.empty(); }
    int roadCount() const { return static_cast<int>(m_roads.size()); }
    int houseCount() const { return static_cast<int>(m_houses.size()); }
    int streetCount() const { return static_cast<int>(m_streets.size()); }
    const std::vector<RoadGrid>& roads() const { return m_roads; }
    const std::vector<HouseGrid>& houses() const { return m_houses; }
    const std::vector<Street>& streets() const { return m_streets; }
    // References dropped while building (bad neighbours, lots, streets, sizes).
    int dropped() const { return m_dropped; }

    // ---- checked accessors: null (and a log line) for an index that is not on the map ----
    const RoadGrid* roadGrid(int pos) const;
    const HouseGrid* houseGrid(int housePos) const;
    const Street* street(int number) const;
    // The neighbour of road position `pos` in direction `dir`, -1 when there is none (a bad
    // position or direction is logged).
    int neighbour(int pos, int dir) const;
    // Mutable entries, checked the same way.
    HouseGrid* houseGridForEdit(int housePos);
    RoadGrid* roadGridForEdit(int pos);
    Street* streetForEdit(int number);

    // Merges lots into the first one, in place: road grids serving a later lot serve the first,
    // the later lots leave the first one's street and stop existing (valid false), and the first
    // grows to the sum of the size kinds (a lot facing north grows towards -y, one facing west
    // towards +x). Gives that sum, or 0 (logged, nothing changed) when a position is not a lot
    // of the map or repeats, or the first lot's street is not on the map.
    int mergeLots(const std::vector<int>& positions);

    // ---- projection ----
    // Top-left corner (X0, Y0) of the cell's bounding box: grid pictures and the road
    // highlight go there with anchor (0, 1).
    static engine::Vec2 cellOrigin(int x, int y, int height);
    // The cell's centre: (X0 + 50, Y0 - 25).
    static engine::Vec2 cellCentre(int x, int y, int height);
    engine::Vec2 cellOrigin(Cell c) const { return cellOrigin(c.x, c.y, m_height); }
    engine::Vec2 cellCentre(Cell c) const { return cellCentre(c.x, c.y, m_height); }
    // Centre of road grid `pos` (roadGridPos); nothing for a position not on the map.
    std::optional<engine::Vec2> roadGridPos(int pos) const;
    // Top-left corner of road grid `pos`'s bounding box.
    std::optional<engine::Vec2> roadGridOrigin(int pos) const;
    // The pieces of a lot of size kind `sizeKind` anchored at (x, y).
    static HousePlace housePlace(int x, int y, int sizeKind, int height);
    // The pieces of lot `housePos` at its own size kind.
    std::optional<HousePlace> housePlace(int housePos) const;
    // The ground marker's frame: "seatx_NxN.png" without an owner, "seat<owner>_NxN.png".
    static std::string markerFrame(int sizeKind, int ownerSeat);

    // ---- inverse: the cell under a point ----
    // `x` is the map x, `belowTop` the distance below the map's top edge (H - map y), both
    // already whole. A point on the edge between two diamonds belongs to the diamond whole in its
    // 100 x 50 box; a point left of or above the map, to that box's diamond.
    static Cell cellAt(int x, int belowTop);
    // The cell under a point in map pixels (y up).
    Cell cellAtMapPoint(engine::Vec2 p) const;
    // Strict: a point on an edge is outside.
    static bool isInsideTriangle(engine::Vec2 a, engine::Vec2 b, engine::Vec2 c, engine::Vec2 p);
    // True when lot `h` covers `c`.
    static bool covers(const HouseGrid& h, Cell c);
    // The first road grid on cell `c` in list order, -1 for none.
    int roadGridAt(Cell c) const;
    // The first lot in list order that covers `c` (valid or not), -1 for none.
    int houseGridAt(Cell c) const;

  private:
    std::string m_pic;
    int m_width = 0;
    int m_height = 0;
    std::vector<RoadGrid> m_roads;
    std::vector<HouseGrid> m_houses;
    std::vector<Street> m_streets;
    int m_dropped = 0;
};
