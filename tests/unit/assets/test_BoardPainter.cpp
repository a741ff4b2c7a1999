/*
 * Parses board descriptions and checks the painted canvas by sampling pixels at places worked out
 * from the grid. BoardPainter::cellTopLeft turns a cell into the corner of its box, and offsets
 * from there reach points inside the diamond. Road is recognised by its exact colour and grass by
 * how green it is, so changing the painter's colours means changing these helpers. Parsing is
 * tested apart from painting: bad boards have to fail with a telling message, and boards with the
 * server's key names have to be read as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "BoardPainter.h"
#include "TextPainter.h"

namespace {

// A small square road ring with one lot of each size beside it.
const char* kBoard = R"({
  "pic": "test_town.png", "width": 800, "height": 500,
  "roadgrids": [
    {"id": 0, "x": 0, "y": 2}, {"id": 1, "x": 0, "y": 3}, {"id": 0, "x": 0, "y": 4},
    {"id": 0, "x": 1, "y": 4}, {"id": 6, "x": 2, "y": 4}, {"id": 0, "x": 2, "y": 3},
    {"id": 0, "x": 2, "y": 2}, {"id": 0, "x": 1, "y": 2}
  ],
  "houses": [
    {"id": 100, "x": 1, "y": 3, "dir": 1, "street": 0},
    {"id": 200, "x": 4, "y": 5, "dir": 2, "street": 1},
    {"id": 100, "x": 1, "y": 6, "dir": 3, "street": -1, "valid": false}
  ]
})";

// Grid points are in floating point; the cast drops the fraction to give a pixel.
assets::Rgba at(const assets::Canvas& c, assets::Point p) {
    return c.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

// An exact match, so a point blended with a dot or an edge does not count as road.
bool isRoad(assets::Rgba c) {
    return c.r == 168 && c.g == 154 && c.b == 132;
}
// Green must lead both other channels by more than 30, which allows for shades of grass.
bool isGrass(assets::Rgba c) {
    return c.g > c.r + 30 && c.g > c.b + 30;
}

}  // namespace

TEST(BoardPainter, DrawsTheRoadAndTheLotsWhereTheGridPutsThem) {
    assets::TextPainter text(TOLV_FONT_PATH);
    ASSERT_TRUE(text.ok());
    assets::Board board;
    std::string error;
    ASSERT_TRUE(board.parse(kBoard, "test", &error)) << error;
    EXPECT_EQ(board.pic, "test_town.png");
    // Eight cells surround (1, 3): x from 0 to 2 and y from 2 to 4, without the middle one.
    ASSERT_EQ(board.road.size(), 8u);
    assets::Canvas c = assets::BoardPainter(text).paint(board);
    ASSERT_EQ(c.width(), 800);
    ASSERT_EQ(c.height(), 500);
    for (const auto& cell : board.road) {
        assets::Point tl = assets::BoardPainter::cellTopLeft(cell.x, cell.y);
        // The centre of the cell's diamond (a white dot marks it) and a point between the
        // centre and the left corner are road.
        EXPECT_TRUE(isRoad(at(c, {tl.x + 25, tl.y + 25}))) << cell.x << "," << cell.y;
        // The centre of the cell is at +50, +25, so this point lies 11 pixels above it, clear of
        // the white dot.
        EXPECT_TRUE(isRoad(at(c, {tl.x + 50, tl.y + 14}))) << cell.x << "," << cell.y;
    }
    // The ring encloses cell (1, 3): the 1x1 lot, paved, not road and not grass.
    assets::Point lot = assets::BoardPainter::cellTopLeft(1, 3);
    assets::Rgba inner = at(c, {lot.x + 50, lot.y + 25});
    EXPECT_FALSE(isRoad(inner));
    EXPECT_FALSE(isGrass(inner));
    // The 2x2 lot anchored at (4, 5) covers (4, 5), (3, 5), (4, 6) and (3, 6).
    for (auto [x, y] : {std::pair{4, 5}, {3, 5}, {4, 6}, {3, 6}}) {
        // The anchor is the cell with the larger x and the smaller y: the lot grows towards lower
        // x and higher y.
        assets::Point tl = assets::BoardPainter::cellTopLeft(x, y);
        assets::Rgba p = at(c, {tl.x + 50, tl.y + 25});
        EXPECT_FALSE(isGrass(p)) << x << "," << y;
        EXPECT_FALSE(isRoad(p)) << x << "," << y;
    }
    // A lot that does not exist on this map is not drawn; its cell stays grass.
    assets::Point gone = assets::BoardPainter::cellTopLeft(1, 6);
    EXPECT_TRUE(isGrass(at(c, {gone.x + 50, gone.y + 25}))) << "invalid lot drawn";
}

TEST(BoardPainter, TheSameBoardGivesTheSamePixels) {
    assets::TextPainter text(TOLV_FONT_PATH);
    assets::Board board;
    std::string error;
    ASSERT_TRUE(board.parse(kBoard, "test", &error));
    assets::BoardPainter painter(text);
    // One painter draws both times, so anything it kept from the first painting would show up in
    // the second.
    EXPECT_EQ(painter.paint(board).pixels(), painter.paint(board).pixels());
}

TEST(BoardPainter, RejectsBoardsItCannotDraw) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    };
    // Each row names a part of the message that has to appear. The row with a height of 90000
    // expects "width" too, because that word is in the message for either side being out of range.
    const Case cases[] = {
        {"not JSON", "[1, 2", "not a JSON object"},
        {"no picture", R"({"width": 800, "height": 500, "roadgrids": []})", "pic"},
        {"picture outside the tree",
         R"({"pic": "../../etc/x.png", "width": 800, "height": 500, "roadgrids": []})", "unsafe"},
        {"absolute picture",
         R"({"pic": "/tmp/x.png", "width": 800, "height": 500, "roadgrids": []})", "unsafe"},
        {"tiny", R"({"pic": "a.png", "width": 10, "height": 500, "roadgrids": []})", "width"},
        {"huge", R"({"pic": "a.png", "width": 800, "height": 90000, "roadgrids": []})", "width"},
        {"no road", R"({"pic": "a.png", "width": 800, "height": 500})", "road"},
    };
    for (const auto& c : cases) {
        assets::Board b;
        std::string error;
        EXPECT_FALSE(b.parse(c.text, "x", &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(BoardPainter, ReadsTheServerBoardsAndTheirKeys) {
    assets::Board b;
    std::string error;
    // This form wraps the board in "gamemap" and uses "rgrids" and "hgrids" for road and lots. The
    // id inside it wins over the name "file" given by the caller.
    ASSERT_TRUE(b.parse(R"({"gamemap": {"id": "map9", "pic": "m.png", "width": 400, "height": 300,
        "rgrids": [{"id": 3, "x": 1, "y": 2}], "hgrids": [{"id": 250, "x": 0, "y": 0}]}})",
                        "file", &error))
        << error;
    EXPECT_EQ(b.id, "map9");
    ASSERT_EQ(b.road.size(), 1u);
    EXPECT_EQ(b.road[0].kind, 3);
    ASSERT_EQ(b.lots.size(), 1u);
    EXPECT_EQ(b.lots[0].size, 100) << "an unknown lot size is drawn as one cell";
}
