#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A decoded picture, always 8-bit RGBA (alpha 255 where the file has none), rows from the top.
// A picture that cannot be read or decoded gives an empty image (0 × 0, no pixels).
class Image {
  public:
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel& o) const {
            return r == o.r && g == o.g && b == o.b && a == o.a;
        }
    };

    Image() = default;

    // Decodes a file found through FileUtils' search paths (or an absolute path).
    static Image fromFile(const std::string& path);
    // Decodes an encoded picture held in memory (PNG, JPEG, BMP, ...), e.g. an HTTP body.
    static Image fromMemory(const void* data, std::size_t size);
    static Image fromMemory(const std::string& bytes) {
        return fromMemory(bytes.data(), bytes.size());
    }
    // Wraps raw RGBA pixels (width × height × 4 bytes); empty when the size does not match.
    static Image fromRgba(int width, int height, std::vector<std::uint8_t> rgba);

    bool empty() const { return m_width == 0 || m_height == 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Column x, row y from the top. Outside the picture (or on an empty one): all zero.
    Pixel pixel(int x, int y) const;
    std::uint8_t alpha(int x, int y) const { return pixel(x, y).a; }

    // width × height × 4 bytes, R G B A per pixel.
    const std::vector<std::uint8_t>& rgba() const { return m_rgba; }

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_rgba;
};

}  // namespace engine
