/*
 * Opens a file in binary mode and copies its bytes through a string stream into the caller's
 * string.
 */
#include "core/CFileText.h"

#include <fstream>
#include <sstream>

namespace tolvsrv {

bool CFileText::read(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace tolvsrv
