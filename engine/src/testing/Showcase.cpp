/*
 * Opens a view for a demo program and runs it, either in the normal main loop or for a fixed
 * number of frames. In a fixed run, setting TOLV_CHECK_REDRAW to 1 compares each frame with a full
 * redraw, prints the differences and turns them into the exit status. openShowcaseView() hands its
 * view to the Director, where runShowcase() picks it up.
 */
#include "engine/testing/Showcase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Director.h"
#include "engine/View.h"
#include "engine/testing/RedrawCheck.h"

namespace engine::testing {

View* openShowcaseView(const char* title, bool window) {
    View* view = window ? View::createWindow(title, 1280, 720) : View::create(title);
    if (!view) return nullptr;
    view->setDesignResolution(1280, 720, View::Policy::FixedHeight);
    Director* director = Director::getInstance();
    director->setView(view);
    director->setFrameInterval(1.0 / 60);
    return view;
}

int runShowcase(int frames) {
    Director* director = Director::getInstance();
    // A negative count means no limit; this path leaves the clock unchanged and does no redraw
    // check.
    if (frames < 0) return director->mainLoop();
    director->setClock(Director::Clock::Fixed);
    View* view = director->view();
    const char* check = std::getenv("TOLV_CHECK_REDRAW");
    bool checking = check && std::string(check) == "1";
    if (checking) director->setDrawEveryFrame(true);
    int differing = 0;
    for (int i = 0; i < frames && !director->ended(); ++i) {
        // Events are polled only for a windowed view, and a false result ends the run early.
        if (view && view->windowed() && !director->pollEvents()) break;
        director->frame();
        if (!checking) continue;
        // TOLV_CHECK_REDRAW_DIR keeps the pictures of the first differing frame.
        const char* dir = std::getenv("TOLV_CHECK_REDRAW_DIR");
        // Once a frame has differed the name stays empty, so no more pictures are saved. Frame 7
        // would give frame7_tracked.png and frame7_full.png.
        std::string save =
            dir && differing == 0 ? std::string(dir) + "/frame" + std::to_string(i) : "";
        RedrawDifference diff = compareWithFullRedraw(save);
        if (diff.pixels != 0) {
            const Director::DrawStats& st = director->drawStats();
            // The ranges are inclusive, hence the -1: lastX 10 with lastW 5 prints x 10..14.
            std::printf("frame %d (drawn x %d..%d, y %d..%d): %s\n", i, st.lastX,
                        st.lastX + st.lastW - 1, st.lastY, st.lastY + st.lastH - 1,
                        diff.describe().c_str());
            ++differing;
        }
    }
    if (checking) {
        const Director::DrawStats& st = director->drawStats();
        std::printf(
            "redraw check: %d of %d frames differ; %llu frames drawn, %llu in full, "
            "%llu pixels in all\n",
            differing, frames, static_cast<unsigned long long>(st.draws),
            static_cast<unsigned long long>(st.fullDraws),
            static_cast<unsigned long long>(st.pixels));
        if (differing) return 3;
    }
    return 0;
}

}  // namespace engine::testing
