#pragma once

#include <cstdint>
#include <string>

// Whether drawing only what changed shows the same picture as drawing everything: what the
// last tracked frame left in the frame buffer is compared with a full redraw of the same state.

namespace engine::testing {

struct RedrawDifference {
    long pixels = 0;  // pixels that differ in any channel
    int firstX = -1;  // the first of them, row by row
    int firstY = -1;
    uint32_t trackedPixel = 0;  // ARGB there, as drawn tracked and in full
    uint32_t fullPixel = 0;
    int minX = 0, minY = 0, maxX = -1, maxY = -1;  // box around every difference
    // "" when equal; otherwise a line for a failure message.
    std::string describe() const;
};

// Draws the running scene in full (no kept pictures) over what tracked frames drew and
// compares the two. The frame buffer then holds the full redraw, so tracked frames that
// follow build on a correct picture. When `saveAs` is given and they differ, both pictures
// are saved as saveAs + "_tracked.png" and "_full.png".
RedrawDifference compareWithFullRedraw(const std::string& saveAs = "");

}  // namespace engine::testing
