/*
 * Finds the declared size by testing for the PNG, GIF and JPEG signatures in turn and reading
 * width and height where each format keeps them. PNG and GIF have them at fixed offsets, while a
 * JPEG has to be walked segment by segment. The length is checked ahead of the reads, and a header
 * that fails a check leaves the result Unknown with size 0.
 */
#include "game/CPictureHeader.h"

#include <cstdint>
#include <cstring>

namespace {

// Goes through unsigned char because plain char may be signed, and 0xFF would then become a huge
// unsigned value.
unsigned byteAt(const std::string& b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}

unsigned be16(const std::string& b, std::size_t i) {
    return (byteAt(b, i) << 8) | byteAt(b, i + 1);
}

unsigned long be32(const std::string& b, std::size_t i) {
    return (static_cast<unsigned long>(be16(b, i)) << 16) | be16(b, i + 2);
}

}  // namespace

CPictureHeader::Info CPictureHeader::read(const std::string& b) {
    Info info;
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    // Signature, then the IHDR chunk: length, type, width, height.
    if (b.size() >= 24 && b.compare(0, 8, kPng, 8) == 0 && b.compare(12, 4, "IHDR") == 0) {
        const unsigned long w = be32(b, 16), h = be32(b, 20);
        // Anything larger would not fit the int fields.
        if (w > 0 && h > 0 && w <= 0x7fffffffUL && h <= 0x7fffffffUL) {
            info.kind = Kind::Png;
            info.width = static_cast<int>(w);
            info.height = static_cast<int>(h);
        }
        return info;
    }
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
        info.kind = Kind::Gif;
        // GIF stores the low byte first: 0x40 0x01 is 0x0140, 320 pixels.
        info.width = static_cast<int>(byteAt(b, 6) | (byteAt(b, 7) << 8));
        info.height = static_cast<int>(byteAt(b, 8) | (byteAt(b, 9) << 8));
        return info;
    }
    if (b.size() >= 4 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8) {
        // Walk the marker segments up to the first start-of-frame.
        std::size_t i = 2;
        while (i + 4 <= b.size()) {
            if (byteAt(b, i) != 0xFF) return info;
            const unsigned marker = byteAt(b, i + 1);
            if (marker == 0xFF) {  // fill byte
                ++i;
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                i += 2;  // markers without a length
                continue;
            }
            const unsigned length = be16(b, i + 2);
            if (length < 2) return info;
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            if (frame) {
                // Marker 2, length 2, precision 1, height 2 and width 2 make nine bytes from i.
                if (i + 9 > b.size()) return info;
                info.kind = Kind::Jpeg;
                info.height = static_cast<int>(be16(b, i + 5));
                info.width = static_cast<int>(be16(b, i + 7));
                return info;
            }
            if (marker == 0xD9 || marker == 0xDA) return info;  // no frame header before data
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 leads to 20.
            i += 2 + length;
        }
    }
    return info;
}
