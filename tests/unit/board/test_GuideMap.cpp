/*
 * Checks how the JSON text of a guide map turns into a Terminal::GameMap and whether the guide's
 * own board can be played on. The first tests hand strings to CGameCfg::readGuideGameMap through a
 * small helper, while the GuideMapLoad test goes through loadGuideGameMap and a file. The last two
 * take the guide board itself, once as JSON through the rules::CBoard parser and once as a
 * CGameMap whose neighbours and lots must fit a fixed walk.
 */
#include <gtest/gtest.h>

#include <string>

#include "BoardMaps.h"
#include "config/CGameCfg.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "game/CGameMap.h"
#include "json/Json.h"
#include "support/TestDir.h"

namespace {

Terminal::GameMap read(const std::string& text, bool* ok = nullptr) {
    Terminal::GameMap map;
    // A value set beforehand shows that reading starts from a cleared map: a text without a pic
    // must give an empty pic, not this one.
    map.set_pic("left over");
    bool r = CGameCfg::readGuideGameMap(text, &map);
    if (ok) *ok = r;
    return map;
}

}  // namespace

TEST(GuideMapFile, EveryKeyGoesToItsField) {
    bool ok = false;
    Terminal::GameMap m = read(R"({"pic": "g.png", "width": 900, "height": 500,
        "streets": [{"roadgrids": [1, 0], "houses": [2]}],
        "roadgrids": [{"north": 1, "south": -1, "west": 3, "east": 4, "id": 9, "x": 2, "y": 7,
                       "house": 0, "street": 0}],
        "houses": [{"id": 100, "x": 1, "y": 2, "dir": 4, "street": 0},
                   {"id": 200, "x": 3, "y": 4, "dir": 1, "street": 0},
                   {"id": 300, "x": 5, "y": 6, "dir": 2, "street": 1},
                   {"id": 150, "x": 0, "y": 0, "dir": 3, "street": 1}]})",
                               &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.pic(), "g.png");
    EXPECT_EQ(m.width(), 900);
    EXPECT_EQ(m.height(), 500);
    ASSERT_EQ(m.streets_size(), 1);
    EXPECT_EQ(m.streets(0).rgrid_idxs_size(), 2);
    // Indices are taken as written and not checked against the lists: 1 is accepted here although
    // the map has a single road grid, whose index is 0.
    EXPECT_EQ(m.streets(0).rgrid_idxs(0), 1);
    EXPECT_EQ(m.streets(0).hgrid_idxs(0), 2);
    ASSERT_EQ(m.rgrids_size(), 1);
    const auto& g = m.rgrids(0);
    EXPECT_EQ(g.north(), 1);
    EXPECT_EQ(g.south(), -1);
    EXPECT_EQ(g.west(), 3);
    EXPECT_EQ(g.east(), 4);
    EXPECT_EQ(g.id(), 9);
    EXPECT_EQ(g.x(), 2);
    EXPECT_EQ(g.y(), 7);
    EXPECT_EQ(g.house(), 0);
    EXPECT_EQ(g.street(), 0);
    ASSERT_EQ(m.hgrids_size(), 4);
    // Lots of the guide exist; their price follows their size (any other size costs 600).
    const int prices[] = {200, 400, 600, 600};
    // The house id decides the price: 100 gives 200, 200 gives 400, 300 gives 600, and 150 falls
    // to the 600 of other sizes. The text holds neither eprice nor valid, so the reader fills in
    // both.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(m.hgrids(i).valid());
        EXPECT_EQ(m.hgrids(i).eprice(), prices[i]);
    }
    EXPECT_EQ(m.hgrids(1).dir(), 1);
    EXPECT_EQ(m.hgrids(2).street(), 1);
}

TEST(GuideMapFile, AbsentKeysReadAsZeroOrEmpty) {
    struct Case {
        const char* text;
        int roads, houses, streets;
    } cases[] = {
        {"{}", 0, 0, 0},
        {R"({"roadgrids": [{}], "houses": [{}], "streets": [{}]})", 1, 1, 1},
        {R"({"roadgrids": "no list", "houses": 7, "streets": null})", 0, 0, 0},
        {R"({"roadgrids": [5, "x"], "streets": [{"roadgrids": ["a", 1.5, 2]}]})", 2, 0, 1},
    };
    // A list key of the wrong type counts as an empty list, but an element of the wrong type keeps
    // its place: [5, "x"] still gives two road grids, both full of zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        Terminal::GameMap m = read(c.text, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(m.pic(), "");
        EXPECT_EQ(m.width(), 0);
        EXPECT_EQ(m.height(), 0);
        EXPECT_EQ(m.rgrids_size(), c.roads);
        EXPECT_EQ(m.hgrids_size(), c.houses);
        EXPECT_EQ(m.streets_size(), c.streets);
        for (const auto& g : m.rgrids()) {
            EXPECT_EQ(g.north(), 0);
            EXPECT_EQ(g.house(), 0);
            EXPECT_EQ(g.x(), 0);
        }
        for (const auto& h : m.hgrids()) {
            EXPECT_EQ(h.id(), 0);
            // A house without an id reads as id 0, which is no known size, hence 600.
            EXPECT_EQ(h.eprice(), 600);
        }
    }
    // Values that are not whole numbers read as 0 too.
    Terminal::GameMap m = read(R"({"width": "wide", "height": 2.5, "streets": [{"roadgrids":
        ["a", 1.5, 2]}]})");
    EXPECT_EQ(m.width(), 0);
    EXPECT_EQ(m.height(), 0);
    // Unreadable entries become 0 instead of being dropped, so the 2 stays at index 2.
    ASSERT_EQ(m.streets(0).rgrid_idxs_size(), 3);
    EXPECT_EQ(m.streets(0).rgrid_idxs(0), 0);
    EXPECT_EQ(m.streets(0).rgrid_idxs(2), 2);
}

TEST(GuideMapFile, TextThatIsNotAnObjectGivesAnEmptyMap) {
    for (const char* text : {"", "{", "[1, 2]", "\"map\"", "{\"pic\": \"a\"} trailing", "null"}) {
        SCOPED_TRACE(text);
        // Starts as true, so the false below has to come from the read.
        bool ok = true;
        Terminal::GameMap m = read(text, &ok);
        EXPECT_FALSE(ok);
        // A serialized size of 0 means that no field holds anything, so the helper's "left over"
        // and the "a" before the trailing text are both gone.
        EXPECT_EQ(m.ByteSizeLong(), 0u);
    }
}

using GuideMapLoad = GuideFileTest;

TEST_F(GuideMapLoad, MissingOrBrokenFileMeansNoGuideGame) {
    Terminal::GameMap m;
    // A failed load has to clear the map too, so this width must not survive it.
    m.set_width(5);
    engine::LogCapture logs;
    EXPECT_FALSE(CGameCfg::instance()->loadGuideGameMap(&m));
    EXPECT_EQ(m.width(), 0);
    EXPECT_TRUE(logs.contains("guidemap.json not found, no guide game"));
    install("{\"pic\": ");
    EXPECT_FALSE(CGameCfg::instance()->loadGuideGameMap(&m));
    EXPECT_TRUE(logs.contains("guidemap.json does not parse, no guide game"));
    install(R"({"pic": "p.png", "roadgrids": [{"x": 1}]})");
    EXPECT_TRUE(CGameCfg::instance()->loadGuideGameMap(&m));
    EXPECT_EQ(m.pic(), "p.png");
    EXPECT_EQ(m.rgrids(0).x(), 1);
}

// The guide board passes the game server's own board checks once given what only server boards
// carry (prices, the valid flags, four starts), and it fits the guide's scripted game.
TEST(GuideMapBoard, PassesTheServerBoardRules) {
    json::Ptr root = json::parse(readSourceFile("res/guidemap.json"));
    ASSERT_TRUE(root);
    cJSON* houses = cJSON_GetObjectItemCaseSensitive(root.get(), "houses");
    for (cJSON* h = houses ? houses->child : nullptr; h; h = h->next) {
        // The board parser gets the printed JSON, not the map that readGuideGameMap fills, so
        // prices and flags have to be added by hand.
        json::addInt(h, "eprice", 100);
        json::addBool(h, "valid", true);
    }
    // Once added, the array belongs to root and starts merely points into it; each start object is
    // handed over by move.
    cJSON* starts = json::addItem(root.get(), "starts", json::newArray());
    for (auto [pos, dir] : {std::pair{8, 2}, {5, 3}, {3, 3}, {12, 2}}) {
        json::Ptr s = json::newObject();
        json::addInt(s.get(), "pos", pos);
        json::addInt(s.get(), "dir", dir);
        json::pushItem(starts, std::move(s));
    }
    std::string error;
    EXPECT_TRUE(rules::CBoard::parse("guide", json::print(root.get()), &error)) << error;
}

TEST(GuideMapBoard, FitsTheScriptedGame) {
    engine::LogCapture logs;
    CGameMap b = CGameMap::fromProto(guideMap());
    EXPECT_EQ(b.dropped(), 0) << logs.text();
    EXPECT_EQ(b.pic(), "guidemap.png");
    // Seat 0 starts on 8 facing south and walks 9 ... 16; seat 2 starts on 3 facing west and
    // walks 4 ... 12.
    EXPECT_EQ(b.neighbour(8, CGameMap::kSouth), 9);
    EXPECT_EQ(b.neighbour(3, CGameMap::kWest), 4);
    // Every grid from 3 to 15 needs the next number among its four neighbours, so 3, 4 ... 16 is
    // one walk without a gap, whichever way each step turns.
    for (int pos = 3; pos < 16; ++pos) {
        const auto* g = b.roadGrid(pos);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->north == pos + 1 || g->south == pos + 1 || g->east == pos + 1 ||
                    g->west == pos + 1)
            << pos;
    }
    // The lots the script buys, builds on and pays rent at.
    EXPECT_EQ(b.roadGrid(13)->house, 0);
    // The value is an index into the houses, not an id, so grids 12 and 13 share lot 0 just as 11
    // and 14 share lot 1.
    EXPECT_EQ(b.roadGrid(12)->house, 0);
    EXPECT_EQ(b.roadGrid(7)->house, 2);
    EXPECT_EQ(b.roadGrid(14)->house, 1);
    EXPECT_EQ(b.roadGrid(11)->house, 1);
    EXPECT_EQ(b.houseGrid(1)->id, 300);
    // Where the heroes walk, the grids are plain road.
    for (int pos : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        EXPECT_EQ(b.roadGrid(pos)->id, 0) << pos;
}
