#pragma once

#include <string>
#include <vector>

#include "AtlasPacker.h"

namespace assets {

struct PlistFrame {
    std::string name;
    PackedRect rect;
};

// The frame description of one atlas as an XML property list: a "frames" dictionary of
// name -> {frame, offset, rotated, sourceSize} and "metadata" with format 2 and the texture.
class PlistWriter {
  public:
    static std::string write(const std::vector<PlistFrame>& frames, const std::string& textureFile,
                             int width, int height);
};

}  // namespace assets
