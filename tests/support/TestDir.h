#pragma once

#include <filesystem>
#include <string>

// The running test's name as a file name: "Suite_Case", parameterised names' '/' made '_'.
std::string testFileName();

// An empty folder of the running test's own below the temporary directory, named
// `<prefix>_<pid>_<Suite>_<Case>` (the pid keeps parallel ctest processes apart).
std::filesystem::path freshTestDir(const std::string& prefix);
