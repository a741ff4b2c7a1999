#pragma once

// What every showcase program (the engine demo, the galleries) does around its own scene: open
// a 1280 x 720 view in a window or headless, then either run the real frame loop or step an
// exact number of fixed frames so a capture shows the same picture every time.

namespace engine {
class View;
}

namespace engine::testing {

// The view, handed to the Director with the design resolution and the 1/60 s frame interval.
// Null when a window cannot be opened.
View* openShowcaseView(const char* title, bool window);

// frames < 0: the real-time main loop, returning its status. Otherwise `frames` fixed steps (fewer
// when the window is closed or the Director ends), returning 0. With TOLV_CHECK_REDRAW=1 every
// fixed step is drawn and compared with a full redraw; any difference is printed and the
// result is 3.
int runShowcase(int frames);

}  // namespace engine::testing
