#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rules {

struct RoadGrid {
    int id = 0;  // GridKind
    int x = 0;
    int y = 0;
    int north = -1;
    int south = -1;
    int east = -1;
    int west = -1;
    int house = -1;  // the lot this grid serves
    int street = -1;
};

struct HouseGrid {
    int id = 100;  // size kind: 100, 200, 300
    int x = 0;     // anchor: the footprint is (x - i, y + j), 0 <= i, j < id / 100
    int y = 0;
    int dir = 1;  // 1, 4: north or east of the road; 2, 3: south or west
    int eprice = 0;
    int street = -1;
    bool valid = true;
};

struct Street {
    std::vector<int> rgrids;  // in walking order
    std::vector<int> hgrids;  // ascending
};

struct StartPoint {
    int pos = 0;
    int dir = 0;
};

// One board: the road, the lots, the streets and the seats' starting points. Parsed from the
// map files (res/server/maps/*.json, format in its README). A game keeps its own copy because
// merging lots rewrites it.
class CBoard {
  public:
    // Parses and checks; on failure returns nothing and says why in `error`.
    static std::optional<CBoard> parse(const std::string& name, const std::string& text,
                                       std::string* error);

    // Every rule a board must keep (coordinates on the picture, symmetric neighbours, kinds,
    // lots, streets, starts, size); "" when it keeps them all, else the first broken one.
    std::string check() const;

    const std::string& name() const { return m_name; }
    const std::string& pic() const { return m_pic; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<RoadGrid>& roads() const { return m_roads; }
    const std::vector<HouseGrid>& houses() const { return m_houses; }
    const std::vector<Street>& streets() const { return m_streets; }
    const std::vector<StartPoint>& starts() const { return m_starts; }

    // The neighbour of `pos` in direction `dir`, or -1.
    int neighbour(int pos, int dir) const;
    // Number of neighbours of `pos`.
    int degree(int pos) const;
    // The other vortex of the pair `pos` belongs to (vortexes pair up in list order), or -1.
    int vortexPair(int pos) const;
    // Road grids that serve lot `house`.
    std::vector<int> servingRoads(int house) const;

    // The client's merge of lots: positions[0] remains, the others are folded into it (their
    // empty-lot prices add up).
    // Returns false (and changes nothing) when a position is bad or the lots are not all on
    // positions[0]'s street.
    bool merge(const std::vector<int>& positions);

    // The map file's text again (for tools and tests that round-trip a board).
    std::string toJson() const;

  private:
    std::string m_name;
    std::string m_pic;
    int m_width = 0;
    int m_height = 0;
    std::vector<RoadGrid> m_roads;
    std::vector<HouseGrid> m_houses;
    std::vector<Street> m_streets;
    std::vector<StartPoint> m_starts;
};

}  // namespace rules
