#pragma once

#include <string>
#include <vector>

#include "AtlasPacker.h"

namespace assets {

struct PlistFrame {
    std::string name;
    PackedRect rect;  // in the sheet
    // A trimmed frame: where its pixels lie in the picture as drawn (top-left origin) and that
    // picture's size. A zero source size means untrimmed (the source is the rectangle itself).
    PackedRect source;
    int sourceWidth = 0, sourceHeight = 0;
};

// The frame description of one atlas as an XML property list: a "frames" dictionary of
// name -> {frame, offset, rotated, sourceColorRect, sourceSize} and "metadata" with format 2
// and the texture. offset runs from the source's centre to the trimmed box's centre, y up.
class PlistWriter {
  public:
    static std::string write(const std::vector<PlistFrame>& frames, const std::string& textureFile,
                             int width, int height);
};

}  // namespace assets
