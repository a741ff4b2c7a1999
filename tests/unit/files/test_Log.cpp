/*
 * Checks the text that engine::log delivers to a LogCapture, for single lines, very long lines and
 * lines from several threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/Log.h"

namespace {

TEST(Log, LinesEndInOneNewlineAndArgumentsAreNotFormats) {
    engine::LogCapture capture;
    engine::log("plain");
    engine::log("with newline\n");
    // The second argument is inserted as plain text, so its own percent signs are not expanded
    // again.
    engine::log("value %d and %s", 7, "%n%s");
    EXPECT_EQ(capture.text(), "plain\nwith newline\nvalue 7 and %n%s\n");
    capture.clear();
    EXPECT_EQ(capture.text(), "");
}

TEST(Log, LongLinesAreKeptWhole) {
    engine::LogCapture capture;
    std::string big(10000, 'q');
    engine::log("%s", big.c_str());
    EXPECT_EQ(capture.text(), big + "\n");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    engine::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                engine::log("thread %d line %03d end", t, i);
        });
    for (auto& th : threads)
        th.join();
    std::string text = capture.text();
    size_t lines = 0;
    // The step past each newline is needed, or find() would return the same position for ever.
    for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; ++pos)
        ++lines;
    // 4 threads times 200 lines.
    EXPECT_EQ(lines, 800u);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(capture.contains("thread " + std::to_string(t) + " line 199 end\n"));
}

}  // namespace
