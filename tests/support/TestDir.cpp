/*
 * Builds file and folder names from the gtest case now running, so both functions are for calls
 * made inside a test.
 */
#include "support/TestDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

std::string testFileName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

std::filesystem::path freshTestDir(const std::string& prefix) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) /
                   (prefix + "_" + std::to_string(::getpid()) + "_" + testFileName());
    // The error code keeps a failed removal quiet, while create_directories below throws on
    // failure.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}
