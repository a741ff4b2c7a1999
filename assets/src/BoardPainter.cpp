/*
 * Turns a board's JSON text into pictures. Board::parse checks and stores the fields, paint lays
 * scenery, lots and road over each other in that order, and icon shrinks a finished picture into a
 * small frame. Where no board data exists, paintPlain uses the same scenery with the id written on
 * it. The scenery follows from the id and the canvas size alone, so a given board is drawn alike
 * each time.
 */
#include "BoardPainter.h"

#include <algorithm>
#include <cmath>

#include "json/Json.h"

namespace assets {
namespace {

int intOf(const cJSON* obj, const char* key, int fallback) {
    return json::i32Or(obj, key, fallback);
}

// The key `a` wins when both are present; the result is null when neither holds an array.
const cJSON* arrayOf(const cJSON* root, const char* a, const char* b) {
    const cJSON* v = json::array(root, a);
    return v ? v : json::array(root, b);
}

// A small fixed generator: the scenery must be the same on every run.
unsigned nextRandom(unsigned& state) {
    // Unsigned arithmetic wraps by definition, which the generator relies on. The shift drops the
    // low bits, and the result lies in 0..32767.
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
}

// paint picks from this table with `% 4`, so the count there must follow the table's length.
const Rgba kStreetColours[] = {
    {214, 196, 160, 255}, {200, 186, 170, 255}, {220, 205, 150, 255}, {196, 200, 170, 255}};

}  // namespace

// Expects a fresh Board, because road cells and lots are appended to whatever is there. On failure
// some fields may already be filled in, so the board should only be used after a true result.
bool Board::parse(const std::string& text, const std::string& fallbackId, std::string* error) {
    json::Ptr root = json::parse(text);
    if (!root || !cJSON_IsObject(root.get())) {
        *error = "not a JSON object";
        return false;
    }
    // Boards may be wrapped as {"gamemap": {...}}.
    const cJSON* map = json::object(root.get(), "gamemap");
    if (!map) map = root.get();
    id = json::textOr(map, "id", fallbackId);
    pic = json::textOr(map, "pic");
    width = intOf(map, "width", 0);
    height = intOf(map, "height", 0);
    // The emptiness test comes first, so pic[0] below it always reads a real character. Names that
    // climb out of the picture directory or start at the root are refused.
    if (pic.empty() || pic.find("..") != std::string::npos || pic[0] == '/') {
        *error = "missing or unsafe \"pic\"";
        return false;
    }
    // A missing key was read as 0 and is caught here too; 64 and 8192 themselves are accepted.
    if (width < 64 || height < 64 || width > 8192 || height > 8192) {
        *error = "bad \"width\"/\"height\"";
        return false;
    }
    const cJSON* roads = arrayOf(map, "roadgrids", "rgrids");
    const cJSON* lots = arrayOf(map, "houses", "hgrids");
    if (!roads) {
        *error = "no road grids";
        return false;
    }
    for (const cJSON* r : json::items(roads))
        road.push_back(BoardCell{intOf(r, "id", 0), intOf(r, "x", 0), intOf(r, "y", 0)});
    for (const cJSON* l : json::items(lots)) {
        // The lot's size comes from its "id" key, not from a key of its own.
        BoardLot lot{intOf(l, "id", 100), intOf(l, "x", 0), intOf(l, "y", 0), intOf(l, "street", 0),
                     true};
        lot.valid = json::boolOr(l, "valid", true);
        // Unknown sizes become one cell, which keeps `size / 100` in paint between 1 and 3.
        if (lot.size != 100 && lot.size != 200 && lot.size != 300) lot.size = 100;
        this->lots.push_back(lot);
    }
    return true;
}

// Fills the backdrop and scatters trees from the seed. The random draws are taken in a fixed
// order, x, y, then radius, so an extra draw would move the trees that follow.
void BoardPainter::ground(Canvas& c, unsigned seed, const std::string& id) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Each of the four maps has its own country, so the pages of the room dialog differ at a
    // glance: green town, harbour, snow, desert. Any other board gets the green town.
    struct Theme {
        Rgba top, bottom, tree, leaf;
    };
    static const Theme themes[] = {
        {{118, 172, 92, 255}, {92, 150, 76, 255}, {60, 120, 60, 255}, {90, 150, 80, 255}},
        {{104, 168, 120, 255}, {80, 140, 110, 255}, {50, 110, 80, 255}, {80, 150, 110, 255}},
        {{232, 238, 246, 255}, {206, 216, 230, 255}, {70, 110, 90, 255}, {240, 246, 250, 255}},
        {{226, 196, 136, 255}, {204, 170, 110, 255}, {90, 130, 70, 255}, {120, 160, 90, 255}},
    };
    int t = 0;
    if (id == "map2") t = 1;
    if (id == "map3") t = 2;
    if (id == "map4") t = 3;
    const Theme& th = themes[t];
    c.gradientRect(0, 0, w, h, th.top, th.bottom);
    unsigned state = seed;
    if (t == 1) {
        // The harbour: a strip of sea along the top edge.
        c.fillRect(0, 0, w, h * 0.06f, Rgba{70, 130, 200, 255});
        // Ellipses 68 wide every 60 pixels overlap a little and turn the straight shore into a
        // wavy one.
        for (float x = 0; x < w; x += 60)
            c.fillEllipse(x, h * 0.06f, 34, 8, Rgba{70, 130, 200, 255});
    }
    // One tree for 40000 pixels: a 2000 x 1000 board gets 50.
    int trees = static_cast<int>(w * h / 40000);
    for (int i = 0; i < trees; ++i) {
        float x = static_cast<float>(nextRandom(state) % std::max(1, c.width()));
        float y = static_cast<float>(nextRandom(state) % std::max(1, c.height()));
        // Radii run from 10 to 23.
        float r = 10.0f + nextRandom(state) % 14;
        // The shadow goes down first so that the tree covers part of it.
        c.fillEllipse(x, y + r * 0.8f, r, r * 0.35f, Rgba{0, 0, 0, 50});
        if (t == 2) {
            // Snowy pines.
            c.fillPolygon({{x, y - r * 1.4f}, {x + r, y + r * 0.6f}, {x - r, y + r * 0.6f}},
                          th.tree);
            // The cap follows the pine's own slope: 0.9 r below the tip the tree is 0.45 r wide on
            // either side.
            c.fillPolygon(
                {{x, y - r * 1.4f}, {x + r * 0.45f, y - r * 0.5f}, {x - r * 0.45f, y - r * 0.5f}},
                th.leaf);
        } else if (t == 3) {
            // Cactus and rocks.
            c.fillRoundRect(x - r * 0.2f, y - r, r * 0.4f, r * 1.6f, r * 0.2f, th.tree);
            c.fillRoundRect(x - r * 0.7f, y - r * 0.4f, r * 0.35f, r * 0.7f, r * 0.17f, th.tree);
        } else {
            c.fillCircle(x, y, r, th.tree);
            c.fillCircle(x - r * 0.3f, y - r * 0.3f, r * 0.5f, th.leaf);
        }
    }
}

Canvas BoardPainter::paint(const Board& board) {
    Canvas c(board.width, board.height);
    unsigned seed = 7;
    // The cast gives the same seed whether plain char is signed or not.
    for (char ch : board.id)
        seed = seed * 31 + static_cast<unsigned char>(ch);
    ground(c, seed, board.id);
    // Lots first, then the road over them: a lot never covers a road cell on a sane board.
    for (const auto& lot : board.lots) {
        if (!lot.valid) continue;
        int n = lot.size / 100;
        Point tl = cellTopLeft(lot.x, lot.y);
        // A lot grows from its cell towards smaller x and larger y, so its left corner stays put
        // while its top rises 25 pixels for each extra cell. A 200 lot at (4, 6) has its cell at
        // (100, 250), so top is 225 and the centre is (200, 275).
        float top = tl.y - 25.0f * (n - 1);
        float cx = tl.x + 50.0f * n, cy = top + 25.0f * n;
        // The unsigned cast keeps a negative street inside the table: -1 gives index 3.
        Rgba col = kStreetColours[static_cast<unsigned>(lot.street) % 4];
        // Slightly smaller than the lot's cells, so neighbouring lots keep a thin gap; the lighter
        // diamond on top leaves this one as a rim.
        c.fillDiamond(cx, cy, 50.0f * n - 1, 25.0f * n - 0.5f, shadeColour(col, 0.75f));
        c.fillDiamond(cx, cy, 50.0f * n - 5, 25.0f * n - 3, col);
        // Faint seams show the cells inside a large lot.
        for (int i = 0; n > 1 && i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Point cell = cellTopLeft(lot.x - i, lot.y + j);
                c.strokeDiamond(cell.x + 50, cell.y + 25, 46, 23, 1,
                                withAlpha(shadeColour(col, 0.6f), 110));
            }
    }
    for (const auto& cell : board.road) {
        Point tl = cellTopLeft(cell.x, cell.y);
        float cx = tl.x + 50, cy = tl.y + 25;
        // Full cell size, so adjoining road cells meet without ground showing between them.
        c.fillDiamond(cx, cy, 50, 25, Rgba{120, 110, 100, 255});
        c.fillDiamond(cx, cy, 46, 23, Rgba{168, 154, 132, 255});
        c.fillCircle(cx, cy, 2.5f, Rgba{240, 235, 220, 200});
    }
    return c;
}

Canvas BoardPainter::paintPlain(const std::string& id, int width, int height) {
    Canvas c(width, height);
    unsigned seed = 11;
    for (char ch : id)
        seed = seed * 31 + static_cast<unsigned char>(ch);
    ground(c, seed, id);
    m_text.drawCentred(c, id, width / 2.0f, height / 2.0f, width / 3, height / 6,
                       Rgba{255, 255, 255, 255}, 2);
    return c;
}

Canvas BoardPainter::icon(const Canvas& map, int width, int height) {
    Canvas c(width, height);
    // The frame is painted first; the canvas outside its rounded corners stays transparent.
    c.fillRoundRect(0, 0, static_cast<float>(width), static_cast<float>(height), 14,
                    Rgba{40, 60, 40, 255});
    // Fit the whole board inside the icon, keeping its proportions.
    float k = std::min((width - 12.0f) / std::max(1, map.width()),
                       (height - 12.0f) / std::max(1, map.height()));
    // The 12 pixels taken off above leave at least 6 on each side. A 1600 x 800 map in a 112 x 92
    // icon gets k = 0.0625, so it is drawn 100 x 50 at (6, 21). The lower bound of 1 matters for
    // very thin maps, as drawScaled draws nothing at size 0.
    int w = std::max(1, static_cast<int>(map.width() * k)),
        h = std::max(1, static_cast<int>(map.height() * k));
    c.drawScaled(map, (width - w) / 2, (height - h) / 2, w, h);
    return c;
}

}  // namespace assets
