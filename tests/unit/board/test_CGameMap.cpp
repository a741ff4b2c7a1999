/*
 * Checks the client's board model, CGameMap, from three sides: projecting cells to map points and
 * back, building from a protobuf map while dropping bad references, and merging lots. Many tests
 * start from smallBoard(), spoil or extend the message, build a CGameMap with fromProto and read
 * it back through the index-checked accessors. The round-trip and link tests walk the boards of
 * allBoards() instead, and the last merge test takes the server's rules::CBoard as its reference.
 * Tests that look at messages create a LogCapture ahead of the calls that should log.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BoardMaps.h"
#include "engine/Log.h"
#include "game/CGameMap.h"

using Cell = CGameMap::Cell;
using engine::Vec2;

namespace {

// Each link starts at -1, meaning none, because 0 is a real list position: a link left at 0 would
// name the first road grid, lot or street. The caller sets the links it wants through the returned
// pointer, which points into m.
Terminal::GameMap::RoadGrid* addRoad(Terminal::GameMap& m, int id, int x, int y) {
    auto* g = m.add_rgrids();
    g->set_id(id);
    g->set_x(x);
    g->set_y(y);
    g->set_north(-1);
    g->set_south(-1);
    g->set_east(-1);
    g->set_west(-1);
    g->set_house(-1);
    g->set_street(-1);
    return g;
}

// The anchor (x, y) is the footprint cell with the largest x and the smallest y, and id doubles as
// the size kind: 200 at (2, 6) covers x 1 to 2 and y 6 to 7. The price follows from id, so that
// lot costs 2000.
Terminal::GameMap::HouseGrid* addLot(Terminal::GameMap& m, int id, int x, int y, int street) {
    auto* h = m.add_hgrids();
    h->set_id(id);
    h->set_x(x);
    h->set_y(y);
    h->set_dir(2);
    h->set_eprice(id * 10);
    h->set_street(street);
    h->set_valid(true);
    return h;
}

// A sound little board: three road grids in a row serving two lots of street 0.
Terminal::GameMap smallBoard() {
    Terminal::GameMap m;
    m.set_pic("small.png");
    m.set_width(800);
    m.set_height(600);
    // The row runs along +y, which is west: grid 0 at (0, 4) has grid 1 at (0, 5) as its west
    // neighbour. Links hold list positions, not ids, so the 7 plays no part in them, and each link
    // is entered from both ends.
    auto* a = addRoad(m, 7, 0, 4);
    auto* b = addRoad(m, 0, 0, 5);
    auto* c = addRoad(m, 0, 0, 6);
    a->set_west(1);
    b->set_east(0);
    b->set_west(2);
    c->set_east(1);
    b->set_house(0);
    c->set_house(1);
    b->set_street(0);
    c->set_street(0);
    addLot(m, 100, 1, 5, 0);
    addLot(m, 200, 2, 6, 0);
    // The street's lists mirror the fields set above: road grids 1 and 2 carry street 0, and so do
    // lots 0 and 1. Road grid 0 belongs to no street and serves no lot.
    auto* s = m.add_streets();
    s->add_rgrid_idxs(1);
    s->add_rgrid_idxs(2);
    s->add_hgrid_idxs(0);
    s->add_hgrid_idxs(1);
    return m;
}

}  // namespace

// ---- projection ----

TEST(BoardProjection, CellCentresAndCornersFollowTheDiamondGrid) {
    // On a map of height h the origin is ((y - x) * 50, h - (x + y) * 25), and the centre lies
    // (50, -25) from it. For cell (2, 1) at h = 1000 that gives (-50, 925) and (0, 900). The
    // origin is the top-left corner of the cell's 100 by 50 box, not a point on the diamond.
    struct Case {
        int x, y, h;
        Vec2 origin, centre;
    } cases[] = {
        {0, 0, 1000, {0, 1000}, {50, 975}},   {2, 1, 1000, {-50, 925}, {0, 900}},
        {0, 12, 960, {600, 660}, {650, 635}}, {3, 0, 500, {-150, 425}, {-100, 400}},
        {-2, 5, 300, {350, 225}, {400, 200}}, {0, 0, 0, {0, 0}, {50, -25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(CGameMap::cellOrigin(c.x, c.y, c.h), c.origin);
        EXPECT_EQ(CGameMap::cellCentre(c.x, c.y, c.h), c.centre);
    }
    // One cell along +x moves the centre by (-50, -25), along +y by (+50, -25).
    EXPECT_EQ(CGameMap::cellCentre(5, 3, 900) - CGameMap::cellCentre(4, 3, 900), Vec2(-50, -25));
    EXPECT_EQ(CGameMap::cellCentre(4, 4, 900) - CGameMap::cellCentre(4, 3, 900), Vec2(50, -25));
}

TEST(BoardProjection, ExtremeCoordinatesDoNotOverflow) {
    // 64-bit products: a hostile cell lands far away, never wraps around.
    Vec2 far = CGameMap::cellCentre(INT_MIN, INT_MAX, INT_MAX);
    // y - x is about 4.3e9 here, and 50 times that is about 2.1e11, which a 32-bit product could
    // not hold.
    EXPECT_GT(far.x, 1e11f);
    Vec2 low = CGameMap::cellOrigin(INT_MAX, INT_MAX, INT_MIN);
    EXPECT_LT(low.y, -1e11f);
    // The depth would come to about 1e11, but zOrder is an int, so it must stop at INT_MAX instead
    // of wrapping to a negative value that would sort the house behind the rest.
    CGameMap::HousePlace p = CGameMap::housePlace(INT_MAX, INT_MAX, INT_MAX, 0);
    EXPECT_EQ(p.zOrder, INT_MAX);
}

// On the 600 high board grid 0 at (0, 4) has its origin at (200, 500) and so its centre at (250,
// 475). An index off the list, on either side, gives an empty result and a log line instead of a
// point.
TEST(BoardProjection, RoadGridPosIsTheCentreOfAGridOnTheMap) {
    CGameMap b = CGameMap::fromProto(smallBoard());
    EXPECT_EQ(b.roadGridPos(0), Vec2(250, 475));
    EXPECT_EQ(b.roadGridOrigin(2), Vec2(300, 450));
    engine::LogCapture logs;
    EXPECT_FALSE(b.roadGridPos(3));
    EXPECT_FALSE(b.roadGridPos(-1));
    EXPECT_TRUE(logs.contains("road position 3 is not on the map (3 road grids)"));
    EXPECT_TRUE(logs.contains("road position -1 is not on the map"));
}

// With n = size / 100 the footprint fills a box 100n wide and 50n high. The marker is the box's
// top-left corner, the house its bottom-left corner and the highlight its centre. The z order is
// the map height minus the house's y, so lots lower on the picture get larger values. For the 2x2
// at (3, 1) the top cell is (2, 1), whose origin height 925 is the marker's y; the house is 100
// below at 825, and z is 1000 - 825 = 175.
TEST(BoardProjection, LotsPlaceTheirMarkerHouseAndHighlight) {
    struct Case {
        int x, y, size;
        Vec2 marker, house, highlight;
        int z;
    } cases[] = {
        // The Part's example: 2x2 at (3, 1) on H = 1000.
        {3, 1, 200, {-100, 925}, {-100, 825}, {0, 875}, 175},
        {0, 0, 100, {0, 1000}, {0, 950}, {50, 975}, 50},
        {1, 5, 300, {200, 900}, {200, 750}, {350, 825}, 250},
        // Any other size kind uses its hundreds; 0 shrinks the lot to nothing.
        {2, 2, 0, {0, 875}, {0, 875}, {0, 875}, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        CGameMap::HousePlace p = CGameMap::housePlace(c.x, c.y, c.size, 1000);
        EXPECT_EQ(p.marker, c.marker);
        EXPECT_EQ(p.house, c.house);
        EXPECT_EQ(p.highlight, c.highlight);
        EXPECT_EQ(p.zOrder, c.z);
    }
    CGameMap b = CGameMap::fromProto(smallBoard());
    ASSERT_TRUE(b.housePlace(1));
    // The index form takes the anchor and size kind from the lot and the height from the board,
    // and must agree with the static form given the same numbers.
    EXPECT_EQ(b.housePlace(1)->house, CGameMap::housePlace(2, 6, 200, 600).house);
    engine::LogCapture logs;
    EXPECT_FALSE(b.housePlace(2));
    EXPECT_TRUE(logs.contains("house position 2 is not on the map (2 lots)"));
}

// A seat of -1 means no owner and gives the letter x in place of the seat number; the size kind's
// hundreds are written twice, as in 2x2.
TEST(BoardProjection, MarkerFramesNameTheOwnerAndSize) {
    EXPECT_EQ(CGameMap::markerFrame(200, -1), "seatx_2x2.png");
    EXPECT_EQ(CGameMap::markerFrame(100, 0), "seat0_1x1.png");
    EXPECT_EQ(CGameMap::markerFrame(300, 3), "seat3_3x3.png");
}

// ---- the inverse ----

TEST(BoardInverse, TrianglesAreStrict) {
    // This is the shape of a box's top-left corner, outside the diamond. A point is inside when x
    // / 50 + y / 25 is below 1 and both coordinates are above 0: (10, 5) gives 0.4, (25, 12.5)
    // gives exactly 1 and is refused, and (40, 20) gives 1.6.
    const Vec2 a(0, 0), b(50, 0), c(0, 25);
    EXPECT_TRUE(CGameMap::isInsideTriangle(a, b, c, Vec2(10, 5)));
    EXPECT_FALSE(CGameMap::isInsideTriangle(a, b, c, Vec2(25, 0)));      // on an edge
    EXPECT_FALSE(CGameMap::isInsideTriangle(a, b, c, Vec2(25, 12.5f)));  // on the hypotenuse
    EXPECT_FALSE(CGameMap::isInsideTriangle(a, b, c, Vec2(0, 0)));       // a corner
    EXPECT_FALSE(CGameMap::isInsideTriangle(a, b, c, Vec2(40, 20)));
    // Either winding.
    EXPECT_TRUE(CGameMap::isInsideTriangle(c, b, a, Vec2(10, 5)));
}

TEST(BoardInverse, PointsFindTheirCell) {
    // Box (dX, dY) holds cell (dY - dX, dX + dY) and a corner of each neighbour.
    struct Case {
        // belowTop counts down from the picture's top edge, the opposite of map y. Boxes are 100
        // wide and 50 high, so (250, 175) is box (2, 3) with local point (50, 25), its centre, and
        // the cell is (3 - 2, 2 + 3) = (1, 5).
        int x, belowTop;
        Cell cell;
        const char* why;
    } cases[] = {
        {50, 25, {0, 0}, "centre of the first box"},
        {5, 3, {0, -1}, "top-left corner"},
        {95, 3, {-1, 0}, "top-right corner"},
        {95, 47, {0, 1}, "bottom-right corner"},
        {5, 47, {1, 0}, "bottom-left corner"},
        {25, 11, {0, -1}, "just inside the corner"},
        {25, 13, {0, 0}, "just inside the diamond"},
        {30, 10, {0, 0}, "on the edge between two cells: the base cell"},
        {250, 175, {1, 5}, "box (2, 3)"},
        {1, 25, {0, 0}, "left tip"},
        // The box's top and left edges lie inside the neighbours; a box corner is the centre of
        // the top-left neighbour.
        {0, 0, {0, -1}, "the box corner: a neighbour's centre"},
        {0, 10, {0, -1}, "left edge, upper half"},
        {0, 40, {1, 0}, "left edge, lower half"},
        {0, 25, {0, 0}, "the diamond's left tip"},
        {20, 0, {0, -1}, "top edge, left half"},
        {80, 0, {-1, 0}, "top edge, right half"},
        {50, 0, {0, 0}, "the diamond's top tip"},
        {700, 350, {0, 13}, "centre of cell (0, 13) at a box corner"},
        // Negative remainders put the local point outside the box: the base cell.
        {-30, 10, {0, 0}, "left of x = 0"},
        {-130, 10, {1, -1}, "a box further left"},
        {30, -10, {0, 0}, "above the top edge"},
    };
    // The pairs around a corner pin the diamond's edge: at local x = 25 the edge lies at 12.5, so
    // 11 belongs to the neighbour and 13 to the base cell. A point exactly on the slanted edge,
    // such as (30, 10), stays with the base cell because the triangle test is strict.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CGameMap::cellAt(c.x, c.belowTop), c.cell)
            << CGameMap::cellAt(c.x, c.belowTop).x << "," << CGameMap::cellAt(c.x, c.belowTop).y;
    }
    // Extremes stay in range.
    (void)CGameMap::cellAt(INT_MAX, INT_MAX);
    (void)CGameMap::cellAt(INT_MIN, INT_MIN);
    // 1e30 is far beyond int, and converting such a float straight to int is undefined in C++, so
    // the point has to be brought into range before the integer box arithmetic.
    CGameMap b = CGameMap::fromProto(smallBoard());
    (void)b.cellAtMapPoint(Vec2(-1e30f, 1e30f));
}

// Projects each road cell and each cell of each lot, then asks the inverse for the cell again, so
// the two directions cannot drift apart unnoticed.
TEST(BoardInverse, RoundTripsOverEveryGridOfEveryBoard) {
    for (const NamedMap& nm : allBoards()) {
        SCOPED_TRACE(nm.name);
        engine::LogCapture logs;
        CGameMap b = CGameMap::fromProto(nm.map);
        // serverMap returns an empty message when the board file does not parse. Without this
        // check the loops below would then pass without testing anything.
        ASSERT_GT(b.roadCount(), 20);
        EXPECT_EQ(b.dropped(), 0) << logs.text();
        std::vector<Cell> cells;
        for (const auto& g : b.roads())
            cells.push_back({g.x, g.y});
        // A lot extends from its anchor towards smaller x and larger y, hence the minus on i and
        // the plus on j.
        for (const auto& h : b.houses())
            for (int i = 0; i < h.side(); ++i)
                for (int j = 0; j < h.side(); ++j)
                    cells.push_back({h.x - i, h.y + j});
        for (const Cell& c : cells) {
            Vec2 centre = b.cellCentre(c);
            // The centre and points well inside the diamond come back to the cell.
            for (Vec2 d : {Vec2(0, 0), Vec2(-40, 0), Vec2(40, 0), Vec2(0, 20), Vec2(0, -20),
                           Vec2(20, 10), Vec2(-20, -10)}) {
                // The six offsets other than the centre lie at 0.8 of the way to the diamond's
                // edge: 40 / 50, 20 / 25, or 20 / 50 + 10 / 25. That leaves room for float
                // rounding.
                Cell back = b.cellAtMapPoint(centre + d);
                ASSERT_EQ(back, c) << c.x << "," << c.y << " + (" << d.x << "," << d.y << ")";
            }
            // Past each edge lies the neighbour: +y to the lower right, -y to the upper left,
            // +x to the lower left, -x to the upper right.
            const std::pair<Vec2, Cell> probes[] = {{Vec2(55, -3), Cell{c.x, c.y + 1}},
                                                    {Vec2(-55, 3), Cell{c.x, c.y - 1}},
                                                    {Vec2(-25, -15), Cell{c.x + 1, c.y}},
                                                    {Vec2(25, 15), Cell{c.x - 1, c.y}}};
            // The probes fall just over an edge but inside the neighbour. Offset (55, -3) is (5,
            // 22) from the +y neighbour's centre at (50, -25), and 5 / 50 + 22 / 25 = 0.98 is
            // still within its diamond.
            for (const auto& [d, want] : probes) {
                Vec2 p = centre + d;
                // Left of or above the picture the box arithmetic no longer holds.
                if (p.x < 0 || p.y > b.height()) continue;
                EXPECT_EQ(b.cellAtMapPoint(p), want) << c.x << "," << c.y;
            }
        }
        // Lookups by cell find each grid and lot (cells are unique on these boards).
        for (int i = 0; i < b.roadCount(); ++i)
            EXPECT_EQ(b.roadGridAt({b.roads()[i].x, b.roads()[i].y}), i);
        for (int i = 0; i < b.houseCount(); ++i) {
            const auto& h = b.houses()[i];
            EXPECT_EQ(b.houseGridAt({h.x, h.y}), i);
            // This is the footprint's corner opposite the anchor, so the lookup has to use the
            // whole footprint; for a 1x1 lot it is the anchor again.
            EXPECT_EQ(b.houseGridAt({h.x - h.side() + 1, h.y + h.side() - 1}), i);
            EXPECT_EQ(b.roadGridAt({h.x, h.y}), -1);
        }
    }
}

TEST(BoardInverse, LotsCoverTheirFootprintOnly) {
    // The Part's example: a 2x2 anchored at (3, 1).
    CGameMap::HouseGrid h;
    h.id = 200;
    h.x = 3;
    h.y = 1;
    // The scan reaches past the footprint on all four sides, so comparing the whole set catches a
    // cell too many as well as one missing.
    std::set<std::pair<int, int>> inside;
    for (int x = 0; x <= 5; ++x)
        for (int y = -1; y <= 4; ++y)
            if (CGameMap::covers(h, {x, y})) inside.insert({x, y});
    EXPECT_EQ(inside, (std::set<std::pair<int, int>>{{3, 1}, {2, 1}, {3, 2}, {2, 2}}));
    // The first lot in list order wins, valid or not.
    Terminal::GameMap m = smallBoard();
    // The new lot 2 sits on (2, 6), which the 2x2 lot 1 covers already, so the lookup has two
    // candidates and must return the earlier one.
    addLot(m, 100, 2, 6, -1)->set_valid(false);
    CGameMap b = CGameMap::fromProto(m);
    EXPECT_EQ(b.houseGridAt({2, 6}), 1);
    EXPECT_EQ(b.houseGridAt({9, 9}), -1);
}

// ---- building and the checked accessors ----

TEST(BoardBuild, ASoundBoardKeepsEverything) {
    // The capture comes before fromProto so that the empty text at the end proves the build itself
    // logged nothing.
    engine::LogCapture logs;
    CGameMap b = CGameMap::fromProto(smallBoard());
    EXPECT_EQ(b.dropped(), 0);
    EXPECT_EQ(b.pic(), "small.png");
    EXPECT_EQ(b.width(), 800);
    EXPECT_EQ(b.height(), 600);
    ASSERT_EQ(b.roadCount(), 3);
    EXPECT_EQ(b.roadGrid(0)->id, 7);
    EXPECT_EQ(b.neighbour(1, CGameMap::kEast), 0);
    EXPECT_EQ(b.neighbour(1, CGameMap::kWest), 2);
    EXPECT_EQ(b.neighbour(1, CGameMap::kNorth), -1);
    EXPECT_EQ(b.roadGrid(2)->house, 1);
    EXPECT_EQ(b.houseGrid(1)->side(), 2);
    EXPECT_EQ(b.houseGrid(1)->eprice, 2000);
    EXPECT_FALSE(b.houseGrid(1)->rearLayer());
    ASSERT_NE(b.street(0), nullptr);
    EXPECT_EQ(b.street(0)->roads, (std::vector<int>{1, 2}));
    EXPECT_EQ(b.street(0)->houses, (std::vector<int>{0, 1}));
    EXPECT_EQ(logs.text(), "");
}

// Each case makes one change to a fresh small board, then expects its log line, its drop count and
// the repaired field. A bad single link becomes -1, while a bad entry in a street's list is
// removed, so the list gets shorter.
TEST(BoardBuild, BadReferencesAreLoggedAndDroppedAndTheRestBuilds) {
    struct Case {
        const char* name;
        std::function<void(Terminal::GameMap&)> spoil;
        const char* log;
        std::function<void(const CGameMap&)> check;
        // One spoiled field usually costs one drop. The unknown size kind costs two: lot 1 stops
        // being valid, and road grid 2, which serves it, then loses its link. This needs the lots
        // to be judged before the road grids' links to them.
        int drops = 1;
    } cases[] = {
        {"neighbour past the list", [](Terminal::GameMap& m) { m.mutable_rgrids(1)->set_west(9); },
         "road grid 1 has west neighbour 9 (3 road grids), dropped",
         [](const CGameMap& b) { EXPECT_EQ(b.neighbour(1, CGameMap::kWest), -1); }},
        {"negative neighbour", [](Terminal::GameMap& m) { m.mutable_rgrids(0)->set_north(-7); },
         "road grid 0 has north neighbour -7",
         [](const CGameMap& b) {
             EXPECT_EQ(b.roadGrid(0)->north, -1);
             EXPECT_EQ(b.roadGrid(0)->west, 1);
         }},
        {"neighbour is itself", [](Terminal::GameMap& m) { m.mutable_rgrids(2)->set_south(2); },
         "road grid 2 has south neighbour 2",
         [](const CGameMap& b) { EXPECT_EQ(b.roadGrid(2)->south, -1); }},
        {"street names a missing road grid",
         [](Terminal::GameMap& m) { m.mutable_streets(0)->add_rgrid_idxs(40); },
         "street 0 names road grid 40 (3 road grids), dropped",
         [](const CGameMap& b) {
             EXPECT_EQ(b.street(0)->roads, (std::vector<int>{1, 2}));
         }},
        {"street names a missing lot",
         [](Terminal::GameMap& m) { m.mutable_streets(0)->set_hgrid_idxs(0, -3); },
         "street 0 names lot -3 (2 lots), dropped",
         [](const CGameMap& b) { EXPECT_EQ(b.street(0)->houses, (std::vector<int>{1})); }},
        {"road grid serves a missing lot",
         [](Terminal::GameMap& m) { m.mutable_rgrids(2)->set_house(5); },
         "road grid 2 serves lot 5, which is not a valid lot, dropped",
         [](const CGameMap& b) {
             EXPECT_EQ(b.roadGrid(2)->house, -1);
             EXPECT_EQ(b.roadGrid(1)->house, 0);
         }},
        {"road grid serves a lot that is not valid",
         [](Terminal::GameMap& m) { m.mutable_hgrids(0)->set_valid(false); },
         "road grid 1 serves lot 0, which is not a valid lot",
         [](const CGameMap& b) { EXPECT_EQ(b.roadGrid(1)->house, -1); }},
        {"road grid on a missing street",
         [](Terminal::GameMap& m) { m.mutable_rgrids(1)->set_street(3); },
         "road grid 1 names street 3 (1 streets), dropped",
         [](const CGameMap& b) { EXPECT_EQ(b.roadGrid(1)->street, -1); }},
        {"lot of an unknown size", [](Terminal::GameMap& m) { m.mutable_hgrids(1)->set_id(250); },
         "lot 1 has size kind 250, not 100/200/300: no house for it",
         [](const CGameMap& b) {
             EXPECT_FALSE(b.houseGrid(1)->valid);
             EXPECT_EQ(b.roadGrid(2)->house, -1);
             EXPECT_TRUE(b.houseGrid(0)->valid);
         },
         2},
        {"lot on a missing street",
         [](Terminal::GameMap& m) { m.mutable_hgrids(0)->set_street(1); },
         "lot 0 names street 1 (1 streets), dropped",
         [](const CGameMap& b) { EXPECT_EQ(b.houseGrid(0)->street, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal::GameMap m = smallBoard();
        c.spoil(m);
        engine::LogCapture logs;
        CGameMap b = CGameMap::fromProto(m);
        EXPECT_TRUE(logs.contains(c.log)) << logs.text();
        EXPECT_EQ(b.dropped(), c.drops);
        // The rest of the board is there.
        EXPECT_EQ(b.roadCount(), 3);
        // A lot that loses its validity stays in the list, since removing it would shift the
        // positions that road grids and streets refer to.
        EXPECT_EQ(b.houseCount(), 2);
        EXPECT_EQ(b.streetCount(), 1);
        EXPECT_EQ(b.roadGridPos(1), Vec2(300, 450));
        c.check(b);
    }
}

// Guards the log against a broken or huge message: the first 8 bad references get a line each, the
// others are only counted, and dropped() still reports all 200.
TEST(BoardBuild, AFloodOfBadReferencesLogsAFewAndACount) {
    Terminal::GameMap m = smallBoard();
    for (int i = 0; i < 200; ++i)
        m.mutable_streets(0)->add_rgrid_idxs(1000 + i);
    engine::LogCapture logs;
    CGameMap b = CGameMap::fromProto(m);
    EXPECT_EQ(b.dropped(), 200);
    EXPECT_TRUE(logs.contains("200 bad references dropped in all"));
    const std::string text = logs.text();
    int lines = 0;
    // The closing total does not contain the searched phrase, so only the lines for single
    // references are counted.
    for (size_t at = text.find("names road grid"); at != std::string::npos;
         at = text.find("names road grid", at + 1))
        ++lines;
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(b.street(0)->roads, (std::vector<int>{1, 2}));
}

// The indices tried are the first one past each list, negative ones and INT_MIN. Lookups by
// position answer nullptr or -1 and log, so callers have to check the result before using it.
TEST(BoardBuild, AccessorsRefuseIndicesOffTheMap) {
    CGameMap b = CGameMap::fromProto(smallBoard());
    engine::LogCapture logs;
    EXPECT_EQ(b.roadGrid(3), nullptr);
    EXPECT_EQ(b.roadGrid(INT_MIN), nullptr);
    EXPECT_EQ(b.houseGrid(2), nullptr);
    EXPECT_EQ(b.houseGrid(-1), nullptr);
    EXPECT_EQ(b.street(1), nullptr);
    EXPECT_EQ(b.street(-1), nullptr);
    // The answer -1 is the same as for a grid without a neighbour on that side; only the log tells
    // a bad index or direction apart. Directions start at 1, so 0 is refused as well.
    EXPECT_EQ(b.neighbour(5, CGameMap::kNorth), -1);
    EXPECT_EQ(b.neighbour(0, 0), -1);
    EXPECT_EQ(b.neighbour(0, 5), -1);
    EXPECT_EQ(b.houseGridForEdit(9), nullptr);
    EXPECT_TRUE(logs.contains("street 1 is not on the map (1 streets)"));
    EXPECT_TRUE(logs.contains("house position -1 is not on the map (2 lots)"));
    EXPECT_TRUE(logs.contains("direction 5 is not 1-4"));
    // An empty board answers every lookup with nothing.
    CGameMap empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.roadGrid(0), nullptr);
    EXPECT_EQ(empty.roadGridAt({0, 0}), -1);
    EXPECT_EQ(empty.houseGridAt({0, 0}), -1);
}

// Walks the links as fromProto left them: going to a neighbour and back must return to the same
// grid, and a road grid may only serve a valid lot.
TEST(BoardBuild, ServerBoardsKeepTheirLinksAndFlags) {
    for (const NamedMap& nm : allBoards()) {
        SCOPED_TRACE(nm.name);
        CGameMap b = CGameMap::fromProto(nm.map);
        int valid = 0;
        for (int i = 0; i < b.roadCount(); ++i) {
            const auto* g = b.roadGrid(i);
            for (int dir = 1; dir <= 4; ++dir) {
                int n = b.neighbour(i, dir);
                if (n == -1) continue;
                // Links are symmetric: north and south, east and west.
                static const int kBack[5] = {0, CGameMap::kSouth, CGameMap::kNorth, CGameMap::kEast,
                                             CGameMap::kWest};
                EXPECT_EQ(b.neighbour(n, kBack[dir]), i);
            }
            if (g->house != -1) {
                EXPECT_TRUE(b.houseGrid(g->house)->valid);
            }
        }
        // Adding the bool counts the valid lots. On map4 three lots are marked as not existing,
        // yet they still count in houseCount().
        for (const auto& h : b.houses())
            valid += h.valid;
        if (nm.name == "map4")
            EXPECT_EQ(valid, b.houseCount() - 3);
        else
            EXPECT_EQ(valid, b.houseCount());
    }
}

// ---- merging lots ----

TEST(BoardMerge, TheFirstLotTakesTheOthersIn) {
    // Both lots are made size 100, so merging them gives 200, which is also the return value. The
    // survivor is the lot named first; the other becomes invalid, its road grid is pointed at the
    // survivor, and it leaves the street's list.
    Terminal::GameMap m = smallBoard();
    m.mutable_hgrids(1)->set_id(100);
    m.mutable_hgrids(0)->set_dir(CGameMap::kNorth);
    CGameMap b = CGameMap::fromProto(m);
    ASSERT_EQ(b.mergeLots({0, 1}), 200);
    EXPECT_EQ(b.houseGrid(0)->id, 200);
    // The anchor holds the smallest y, so growing towards -y moves it from 5 to 4 while x stays.
    EXPECT_EQ(b.houseGrid(0)->y, 4);  // facing north it grows towards -y
    EXPECT_EQ(b.houseGrid(0)->x, 1);
    EXPECT_FALSE(b.houseGrid(1)->valid);
    EXPECT_EQ(b.roadGrid(2)->house, 0);
    EXPECT_EQ(b.street(0)->houses, (std::vector<int>{0}));

    // Facing west it grows towards +x; any other side keeps the anchor.
    m.mutable_hgrids(0)->set_dir(CGameMap::kWest);
    // The merge changed b, so the board is rebuilt from the message, which still holds both lots.
    // The anchor also holds the largest x, so growing towards +x moves it from 1 to 2.
    b = CGameMap::fromProto(m);
    ASSERT_EQ(b.mergeLots({0, 1}), 200);
    EXPECT_EQ(b.houseGrid(0)->x, 2);
    EXPECT_EQ(b.houseGrid(0)->y, 5);
    m.mutable_hgrids(0)->set_dir(CGameMap::kSouth);
    b = CGameMap::fromProto(m);
    // Naming lot 1 first makes it the survivor and its own dir counts, which addLot set to 2. The
    // anchor (2, 6) stays, and road grid 1 now serves lot 1.
    ASSERT_EQ(b.mergeLots({1, 0}), 200);
    EXPECT_EQ(b.houseGrid(1)->x, 2);
    EXPECT_EQ(b.houseGrid(1)->y, 6);
    EXPECT_EQ(b.roadGrid(1)->house, 1);
}

// A refused merge returns 0 and must leave no half-made change, so the checks cover the size, the
// validity, the road link and the street list.
TEST(BoardMerge, AMergeNamingNoLotChangesNothing) {
    Terminal::GameMap m = smallBoard();
    m.mutable_hgrids(1)->set_id(100);
    addLot(m, 100, 4, 4, 0)->set_valid(false);
    // In order: no lots, a position past the list, a negative one, the same lot twice, and lot 2,
    // which is not valid. Lots 0 and 1 alone would merge, so each refusal comes from the positions
    // named.
    const std::vector<std::vector<int>> refused = {{}, {0, 7}, {-1, 0}, {0, 0}, {0, 2}};
    for (const auto& positions : refused) {
        CGameMap b = CGameMap::fromProto(m);
        engine::LogCapture logs;
        EXPECT_EQ(b.mergeLots(positions), 0);
        EXPECT_EQ(b.houseGrid(0)->id, 100);
        EXPECT_TRUE(b.houseGrid(1)->valid);
        EXPECT_EQ(b.roadGrid(2)->house, 1);
        EXPECT_EQ(b.street(0)->houses, (std::vector<int>{0, 1}));
    }
    // The same pair is refused once lot 0 has no street.
    m.mutable_hgrids(0)->set_street(-1);
    CGameMap b = CGameMap::fromProto(m);
    EXPECT_EQ(b.mergeLots({0, 1}), 0);
    EXPECT_TRUE(b.houseGrid(1)->valid);
}

// Every merge the game server can make on its boards leaves the client's board as the server's.
TEST(BoardMerge, AgreesWithTheServersBoard) {
    int merges = 0;
    for (const char* name : {"map1", "map2", "map3", "map4"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto server = rules::CBoard::parse(
            name, readSourceFile(std::string("res/server/maps/") + name + ".json"), &error);
        ASSERT_TRUE(server) << error;
        const int nh = static_cast<int>(server->houses().size());
        // Both orders of each pair are tried, because the first lot is the survivor and its facing
        // decides where the anchor goes.
        for (int f = 0; f < nh; ++f)
            for (int g = 0; g < nh; ++g) {
                // merge changes the board it is called on, so each pair gets its own copy. Pairs
                // the server refuses are skipped, and nothing is compared for them.
                rules::CBoard theirs = *server;
                if (f == g || !theirs.merge({f, g})) continue;
                CGameMap ours = CGameMap::fromProto(serverMap(name));
                ASSERT_EQ(ours.mergeLots({f, g}), theirs.houses()[f].id);
                ++merges;
                for (int h = 0; h < nh; ++h) {
                    const auto& t = theirs.houses()[h];
                    const auto* o = ours.houseGrid(h);
                    EXPECT_EQ(o->id, t.id);
                    EXPECT_EQ(o->x, t.x);
                    EXPECT_EQ(o->y, t.y);
                    EXPECT_EQ(o->valid, t.valid);
                }
                // The road links and street lists are compared in full, not only for the two lots,
                // so a link left on the absorbed lot would show.
                for (size_t r = 0; r < theirs.roads().size(); ++r)
                    EXPECT_EQ(ours.roads()[r].house, theirs.roads()[r].house);
                for (size_t s = 0; s < theirs.streets().size(); ++s)
                    EXPECT_EQ(ours.streets()[s].houses, theirs.streets()[s].hgrids);
            }
    }
    // Without a lower bound the test would pass even if the server's board refused every pair.
    EXPECT_GT(merges, 10);
}
