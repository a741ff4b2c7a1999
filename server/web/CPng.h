#pragma once

#include <cstdint>
#include <string>

namespace tolvsrv {

// A small solid-colour PNG made in memory, so the server ships no picture files.
class CPng {
  public:
    static std::string solid(int width, int height, uint8_t r, uint8_t g, uint8_t b);
};

}  // namespace tolvsrv
