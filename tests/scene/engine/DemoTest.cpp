#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "RenderFixture.h"

namespace {

std::string tmpFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name))
        .string();
}

int run(const std::string& cmd) {
    return std::system((cmd + " > /dev/null 2>&1").c_str());
}

class DemoTest : public RenderTest {};

}  // namespace

// The demo renders headless, and (where a virtual X server is at hand) in a real window with
// the same picture.
TEST_F(DemoTest, HeadlessAndWindowedPicturesAgree) {
    std::string headless = tmpFile("demo_headless.png");
    ASSERT_EQ(run(std::string(ENGINE_DEMO) + " --headless --frames 90 --capture " + headless), 0);
    Image h = readPng(headless);
    ASSERT_EQ(h.w, 1280);
    ASSERT_EQ(h.h, 720);
    // The board's top-left light square and the background.
    EXPECT_TRUE(close(h.at(460, 180), 0xffc8dca0, 8)) << std::hex << h.at(460, 180);
    EXPECT_TRUE(close(h.at(100, 100), 0xff141c34, 3)) << std::hex << h.at(100, 100);
    std::filesystem::remove(headless);

    if (run("command -v xvfb-run") != 0) GTEST_SKIP() << "no xvfb-run: window not tried";
    std::string windowed = tmpFile("demo_window.png");
    // The X and GL libraries keep allocations to the end of the process and run threads of
    // their own: not ours to report under the sanitizers. Concurrent virtual servers can race
    // for a display number, so a failed start is tried again on another one.
    int rc = -1;
    for (int attempt = 0; attempt < 3 && rc != 0; ++attempt) {
        int display = 200 + static_cast<int>(::getpid() % 500) + attempt * 7;
        rc =
            run("env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=exitcode=0 "
                "xvfb-run -n " +
                std::to_string(display) + " -s '-screen 0 1280x720x24' " +
                std::string(ENGINE_DEMO) + " --window --frames 90 --capture " + windowed);
    }
    ASSERT_EQ(rc, 0);
    Image w = readPng(windowed);
    std::filesystem::remove(windowed);
    ASSERT_EQ(w.w, 1280);
    ASSERT_EQ(w.h, 720);
    int off = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            if (!close(h.at(x, y), w.at(x, y), 8)) ++off;
    // Renderers may filter soft edges differently; the picture itself must agree.
    EXPECT_LT(off, 1280 * 720 / 100) << off << " pixels differ";
}
