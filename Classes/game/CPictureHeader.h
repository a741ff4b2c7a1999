#pragma once

#include <string>

// Reads the pixel size that a PNG, JPEG or GIF file declares, from its first bytes, so that a
// small download cannot ask for a huge picture when it is decoded.
class CPictureHeader {
  public:
    enum class Kind { Unknown, Png, Jpeg, Gif };

    struct Info {
        Kind kind = Kind::Unknown;
        int width = 0;
        int height = 0;
    };

    // Kind Unknown when the bytes are none of the three or their header is cut short.
    static Info read(const std::string& bytes);
};
