#pragma once

#include <string>

namespace tolvsrv {

// A file read whole, bytes as they stand.
class CFileText {
  public:
    // False (and `out` untouched) when the file cannot be opened.
    static bool read(const std::string& path, std::string& out);
};

}  // namespace tolvsrv
