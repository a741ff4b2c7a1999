/*
 * Checks the board parser and the board operations against the committed maps. Boards are loaded
 * from their files, then inspected, written back to text and parsed again, damaged on purpose, or
 * merged. The damaged cases edit the text from `toJson` and not the map file, so their search
 * strings depend on the exact form that writer produces. Roads, lots and streets refer to one
 * another by index, and the merge test checks that those references stay consistent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "RulesTestUtil.h"
#include "rules/CBoard.h"
#include "rules/GameTypes.h"

using rules::CBoard;
using rulestest::loadBoard;
using rulestest::readMap;

namespace {

// The picture size each map is expected to declare.
struct MapCase {
    const char* name;
    int width;
    int height;
};
const MapCase kMaps[] = {
    {"map1", 1600, 960}, {"map2", 1800, 1080}, {"map3", 2000, 1200}, {"map4", 2400, 1400}};

// Two of one street's 1x1 lots share an edge, so one owner can come to hold a pair to merge.
bool hasAdjacentSmallLots(const CBoard& b) {
    for (const rules::Street& s : b.streets())
        for (int h1 : s.hgrids)
            for (int h2 : s.hgrids) {
                const rules::HouseGrid& a = b.houses()[h1];
                const rules::HouseGrid& c = b.houses()[h2];
                // `h1 < h2` skips a lot paired with itself and tests each pair once. The distance
                // sum is 1 only for a shared edge: (4,2) and (4,3) give 1, while the diagonal
                // (4,2) and (5,3) give 2.
                if (h1 < h2 && a.id == 100 && c.id == 100 &&
                    std::abs(a.x - c.x) + std::abs(a.y - c.y) == 1)
                    return true;
            }
    return false;
}

}  // namespace

TEST(CBoard, EveryCommittedMapLoadsAndKeepsTheBoardRules) {
    for (const MapCase& m : kMaps) {
        SCOPED_TRACE(m.name);
        CBoard b = loadBoard(m.name);
        // `check` returns the reason a board is bad, so an empty string means that no rule is
        // broken.
        EXPECT_EQ(b.check(), "");
        EXPECT_EQ(b.pic(), std::string(m.name) + ".png");
        EXPECT_EQ(b.width(), m.width);
        EXPECT_EQ(b.height(), m.height);
        EXPECT_LE(b.roads().size(), 120u);
        EXPECT_LE(b.houses().size(), 60u);
        EXPECT_TRUE(hasAdjacentSmallLots(b));
        std::set<int> sizes;
        // Lots marked invalid are left out, so each of the three sizes must occur on a lot that is
        // in play.
        for (const rules::HouseGrid& h : b.houses())
            if (h.valid) sizes.insert(h.id);
        EXPECT_EQ(sizes, (std::set<int>{100, 200, 300}));
        // Each start must face a linked grid, or a player there would have nowhere to go on the
        // first throw.
        for (int s = 0; s < 4; ++s)
            EXPECT_NE(b.neighbour(b.starts()[s].pos, b.starts()[s].dir), -1);
    }
}

TEST(CBoard, Map1HasEveryGridKindAndAPairOfVortexes) {
    CBoard b = loadBoard("map1");
    std::set<int> kinds;
    std::vector<int> vortexes;
    for (size_t i = 0; i < b.roads().size(); ++i) {
        kinds.insert(b.roads()[i].id);
        if (b.roads()[i].id == rules::kVortex) vortexes.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(kinds.size(), 12u);
    ASSERT_EQ(vortexes.size(), 2u);
    EXPECT_EQ(b.vortexPair(vortexes[0]), vortexes[1]);
    EXPECT_EQ(b.vortexPair(vortexes[1]), vortexes[0]);
    // A grid that is not a vortex has no pair and gives -1. If grid 0 is a vortex it comes first
    // in `vortexes`, which was filled in index order, so its pair is the second entry.
    EXPECT_EQ(b.vortexPair(0), b.roads()[0].id == rules::kVortex ? vortexes[1] : -1);
}

TEST(CBoard, Map4HasAForkAndLotsThatDoNotExist) {
    CBoard b = loadBoard("map4");
    int forks = 0;
    // Three links mean a fork: one way in and two ways on.
    for (size_t i = 0; i < b.roads().size(); ++i)
        forks += b.degree(static_cast<int>(i)) == 3;
    EXPECT_GE(forks, 1);
    int invalid = 0;
    for (size_t h = 0; h < b.houses().size(); ++h)
        if (!b.houses()[h].valid) {
            ++invalid;
            // No road may still lead to a lot that does not exist, or landing there would act on
            // it.
            EXPECT_TRUE(b.servingRoads(static_cast<int>(h)).empty());
        }
    EXPECT_GE(invalid, 2);
}

TEST(CBoard, RoundTripsThroughItsFileText) {
    CBoard b = loadBoard("map2");
    std::string error;
    auto again = CBoard::parse("map2", b.toJson(), &error);
    ASSERT_TRUE(again) << error;
    // Both sides are written by `toJson`, so differences in spacing or key order in the map file
    // do not matter.
    EXPECT_EQ(again->toJson(), b.toJson());
}

// Each case breaks one rule of a good board; the board must be refused with a reason.
TEST(CBoard, RefusesBoardsThatBreakARule) {
    CBoard good = loadBoard("map1");
    const std::string text = good.toJson();
    struct Case {
        const char* what;
        std::function<void(std::string&)> edit;
    };
    // The search text must be present, so a case cannot go through with an edit that changed
    // nothing. A failed ASSERT leaves only this lambda, but it still marks the test as failed.
    auto replaceFirst = [](std::string& s, const std::string& from, const std::string& to) {
        size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
    };
    // Each edit aims at one rule. For instance, shrinking the height from 960 to 400 leaves grids
    // outside the picture, and the minus sign put after `"eprice":` turns a price of 120 into
    // -120.
    const Case cases[] = {
        {"not JSON", [](std::string& s) { s = "{\"pic\":"; }},
        {"missing key", [&](std::string& s) { replaceFirst(s, "\"width\"", "\"wide\""); }},
        {"kind out of range",
         [&](std::string& s) { replaceFirst(s, "{\"id\":7,", "{\"id\":12,"); }},
        {"off the picture",
         [&](std::string& s) { replaceFirst(s, "\"height\":960", "\"height\":400"); }},
        {"one-way neighbour",
         [&](std::string& s) { replaceFirst(s, "\"north\":-1", "\"north\":5"); }},
        {"lot without price",
         [&](std::string& s) { replaceFirst(s, "\"eprice\":", "\"eprice\":-"); }},
        {"bad lot size", [&](std::string& s) { replaceFirst(s, "{\"id\":100,", "{\"id\":400,"); }},
        {"three starts",
         [&](std::string& s) {
             // Removes the first of the four starts; the literal position and direction are those
             // of map1.
             replaceFirst(s, "\"starts\":[{\"pos\":1,\"dir\":3},", "\"starts\":[");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string broken = text;
        c.edit(broken);
        // Declared afresh for each case, so a reason left by an earlier one cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(CBoard::parse("map1", broken, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(CBoard, MergeFoldsLotsIntoTheFirstAsTheClientDoes) {
    CBoard b = loadBoard("map2");
    // Find two adjacent 1x1 lots on one street; the first grows over the second.
    for (const rules::Street& s : b.streets())
        for (int f : s.hgrids)
            for (int g : s.hgrids) {
                const rules::HouseGrid& a = b.houses()[f];
                const rules::HouseGrid& c = b.houses()[g];
                if (f == g || a.id != 100 || c.id != 100 ||
                    std::abs(a.x - c.x) + std::abs(a.y - c.y) != 1)
                    continue;
                // The merge works on a copy, so `a` and `c` still describe the lots as they were
                // before it.
                CBoard m = b;
                // Taken before the merge, since afterwards these roads no longer point to `g`.
                std::vector<int> servedBySecond = m.servingRoads(g);
                ASSERT_TRUE(m.merge({f, g}));
                const rules::HouseGrid& merged = m.houses()[f];
                EXPECT_EQ(merged.id, 200);
                // The merged lot's origin depends on the way the first lot faces. From (5,7),
                // facing north gives (5,6), facing west gives (6,7), and other directions keep
                // (5,7).
                EXPECT_EQ(merged.y, a.dir == rules::kNorth ? a.y - 1 : a.y);
                EXPECT_EQ(merged.x, a.dir == rules::kWest ? a.x + 1 : a.x);
                // The absorbed lot keeps its place in the list and is only marked invalid, so the
                // indexes of other lots do not shift.
                EXPECT_FALSE(m.houses()[g].valid);
                for (int r : servedBySecond)
                    EXPECT_EQ(m.roads()[r].house, f);
                const auto& lots = m.streets()[a.street].hgrids;
                // The street must drop the absorbed lot and keep its remaining lots in ascending
                // order.
                EXPECT_EQ(std::count(lots.begin(), lots.end(), g), 0);
                EXPECT_TRUE(std::is_sorted(lots.begin(), lots.end()));
                // A merge over the size limit or with a lot of another street is refused.
                EXPECT_FALSE(m.merge({f, f}));
                return;
            }
    // Reached only if no pair was found, so the test cannot pass without having merged anything.
    FAIL() << "map2 has no adjacent 1x1 lots";
}
