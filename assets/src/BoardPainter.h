#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "TextPainter.h"

namespace assets {

struct BoardCell {
    int kind = 0;
    int x = 0, y = 0;
};

struct BoardLot {
    int size = 100;  // 100, 200 or 300: the side is size / 100 cells
    int x = 0, y = 0;
    int street = 0;
    bool valid = true;
};

// The part of a board file the pictures need: the picture name, its size, and where the
// road cells and lots lie on the grid.
struct Board {
    std::string id;   // "map1" ...; from the "id" key or the file name
    std::string pic;  // picture file under the map picture directory
    int width = 0, height = 0;
    std::vector<BoardCell> road;
    std::vector<BoardLot> lots;

    // Reads a board file; false with `error` set when it is not a usable board.
    bool parse(const std::string& text, const std::string& fallbackId, std::string* error);
};

// Draws a board's picture so that the road and the lots lie exactly where the grid
// coordinates put them: a cell (x, y) is the 100 x 50 diamond whose bounding box has its
// left edge at (y - x) * 50 and its top edge (x + y) * 25 pixels below the top.
class BoardPainter {
  public:
    explicit BoardPainter(TextPainter& text) : m_text(text) {}

    Canvas paint(const Board& board);
    // A town with no road, for a map whose board file is missing.
    Canvas paintPlain(const std::string& id, int width, int height);
    // The whole board shrunk into a picture of the given size; no caption, as the screens that
    // show it name the map themselves.
    Canvas icon(const Canvas& map, int width, int height);

    // Top-left of the bounding box of cell (x, y) in picture coordinates (y down).
    static Point cellTopLeft(int x, int y) { return Point{(y - x) * 50.0f, (x + y) * 25.0f}; }

  private:
    void ground(Canvas& c, unsigned seed, const std::string& id);
    TextPainter& m_text;
};

}  // namespace assets
