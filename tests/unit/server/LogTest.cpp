// The server log under a flood of one kind of line: a burst is written, the rest of the second
// is counted and the count told with the next line; other lines are not held back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/CLog.h"

namespace {

using tolvsrv::CLog;

class LogFlood : public ::testing::Test {
  protected:
    void SetUp() override {
        CLog::setQuiet(false);
        CLog::setSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    void TearDown() override { CLog::setSink(nullptr); }
    std::vector<std::string> m_lines;
};

TEST_F(LogFlood, RepeatsPastTheBurstAreCountedAndToldWithTheNextLine) {
    for (int i = 0; i < 200; ++i)
        CLog::line("flood: frame %d refused", i);
    CLog::line("other: still heard");
    ASSERT_EQ(m_lines.size(), 51u);
    EXPECT_EQ(m_lines[0], "flood: frame 0 refused");
    EXPECT_EQ(m_lines[49], "flood: frame 49 refused");
    EXPECT_EQ(m_lines[50], "other: still heard");

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    CLog::line("flood: frame %d refused", 200);
    ASSERT_EQ(m_lines.size(), 52u);
    EXPECT_EQ(m_lines.back(), "flood: frame 200 refused (repeated 150 times)");
}

TEST_F(LogFlood, ALimitedWarningIsWrittenOnceASecond) {
    for (int i = 0; i < 10; ++i)
        CLog::limited("conn %d: over the rate", i);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0], "conn 0: over the rate");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    CLog::limited("conn %d: over the rate", 10);
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[1], "conn 10: over the rate (repeated 9 times)");
}

}  // namespace
